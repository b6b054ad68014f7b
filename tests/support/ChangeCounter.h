// An observer of a canvas, a bitmap or a picture that counts the changes it is told of and
// keeps the area of the last one.
#pragma once

#include "toolkit/TCanvasObserver.h"

struct ChangeCounter : vcl::TCanvasObserver {
    int changes = 0;
    vcl::TRect area;

    void Changed(const vcl::TRect& changed) override {
        ++changes;
        area = changed;
    }
};
