/*
 * Tracks the outputs the registry announces and builds a logical rectangle for each from whichever
 * events arrive. wl_output's geometry, mode and scale events fill position, mode and scale, and
 * Done marks the output described; unless xdg-output has already given a size, Done derives the
 * rectangle from position plus mode divided by the integer scale. Once a manager is known,
 * xdg-output's position and size events overwrite that rectangle. The primary output anchors
 * screen coordinates, and its pixels per unit drive every conversion. Each heap-allocated Output
 * is the handlers' user data, so it must stay alive until its proxies are destroyed in Remove or
 * the destructor.
 */
#include "platform/wayland/WaylandOutputs.h"

#include <algorithm>
#include <cmath>

#include "xdg-output-client-protocol.h"

namespace plat {

namespace {

// Bound at version 3, which has no name or description events.
const wl_output_listener outputListener = {.geometry = WaylandOutputs::Geometry,
                                           .mode = WaylandOutputs::Mode,
                                           .done = WaylandOutputs::Done,
                                           .scale = WaylandOutputs::Scale,
                                           .name = nullptr,
                                           .description = nullptr};
// Positional order follows the listener: logical position, logical size, done, then name and
// description, both handled by the empty XdgText.
const zxdg_output_v1_listener xdgListener = {WaylandOutputs::LogicalPosition, WaylandOutputs::LogicalSize,
                                             WaylandOutputs::XdgDone, WaylandOutputs::XdgText, WaylandOutputs::XdgText};

}  // namespace

// Each xdg-output is destroyed before the wl_output it was made from.
WaylandOutputs::~WaylandOutputs() {
    for (auto& o : outputs_) {
        if (o->xdg) zxdg_output_v1_destroy(o->xdg);
        wl_output_release(o->output);
    }
}

// The unique_ptr keeps each Output at one address while the vector grows, which the listeners'
// user data needs.
void WaylandOutputs::Add(wl_registry* registry, std::uint32_t name, std::uint32_t version) {
    auto o = std::make_unique<Output>();
    o->name = name;
    // Version 3 is the first with release; 4 would add events the program has no use for.
    o->output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 3u)));
    wl_output_add_listener(o->output, &outputListener, o.get());
    // Without a manager yet, UseManager attaches xdg-output later, so the order in which the
    // registry announces outputs and the manager does not matter.
    if (manager_) {
        o->xdg = zxdg_output_manager_v1_get_xdg_output(manager_, o->output);
        zxdg_output_v1_add_listener(o->xdg, &xdgListener, o.get());
    }
    outputs_.push_back(std::move(o));
}

// Both proxies are destroyed before the Output is freed, so no later event can reach freed user
// data.
bool WaylandOutputs::Remove(std::uint32_t name) {
    auto it = std::find_if(outputs_.begin(), outputs_.end(), [&](const auto& o) { return o->name == name; });
    if (it == outputs_.end()) return false;
    if ((*it)->xdg) zxdg_output_v1_destroy((*it)->xdg);
    wl_output_release((*it)->output);
    outputs_.erase(it);
    return true;
}

// Only outputs without an xdg-output get one, so outputs bound before the manager arrived are
// covered and none gets a second.
void WaylandOutputs::UseManager(zxdg_output_manager_v1* manager) {
    manager_ = manager;
    for (auto& o : outputs_)
        if (!o->xdg) {
            o->xdg = zxdg_output_manager_v1_get_xdg_output(manager_, o->output);
            zxdg_output_v1_add_listener(o->xdg, &xdgListener, o.get());
        }
}

// Only described outputs count. With outputs at (1920, 0) and (0, 0), both done, the second is
// returned; with none at the origin, the first done one is; with none done, nullptr.
const WaylandOutputs::Output* WaylandOutputs::Primary() const {
    const Output* first = nullptr;
    for (const auto& o : outputs_) {
        if (!o->done) continue;
        if (o->logical.left == 0 && o->logical.top == 0) return o.get();
        if (!first) first = o.get();
    }
    return first;
}

TRect WaylandOutputs::PrimaryRect() const {
    const Output* p = Primary();
    return p ? p->logical : TRect{};
}

