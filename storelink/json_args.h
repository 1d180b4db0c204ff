// Turning an account server's JSON answer into an argument tree.
#pragma once
#include <string>

#include <json/value.h>

class ZuGuiArgs;

// A new tree (the caller owns it), or null when the root is no object with members.
ZuGuiArgs* ServerJsonToArgs(const Json::Value& root);
// The smallest member name of an object; empty for anything else.
std::string JsonFirstMemberName(const Json::Value& value);
// Adds the content of a value to a node.
void JsonWalk(const Json::Value& value, ZuGuiArgs* node);
