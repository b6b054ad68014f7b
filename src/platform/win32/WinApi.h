// The one place that includes <windows.h>. It comes after the platform interface, whose names
// its macros would otherwise rewrite, and the macros that clash with those names are undone,
// so code below can call both plat::Platform's members and the wide Win32 functions by name.
#pragma once

#include "platform/Platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef STRICT
#define STRICT
#endif
#include <windows.h>

// commdlg.h needs the declarations of windows.h.
#include <commdlg.h>

#undef CreateWindow
#undef GetMessage
#undef PeekMessage
#undef PostMessage
#undef DispatchMessage
#undef TranslateMessage
#undef SetWindowText
#undef DrawText
#undef GetWindowRect
#undef MessageBox
#undef GetClipboardText
#undef HWND_TOP
#undef HWND_BOTTOM
#undef HWND_TOPMOST
#undef HWND_NOTOPMOST
