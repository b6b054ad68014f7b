#include "platform/wayland/KWinScreenSource.h"

#include <algorithm>
#include <cstring>

namespace plat {

namespace {

// Why KWin gave no picture, in the user's terms where it refused.
std::string Refusal(const std::string& why) {
    if (why.find("NoAuthorized") == std::string::npos) return why;
    return "KWin refuses screenshots to programs without "
           "X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2 in their installed desktop entry";
}

// Whether inner lies wholly in outer (an empty outer holds nothing).
bool Within(const TRect& inner, const TRect& outer) { return !outer.IsEmpty() && outer.Intersect(inner) == inner; }

}  // namespace

KWinScreenSource::KWinScreenSource(const TRect& primary, std::string busAddress) : primary_(primary) {
    std::string error;
    link_ = DBusLink::Open(busAddress, error);
    if (!link_) {
        Fail(error);
        return;
    }
    // Who KWin is on the bus: only its calls count. The bus has registered us by its answer.
    link_->Call(DBusLink::BusCall("GetNameOwner", "org.kde.KWin"), KWinPointerScript::kCallTimeout,
                [this](DBusMessage* reply, const std::string&) {
                    if (state_ == State::Failed) return;
                    const char* owner = nullptr;
                    if (!reply || !dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &owner, DBUS_TYPE_INVALID))
                        return Fail("KWin (org.kde.KWin) is not on the session bus");
                    Start(owner);
                });
}

void KWinScreenSource::Start(const std::string& kwin) {
    shots_ = std::make_unique<KWinScreenShot>(*link_);
    script_ = std::make_unique<KWinPointerScript>(*link_, kwin);
    script_->onChange = [this] {
        Check();
        Refresh(FollowedSquare());
        if (onChange) onChange();
    };
    // One pixel first: KWin refuses programs without the desktop entry, and that is better
    // known at once than at the first capture.
    shots_->Capture({primary_.left, primary_.top, primary_.left + 1, primary_.top + 1},
                    [this](PixelBuffer picture, const std::string& why) {
                        if (state_ == State::Failed) return;
                        if (picture.Empty()) return Fail(Refusal(why));
                        pictured_ = true;
                        Check();
                    });
    Check();
}

KWinScreenSource::~KWinScreenSource() {
    // The script and the captures go before the bus connection they use; the calls still
    // out then end, and their answers find us failed and do nothing.
    state_ = State::Failed;
    script_.reset();
    shots_.reset();
    link_.reset();
}

void KWinScreenSource::Fail(const std::string& why) {
    if (state_ == State::Failed) return;
    reason_ = why;
    state_ = State::Failed;
    if (onState) onState(state_);
}

void KWinScreenSource::Check() {
    if (state_ != State::Starting) return;
    if (script_ && script_->Current() == KWinPointerScript::State::Failed) return Fail(script_->Reason());
    if (pictured_ && script_ && script_->Current() == KWinPointerScript::State::Running) {
        state_ = State::Running;
        if (onState) onState(state_);
    }
}

std::vector<int> KWinScreenSource::Fds() const {
    std::vector<int> fds;
    // A connection that is gone stays readable for ever; nothing comes through it any more.
    if (state_ == State::Failed) return fds;
    if (link_) fds.push_back(link_->Fd());
    if (shots_)
        for (int fd : shots_->Fds()) fds.push_back(fd);
    return fds;
}

void KWinScreenSource::Dispatch() {
    if (!link_) return;
    link_->Dispatch();
    if (shots_) shots_->Dispatch();
    if (script_) script_->Dispatch();
    if (!link_->Connected()) Fail("the session bus is gone");
    Check();
}

std::optional<KWinScreenSource::Clock::time_point> KWinScreenSource::NextDeadline() const {
    std::optional<Clock::time_point> next = link_ ? link_->NextDeadline() : std::nullopt;
    for (auto d : {shots_ ? shots_->NextDeadline() : std::nullopt, script_ ? script_->NextDeadline() : std::nullopt})
        if (d && (!next || *d < *next)) next = d;
    return next;
}

