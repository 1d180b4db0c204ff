/*
 * Turns JSON text into a tree of ZuGuiArgs nodes. ParseLayoutJson reads the text into a temporary
 * Json::Value and hands it to JsonToArgs, which makes the root node and one child per usable array
 * element. FillArgsFromJson then fills each child, calling itself for nested objects and arrays.
 */
#include "gui/core/zu_layout_json.h"

#include <json/json.h>

#include <memory>

#include "common/zu_gui_args.h"

std::string GetFirstMemberName(const Json::Value& value) {
  if (!value.isObject() || value.empty()) return std::string();
  return value.begin().name();
}

ZuGuiArgs* JsonToArgs(const Json::Value& root) {
  if (!root.isObject() || root.empty()) return nullptr;
  auto first = root.begin();
  const std::string name = first.name();
  if (name.empty()) return nullptr;
  auto* node = new ZuGuiArgs(name);
  const Json::Value& list = *first;
  if (list.isArray()) {
    for (const Json::Value& element : list) {
      if (!element.isObject() || element.empty()) continue;
      // An element contributes its first member alone: {"b":{},"a":{}} gives a child "a", and "b"
      // is dropped.
      auto member = element.begin();
      const std::string key = member.name();
      if (key.empty()) continue;
      auto* child = new ZuGuiArgs(key);
      FillArgsFromJson(*member, child);
      node->SetChild(key, child);
    }
  }
  return node;
}

void FillArgsFromJson(const Json::Value& value, ZuGuiArgs* node) {
  if (!node) return;
  if (value.isArray()) {
    // Arrays add no level of their own: [{"x":"1"},{"y":"2"}] puts the texts x and y straight on
    // this node.
    for (const Json::Value& element : value)
      if (element.isObject() || element.isArray()) FillArgsFromJson(element, node);
    return;
  }
  if (!value.isObject()) return;
  for (auto it = value.begin(); it != value.end(); ++it) {
    const std::string name = it.name();
    if (name.empty()) continue;
    const Json::Value& member = *it;
    if (member.isString()) {
      const std::string text = member.asString();
      if (!text.empty()) node->SetChildString(name, text);
      continue;
    }
    // Numbers, booleans and null come here too: {"w":5} gives an empty node "w", since the
    // recursive call returns at once.
    auto* child = new ZuGuiArgs(name);
    FillArgsFromJson(member, child);
    node->SetChild(name, child);
  }
}

bool ParseLayoutJson(const char* data, size_t length, ZuGuiArgs** out) {
  Json::CharReaderBuilder builder;
  builder["allowComments"] = true;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  if (!data || !reader->parse(data, data + length, &root, &errors)) return false;
  if (out) *out = JsonToArgs(root);
  return true;
}
