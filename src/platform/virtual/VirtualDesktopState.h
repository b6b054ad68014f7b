// The virtual desktop's state, shared by the files that implement it by concern: windows and
// the z-order, input, the screen, the clipboard, and the message loop with its clock.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/MessageCore.h"
#include "platform/TextEngine.h"
#include "platform/virtual/ScreenFormat.h"
#include "platform/virtual/VirtualDesktop.h"

namespace plat {

// Only these two kinds get the configured frame thickness; FrameOf gives every other kind a zero
// frame.
inline bool IsFramed(FrameKind f) { return f == FrameKind::Single || f == FrameKind::Sizeable; }

struct VirtualDesktop::State {
    using KeyState = MessageCore::KeyState;
    static constexpr std::uint32_t kDefaultWallpaper = 0x00008080;
    static constexpr HWND kFirstHandle = 0x1000;

    // Describes both the program's windows and foreign ones. Foreign windows use colour; the
    // program's windows use proc and surface.
    struct Window {
        bool foreign = false;
        WindowProc* proc = nullptr;
        std::string title;
        const PixelBuffer* icon = nullptr;
        FrameKind frame = FrameKind::None;
        TRect outer;
        bool visible = false, enabled = true, topmost = false, maximized = false, destroying = false;
        HWND owner = 0;
        std::uint32_t colour = 0;  // a foreign window's one colour
        PixelBuffer surface;       // the client area as last presented
        std::int32_t minClientWidth = 0, minClientHeight = 0;
        int presentCount = 0;
        std::int64_t presentedPixels = 0;
        std::int64_t invertedPixels = 0;
    };
    enum class Where { TopOfBand, Bottom, Below };

    Config config;
    ScreenFormat format;
    // The constructor marks the whole display dirty, so the first composition draws everything.
    PixelBuffer wallpaper, composite;
    TRect screenDirty;

    std::map<HWND, Window> windows;  // by handle, so in creation order
    std::vector<HWND> z;             // top first; topmost windows before the others
    HWND nextHandle = kFirstHandle;
    // 0 means no window; handles start at kFirstHandle, so none is 0.
    HWND active = 0, capture = 0, hover = 0;

    TPoint pointer;
    bool pointerReadable = true, pixelsReadable = true;
    KeyState held;

    // A reference to the MessageCore passed to the constructor, so that core must outlive this
    // state.
    MessageCore& core;  // the desktop's, on the clock below
    // A multimap: actions due at the same time run in the order they were scheduled.
    std::multimap<std::uint64_t, std::function<void()>> actions;
    // WaitUntil measures its ten-minute idle limit from lastActivity.
    std::uint64_t now = 0, lastActivity = 0;

    bool clipboardHeld = false, clipboardOpen = false;
    std::optional<std::string> clipboardText;
    std::optional<PixelBuffer> clipboardBitmap;
    int clipboardDepth = 0;
    std::vector<std::function<void(const std::string&)>> clipboardReads;  // pastes to answer

    bool failBitmaps = false, failScreenDC = false, failClipboardBitmap = false;
    std::optional<std::int64_t> failBitmapsAbove;
    std::string bitmapErrorText;

    std::unique_ptr<FontEngine> fonts;
    SaveDialogAnswer saveDialog;

    // Members are initialised in declaration order, so format reads the moved-in config member,
    // not c.
    State(Config c, MessageCore& messages)
        : config(std::move(c)),
          format(config.bitsPerPixel),
          wallpaper(config.width, config.height, kDefaultWallpaper),
          composite(config.width, config.height, 0),
          screenDirty{0, 0, config.width, config.height},
          core(messages) {}

    // ---- lookup and geometry ----
    Window* Find(HWND h) {
        auto it = windows.find(h);
        // An unknown handle gives null, not an exception.
        return it == windows.end() ? nullptr : &it->second;
    }
    const Window* Find(HWND h) const {
        auto it = windows.find(h);
        return it == windows.end() ? nullptr : &it->second;
    }
    Window* OurWindow(HWND h) {  // one of the program's windows, not a foreign one
        Window* w = Find(h);
        return w && !w->foreign ? w : nullptr;
    }
    TRect Display() const { return {0, 0, config.width, config.height}; }
    TRect FrameOf(FrameKind f) const { return IsFramed(f) ? config.frame : TRect{}; }
    // Frame sides are insets. Example: outer {100,100,400,300} with frame {3,22,3,3} gives client
    // {103,122,397,297}.
    TRect ClientOnScreen(const Window& w) const {
        TRect f = FrameOf(w.frame);
        return {w.outer.left + f.left, w.outer.top + f.top, w.outer.right - f.right, w.outer.bottom - f.bottom};
    }
    TRect CaptionOnScreen(const Window& w) const {
        TRect c = ClientOnScreen(w);
        // The caption starts frame.bottom below the outer top and ends at the client top. In the
        // example above that is rows 103 to 122.
        return {c.left, w.outer.top + config.frame.bottom, c.right, c.top};
    }
    // Clipped to the display, so marks off-screen change nothing.
    void DirtyScreen(const TRect& r) { screenDirty = screenDirty.Union(r.Intersect(Display())); }
    void NoteInput() { lastActivity = std::max(lastActivity, now); }

