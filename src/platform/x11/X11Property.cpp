#include "platform/x11/X11Property.h"

namespace plat {

std::vector<long> ReadProperty32(Display* dpy, Window w, Atom property, Atom type, std::size_t minItems,
                                 std::size_t maxItems) {
    Atom actualType = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units whatever the format, so a format-8 value of the
    // same byte length is reported with four times the items: the format check catches it.
    if (XGetWindowProperty(dpy, w, property, 0, static_cast<long>(maxItems), False, type, &actualType, &format, &items,
                           &after, &data) != Success)
        return {};
    std::vector<long> values;
    if (data && actualType == type && format == 32 && items >= minItems && items <= maxItems) {
        const long* v = reinterpret_cast<const long*>(data);  // Xlib hands format 32 out as longs
        values.assign(v, v + items);
    }
    if (data) XFree(data);
    return values;
}

}  // namespace plat
