// The font layer: which face text uses, decided once at start-up from the system version, and the
// private font file loaded on old systems.
#pragma once
#include <string>

#include "win32.h"

// Reads the system version once at start-up (called by ZuGuiInit) and sets the flags below.
void InitFontLayer();
bool IsFontYahei();
void SetFontYahei(bool on);
bool IsServer2008();
// Tests take the server systems' paths (the text hosts' invalidation, the caret) with this.
void SetServer2008ForTesting(bool on);
bool IsNotServer2003Or2008();
// The version class the font layer was set up for: 0 up to 5 (-1 before InitFontLayer).
int GetFontLayerVersionClass();
// The version class of a version (major, minor, workstation product).
int ComputeOsVersionClass(DWORD major, DWORD minor, bool workstation);
// The face of the private font file when it was loaded and has a family; empty otherwise.
std::u16string GetPrivateFontFamilyName();
// Loads the private font from font/font.ttf under the executable's folder (old systems only).
bool LoadPrivateFontForTesting(const std::u16string& path);
void ResetPrivateFontForTesting();

// Text paths, in the order they are tried.
enum class TextPath { kYahei = 0, kPrivate = 1, kSimSun = 2 };
TextPath CurrentTextPath();
