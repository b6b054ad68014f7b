// Input for the Wayland tests, a client of its own that drives a virtual pointer and keyboard
// (wlroots' virtual pointer and keyboard, or KWin's fake input where the compositor offers it):
//   wayland_input ACTION...   runs the actions in order, then exits
//   wayland_input hold        keeps a pointer and a keyboard on the seat until it is stopped, so
//                             that the seat has devices from the start, as on a real machine;
//                             prints "ready" once the compositor has them
// Actions:
//   move X Y        the pointer to (X, Y) of the output layout
//   click [N]       left button down and up, N times, 50 ms apart
//   down | up       the left button alone
//   key COMBO       a key pressed and released: an xkb keysym name with modifiers before it,
//                   e.g. F5, a, Escape, ctrl+v, alt+F4, shift+a
//   press KEYSYM    a key held down (for key repeat); release KEYSYM lets it go
//   wait MS         the time a user takes between two actions
#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "virtual-keyboard-client-protocol.h"
#include "virtual-pointer-client-protocol.h"
#include "xdg-output-client-protocol.h"
#if WAYLAND_INPUT_FAKE_INPUT
#include "fake-input-client-protocol.h"
#else
struct org_kde_kwin_fake_input;  // this build has no KWin's fake input
#endif

namespace {

struct Output {
    wl_output* output = nullptr;
    zxdg_output_v1* xdg = nullptr;
    int x = 0, y = 0, w = 0, h = 0;
};

struct State {
    wl_seat* seat = nullptr;
    zwlr_virtual_pointer_manager_v1* pointers = nullptr;
    zwp_virtual_keyboard_manager_v1* keyboards = nullptr;
    zxdg_output_manager_v1* outputManager = nullptr;
    org_kde_kwin_fake_input* fake = nullptr;
    std::vector<Output*> outputs;
};

[[noreturn]] void Die(const std::string& why) {
    std::fprintf(stderr, "wayland_input: %s\n", why.c_str());
    std::exit(1);
}

void LogicalPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
    auto* o = static_cast<Output*>(data);
    o->x = x;
    o->y = y;
}
void LogicalSize(void* data, zxdg_output_v1*, int32_t w, int32_t h) {
    auto* o = static_cast<Output*>(data);
    o->w = w;
    o->h = h;
}
void Ignore0(void*, zxdg_output_v1*) {}
void IgnoreText(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener outputListener = {LogicalPosition, LogicalSize, Ignore0, IgnoreText, IgnoreText};

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
            [[maybe_unused]] uint32_t version) {
    auto* s = static_cast<State*>(data);
    const std::string i = interface;
    if (i == wl_seat_interface.name && !s->seat)
        s->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (i == zwlr_virtual_pointer_manager_v1_interface.name)
        s->pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    else if (i == zwp_virtual_keyboard_manager_v1_interface.name)
        s->keyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    else if (i == zxdg_output_manager_v1_interface.name)
        s->outputManager = static_cast<zxdg_output_manager_v1*>(
            wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, 2));
#if WAYLAND_INPUT_FAKE_INPUT
    else if (i == org_kde_kwin_fake_input_interface.name && version >= 4)
        s->fake = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
#endif
    else if (i == wl_output_interface.name) {
        auto* o = new Output;
        o->output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1));
        s->outputs.push_back(o);
    }
}
void GlobalRemove(void*, wl_registry*, uint32_t) {}

// What the registry gave, let go before the end (the sanitizers' leak check sees the rest).
void Release(State& s, wl_registry* registry) {
    for (Output* o : s.outputs) {
        if (o->xdg) zxdg_output_v1_destroy(o->xdg);
        wl_output_destroy(o->output);
        delete o;
    }
    s.outputs.clear();
    if (s.outputManager) zxdg_output_manager_v1_destroy(s.outputManager);
    if (s.keyboards) zwp_virtual_keyboard_manager_v1_destroy(s.keyboards);
    if (s.pointers) zwlr_virtual_pointer_manager_v1_destroy(s.pointers);
    if (s.seat) wl_seat_destroy(s.seat);
#if WAYLAND_INPUT_FAKE_INPUT
    if (s.fake) org_kde_kwin_fake_input_destroy(s.fake);
#endif
    wl_registry_destroy(registry);
}
const wl_registry_listener registryListener = {Global, GlobalRemove};

