// The compositor's outputs in its logical layout (xdg-output where offered, else the modes
// and scales of wl_output), and the primary display among them: the output at logical (0, 0),
// else the first. Screen coordinates are relative to the primary's top-left corner.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Platform.h"

struct zxdg_output_manager_v1;
struct zxdg_output_v1;

namespace plat {

class WaylandOutputs {
public:
    struct Output {
        std::uint32_t name = 0;  // the registry's
        wl_output* output = nullptr;
        zxdg_output_v1* xdg = nullptr;
        TRect logical;    // in the compositor's layout
        TPoint position;  // wl_output's own idea of it, for compositors without xdg-output
        TSize mode;       // pixels of the current mode
        std::int32_t scale = 1;
        bool xdgSized = false;  // xdg-output has given the logical size
        bool done = false;      // wl_output has described it once
    };

    ~WaylandOutputs();

    void Add(wl_registry* registry, std::uint32_t name, std::uint32_t version);
    bool Remove(std::uint32_t name);  // false when it is not an output
    // xdg-output: logical geometry for each output, now and for those added later.
    void UseManager(zxdg_output_manager_v1* manager);

    // Nullptr when there is no output yet.
    const Output* Primary() const;
    const std::vector<std::unique_ptr<Output>>& All() const { return outputs_; }
    // The primary display's rectangle in the layout; empty without outputs.
    TRect PrimaryRect() const;

    // The program works in the primary output's own pixels: screen coordinates, window sizes
    // and the pointer are in pixels, the compositor's layout and surface sizes in logical
    // units, PixelScale() pixels to the unit. That is the output's scale (xdg-output: its mode
    // against its logical size, so fractional scales too), where the surfaces can be drawn at
    // it (SetScaled: the compositor has the viewporter); 1 elsewhere.
    void SetScaled(bool scaled) { scaled_ = scaled; }
    double PixelScale() const;
    std::int32_t ToPixels(double logical) const;
    std::int32_t ToLogical(std::int32_t pixels) const;  // at least 1 for a positive size
    // An output's rectangle in screen coordinates.
    TRect OnScreen(const Output& output) const;
    // The output under a screen point, nullptr outside every output.
    const Output* At(TPoint screen) const;
    bool AllDone() const;

    // The listeners' handlers.
    static void Geometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                         const char*, const char*, std::int32_t);
    static void Mode(void* data, wl_output*, std::uint32_t flags, std::int32_t w, std::int32_t h, std::int32_t);
    static void Done(void* data, wl_output*);
    static void Scale(void* data, wl_output*, std::int32_t factor);
    static void LogicalPosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y);
    static void LogicalSize(void* data, zxdg_output_v1*, std::int32_t w, std::int32_t h);
    static void XdgDone(void* data, zxdg_output_v1*);
    static void XdgText(void*, zxdg_output_v1*, const char*) {}

private:
    zxdg_output_manager_v1* manager_ = nullptr;
    std::vector<std::unique_ptr<Output>> outputs_;
    bool scaled_ = false;
};

}  // namespace plat
