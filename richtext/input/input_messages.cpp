// Mouse, keyboard, input-method and wheel input come with the input layer, which replaces this
// file. Until then these messages answer as unlisted ones, so a host does its default processing.
#include "richtext/input/input_messages.h"

HRESULT HandleInputMessage(CTxtEdit*, UINT, WPARAM, LPARAM, LRESULT* plres) {
  *plres = 0;
  return S_FALSE;
}
