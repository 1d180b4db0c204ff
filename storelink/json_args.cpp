/*
 * Turns a JSON answer into a tree of ZuGuiArgs nodes. ServerJsonToArgs picks the root node's name
 * and the parts of the answer that are kept, JsonWalk fills the nodes below by recursion, and
 * TextOf decides which values become text.
 */
#include "json_args.h"

#include "common/zu_gui_args.h"

namespace {

// Null counts as an empty array and as an empty object, as the reader the server was written
// against treats it.
bool IsArrayLike(const Json::Value& v) { return v.isNull() || v.isArray(); }
bool IsObjectLike(const Json::Value& v) { return v.isNull() || v.isObject(); }

// Strings, numbers and booleans are kept as text.
bool TextOf(const Json::Value& v, std::string* out) {
  if (v.isString()) {
    *out = v.asString();
    return true;
  }
  if (v.isBool()) {
    *out = v.asBool() ? "true" : "false";
    return true;
  }
  // A real number without a fraction passes this test too, so 3.0 becomes "3", while 2.5 goes on
  // to isNumeric.
  if (v.isInt64()) {
    *out = std::to_string(v.asInt64());
    return true;
  }
  if (v.isUInt64()) {
    *out = std::to_string(v.asUInt64());
    return true;
  }
  if (v.isNumeric()) {
    *out = v.asString();
    return true;
  }
  return false;
}

// Nested objects, arrays and nulls are left out; an empty string is kept, unlike in JsonWalk.
void AddTextMembers(const Json::Value& obj, ZuGuiArgs* node) {
  for (const std::string& name : obj.getMemberNames()) {
    std::string text;
    if (TextOf(obj[name], &text)) node->SetChildString(name, text);
  }
}

}  // namespace

std::string JsonFirstMemberName(const Json::Value& value) {
  if (!value.isObject() || value.empty()) return {};
  return value.getMemberNames().front();
}

// For example {"ok":[{"user":{"id":7}}]} gives a node "ok" with a child "user" that holds id as
// "7".
ZuGuiArgs* ServerJsonToArgs(const Json::Value& root) {
  if (!IsObjectLike(root)) return nullptr;
  std::string name0 = JsonFirstMemberName(root);
  if (root.isObject() && root.size() > 1) {
    // The first name serves twice: it names the node and, when its value is text, a child too.
    auto* node = new ZuGuiArgs(name0);
    AddTextMembers(root, node);
    return node;
  }
  if (name0.empty()) return nullptr;
  auto* node = new ZuGuiArgs(name0);
  const Json::Value& v = root[name0];
  if (IsArrayLike(v)) {
    for (Json::ArrayIndex i = 0; v.isArray() && i < v.size(); ++i) {
      const Json::Value& element = v[i];
      std::string n = JsonFirstMemberName(element);
      if (n.empty()) continue;
      auto* child = new ZuGuiArgs(n);
      JsonWalk(element[n], child);
      node->SetChild(n, child);
    }
  } else if (v.isObject() && v.size() >= 2) {
    AddTextMembers(v, node);
  }
  return node;
}

void JsonWalk(const Json::Value& value, ZuGuiArgs* node) {
  if (IsArrayLike(value)) {
    // Elements add to the same node, without a level of their own; plain text and numbers in an
    // array are dropped.
    for (Json::ArrayIndex i = 0; value.isArray() && i < value.size(); ++i)
      if (IsObjectLike(value[i]) || IsArrayLike(value[i])) JsonWalk(value[i], node);
    return;
  }
  if (!value.isObject()) return;
  for (const std::string& name : value.getMemberNames()) {
    if (name.empty()) continue;
    const Json::Value& m = value[name];
    std::string text;
    if (m.isString()) {
      if (!text.assign(m.asString()).empty()) node->SetChildString(name, text);
    } else if (TextOf(m, &text)) {
      node->SetChildString(name, text);
    } else {
      auto* child = new ZuGuiArgs(name);
      // A null member becomes a child without content, because JsonWalk takes it for an empty
      // array.
      JsonWalk(m, child);
      node->SetChild(name, child);
    }
  }
}
