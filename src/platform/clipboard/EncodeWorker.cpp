#include "platform/clipboard/EncodeWorker.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace plat {

void EncodeWorker::Start(Job job) {
    Stop();
    thread_ = std::jthread([this, job = std::move(job)](std::stop_token stop) {
        // Work done ahead gives way to the event loop and to the X server.
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
        auto file = std::make_shared<const std::vector<unsigned char>>(job(stop));
        // The encoder's working memory goes back to the system instead of staying with this
        // thread's arena for as long as the program runs.
        malloc_trim(0);
        if (stop.stop_requested()) return;
        result_ = std::move(file);
        done_.store(true, std::memory_order_release);
    });
}

void EncodeWorker::Stop() {
    if (thread_.joinable()) {
        // A finished worker only has to exit and touches nothing of ours any more: waiting
        // for that would hand the event loop to the scheduler's view of a background thread.
        if (done_.load(std::memory_order_acquire)) {
            thread_.detach();
        } else {
            thread_.request_stop();
            thread_.join();
        }
    }
    result_.reset();
    done_.store(false, std::memory_order_relaxed);
}

EncodeWorker::Bytes EncodeWorker::Result() {
    if (thread_.joinable() && !done_.load(std::memory_order_acquire)) return nullptr;  // still written
    return result_;
}

}  // namespace plat
