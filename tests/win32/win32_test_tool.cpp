// What the Linux side of the Windows tests cannot see from X, asked of Wine itself:
//   win32_test_tool wait          a small window that lives until it is closed, which keeps
//                                 Wine's desktop process up between the test programs
//   win32_test_tool rect TITLE    GetWindowRect of our window with that title: left top right bottom
//   win32_test_tool workarea      SPI_GETWORKAREA: left top right bottom
//   win32_test_tool move TITLE X Y   moves our window with that title, outer top-left to X,Y
//   win32_test_tool close TITLE   asks our window with that title to close, as its close box does
//   win32_test_tool display-changed  tells every top-level window the display changed, as
//                                    Windows does after a resolution change
//   win32_test_tool system-box TITLE   whether the system's message box with that title is open
//   win32_test_tool box-text TITLE     the text of the system's message box with that title
//   win32_test_tool hold-clipboard SECONDS   keeps the clipboard open with a window of its own
//   win32_test_tool clipboard-get    the clipboard's text (CF_UNICODETEXT) as UTF-8, as it is
//   win32_test_tool clipboard-set TEXT   places TEXT as CF_UNICODETEXT, from a window of its own
//   win32_test_tool clipboard-picture   the clipboard's picture (CF_BITMAP) as a binary PPM
// The answers go to stdout; "ready" once a waiting command is in place.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/DibSection.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32Clipboard.h"
#include "platform/win32/WinApi.h"

#include <shellapi.h>

namespace {

void PrintRect(const RECT& r) { std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom); }

::HWND HelperWindow(const wchar_t* title) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TintorelTestTool";
    RegisterClassW(&wc);
    return CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, wc.lpszClassName, title, WS_POPUP, -20, -20, 1, 1,
                           nullptr, nullptr, wc.hInstance, nullptr);
}

int Pump(DWORD ms) {
    const ULONGLONG end = GetTickCount64() + ms;
    MSG m;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        if (now >= end) return 0;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) return 0;
            DispatchMessageW(&m);
        }
    }
}

}  // namespace

int main() {
    // argv is in the ANSI code page under Wine; the wide command line is exact.
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const std::wstring what = argc > 1 ? argv[1] : L"";
    if (what == L"wait") {
        ::HWND w = HelperWindow(L"tintorel-wine-helper");
        ShowWindow(w, SW_SHOWNOACTIVATE);
        std::printf("ready\n");
        std::fflush(stdout);
        return Pump(INFINITE - 1);
    }
    if (what == L"rect" && argc > 2) {
        ::HWND w = FindWindowW(L"TintorelWindow", argv[2]);
        RECT r{};
        if (!w || !GetWindowRect(w, &r)) return 1;
        PrintRect(r);
        return 0;
    }
    if (what == L"system-box" && argc > 2) {
        std::printf("%s\n", FindWindowW(L"#32770", argv[2]) ? "yes" : "no");
        return 0;
    }
    if (what == L"box-text" && argc > 2) {
        ::HWND box = FindWindowW(L"#32770", argv[2]);
        if (!box) return 1;
        // The message is the box's one static control that has text; the icon's has none.
        std::wstring text;
        for (::HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            wchar_t cls[16] = {}, buffer[1024] = {};
            GetClassNameW(c, cls, 16);
            if (lstrcmpiW(cls, L"Static") == 0 && GetWindowTextW(c, buffer, 1024) > 0) text += buffer;
        }
        const std::string utf8 = plat::FromWide(text);
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
        return 0;
    }
    if (what == L"move" && argc > 4) {
        ::HWND w = FindWindowW(L"TintorelWindow", argv[2]);
        return w && SetWindowPos(w, nullptr, _wtoi(argv[3]), _wtoi(argv[4]), 0, 0,
                                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE)
                   ? 0
                   : 1;
    }
    if (what == L"close" && argc > 2) {
        ::HWND w = FindWindowW(L"TintorelWindow", argv[2]);
        return w && PostMessageW(w, WM_CLOSE, 0, 0) ? 0 : 1;
    }
    if (what == L"display-changed") {
        HDC screen = GetDC(nullptr);
        const int bits = GetDeviceCaps(screen, BITSPIXEL);
        ReleaseDC(nullptr, screen);
        SendMessageTimeoutW(HWND_BROADCAST, WM_DISPLAYCHANGE, bits,
                            MAKELPARAM(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)), SMTO_ABORTIFHUNG,
                            5000, nullptr);
        return 0;
    }
    if (what == L"workarea") {
        RECT r{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
        PrintRect(r);
        return 0;
    }
    if (what == L"hold-clipboard" && argc > 2) {
        ::HWND w = HelperWindow(L"tintorel-clipboard-holder");
        if (!OpenClipboard(w)) return 1;
        std::printf("ready\n");
        std::fflush(stdout);
        Pump(static_cast<DWORD>(_wtoi(argv[2]) * 1000));
        CloseClipboard();
        return 0;
    }
    if (what == L"clipboard-get") {
        ::HWND w = HelperWindow(L"tintorel-clipboard-reader");
        if (!OpenClipboard(w)) return 1;
        std::string text;
        const bool read = plat::ReadClipboardText(text);
        CloseClipboard();
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return read ? 0 : 1;
    }
    if (what == L"clipboard-set" && argc > 2) {
        ::HWND w = HelperWindow(L"tintorel-clipboard-writer");
        if (!OpenClipboard(w)) return 1;
        EmptyClipboard();
        plat::PlaceClipboardText(plat::FromWide(argv[2]));
        CloseClipboard();
        return 0;
    }
    if (what == L"clipboard-picture") {
        ::HWND w = HelperWindow(L"tintorel-clipboard-reader");
        if (!OpenClipboard(w)) return 1;
        std::string ppm;
        if (auto bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP))) {
            BITMAP b{};
            GetObjectW(bitmap, sizeof b, &b);
            std::vector<std::uint32_t> rows(static_cast<std::size_t>(b.bmWidth) * b.bmHeight);
            BITMAPINFO bi = plat::TopDownInfo(b.bmWidth, b.bmHeight);
            HDC screen = GetDC(nullptr);
            if (GetDIBits(screen, bitmap, 0, static_cast<UINT>(b.bmHeight), rows.data(), &bi, DIB_RGB_COLORS) ==
                b.bmHeight) {
                ppm = "P6\n" + std::to_string(b.bmWidth) + " " + std::to_string(b.bmHeight) + "\n255\n";
                for (std::uint32_t p : rows)
                    ppm += {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
            }
            ReleaseDC(nullptr, screen);
        }
        CloseClipboard();
        if (ppm.empty()) return 1;
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), ppm.data(), static_cast<DWORD>(ppm.size()), &written, nullptr);
        return 0;
    }
    std::fprintf(stderr,
                 "usage: win32_test_tool wait | rect TITLE | workarea | move TITLE X Y | display-changed | "
                 "close TITLE | system-box TITLE | box-text TITLE | "
                 "hold-clipboard SECONDS | "
                 "clipboard-get | clipboard-set TEXT | clipboard-picture\n");
    return 2;
}