class Keyboard {
public:
    Keyboard(State& s, wl_display* dpy) {
        xkb_context* ctx = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        // Right Alt is the compose key, for the program's compose sequences.
        const xkb_rule_names names = {"evdev", "pc105", "us", "", "compose:ralt"};
        keymap_ = xkb_keymap_new_from_names(ctx, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        xkb_context_unref(ctx);
        if (!keymap_) Die("no xkb keymap for the us layout");
        state_ = xkb_state_new(keymap_);
        char* text = xkb_keymap_get_as_string(keymap_, XKB_KEYMAP_FORMAT_TEXT_V1);
        const size_t size = std::strlen(text) + 1;
        const int fd = memfd_create("keymap", MFD_CLOEXEC);
        if (fd < 0 || write(fd, text, size) != static_cast<ssize_t>(size)) Die("cannot write the keymap");
        std::free(text);
        fake_ = s.fake;
        if (!fake_) {
            keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(s.keyboards, s.seat);
            zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, size);
        }
        close(fd);
        wl_display_roundtrip(dpy);
    }
    ~Keyboard() {
        if (keyboard_) zwp_virtual_keyboard_v1_destroy(keyboard_);
        xkb_state_unref(state_);
        xkb_keymap_unref(keymap_);
    }

    // The evdev code of a key that gives the keysym at its first or second level (shift: the second).
    uint32_t Code(const std::string& name, bool& shift) const {
        const xkb_keysym_t sym = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS);
        if (sym == XKB_KEY_NoSymbol) Die("no keysym named " + name);
        for (xkb_keycode_t kc = xkb_keymap_min_keycode(keymap_); kc <= xkb_keymap_max_keycode(keymap_); ++kc)
            for (xkb_level_index_t level = 0; level < 2; ++level) {
                const xkb_keysym_t* syms = nullptr;
                if (xkb_keymap_key_get_syms_by_level(keymap_, kc, 0, level, &syms) == 1 && syms[0] == sym) {
                    shift = level == 1;
                    return kc - 8;
                }
            }
        Die("no key gives " + name);
    }
    // The compositor takes the modifiers as the device says, not from its keys: each key that
    // changes them is followed by the new state.
    // KWin's fake keys go through its own keymap, which tracks the modifiers itself.
    void Key(uint32_t code, bool down) {
#if WAYLAND_INPUT_FAKE_INPUT
        if (fake_)
            return org_kde_kwin_fake_input_keyboard_key(
                fake_, code, down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
#endif
        zwp_virtual_keyboard_v1_key(keyboard_, Now(), code,
                                    down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
        if (xkb_state_update_key(state_, code + 8, down ? XKB_KEY_DOWN : XKB_KEY_UP) & XKB_STATE_MODS_EFFECTIVE)
            zwp_virtual_keyboard_v1_modifiers(keyboard_, xkb_state_serialize_mods(state_, XKB_STATE_MODS_DEPRESSED),
                                              xkb_state_serialize_mods(state_, XKB_STATE_MODS_LATCHED),
                                              xkb_state_serialize_mods(state_, XKB_STATE_MODS_LOCKED),
                                              xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE));
    }
    static uint32_t Now() {
        using namespace std::chrono;
        return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }

private:
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    zwp_virtual_keyboard_v1* keyboard_ = nullptr;
    org_kde_kwin_fake_input* fake_ = nullptr;  // KWin's, when the keys go there
};

