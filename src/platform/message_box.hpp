// The one seam between the output module and the platform: MessageBoxA.
// On Windows it is the real API; elsewhere our stand-in of the same shape.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
// Only the single-button box is offered.
inline constexpr unsigned int MB_OK = 0x0;

// Shows a modal box with text and caption and blocks until it is dismissed.
// Returns 1 (the OK button) once dismissed, 0 if no box could be shown.
// A null text shows as empty and a null caption as "Error", as on Windows.
int MessageBoxA(void* owner, const char* text, const char* caption, unsigned int type);
#endif
