// The seat's pointer and keyboard, which may come and go while the program runs: pointer
// motion, buttons and wheel on the program's surfaces, and keys through xkbcommon with the
// compositor's keymap, modifiers and key repeat at the compositor's rate. Everything arrives
// as one kind of event, in surface coordinates, with the serial the compositor gave it.
#pragma once

#include <wayland-client.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/Platform.h"

namespace plat {

struct SeatEvent {
    enum class Kind { PointerEnter, PointerLeave, PointerMove, Button, Wheel, KeyboardEnter, KeyboardLeave, Key };
    enum Modifier : std::uint32_t { Shift = 1, Control = 2, Alt = 4 };

    Kind kind = Kind::PointerMove;
    wl_surface* surface = nullptr;  // the surface the pointer or the keyboard focus is on
    TPoint at;                      // pointer events: surface coordinates
    double x = 0, y = 0;            // the same, exact (the compositor's units have fractions)
    std::uint32_t button = 0;       // Button: the evdev code (BTN_LEFT ...)
    bool down = false;              // Button, Key
    std::int32_t wheel = 0;         // Wheel: notches, positive away from the user
    xkb_keysym_t keysym = 0;        // Key: the key's keysym without modifiers
    std::string text;               // Key: the characters it types, UTF-8
    bool repeat = false;            // Key: a repeat of a key held down
    std::uint32_t modifiers = 0;    // Key and pointer events: the Modifier bits now
    std::uint32_t serial = 0;       // the compositor's, for requests that need one (0: none)
    std::uint32_t time = 0;         // milliseconds, the compositor's clock
};

class WaylandSeat {
public:
    using Clock = std::chrono::steady_clock;

    // Takes over the seat proxy (WaylandDisplay::BindSeat).
    WaylandSeat(wl_seat* seat, std::function<void(const SeatEvent&)> onEvent);
    ~WaylandSeat();
    WaylandSeat(const WaylandSeat&) = delete;
    WaylandSeat& operator=(const WaylandSeat&) = delete;

    bool HasPointer() const { return pointer_ != nullptr; }
    // A keyboard's keymap may come only with its first key: the compositor sends the one of
    // the device last used, and there may be none yet.
    bool HasKeyboard() const { return keyboard_ != nullptr; }
    wl_pointer* Pointer() const { return pointer_; }
    wl_seat* Seat() const { return seat_; }
    // The serial of the last key press, button press or keyboard entry, for the clipboard.
    std::uint32_t LastInputSerial() const { return lastSerial_; }

    // Key repeat: when the next repeat of the key held down falls due, and the repeats due by
    // now (sent as Key events).
    std::optional<Clock::time_point> NextRepeat() const { return repeatDue_; }
    std::int32_t RepeatRate() const { return repeatRate_; }    // a second; 0: no repeat
    std::int32_t RepeatDelay() const { return repeatDelay_; }  // milliseconds
    void SendRepeats(Clock::time_point now);

private:
    static void Capabilities(void* data, wl_seat*, std::uint32_t caps);
    static void Name(void*, wl_seat*, const char*) {}
    static void PointerEnter(void* data, wl_pointer*, std::uint32_t serial, wl_surface* s, wl_fixed_t x, wl_fixed_t y);
    static void PointerLeave(void* data, wl_pointer*, std::uint32_t serial, wl_surface* s);
    static void PointerMotion(void* data, wl_pointer*, std::uint32_t time, wl_fixed_t x, wl_fixed_t y);
    static void PointerButton(void* data, wl_pointer*, std::uint32_t serial, std::uint32_t time, std::uint32_t button,
                              std::uint32_t state);
    static void PointerAxis(void* data, wl_pointer*, std::uint32_t time, std::uint32_t axis, wl_fixed_t value);
    static void PointerFrame(void*, wl_pointer*) {}
    static void PointerAxisSource(void*, wl_pointer*, std::uint32_t) {}
    static void PointerAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
    static void PointerAxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
    static void Keymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size);
    static void KeyboardEnter(void* data, wl_keyboard*, std::uint32_t serial, wl_surface* s, wl_array* keys);
    static void KeyboardLeave(void* data, wl_keyboard*, std::uint32_t serial, wl_surface* s);
    static void Key(void* data, wl_keyboard*, std::uint32_t serial, std::uint32_t time, std::uint32_t key,
                    std::uint32_t state);
    static void Modifiers(void* data, wl_keyboard*, std::uint32_t serial, std::uint32_t depressed,
                          std::uint32_t latched, std::uint32_t locked, std::uint32_t group);
    static void RepeatInfo(void* data, wl_keyboard*, std::int32_t rate, std::int32_t delay);

    SeatEvent Event(SeatEvent::Kind kind, wl_surface* surface) const;
    void SendKey(std::uint32_t key, bool down, bool repeat, std::uint32_t serial, std::uint32_t time);
    std::uint32_t ModifierBits() const;

    wl_seat* seat_;
    std::function<void(const SeatEvent&)> onEvent_;
    wl_pointer* pointer_ = nullptr;
    wl_keyboard* keyboard_ = nullptr;
    xkb_context* xkb_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    // Dead keys and the compose key, by the locale's sequences; none without a table.
    xkb_compose_table* composeTable_ = nullptr;
    xkb_compose_state* compose_ = nullptr;
    wl_surface* pointerSurface_ = nullptr;
    wl_surface* keyboardSurface_ = nullptr;
    TPoint pointerAt_;
    double pointerX_ = 0, pointerY_ = 0;
    std::uint32_t lastSerial_ = 0;
    std::int32_t repeatRate_ = 25, repeatDelay_ = 600;  // until the compositor says
    std::optional<std::uint32_t> repeatKey_;
    std::optional<Clock::time_point> repeatDue_;
    std::uint32_t repeatTime_ = 0;
};

}  // namespace plat
