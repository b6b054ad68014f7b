// The virtual desktop's message loop over the virtual clock, and what is left: construction,
// text and the native dialog stand-in.
#include "platform/virtual/VirtualDesktopState.h"

#include <stdexcept>
#include <utility>

namespace plat {

namespace {

constexpr std::uint64_t kIdleLimitMs = 10 * 60 * 1000;

}  // namespace

// ---- construction ----------------------------------------------------------------------

VirtualDesktop::VirtualDesktop(Config config) : s_(std::make_unique<State>(std::move(config))) {}
VirtualDesktop::~VirtualDesktop() = default;

// ---- test API: the clock ---------------------------------------------------------------

std::uint64_t VirtualDesktop::Now() const { return s_->now; }

void VirtualDesktop::At(std::uint64_t at, std::function<void()> fn) {
    s_->lastActivity = std::max(s_->lastActivity, at);
    s_->actions.emplace(at, std::move(fn));
}

bool VirtualDesktop::AdvanceToNextEvent(std::uint64_t limit) {
    std::optional<std::uint64_t> next = s_->NextEvent();
    if (!next || *next > limit) {
        s_->now = std::max(s_->now, limit);
        return false;
    }
    s_->AdvanceTo(*next);
    return true;
}

bool VirtualDesktop::QuitPosted() const { return s_->core.QuitPosted(); }
int VirtualDesktop::QuitCode() const { return s_->core.QuitCode(); }

// ---- Platform: messages and timers -----------------------------------------------------

bool VirtualDesktop::GetMessage(TMsg& msg) {
    for (;;) {
        s_->DeliverClipboardReads();
        if (s_->core.Take(msg, true)) return msg.message != WM_QUIT;
        std::optional<std::uint64_t> next = s_->NextEvent();
        if (!next)
            throw std::logic_error("GetMessage would wait forever: no message, timer or scheduled action is left");
        if (*next > s_->lastActivity + kIdleLimitMs)
            throw std::logic_error("GetMessage ran ten virtual minutes past the last input: a loop nobody ends");
        s_->AdvanceTo(*next);
    }
}

bool VirtualDesktop::PeekMessage(TMsg& msg) {
    s_->DeliverClipboardReads();
    return s_->core.Take(msg, false);
}

void VirtualDesktop::TranslateMessage(const TMsg& msg) { s_->core.Translate(msg); }

LRESULT VirtualDesktop::DispatchMessage(const TMsg& msg) {
    return s_->core.Send(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

void VirtualDesktop::PostMessage(HWND hwnd, std::uint32_t message, WPARAM wParam, LPARAM lParam) {
    s_->core.Post(hwnd, message, wParam, lParam);
}

void VirtualDesktop::PostQuitMessage(int code) { s_->core.PostQuit(code); }

void VirtualDesktop::SetTimer(HWND hwnd, std::uintptr_t id, std::uint32_t ms) { s_->core.SetTimer(hwnd, id, ms); }

void VirtualDesktop::KillTimer(HWND hwnd, std::uintptr_t id) { s_->core.KillTimer(hwnd, id); }

std::uint64_t VirtualDesktop::TickCount() { return s_->now; }

// ---- Platform: text --------------------------------------------------------------------

FontEngine& VirtualDesktop::Fonts() {
    // Made on first use: most tests draw no text, and loading the faces takes a while.
    if (!s_->fonts) s_->fonts = MakeTextEngine();
    return *s_->fonts;
}

std::int32_t VirtualDesktop::TextHeight() { return s_->config.textHeight; }
std::string VirtualDesktop::MessagesLocale() { return s_->config.messagesLocale; }

void VirtualDesktop::SetNativeSaveDialog(SaveDialogAnswer answer) { s_->saveDialog = std::move(answer); }

NativeDialogResult VirtualDesktop::ShowNativeSaveDialog(const SaveDialogRequest& request, std::string& path) {
    return s_->saveDialog ? s_->saveDialog(request, path) : NativeDialogResult::NotAvailable;
}

}  // namespace plat