// Example: mode 2560x1440 against logical 1707x960 gives 2560 / 1707 = 1.4997; times 120 is
// 179.96, rounded to 180, and 180 / 120 = 1.5. Without xdg sizes the integer scale is used, and
// any result below 1 becomes 1.
double WaylandOutputs::PixelScale() const {
    const Output* p = Primary();
    if (!scaled_ || !p) return 1;
    double scale = std::max(p->scale, 1);
    // Turned or not, the longer sides match.
    const std::int32_t pixels = std::max(p->mode.cx, p->mode.cy),
                       units = std::max(p->logical.Width(), p->logical.Height());
    if (p->xdgSized && pixels > 0 && units > 0) scale = static_cast<double>(pixels) / units;
    // In 120ths, as compositors give fractional scales: 800 pixels over 533 units is 1.5.
    return std::max(1.0, std::round(scale * 120) / 120);
}

// Rounds to the nearest pixel: 10.3 units at scale 1.5 is 15.45, giving 15.
std::int32_t WaylandOutputs::ToPixels(double logical) const {
    return static_cast<std::int32_t>(std::lround(logical * PixelScale()));
}

// At scale 3, one pixel is 0.33 units, which rounds to 0 and is raised to 1; zero and negative
// values are not raised.
std::int32_t WaylandOutputs::ToLogical(std::int32_t pixels) const {
    const auto units = static_cast<std::int32_t>(std::lround(pixels / PixelScale()));
    return pixels > 0 ? std::max(units, 1) : units;
}

// Each edge is converted on its own rather than as origin plus size. With the primary at (0, 0)
// and scale 1.5, logical (1280, 0, 2560, 720) becomes (1920, 0, 3840, 1080), and neighbours
// sharing an edge get the same pixel edge.
TRect WaylandOutputs::OnScreen(const Output& output) const {
    const TRect primary = PrimaryRect();
    const TRect r = output.logical.Offset(-primary.left, -primary.top);
    return {ToPixels(r.left), ToPixels(r.top), ToPixels(r.right), ToPixels(r.bottom)};
}

// Where rectangles overlap, the output earlier in the list wins.
const WaylandOutputs::Output* WaylandOutputs::At(TPoint screen) const {
    for (const auto& o : outputs_)
        if (o->done && OnScreen(*o).Contains(screen)) return o.get();
    return nullptr;
}

// An output with xdg-output is complete only once its logical size has arrived as well. An empty
// list counts as all done.
bool WaylandOutputs::AllDone() const {
    return std::all_of(outputs_.begin(), outputs_.end(),
                       [&](const auto& o) { return o->done && (!o->xdg || o->xdgSized); });
}

// Only the position is kept; size, subpixel layout, make, model and transform are ignored.
void WaylandOutputs::Geometry(void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t,
                              std::int32_t, const char*, const char*, std::int32_t) {
    static_cast<Output*>(data)->position = {x, y};
}

// Modes other than the current one are ignored.
void WaylandOutputs::Mode(void* data, wl_output*, std::uint32_t flags, std::int32_t w, std::int32_t h, std::int32_t) {
    if (flags & WL_OUTPUT_MODE_CURRENT) static_cast<Output*>(data)->mode = {w, h};
}

// Done may come again after later changes and recomputes each time. Example: 3840x2160 at scale 2
// placed at (0, 0) gives (0, 0, 1920, 1080); the division truncates.
void WaylandOutputs::Done(void* data, wl_output*) {
    auto* o = static_cast<Output*>(data);
    o->done = true;
    // Without xdg-output this is all there is; with it, its own events carry the layout.
    if (!o->xdgSized) {
        const std::int32_t scale = std::max(o->scale, 1);
        o->logical = {o->position.x, o->position.y, o->position.x + o->mode.cx / scale,
                      o->position.y + o->mode.cy / scale};
    }
}

// Stored as sent; readers raise it to at least 1, so a zero scale never divides.
void WaylandOutputs::Scale(void* data, wl_output*, std::int32_t factor) { static_cast<Output*>(data)->scale = factor; }

// Moves the rectangle and keeps its current size, so position and size events may come in either
// order.
void WaylandOutputs::LogicalPosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
    Output* o = static_cast<Output*>(data);
    o->logical = {x, y, x + o->logical.Width(), y + o->logical.Height()};
}

// Sets the size from the current left and top and marks the output so Done no longer replaces the
// rectangle.
void WaylandOutputs::LogicalSize(void* data, zxdg_output_v1*, std::int32_t w, std::int32_t h) {
    Output* o = static_cast<Output*>(data);
    o->xdgSized = true;
    o->logical.right = o->logical.left + w;
    o->logical.bottom = o->logical.top + h;
}

// Nothing is needed here: completion is tracked through wl_output's Done and xdgSized.
void WaylandOutputs::XdgDone(void*, zxdg_output_v1*) {}

}  // namespace plat
