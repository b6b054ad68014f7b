/*
 * Wraps one wl_seat: binds the pointer and keyboard as the seat's capabilities come and go and
 * turns their events into SeatEvents passed to a single callback. The focus surface, the pointer
 * position and the xkb keymap and state are kept between events, so each event carries the latest
 * position and modifiers, and keys get a keysym and composed text. Key repeat runs client side:
 * Key arms repeatKey_ and repeatDue_, and the owner must call SendRepeats with the current time
 * for repeats to be sent. lastSerial_ follows the newest press or keyboard enter.
 */
#include "platform/wayland/WaylandSeat.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

namespace plat {

namespace {

// Truncates toward zero: 12.75 gives 12 and -0.5 gives 0.
TPoint Whole(wl_fixed_t x, wl_fixed_t y) {
    return {static_cast<std::int32_t>(wl_fixed_to_double(x)), static_cast<std::int32_t>(wl_fixed_to_double(y))};
}

}  // namespace

// The context may fail to be created; then neither compose table nor compose state is made.
WaylandSeat::WaylandSeat(wl_seat* seat, std::function<void(const SeatEvent&)> onEvent)
    : seat_(seat), onEvent_(std::move(onEvent)), xkb_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {
    static const wl_seat_listener listener = {Capabilities, Name};
    wl_seat_add_listener(seat_, &listener, this);
    // Takes the first non-empty of LC_ALL, LC_CTYPE and LANG, and falls back to "C" when all are
    // unset or empty.
    const char* locale = nullptr;
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const char* v = std::getenv(name); v && *v && !locale) locale = v;
    if (xkb_)
        composeTable_ = xkb_compose_table_new_from_locale(xkb_, locale ? locale : "C", XKB_COMPOSE_COMPILE_NO_FLAGS);
    if (composeTable_) compose_ = xkb_compose_state_new(composeTable_, XKB_COMPOSE_STATE_NO_FLAGS);
}

WaylandSeat::~WaylandSeat() {
    if (pointer_) wl_pointer_release(pointer_);
    if (keyboard_) wl_keyboard_release(keyboard_);
    if (state_) xkb_state_unref(state_);
    if (keymap_) xkb_keymap_unref(keymap_);
    if (compose_) xkb_compose_state_unref(compose_);
    if (composeTable_) xkb_compose_table_unref(composeTable_);
    xkb_context_unref(xkb_);
    wl_seat_release(seat_);
}

// The event may repeat; a device already bound is kept, and one that disappears is released.
void WaylandSeat::Capabilities(void* data, wl_seat* seat, std::uint32_t caps) {
    auto* s = static_cast<WaylandSeat*>(data);
    const bool pointer = caps & WL_SEAT_CAPABILITY_POINTER, keyboard = caps & WL_SEAT_CAPABILITY_KEYBOARD;
    if (pointer && !s->pointer_) {
        // Bound at version 5 at most: nothing from later versions arrives.
        static const wl_pointer_listener listener = {.enter = PointerEnter,
                                                     .leave = PointerLeave,
                                                     .motion = PointerMotion,
                                                     .button = PointerButton,
                                                     .axis = PointerAxis,
                                                     .frame = PointerFrame,
                                                     .axis_source = PointerAxisSource,
                                                     .axis_stop = PointerAxisStop,
                                                     .axis_discrete = PointerAxisDiscrete,
                                                     .axis_value120 = nullptr};
        s->pointer_ = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(s->pointer_, &listener, s);
    } else if (!pointer && s->pointer_) {
        wl_pointer_release(s->pointer_);
        s->pointer_ = nullptr;
        // A leave is synthesised so that consumers do not keep a focus the seat can no longer
        // report.
        if (s->pointerSurface_) s->onEvent_(s->Event(SeatEvent::Kind::PointerLeave, s->pointerSurface_));
        s->pointerSurface_ = nullptr;
    }
    if (keyboard && !s->keyboard_) {
        static const wl_keyboard_listener listener = {Keymap, KeyboardEnter, KeyboardLeave, Key, Modifiers, RepeatInfo};
        s->keyboard_ = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(s->keyboard_, &listener, s);
    } else if (!keyboard && s->keyboard_) {
        // Dropping the keyboard also stops any repeat and sends a synthetic keyboard leave.
        wl_keyboard_release(s->keyboard_);
        s->keyboard_ = nullptr;
        s->repeatKey_.reset();
        s->repeatDue_.reset();
        if (s->keyboardSurface_) s->onEvent_(s->Event(SeatEvent::Kind::KeyboardLeave, s->keyboardSurface_));
        s->keyboardSurface_ = nullptr;
    }
}

// Serial, time, button and text stay at their defaults; callers fill those that apply.
SeatEvent WaylandSeat::Event(SeatEvent::Kind kind, wl_surface* surface) const {
    SeatEvent e;
    e.kind = kind;
    e.surface = surface;
    e.at = pointerAt_;
    e.x = pointerX_;
    e.y = pointerY_;
    e.modifiers = ModifierBits();
    return e;
}

