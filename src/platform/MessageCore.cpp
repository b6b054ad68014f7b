/*
 * Windows are keyed by handle with their procedure and dirty area, posted messages sit in a deque,
 * and timers are keyed by window and id with a period and a due time on the injected clock. Take
 * serves a pending quit, then the queue, then WM_PAINT, then the earliest due timer. As it goes it
 * records the keys, the input stamp and the last key-down, which Translate turns into characters
 * at the queue's front.
 */
#include "platform/MessageCore.h"

#include <algorithm>
#include <vector>

#include "platform/Utf8.h"

namespace plat {

namespace {

constexpr std::uint32_t kMinTimerMs = 10;  // as the system's shortest timer period

bool IsKeyDownMessage(std::uint32_t m) { return m == WM_KEYDOWN || m == WM_SYSKEYDOWN; }

}  // namespace

MessageCore::MessageCore(Clock clock) : clock_(std::move(clock)) {}

void MessageCore::AddWindow(HWND hwnd, WindowProc* proc) { windows_[hwnd] = Window{proc, false, {}}; }

void MessageCore::RemoveWindow(HWND hwnd) {
    windows_.erase(hwnd);
    std::erase_if(timers_, [hwnd](const auto& t) { return t.first.first == hwnd; });
    std::erase_if(queue_, [hwnd](const Queued& q) { return q.msg.hwnd == hwnd; });
    // Otherwise a later Translate could still queue characters for the removed window.
    if (lastKeyDown_ && lastKeyDown_->msg.hwnd == hwnd) lastKeyDown_.reset();
}

bool MessageCore::HasWindow(HWND hwnd) const { return windows_.contains(hwnd); }

void MessageCore::SetPaintable(HWND hwnd, bool paintable) {
    if (auto it = windows_.find(hwnd); it != windows_.end()) it->second.paintable = paintable;
}

TMsg MessageCore::Make(HWND hwnd, std::uint32_t message, WPARAM wParam, LPARAM lParam) {
    return TMsg{hwnd, message, wParam, lParam, static_cast<std::uint32_t>(clock_()), pointer_};
}

LRESULT MessageCore::Send(HWND hwnd, std::uint32_t message, WPARAM wParam, LPARAM lParam) {
    auto it = windows_.find(hwnd);
    if (it == windows_.end() || !it->second.proc) return 0;
    return it->second.proc->WndProc(hwnd, message, wParam, lParam);
}

void MessageCore::Post(HWND hwnd, std::uint32_t message, WPARAM wParam, LPARAM lParam, std::optional<KeyState> keys,
                       std::string text, std::uint32_t stamp) {
    // Handle 0 is accepted as a message for no window; an unknown handle is dropped.
    if (hwnd != 0 && !HasWindow(hwnd)) return;
    Queued q{Make(hwnd, message, wParam, lParam), keys, std::move(text), stamp};
    // Only the back of the queue is checked: move, move leaves one move with the latest position,
    // while move, click, move keeps all three.
    if (message == WM_MOUSEMOVE && !queue_.empty() && queue_.back().msg.message == WM_MOUSEMOVE &&
        queue_.back().msg.hwnd == hwnd) {
        queue_.back() = std::move(q);
        return;
    }
    queue_.push_back(std::move(q));
}

void MessageCore::PostQuit(int code) {
    // quitUntaken_ lets PeekMessage see the quit once, while quitPosted_ stays set so GetMessage
    // sees it every time.
    quitPosted_ = quitUntaken_ = true;
    quitCode_ = code;
}

bool MessageCore::Take(TMsg& msg, bool forGetMessage) {
    if (quitPosted_ && (forGetMessage || quitUntaken_)) {
        msg = Make(0, WM_QUIT, static_cast<WPARAM>(quitCode_), 0);
        quitUntaken_ = false;
        return true;
    }
    if (!queue_.empty()) {
        Queued q = std::move(queue_.front());
        queue_.pop_front();
        // Keys change only when a message is taken, so IsKeyDown answers for the message being
        // handled.
        if (q.keys) keys_ = *q.keys;
        if (q.stamp) inputStamp_ = q.stamp;
        if (IsKeyDownMessage(q.msg.message)) lastKeyDown_ = q;
        msg = q.msg;
        return true;
    }
    // Windows are visited in handle order, so the lowest dirty, paintable handle paints first.
    for (const auto& [hwnd, w] : windows_) {
        if (w.paintable && !w.dirty.IsEmpty()) {
            msg = Make(hwnd, WM_PAINT, 0, 0);
            return true;
        }
    }
    const std::uint64_t now = clock_();
    auto due = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it)
        if (it->second.due <= now && (due == timers_.end() || it->second.due < due->second.due)) due = it;
    if (due == timers_.end()) return false;
    Timer& t = due->second;
    // Periods missed while the program was busy make one message, and the beat stays.
    t.due += ((now - t.due) / t.ms + 1) * t.ms;
    msg = Make(due->first.first, WM_TIMER, due->first.second, 0);
    return true;
}

