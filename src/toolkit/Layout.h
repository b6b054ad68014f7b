// Building a window's layout from data: each control made with its name and its place.
#pragma once

#include "toolkit/TControl.h"

namespace vcl {

struct Place {
    int left, top, width, height;
};

template <class T>
T* Make(TComponent* owner, TControl* parent, const char* name, Place p) {
    auto* c = new T(owner, parent);
    c->Name = name;
    c->SetBounds(p.left, p.top, p.width, p.height);
    return c;
}

}  // namespace vcl
