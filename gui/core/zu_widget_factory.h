// The widget factory: turns layout documents (XML) into widget trees and top-level windows.
//
// The tag table holds every layout tag the framework knows (70 names), fixed from the start. Each
// widget class registers the constructor of its tags from its own source with RegisterWidgetTag; a
// tag whose constructor is not registered yet builds nothing, exactly like a name outside the table.
// A constructor gets the parent the element is built under (null for a separate tree's root) and
// answers the new widget, or null; tags whose result depends on the parent test the parent
// themselves.
#pragma once
#include <string>
#include <vector>

class ZuWidget;

using ZuWidgetConstructor = ZuWidget* (*)(ZuWidget* parent);

// Registers the constructor of a table tag (null unregisters it). Answers false, and changes
// nothing, for a name that is not in the table. Call it on the UI thread or from a static
// initialiser of the class's source.
bool RegisterWidgetTag(const char* tag, ZuWidgetConstructor constructor);
// The registered constructor of a tag, or null.
ZuWidgetConstructor GetWidgetTagConstructor(const std::string& tag);
// Every tag of the table, in table order.
const std::vector<std::string>& GetWidgetTagNames();
// The tags that have a constructor now.
std::vector<std::string> GetRegisteredWidgetTags();

// Registers a constructor for the life of the scope and puts back the earlier one afterwards
// (tests register their own widgets this way).
class ScopedWidgetTag {
 public:
  ScopedWidgetTag(const char* tag, ZuWidgetConstructor constructor);
  ~ScopedWidgetTag();
  ScopedWidgetTag(const ScopedWidgetTag&) = delete;
  ScopedWidgetTag& operator=(const ScopedWidgetTag&) = delete;
  bool registered() const { return registered_; }

 private:
  std::string tag_;
  ZuWidgetConstructor previous_ = nullptr;
  bool registered_ = false;
};
