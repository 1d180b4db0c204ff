// The layout tags of the containers and how each is built, for the widget factory.
#pragma once
#include <vector>

class ZuWidget;

struct ZuContainerTag {
  const char* tag;
  ZuWidget* (*create)(ZuWidget* parent);
};

// "HLayout", "VLayout", "VScrollLayout", "ArcContainer" and "ScrollBar" (vertical, no listener).
const std::vector<ZuContainerTag>& GetContainerTags();
