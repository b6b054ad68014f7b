/*
 * Runs the PNG encoding of one shared picture on a jthread. done_ is released only after result_
 * is written, so Result can acquire it, join and hand out the bytes; Start and Stop cancel and
 * join any earlier encode first.
 */
#include "platform/x11/PngWorker.h"

#include "platform/x11/PictureEncoding.h"

namespace plat {

void PngWorker::Start(std::shared_ptr<const PixelBuffer> picture) {
    Stop();
    done_.store(false, std::memory_order_relaxed);
    thread_ = std::jthread([this, picture = std::move(picture)](std::stop_token stop) {
        auto png = std::make_shared<const std::vector<unsigned char>>(EncodePng(*picture, stop));
        // A cancelled encode leaves result_ empty and done_ false.
        if (stop.stop_requested()) return;
        result_ = std::move(png);
        done_.store(true, std::memory_order_release);
    });
}

void PngWorker::Stop() {
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
    result_.reset();
    done_.store(false, std::memory_order_relaxed);
}

PngWorker::Bytes PngWorker::Result() {
    if (thread_.joinable()) {
        if (!done_.load(std::memory_order_acquire)) return nullptr;  // the worker still writes it
        thread_.join();
    }
    return result_;
}

}  // namespace plat
