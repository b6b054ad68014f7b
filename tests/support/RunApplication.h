// Running the toolkit's application on a virtual desktop for a stretch of its clock.
#pragma once

#include <cstdint>

#include "platform/virtual/VirtualDesktop.h"
#include "toolkit/TApplication.h"

namespace testing_support {

// Handles what is ready, then moves the clock from timer to timer (and scheduled action) for
// ms virtual milliseconds, handling what each brings; 0 handles only what is due now.
inline void RunFor(plat::VirtualDesktop& desk, vcl::TApplication& app, std::uint64_t ms) {
    const std::uint64_t end = desk.Now() + ms;
    app.ProcessMessages();
    while (desk.AdvanceToNextEvent(end)) app.ProcessMessages();
    app.ProcessMessages();
}

}  // namespace testing_support
