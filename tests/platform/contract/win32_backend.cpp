// The contract suite on the Win32 desktop (under Wine on an X server), driven from outside
// through the system: SendInput for the pointer and keys, the close command of the frame,
// xsetroot for the desktop below, and another process for the clipboard.
#include <chrono>
#include <thread>

#include "PlatformContract.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32Platform.h"
#include "platform/win32/WinApi.h"

namespace contract {

namespace {

class Win32Backend : public BackendUnderTest {
public:
    Win32Backend() {
        std::string error;
        p_ = plat::OpenWin32Platform(error);
    }
    bool Opened() const { return p_ != nullptr; }

    plat::Platform& Desktop() override { return *p_; }
    void Wait() override { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }

    void MovePointer(plat::TPoint p) override {
        INPUT in = Pointer(p, MOUSEEVENTF_MOVE);
        Send({in});
    }
    void Click(plat::TPoint p) override {
        Send({Pointer(p, MOUSEEVENTF_MOVE), Pointer(p, MOUSEEVENTF_LEFTDOWN), Pointer(p, MOUSEEVENTF_LEFTUP)});
    }
    void DoubleClick(plat::TPoint p) override {
        Click(p);
        const std::uint64_t second = p_->TickCount() + 50;
        PumpUntil([&] { return p_->TickCount() >= second; });
        Click(p);
    }
    void PressKey(char letter) override {
        const WORD vk = static_cast<WORD>(letter - 'a' + 'A');
        Send({Key(vk, 0), Key(vk, KEYEVENTF_KEYUP)});
    }
    void RequestClose(plat::HWND hwnd) override {
        PostMessageW(reinterpret_cast<::HWND>(hwnd), WM_SYSCOMMAND, SC_CLOSE, 0);
    }

    // The X root below Wine's windows, coloured by xsetroot: Wine starts a Linux program as
    // it would a Windows one, only without an exit code, so the colour is waited for.
    void PaintScreen(std::uint32_t rgb) override {
        wchar_t colour[16];
        swprintf(colour, 16, L"#%06X", rgb & 0xFFFFFF);
        std::wstring line = std::wstring(L"Z:\\usr\\bin\\xsetroot -solid ") + colour;
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            << "cannot start xsetroot";
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
        EXPECT_TRUE(PumpUntil([&] {
            HDC dc = ::GetDC(nullptr);
            const COLORREF seen = ::GetPixel(dc, w - 2, h - 2);
            ::ReleaseDC(nullptr, dc);
            return seen == plat::PixelToColorRef(rgb);
        })) << "the screen never took the colour";
    }

    std::string ReadClipboardFromOutside() override { return RunTool(L"clipboard-get"); }
    void WriteClipboardFromOutside(const std::string& utf8) override {
        RunTool(L"clipboard-set " + Quoted(plat::ToWide(utf8)));
    }

private:
    static INPUT Pointer(plat::TPoint p, DWORD flags) {
        INPUT in{};
        in.type = INPUT_MOUSE;
        // Absolute positions are in 1/65536 of the primary screen, rounded to the pixel's middle.
        const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
        in.mi.dx = static_cast<LONG>((p.x * 65536 + 32768) / w);
        in.mi.dy = static_cast<LONG>((p.y * 65536 + 32768) / h);
        in.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE;
        return in;
    }
    static INPUT Key(WORD vk, DWORD flags) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = vk;
        in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
        in.ki.dwFlags = flags;
        return in;
    }
    static void Send(std::vector<INPUT> inputs) {
        const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
        EXPECT_EQ(sent, inputs.size()) << "SendInput";
    }
    static std::wstring Quoted(const std::wstring& s) { return L"\"" + s + L"\""; }

    bool PumpUntil(const std::function<bool()>& done) { return testing_support::PumpUntil(*p_, done, 10000); }

    // Runs win32_test_tool (beside this program) and gives its output, pumping our messages
    // while it runs, as another program needs our answers to read what we placed.
    std::string RunTool(const std::wstring& args) {
        wchar_t self[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring tool(self);
        tool = tool.substr(0, tool.find_last_of(L"\\/") + 1) + L"win32_test_tool.exe";
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        HANDLE read = nullptr, write = nullptr;
        if (!CreatePipe(&read, &write, &sa, 0)) return "<no pipe>";
        SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = write;
        si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        PROCESS_INFORMATION pi{};
        std::wstring line = Quoted(tool) + L" " + args;
        const BOOL started =
            CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
        CloseHandle(write);
        std::string out;
        if (started) {
            std::thread reader([&] {
                char buffer[4096];
                DWORD n = 0;
                while (ReadFile(read, buffer, sizeof buffer, &n, nullptr) && n > 0) out.append(buffer, n);
            });
            const bool ended = PumpUntil([&] { return WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0; });
            if (!ended) TerminateProcess(pi.hProcess, 1);
            reader.join();
            EXPECT_TRUE(ended) << "win32_test_tool did not end";
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
        }
        CloseHandle(read);
        EXPECT_TRUE(started) << "cannot start win32_test_tool";
        return out;
    }

    std::unique_ptr<plat::Platform> p_;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Win32, PlatformContract, testing::Values(Backend{"Win32", OpenedOrNothing<Win32Backend>()}),
                         BackendName);

}  // namespace contract