// Zero while no keymap has been loaded. Effective modifiers include latched and locked ones.
std::uint32_t WaylandSeat::ModifierBits() const {
    if (!state_) return 0;
    auto active = [&](const char* name) {
        return xkb_state_mod_name_is_active(state_, name, XKB_STATE_MODS_EFFECTIVE) > 0;
    };
    std::uint32_t bits = 0;
    if (active(XKB_MOD_NAME_SHIFT)) bits |= SeatEvent::Shift;
    if (active(XKB_MOD_NAME_CTRL)) bits |= SeatEvent::Control;
    if (active(XKB_MOD_NAME_ALT)) bits |= SeatEvent::Alt;
    return bits;
}

// Coordinates are surface-local, kept both truncated and fractional.
void WaylandSeat::PointerEnter(void* data, wl_pointer*, std::uint32_t serial, wl_surface* surface, wl_fixed_t x,
                               wl_fixed_t y) {
    auto* s = static_cast<WaylandSeat*>(data);
    s->pointerSurface_ = surface;
    s->pointerAt_ = Whole(x, y);
    s->pointerX_ = wl_fixed_to_double(x);
    s->pointerY_ = wl_fixed_to_double(y);
    SeatEvent e = s->Event(SeatEvent::Kind::PointerEnter, surface);
    e.serial = serial;
    s->onEvent_(e);
}

// The event is built before the focus is cleared and names the surface the compositor gave.
void WaylandSeat::PointerLeave(void* data, wl_pointer*, std::uint32_t serial, wl_surface* surface) {
    auto* s = static_cast<WaylandSeat*>(data);
    SeatEvent e = s->Event(SeatEvent::Kind::PointerLeave, surface);
    e.serial = serial;
    s->pointerSurface_ = nullptr;
    s->onEvent_(e);
}

void WaylandSeat::PointerMotion(void* data, wl_pointer*, std::uint32_t time, wl_fixed_t x, wl_fixed_t y) {
    auto* s = static_cast<WaylandSeat*>(data);
    s->pointerAt_ = Whole(x, y);
    s->pointerX_ = wl_fixed_to_double(x);
    s->pointerY_ = wl_fixed_to_double(y);
    SeatEvent e = s->Event(SeatEvent::Kind::PointerMove, s->pointerSurface_);
    e.time = time;
    s->onEvent_(e);
}

// Only presses update lastSerial_; releases do not.
void WaylandSeat::PointerButton(void* data, wl_pointer*, std::uint32_t serial, std::uint32_t time, std::uint32_t button,
                                std::uint32_t state) {
    auto* s = static_cast<WaylandSeat*>(data);
    SeatEvent e = s->Event(SeatEvent::Kind::Button, s->pointerSurface_);
    e.button = button;
    e.down = state == WL_POINTER_BUTTON_STATE_PRESSED;
    e.serial = serial;
    e.time = time;
    if (e.down) s->lastSerial_ = serial;
    s->onEvent_(e);
}

// Horizontal scrolling is ignored. Example: 15 gives -1 and -10 gives 1; values below 10 in size
// give 0 and send nothing.
void WaylandSeat::PointerAxis(void* data, wl_pointer*, std::uint32_t time, std::uint32_t axis, wl_fixed_t value) {
    auto* s = static_cast<WaylandSeat*>(data);
    if (axis != WL_POINTER_AXIS_VERTICAL_SCROLL) return;
    SeatEvent e = s->Event(SeatEvent::Kind::Wheel, s->pointerSurface_);
    // Ten units a notch on a wheel; the sign of the desktop's is the other way round.
    e.wheel = -static_cast<std::int32_t>(wl_fixed_to_double(value) / 10);
    e.time = time;
    if (e.wheel != 0) s->onEvent_(e);
}

// The descriptor is closed on every path. The length passed leaves out the last byte, the keymap
// text's terminating null; size > 0 keeps size - 1 from wrapping.
void WaylandSeat::Keymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
    auto* s = static_cast<WaylandSeat*>(data);
    xkb_keymap* keymap = nullptr;
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
        void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (text != MAP_FAILED) {
            keymap = xkb_keymap_new_from_buffer(s->xkb_, static_cast<const char*>(text), size - 1,
                                                XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
            munmap(text, size);
        }
    }
    close(fd);
    // A keymap that cannot be read leaves the keyboard without keys rather than with wrong ones.
    if (s->state_) xkb_state_unref(s->state_);
    if (s->keymap_) xkb_keymap_unref(s->keymap_);
    s->keymap_ = keymap;
    s->state_ = keymap ? xkb_state_new(keymap) : nullptr;
}

// The array of keys already held on entry is ignored.
void WaylandSeat::KeyboardEnter(void* data, wl_keyboard*, std::uint32_t serial, wl_surface* surface, wl_array*) {
    auto* s = static_cast<WaylandSeat*>(data);
    s->keyboardSurface_ = surface;
    // The keyboard's arrival counts too: a copy made before any key or click has a serial.
    s->lastSerial_ = serial;
    SeatEvent e = s->Event(SeatEvent::Kind::KeyboardEnter, surface);
    e.serial = serial;
    s->onEvent_(e);
}