std::optional<TPoint> KWinScreenSource::Pointer() const {
    if (state_ == State::Failed || !script_) return std::nullopt;
    const auto p = script_->Pointer();
    if (!p) return std::nullopt;
    return TPoint{p->x - primary_.left, p->y - primary_.top};
}

TRect KWinScreenSource::FollowedSquare() const {
    const auto p = Pointer();
    if (!p || follow_.cx <= 0 || follow_.cy <= 0) return {};
    const TRect square{p->x - follow_.cx / 2, p->y - follow_.cy / 2, 0, 0};
    return {square.left, square.top, square.left + follow_.cx, square.top + follow_.cy};
}

void KWinScreenSource::Refresh(TRect src) {
    if (state_ != State::Running || !shots_ || src.IsEmpty()) return;
    if (!taking_.IsEmpty()) {
        // One capture at a time: this one goes next, unless the one out holds it.
        if (!Within(src, taking_)) wanted_ = src;
        return;
    }
    taking_ = src;
    wanted_ = {};
    shots_->Capture(src.Offset(primary_.left, primary_.top), [this, src](PixelBuffer picture, const std::string& why) {
        taking_ = {};
        if (state_ == State::Failed) return;
        // A failed capture keeps the last picture and the next read asks again; KWin refusing
        // (its desktop entry gone), or failing again and again, ends the route.
        const bool got = !picture.Empty();
        failures_ = got ? 0 : failures_ + 1;
        if (!got && (failures_ >= kFailures || Refusal(why) != why))
            return Fail(Refusal(why) == why ? "KWin's screenshots fail: " + why : Refusal(why));
        if (got) {
            cache_ = std::move(picture);
            cacheRect_ = src;
            cacheTime_ = Clock::now();
        }
        if (!wanted_.IsEmpty() && !Within(wanted_, src)) Refresh(wanted_);
        if (got && onChange) onChange();
    });
}

void KWinScreenSource::Follow(TSize square) {
    follow_ = square;
    Refresh(FollowedSquare());
}

bool KWinScreenSource::Holds(const TRect& src) const { return Within(src, cacheRect_); }

void KWinScreenSource::Read(const TRect& src, PixelBuffer& dst, std::int32_t dx, std::int32_t dy) {
    const TRect inDst =
        TRect{0, 0, dst.width, dst.height}.Intersect(TRect{dx, dy, dx + src.Width(), dy + src.Height()});
    for (std::int32_t y = inDst.top; y < inDst.bottom; ++y) std::fill_n(&dst.at(inDst.left, y), inDst.Width(), 0u);
    // The probe reads its pixel and then its square: both come from one picture of the
    // followed square, where that holds them.
    const TRect followed = FollowedSquare();
    if (!Holds(src) || Clock::now() - cacheTime_ >= kFresh) Refresh(Within(src, followed) ? followed : src);
    // What the latest picture has of src; KWin gives what no output shows as black, as is
    // wanted here.
    const TRect part = inDst.Offset(src.left - dx, src.top - dy).Intersect(cacheRect_);
    for (std::int32_t y = part.top; y < part.bottom; ++y)
        std::memcpy(&dst.at(part.left - src.left + dx, y - src.top + dy),
                    &cache_.at(part.left - cacheRect_.left, y - cacheRect_.top), std::size_t(part.Width()) * 4);
}

void KWinScreenSource::Freeze(Frozen done) {
    if (state_ == State::Failed || !shots_) return done(nullptr, reason_.empty() ? "no screen source" : reason_);
    shots_->Capture(primary_, [done = std::move(done)](PixelBuffer picture, const std::string& why) {
        if (picture.Empty()) return done(nullptr, why);
        done(std::make_shared<const PixelBuffer>(std::move(picture)), {});
    });
}

}  // namespace plat
