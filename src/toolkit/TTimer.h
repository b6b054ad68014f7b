// A timer component: OnTimer every Interval milliseconds while Enabled.
#pragma once

#include <cstdint>

#include "toolkit/TComponent.h"

namespace vcl {

class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* owner);
    ~TTimer() override;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool e);
    std::uint32_t Interval() const { return interval_; }
    void SetInterval(std::uint32_t ms);
    TNotifyEvent OnTimer;

    void Tick();  // called by the application when the timer fires

private:
    void Update();

    bool enabled_ = true;
    std::uint32_t interval_ = 1000;
    std::uintptr_t id_ = 0;
    bool running_ = false;
};

}  // namespace vcl
