#include "platform/x11/X11SharedPixels.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include "platform/x11/X11Errors.h"

namespace plat {

X11SharedPixels& X11SharedPixels::Instance() {
    // Never destroyed: pictures may outlive every desktop and still give their memory back.
    static X11SharedPixels* instance = [] {
        auto* p = new X11SharedPixels;
        PixelMemory::Installed() = p;
        return p;
    }();
    return *instance;
}

void X11SharedPixels::Connect(Display* dpy) {
    if (dpy_) Disconnect(dpy_);
    std::lock_guard lock(mutex_);
    dpy_ = dpy;
    thread_ = std::this_thread::get_id();
}

void X11SharedPixels::Disconnect(Display* dpy) {
    std::unique_lock lock(mutex_);
    if (dpy != dpy_) return;
    for (auto& [p, s] : live_) {
        if (s.attached) XShmDetach(dpy_, &s.info);
        s.attached = false;
    }
    std::vector<Segment> gone;
    gone.swap(kept_);
    gone.insert(gone.end(), pending_.begin(), pending_.end());
    pending_.clear();
    for (Segment& s : gone) Destroy(s);
    XSync(dpy_, False);
    dpy_ = nullptr;
}

void X11SharedPixels::KeepFor(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    keepBytes_ = bytes;
}

void X11SharedPixels::Destroy(Segment& s) {
    if (s.attached && dpy_) XShmDetach(dpy_, &s.info);
    shmdt(s.info.shmaddr);
}

void X11SharedPixels::DestroyPending() {
    for (Segment& s : pending_) Destroy(s);
    pending_.clear();
}

void* X11SharedPixels::Allocate(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    if (!dpy_ || std::this_thread::get_id() != thread_) return nullptr;
    DestroyPending();
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
        if (it->bytes != bytes) continue;
        // No wait for the server: it handles requests in order, so it has finished every put
        // from the old picture before it copies the screen into the new one.
        Segment s = *it;
        kept_.erase(it);
        live_[s.info.shmaddr] = s;
        return s.info.shmaddr;
    }
    Segment s;
    s.bytes = bytes;
    // Screen contents are private: the segment is readable by this user only.
    s.info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (s.info.shmid < 0) return nullptr;
    void* addr = shmat(s.info.shmid, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
        shmctl(s.info.shmid, IPC_RMID, nullptr);
        return nullptr;
    }
    s.info.shmaddr = static_cast<char*>(addr);
    s.info.readOnly = False;
    {
        // A remote server (or one run by another user) refuses the attach with an error.
        X11ErrorTrap trap(dpy_);
        s.attached = XShmAttach(dpy_, &s.info) && !trap.Failed();
    }
    // Marked for removal at once: the segment goes away with the last detach, even after a crash.
    shmctl(s.info.shmid, IPC_RMID, nullptr);
    if (!s.attached) {
        shmdt(addr);
        return nullptr;
    }
    live_[addr] = s;
    return addr;
}

bool X11SharedPixels::Release(void* p) {
    std::lock_guard lock(mutex_);
    auto it = live_.find(p);
    if (it == live_.end()) return false;
    Segment s = it->second;
    live_.erase(it);
    if (!s.attached || !dpy_) {
        shmdt(s.info.shmaddr);
    } else if (std::this_thread::get_id() != thread_) {
        pending_.push_back(s);  // Xlib belongs to the connection's thread
    } else {
        DestroyPending();
        // Kept warm only while the pictures alive are small beside it, so that a whole-screen
        // cut-out and the next capture's screen never hold three pictures' worth between them.
        std::size_t liveBytes = 0;
        for (const auto& [addr, other] : live_) liveBytes += other.bytes;
        if (s.bytes == keepBytes_ && kept_.empty() && liveBytes * 2 <= keepBytes_)
            kept_.push_back(s);
        else
            Destroy(s);
    }
    return true;
}

const XShmSegmentInfo* X11SharedPixels::Find(const void* p) {
    std::lock_guard lock(mutex_);
    auto it = live_.find(p);
    return it != live_.end() && it->second.attached ? &it->second.info : nullptr;
}

}  // namespace plat
