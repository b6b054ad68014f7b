// Encodes the clipboard's picture as PNG on a thread of its own, as soon as it is placed, so
// that a paste finds the file ready and the event loop never waits for the encoder.
#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/Platform.h"

namespace plat {

class PngWorker {
public:
    using Bytes = std::shared_ptr<const std::vector<unsigned char>>;

    ~PngWorker() { Stop(); }

    void Start(std::shared_ptr<const PixelBuffer> picture);  // stops a running encode first
    void Stop();                   // drops the result too
    bool Busy() const { return thread_.joinable() && !done_.load(std::memory_order_acquire); }
    // The file once it is encoded (empty when encoding failed); nullptr while busy or idle.
    Bytes Result();

private:
    std::jthread thread_;
    std::atomic<bool> done_{false};
    Bytes result_;
};

}  // namespace plat
