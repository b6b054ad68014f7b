// Encodes the clipboard's picture into a file format on a thread of its own, so that the event
// loop never waits for an encoder: the PNG as soon as the picture is placed, a BMP on request.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>
#include <vector>

namespace plat {

class EncodeWorker {
public:
    using Bytes = std::shared_ptr<const std::vector<unsigned char>>;
    // Runs on the worker; returns the file, empty when it failed or was stopped.
    using Job = std::function<std::vector<unsigned char>(std::stop_token)>;

    ~EncodeWorker() { Stop(); }

    void Start(Job job);  // stops a running encode first
    void Stop();          // drops the result too
    bool Busy() const { return thread_.joinable() && !done_.load(std::memory_order_acquire); }
    // The file once it is encoded (empty when encoding failed); nullptr while busy or idle.
    Bytes Result();

private:
    std::jthread thread_;
    std::atomic<bool> done_{false};
    Bytes result_;
};

}  // namespace plat