void MessageCore::Translate(const TMsg& msg) {
    if (!IsKeyDownMessage(msg.message) || !lastKeyDown_) return;
    const TMsg& last = lastKeyDown_->msg;
    // The time is compared too, so an older key-down with the same key and flags does not
    // translate the latest one's text.
    if (last.hwnd != msg.hwnd || last.message != msg.message || last.wParam != msg.wParam ||
        last.lParam != msg.lParam || last.time != msg.time)
        return;
    const std::uint32_t charMessage = msg.message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    // The characters come before input that is still waiting, as the system posts them.
    std::vector<Queued> chars;
    // One key-down may yield several code points; each becomes its own message, in order.
    for (char32_t cp : DecodeUtf8(lastKeyDown_->text))
        chars.push_back({Make(msg.hwnd, charMessage, cp, msg.lParam), lastKeyDown_->keys, {}, lastKeyDown_->stamp});
    queue_.insert(queue_.begin(), chars.begin(), chars.end());
    // Cleared so that translating the same message twice queues its characters only once.
    lastKeyDown_.reset();
}

void MessageCore::Invalidate(HWND hwnd, const TRect* rect, TSize client) {
    auto it = windows_.find(hwnd);
    if (it == windows_.end()) return;
    const TRect all{0, 0, client.cx, client.cy};
    // A rect wholly outside the client intersects to empty, which Union ignores, so the dirty area
    // stays as it was.
    it->second.dirty = it->second.dirty.Union(rect ? rect->Intersect(all) : all);
}

TRect MessageCore::BeginPaint(HWND hwnd) {
    auto it = windows_.find(hwnd);
    return it == windows_.end() ? TRect{} : std::exchange(it->second.dirty, TRect{});
}

TRect MessageCore::Dirty(HWND hwnd) const {
    auto it = windows_.find(hwnd);
    return it == windows_.end() ? TRect{} : it->second.dirty;
}

void MessageCore::SetTimer(HWND hwnd, std::uintptr_t id, std::uint32_t ms) {
    if (hwnd != 0 && !HasWindow(hwnd)) return;
    // A period of 0 or 5 becomes 10, which also keeps the divisions by t.ms in Take and
    // NextTimerDue off zero.
    ms = std::max(ms, kMinTimerMs);
    // Setting an existing timer again restarts its beat from now.
    timers_[{hwnd, id}] = {ms, clock_() + ms};
}

void MessageCore::KillTimer(HWND hwnd, std::uintptr_t id) { timers_.erase({hwnd, id}); }

std::optional<std::uint64_t> MessageCore::NextTimerDue() {
    const std::uint64_t now = clock_();
    std::optional<std::uint64_t> next;
    for (const auto& [key, t] : timers_) {
        // A timer already due waits to be taken; what comes next is its following beat.
        const std::uint64_t due = t.due > now ? t.due : t.due + ((now - t.due) / t.ms + 1) * t.ms;
        next = std::min(next.value_or(due), due);
    }
    return next;
}

void MessageCore::Activate(HWND from, HWND to, const std::function<HWND()>& current) {
    const bool oldOwn = HasWindow(from), newOwn = HasWindow(to);
    // Each window's message names the other window only when that window is one of the core's; a
    // foreign window shows as 0.
    if (oldOwn) Send(from, WM_ACTIVATE, 0, static_cast<LPARAM>(newOwn ? to : 0));
    if (newOwn && current() == to) Send(to, WM_ACTIVATE, 1, static_cast<LPARAM>(oldOwn ? from : 0));
    if (oldOwn) Send(from, WM_KILLFOCUS, newOwn ? to : 0, 0);
    if (newOwn && current() == to) Send(to, WM_SETFOCUS, oldOwn ? from : 0, 0);
}

void MessageCore::Shown(HWND hwnd, bool shown) { Send(hwnd, WM_SHOWWINDOW, shown ? 1 : 0, 0); }

void MessageCore::Enabled(HWND hwnd, bool enabled) { Send(hwnd, WM_ENABLE, enabled ? 1 : 0, 0); }

void MessageCore::Moved(HWND hwnd, TPoint clientOnScreen) {
    // Packed like a mouse position: x in the low 16 bits, y in the high 16 bits, both signed.
    Send(hwnd, WM_MOVE, 0, MakeMouseLParam(clientOnScreen.x, clientOnScreen.y));
}

void MessageCore::Sized(HWND hwnd, WPARAM kind, TSize client) {
    Send(hwnd, WM_SIZE, kind, MakeMouseLParam(client.cx, client.cy));
}

}  // namespace plat