// Focus loss stops any repeat.
void WaylandSeat::KeyboardLeave(void* data, wl_keyboard*, std::uint32_t serial, wl_surface* surface) {
    auto* s = static_cast<WaylandSeat*>(data);
    s->repeatKey_.reset();
    s->repeatDue_.reset();
    s->keyboardSurface_ = nullptr;
    SeatEvent e = s->Event(SeatEvent::Kind::KeyboardLeave, surface);
    e.serial = serial;
    s->onEvent_(e);
}

// The +8 turns the evdev key code into an xkb keycode. A new press takes over the repeat;
// releasing another key leaves the current one repeating. Example: delay 600 with a press at time
// 1000 stamps the first repeat 1600.
void WaylandSeat::Key(void* data, wl_keyboard*, std::uint32_t serial, std::uint32_t time, std::uint32_t key,
                      std::uint32_t state) {
    auto* s = static_cast<WaylandSeat*>(data);
    if (!s->state_) return;
    const bool down = state == WL_KEYBOARD_KEY_STATE_PRESSED;
    if (down) s->lastSerial_ = serial;
    s->SendKey(key, down, false, serial, time);
    if (down && s->repeatRate_ > 0 && xkb_keymap_key_repeats(s->keymap_, key + 8)) {
        s->repeatKey_ = key;
        s->repeatTime_ = time + static_cast<std::uint32_t>(s->repeatDelay_);
        s->repeatDue_ = Clock::now() + std::chrono::milliseconds(s->repeatDelay_);
    } else if (!down && s->repeatKey_ == key) {
        s->repeatKey_.reset();
        s->repeatDue_.reset();
    }
}

// The keysym comes from level 0 of the active layout, so Shift+A still reports the lowercase sym,
// while text and the compose feed use the modified one.
void WaylandSeat::SendKey(std::uint32_t key, bool down, bool repeat, std::uint32_t serial, std::uint32_t time) {
    const xkb_keycode_t code = key + 8;
    SeatEvent e = Event(SeatEvent::Kind::Key, keyboardSurface_);
    const xkb_keysym_t* syms = nullptr;
    const xkb_layout_index_t layout = xkb_state_key_get_layout(state_, code);
    if (xkb_keymap_key_get_syms_by_level(keymap_, code, layout == XKB_LAYOUT_INVALID ? 0 : layout, 0, &syms) > 0)
        e.keysym = syms[0];
    if (down) {
        char text[64];
        int n = 0;
        bool composing = false;
        if (compose_ &&
            xkb_compose_state_feed(compose_, xkb_state_key_get_one_sym(state_, code)) == XKB_COMPOSE_FEED_ACCEPTED) {
            switch (xkb_compose_state_get_status(compose_)) {
                case XKB_COMPOSE_COMPOSING: composing = true; break;
                case XKB_COMPOSE_COMPOSED:
                    composing = true;
                    n = xkb_compose_state_get_utf8(compose_, text, sizeof text);
                    xkb_compose_state_reset(compose_);
                    break;
                case XKB_COMPOSE_CANCELLED:
                    composing = true;  // the key that ends a sequence that has none types nothing
                    xkb_compose_state_reset(compose_);
                    break;
                case XKB_COMPOSE_NOTHING: break;
            }
        }
        if (!composing) n = xkb_state_key_get_utf8(state_, code, text, sizeof text);
        // xkb returns the length it needed, so text that did not fit in the buffer is dropped
        // rather than cut.
        if (n > 0 && n < static_cast<int>(sizeof text)) e.text.assign(text, n);
    }
    e.down = down;
    e.repeat = repeat;
    e.serial = serial;
    e.time = time;
    onEvent_(e);
}

// The serial is ignored; the group is applied as the locked layout, with no depressed or latched
// layout.
void WaylandSeat::Modifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
                            std::uint32_t locked, std::uint32_t group) {
    auto* s = static_cast<WaylandSeat*>(data);
    if (s->state_) xkb_state_update_mask(s->state_, depressed, latched, locked, 0, 0, group);
}

// Rate is keys per second and delay milliseconds; a rate of zero or less turns repeat off and
// cancels a pending one.
void WaylandSeat::RepeatInfo(void* data, wl_keyboard*, std::int32_t rate, std::int32_t delay) {
    auto* s = static_cast<WaylandSeat*>(data);
    s->repeatRate_ = rate;
    s->repeatDelay_ = delay;
    if (rate <= 0) {
        s->repeatKey_.reset();
        s->repeatDue_.reset();
    }
}

// Catches up when called late. With rate 25 the interval is 40 ms; called 100 ms after the due
// time, it sends three repeats and sets the next one 120 ms after the old due time. repeatRate_ is
// positive whenever a repeat is armed, so the division is defined. Repeats carry serial 0.
void WaylandSeat::SendRepeats(Clock::time_point now) {
    while (repeatKey_ && repeatDue_ && *repeatDue_ <= now) {
        const auto interval = std::chrono::milliseconds(1000 / repeatRate_);
        SendKey(*repeatKey_, true, true, 0, repeatTime_);
        repeatTime_ += static_cast<std::uint32_t>(interval.count());
        *repeatDue_ += interval;
    }
}

}  // namespace plat