    // ---- messages ----
    LRESULT Send(HWND h, std::uint32_t message, WPARAM wParam, LPARAM lParam) {
        return core.Send(h, message, wParam, lParam);
    }
    void Queue(HWND h, std::uint32_t message, WPARAM wParam, LPARAM lParam, const KeyState& keys,
               std::string text = {}) {
        // The pointer is recorded first, so the queued message carries where the pointer is now.
        core.SetPointer(pointer);
        core.Post(h, message, wParam, lParam, keys, std::move(text));
    }
    // A paste is answered from the message loop, as the real desktops do it.
    void DeliverClipboardReads() {
        // The list is moved out before any call. Pastes requested from inside a callback go into
        // the emptied list and are answered at the next drain. clear() is needed because a
        // moved-from vector's contents are unspecified.
        const auto reads = std::move(clipboardReads);
        clipboardReads.clear();
        for (const auto& done : reads) done(clipboardText.value_or(""));
    }
    void SetVisible(HWND h, Window& w, bool visible) {
        w.visible = visible;
        // The message core is told too, so painting follows visibility.
        core.SetPaintable(h, visible);
    }

    // ---- the clock ----
    std::optional<std::uint64_t> NextEvent() {
        std::optional<std::uint64_t> next = core.NextTimerDue();
        // The earlier of the next timer and the first scheduled action.
        if (!actions.empty()) next = std::min(next.value_or(actions.begin()->first), actions.begin()->first);
        // A past-due event counts as due now, so the clock never runs backwards. Example: a timer
        // at 500, an action at 300 and now at 400 give 400.
        if (next) next = std::max(*next, now);
        return next;
    }
    void AdvanceTo(std::uint64_t t) {
        now = std::max(now, t);
        while (!actions.empty() && actions.begin()->first <= now) {
            // The action is moved out and erased before it runs, so it can schedule more actions
            // safely. Any it schedules at or before now also run in this loop.
            auto fn = std::move(actions.begin()->second);
            lastActivity = std::max(lastActivity, actions.begin()->first);
            actions.erase(actions.begin());
            fn();
        }
    }

    // ---- z-order, focus and geometry: VirtualWindows.cpp ----
    bool OwnedBy(HWND h, HWND owner) const;
    void NormaliseZ();
    void Place(HWND h, bool topmost, Where where, HWND below = 0);
    // Raising keeps the window in its band: a topmost window stays among the topmost ones.
    void Raise(HWND h) { Place(h, windows.at(h).topmost, Where::TopOfBand); }
    bool CanActivate(HWND h) const;
    void SetActive(HWND target);
    void ActivateNextAfter(HWND leaving);
    HWND FocusTarget();
    void SetOuter(HWND h, TRect outer, WPARAM sizeKind);
    void Hide(HWND h, bool notify);
    void Destroy(HWND h);

    // ---- composing: VirtualScreen.cpp ----
    void Compose();
    std::uint32_t PixelAt(std::int32_t x, std::int32_t y);
    void Read(const TRect& src, PixelBuffer& dst, std::int32_t dx, std::int32_t dy);

    // ---- input: VirtualInput.cpp ----
    static std::uint32_t ButtonKey(Button b);
    WPARAM MouseFlags() const;
    HWND TopAt(TPoint p, bool forMouse = false) const;  // forMouse: the window the mouse reaches
    HWND ClientUnderPointer();
    HWND MouseTarget();
    LPARAM ClientLParam(HWND h);
    void Move(std::int32_t x, std::int32_t y);
    void ButtonDown(Button b);
    void ButtonUp(Button b);
    static KeyState WithMods(KeyState k, Mods m);
};

}  // namespace plat
