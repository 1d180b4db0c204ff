/*
 * Hands control to ReaderMain, whose result becomes the process exit code.
 */
#include "reader_window.h"

int main() { return ReaderMain(); }
