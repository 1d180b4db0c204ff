# Writes a C++ source that registers the bytes of IN as a module resource (ID, TYPE).
file(READ "${IN}" _hex HEX)
string(LENGTH "${_hex}" _len)
math(EXPR _n "${_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" _bytes "${_bytes}")
if(ID MATCHES "^[0-9]+$")
  set(_idexpr "VelmResourceKey::FromInt(${ID})")
else()
  set(_idexpr "VelmResourceKey::FromName(u\"${ID}\")")
endif()
if(TYPE MATCHES "^[0-9]+$")
  set(_typeexpr "VelmResourceKey::FromInt(${TYPE})")
else()
  set(_typeexpr "VelmResourceKey::FromName(u\"${TYPE}\")")
endif()
file(WRITE "${OUT}" "// Generated from ${IN}; do not edit.
#include \"win/resources_embed.h\"
namespace {
alignas(16) const unsigned char kData[${_n} + 1] = {
${_bytes}0};
const VelmEmbeddedResource kRes(${_idexpr}, ${_typeexpr}, kData, ${_n});
}  // namespace
")
