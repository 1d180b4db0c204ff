// The keyboard layout: one, the product's language over the US key positions, with the scan codes
// the desktop reports (set 1; extended keys share the codes of their number-pad twins).
#include "win/user.h"

namespace {

struct KeyScan {
  UINT vk;
  UINT scan;
  WCHAR ch;  // the unshifted character, 0 for none
};

// Virtual keys with their scan codes. Where two keys share a scan code (extended keys), the first
// row is the one a scan code maps back to.
const KeyScan kKeys[] = {
    {VK_ESCAPE, 0x01, 27}, {'1', 0x02, '1'}, {'2', 0x03, '2'}, {'3', 0x04, '3'}, {'4', 0x05, '4'},
    {'5', 0x06, '5'}, {'6', 0x07, '6'}, {'7', 0x08, '7'}, {'8', 0x09, '8'}, {'9', 0x0A, '9'},
    {'0', 0x0B, '0'}, {VK_OEM_MINUS, 0x0C, '-'}, {VK_OEM_PLUS, 0x0D, '='}, {VK_BACK, 0x0E, 8},
    {VK_TAB, 0x0F, 9}, {'Q', 0x10, 'Q'}, {'W', 0x11, 'W'}, {'E', 0x12, 'E'}, {'R', 0x13, 'R'},
    {'T', 0x14, 'T'}, {'Y', 0x15, 'Y'}, {'U', 0x16, 'U'}, {'I', 0x17, 'I'}, {'O', 0x18, 'O'},
    {'P', 0x19, 'P'}, {VK_OEM_4, 0x1A, '['}, {VK_OEM_6, 0x1B, ']'}, {VK_RETURN, 0x1C, 13},
    {VK_CONTROL, 0x1D, 0}, {'A', 0x1E, 'A'}, {'S', 0x1F, 'S'}, {'D', 0x20, 'D'}, {'F', 0x21, 'F'},
    {'G', 0x22, 'G'}, {'H', 0x23, 'H'}, {'J', 0x24, 'J'}, {'K', 0x25, 'K'}, {'L', 0x26, 'L'},
    {VK_OEM_1, 0x27, ';'}, {VK_OEM_7, 0x28, '\''}, {VK_OEM_3, 0x29, '`'}, {VK_SHIFT, 0x2A, 0},
    {VK_OEM_5, 0x2B, '\\'}, {'Z', 0x2C, 'Z'}, {'X', 0x2D, 'X'}, {'C', 0x2E, 'C'}, {'V', 0x2F, 'V'},
    {'B', 0x30, 'B'}, {'N', 0x31, 'N'}, {'M', 0x32, 'M'}, {VK_OEM_COMMA, 0x33, ','},
    {VK_OEM_PERIOD, 0x34, '.'}, {VK_OEM_2, 0x35, '/'}, {VK_RSHIFT, 0x36, 0}, {VK_MULTIPLY, 0x37, '*'},
    {VK_MENU, 0x38, 0}, {VK_SPACE, 0x39, ' '}, {VK_CAPITAL, 0x3A, 0}, {VK_F1, 0x3B, 0},
    {VK_F1 + 1, 0x3C, 0}, {VK_F1 + 2, 0x3D, 0}, {VK_F1 + 3, 0x3E, 0}, {VK_F1 + 4, 0x3F, 0},
    {VK_F1 + 5, 0x40, 0}, {VK_F1 + 6, 0x41, 0}, {VK_F1 + 7, 0x42, 0}, {VK_F1 + 8, 0x43, 0},
    {VK_F10, 0x44, 0}, {VK_NUMLOCK, 0x45, 0}, {VK_NUMPAD0 + 7, 0x47, 0}, {VK_NUMPAD0 + 8, 0x48, 0},
    {VK_NUMPAD0 + 9, 0x49, 0}, {VK_SUBTRACT, 0x4A, '-'}, {VK_NUMPAD0 + 4, 0x4B, 0},
    {VK_NUMPAD0 + 5, 0x4C, 0}, {VK_NUMPAD0 + 6, 0x4D, 0}, {VK_ADD, 0x4E, '+'}, {VK_NUMPAD0 + 1, 0x4F, 0},
    {VK_NUMPAD0 + 2, 0x50, 0}, {VK_NUMPAD0 + 3, 0x51, 0}, {VK_NUMPAD0, 0x52, 0}, {VK_DECIMAL, 0x53, 0},
    {VK_F1 + 10, 0x57, 0}, {VK_F12, 0x58, 0},
    // Extended keys: their scan codes are those of the number pad's keys.
    {VK_HOME, 0x47, 0}, {VK_UP, 0x48, 0}, {VK_PRIOR, 0x49, 0}, {VK_LEFT, 0x4B, 0}, {VK_RIGHT, 0x4D, 0},
    {VK_END, 0x4F, 0}, {VK_DOWN, 0x50, 0}, {VK_NEXT, 0x51, 0}, {VK_INSERT, 0x52, 0}, {VK_DELETE, 0x53, 0},
    {VK_DIVIDE, 0x35, '/'}, {VK_LSHIFT, 0x2A, 0}, {VK_LCONTROL, 0x1D, 0}, {VK_RCONTROL, 0x1D, 0},
    {VK_LMENU, 0x38, 0}, {VK_RMENU, 0x38, 0},
};

const KeyScan* ByVk(UINT vk) {
  for (const KeyScan& k : kKeys)
    if (k.vk == vk) return &k;
  return nullptr;
}

const KeyScan* ByScan(UINT scan) {
  for (const KeyScan& k : kKeys)
    if (k.scan == scan) return &k;
  return nullptr;
}

// Simplified Chinese, language and device identifier alike.
HKL const kLayout = reinterpret_cast<HKL>(static_cast<uintptr_t>(0x08040804u));

}  // namespace

extern "C" {

UINT MapVirtualKeyExW(UINT code, UINT map_type, HKL) {
  switch (map_type) {
    case MAPVK_VK_TO_VSC: {
      // The generic modifiers map to their left keys.
      const KeyScan* k = ByVk(code);
      return k ? k->scan : 0;
    }
    case MAPVK_VSC_TO_VK:
    case MAPVK_VSC_TO_VK_EX: {
      const KeyScan* k = ByScan(code & 0xFF);
      if (!k) return 0;
      if (map_type == MAPVK_VSC_TO_VK_EX) {
        if (k->vk == VK_SHIFT) return VK_LSHIFT;
        if (k->vk == VK_RSHIFT) return VK_RSHIFT;
        if (k->vk == VK_CONTROL) return VK_LCONTROL;
        if (k->vk == VK_MENU) return VK_LMENU;
      } else if (k->vk == VK_RSHIFT) {
        return VK_SHIFT;
      }
      return k->vk;
    }
    case MAPVK_VK_TO_CHAR: {
      const KeyScan* k = ByVk(code);
      return k ? k->ch : 0;
    }
    default:
      return 0;
  }
}

UINT MapVirtualKeyW(UINT code, UINT map_type) { return MapVirtualKeyExW(code, map_type, kLayout); }

}  // extern "C"
