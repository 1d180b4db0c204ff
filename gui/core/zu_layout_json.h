// The JSON data of layouts ("jsondata" elements) as argument trees: the root object's first member
// (by name) becomes the root node; each element of its array a child under the element's first
// member name; string members become texts, other members nodes named after themselves. Texts keep
// the UTF-8 bytes of the JSON text.
#pragma once
#include <cstddef>
#include <string>

namespace Json {
class Value;
}
class ZuGuiArgs;

// A new tree the caller owns, or null (root not an object, or no usable first member).
ZuGuiArgs* JsonToArgs(const Json::Value& root);
// The first member name, in ascending byte order, of an object with members; empty otherwise.
std::string GetFirstMemberName(const Json::Value& value);
void FillArgsFromJson(const Json::Value& value, ZuGuiArgs* node);
// Parses the text with comments allowed. False on a parse error (*out untouched); true with the tree
// (or null) in *out otherwise.
bool ParseLayoutJson(const char* data, size_t length, ZuGuiArgs** out);