// A combination such as "ctrl+shift+v": the modifiers' codes, then the key's.
std::vector<uint32_t> Combo(const Keyboard& kb, const std::string& combo) {
    std::vector<uint32_t> codes;
    std::string rest = combo;
    for (size_t plus; (plus = rest.find('+')) != std::string::npos && plus + 1 < rest.size();) {
        const std::string mod = rest.substr(0, plus);
        rest = rest.substr(plus + 1);
        if (mod == "ctrl")
            codes.push_back(KEY_LEFTCTRL);
        else if (mod == "alt")
            codes.push_back(KEY_LEFTALT);
        else if (mod == "shift")
            codes.push_back(KEY_LEFTSHIFT);
        else
            Die("unknown modifier " + mod);
    }
    bool shift = false;
    const uint32_t code = kb.Code(rest, shift);
    if (shift) codes.push_back(KEY_LEFTSHIFT);
    codes.push_back(code);
    return codes;
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) Die("no action given");
    wl_display* dpy = wl_display_connect(nullptr);
    if (!dpy) Die("cannot connect to the Wayland display");
    State s;
    wl_registry* registry = wl_display_get_registry(dpy);
    wl_registry_add_listener(registry, &registryListener, &s);
    wl_display_roundtrip(dpy);
    if (!s.fake && (!s.seat || !s.pointers || !s.keyboards || !s.outputManager))
        Die("the compositor offers no seat, virtual pointer, virtual keyboard or xdg-output, nor KWin's fake input");
    // KWin's fake input moves the pointer in the layout's own coordinates; wlroots' absolute
    // motion spans the whole output layout.
    int left = 0, top = 0, right = 1, bottom = 1;
    zwlr_virtual_pointer_v1* pointer = nullptr;
    if (s.fake) {
#if WAYLAND_INPUT_FAKE_INPUT
        org_kde_kwin_fake_input_authenticate(s.fake, "wayland_input", "the tests' pointer and keyboard");
#endif
    } else {
        for (Output* o : s.outputs) {
            o->xdg = zxdg_output_manager_v1_get_xdg_output(s.outputManager, o->output);
            zxdg_output_v1_add_listener(o->xdg, &outputListener, o);
        }
        wl_display_roundtrip(dpy);
        left = top = INT_MAX;
        right = bottom = INT_MIN;
        for (const Output* o : s.outputs) {
            left = std::min(left, o->x);
            top = std::min(top, o->y);
            right = std::max(right, o->x + o->w);
            bottom = std::max(bottom, o->y + o->h);
        }
        if (s.outputs.empty() || right <= left || bottom <= top) Die("no output with a size");
        pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(s.pointers, s.seat);
    }
    // A keyboard only where keys are pressed: the compositor sends clients the keymap of the
    // keyboard last used, and one that came and went would leave the seat with none.
    std::unique_ptr<Keyboard> keyboard;
    if (std::any_of(args.begin(), args.end(),
                    [](const std::string& a) { return a == "key" || a == "press" || a == "release" || a == "hold"; }))
        keyboard = std::make_unique<Keyboard>(s, dpy);
    auto button = [&](bool down) {
        const auto state = down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED;
#if WAYLAND_INPUT_FAKE_INPUT
        if (s.fake) return org_kde_kwin_fake_input_button(s.fake, BTN_LEFT, state);
#endif
        zwlr_virtual_pointer_v1_button(pointer, Keyboard::Now(), BTN_LEFT, state);
        zwlr_virtual_pointer_v1_frame(pointer);
    };
    auto move = [&](int x, int y) {
#if WAYLAND_INPUT_FAKE_INPUT
        if (s.fake)
            return org_kde_kwin_fake_input_pointer_motion_absolute(s.fake, wl_fixed_from_int(x), wl_fixed_from_int(y));
#endif
        zwlr_virtual_pointer_v1_motion_absolute(pointer, Keyboard::Now(), x - left, y - top, right - left,
                                                bottom - top);
        zwlr_virtual_pointer_v1_frame(pointer);
    };
    auto flush = [&] {
        if (wl_display_roundtrip(dpy) < 0) Die("the compositor closed the connection");
    };

    if (args.size() == 1 && args[0] == "hold") {
        flush();
        std::printf("ready\n");
        std::fflush(stdout);
        pollfd pfd{wl_display_get_fd(dpy), POLLIN, 0};
        while (poll(&pfd, 1, -1) >= 0 && wl_display_dispatch(dpy) >= 0) {
        }
        return 0;
    }

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto next = [&]() -> const std::string& {
            if (i + 1 >= args.size()) Die(a + " needs a value");
            return args[++i];
        };
        if (a == "move") {
            const int x = std::atoi(next().c_str()), y = std::atoi(next().c_str());
            move(x, y);
        } else if (a == "click") {
            const int n = i + 1 < args.size() && std::isdigit(static_cast<unsigned char>(args[i + 1][0]))
                              ? std::atoi(next().c_str())
                              : 1;
            for (int k = 0; k < n; ++k) {
                if (k) {
                    flush();
                    Pause(50);
                }
                button(true);
                button(false);
            }
        } else if (a == "down" || a == "up") {
            button(a == "down");
        } else if (a == "key") {
            const std::vector<uint32_t> codes = Combo(*keyboard, next());
            for (uint32_t c : codes) keyboard->Key(c, true);
            for (auto c = codes.rbegin(); c != codes.rend(); ++c) keyboard->Key(*c, false);
        } else if (a == "press" || a == "release") {
            bool shift = false;
            keyboard->Key(keyboard->Code(next(), shift), a == "press");
        } else if (a == "wait") {
            flush();
            Pause(std::atoi(next().c_str()));
        } else {
            Die("unknown action " + a);
        }
        flush();
    }
    if (pointer) zwlr_virtual_pointer_v1_destroy(pointer);
    keyboard.reset();
    flush();
    Release(s, registry);
    wl_display_disconnect(dpy);
    return 0;
}
