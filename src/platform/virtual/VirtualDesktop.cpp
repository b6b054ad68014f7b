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

VirtualDesktop::VirtualDesktop(Config config)
    : CoreDesktop([this] { return s_->now; }), s_(std::make_unique<State>(std::move(config), core_)) {}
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

void VirtualDesktop::Drain() { s_->DeliverClipboardReads(); }

void VirtualDesktop::WaitUntil(std::optional<std::uint64_t>) {
    std::optional<std::uint64_t> next = s_->NextEvent();
    if (!next) throw std::logic_error("GetMessage would wait forever: no message, timer or scheduled action is left");
    if (*next > s_->lastActivity + kIdleLimitMs)
        throw std::logic_error("GetMessage ran ten virtual minutes past the last input: a loop nobody ends");
    s_->AdvanceTo(*next);
}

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
