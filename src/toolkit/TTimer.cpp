/*
 * Wraps a desktop timer keyed by an id from the application. Each change of Enabled or Interval
 * goes through Update, which kills a running desktop timer and starts a new one only when enabled
 * with a nonzero interval.
 */
#include "toolkit/TTimer.h"

#include "toolkit/Desktop.h"
#include "toolkit/TApplication.h"

namespace vcl {

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
    id_ = Application->RegisterTimer(this);
    Update();
}

TTimer::~TTimer() {
    if (running_) Desktop().KillTimer(Application->Handle(), id_);
    Application->UnregisterTimer(id_);
}

void TTimer::SetEnabled(bool e) {
    if (e == enabled_) return;
    enabled_ = e;
    Update();
}

void TTimer::SetInterval(std::uint32_t ms) {
    if (ms == interval_) return;
    interval_ = ms;
    Update();
}

void TTimer::Update() {
    if (running_) Desktop().KillTimer(Application->Handle(), id_);
    running_ = enabled_ && interval_ > 0;
    if (running_) Desktop().SetTimer(Application->Handle(), id_, interval_);
}

// A tick that arrives after the timer stopped is dropped.
void TTimer::Tick() {
    if (running_ && OnTimer) OnTimer(*this);
}

}  // namespace vcl
