// The widget factory: turns layout documents (XML) into widget trees and top-level windows.
//
// The tag table holds every layout tag the framework knows (70 names), fixed from the start. Each
// widget class registers the constructor of its tags from its own source with RegisterWidgetTag; a
// tag whose constructor is not registered yet builds nothing, exactly like a name outside the table.
// A constructor gets the parent the element is built under (null for a separate tree's root) and
// answers the new widget, or null; tags whose result depends on the parent test the parent
// themselves.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "win32.h"

class ZuWidget;
class ZuGuiClient;
class ZuGuiEventHandler;
class ZuGuiArgs;

namespace tinyxml2 {
class XMLElement;
}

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

class AbstractWidgetFactory {
 public:
  // One widget for one tag, or null (tag not in the table, no constructor, parent refused).
  virtual ZuWidget* CreateWidget(std::string tag, ZuWidget* parent) = 0;
  // CreateWidget, then the handler bound for "AllEvent" on the new widget.
  virtual ZuWidget* CreateWidgetBound(std::string tag, ZuWidget* parent, ZuGuiEventHandler* handler) = 0;
  // Builds a layout under a parent; its root widget or null.
  virtual ZuWidget* LoadLayout(const std::u16string& name, ZuWidget* parent) = 0;
  // Builds a layout as a separate tree (the caller owns it) whose widgets report their events to
  // the root; its root widget or null.
  virtual ZuWidget* LoadLayoutDocument(const std::u16string& name, HWND owner) = 0;
  // Creates a top-level window from a layout whose root is "Window" and reports it to the client.
  virtual void CreateWindow(const std::u16string& name, ZuGuiClient* client, HWND owner) = 0;
  // A named resource file read whole (null, length 0, when nothing was read); free with delete[].
  virtual uint8_t* ReadLayoutDocument(const std::u16string& name, size_t* out_length) = 0;
  virtual ~AbstractWidgetFactory() = default;
};

// The one factory of the process, made on first use (UI thread) and kept to the end.
AbstractWidgetFactory* GetWidgetFactory();
// Forgets the cached documents (tests start from a fresh factory).
void ResetWidgetFactoryForTesting();
