// Stand-in host: the two Windows calls the plug-in makes. No window is ever
// shown: the host records each message box and each debugger line, in order.
#pragma once

typedef void* HWND;
typedef unsigned int UINT;
typedef const wchar_t* LPCWSTR;
typedef const char* LPCSTR;

#define MB_OK 0x00000000u
#define MB_ICONWARNING 0x00000030u
#define IDOK 1

// Answers IDOK at once, as if the user had closed the box.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
void OutputDebugStringA(LPCSTR text);
void OutputDebugStringW(LPCWSTR text);

// The host's main window, the owner of the plug-in's message boxes.
HWND adsw_acadMainWnd();
