/*
 * Creates a wl_shm buffer backed by its own memfd mapping and tracks whether the compositor holds
 * it. Create sizes and maps the file, wraps it in a one-buffer pool and installs the release
 * listener. AttachTo marks the buffer busy, and the compositor's release clears busy and calls the
 * OnRelease callback.
 */
#include "platform/wayland/WaylandShmBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

namespace plat {

std::unique_ptr<WaylandShmBuffer> WaylandShmBuffer::Create(wl_shm* shm, TSize size, std::uint32_t format,
                                                           std::int32_t stride) {
    if (size.cx <= 0 || size.cy <= 0) return nullptr;
    if (stride == 0) stride = size.cx * 4;
    const std::size_t bytes = std::size_t(stride) * size.cy;
    // A row must hold width 4-byte pixels, and the total must fit the int32 size the pool takes;
    // e.g. 100x50 with stride 0 gives 400-byte rows and 20000 bytes.
    if (stride < size.cx * 4 || bytes > std::size_t(INT32_MAX)) return nullptr;
    const int fd = memfd_create("tintorel-shm", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return nullptr;
    std::unique_ptr<WaylandShmBuffer> b(new WaylandShmBuffer);
    if (ftruncate(fd, static_cast<off_t>(bytes)) == 0) {
        void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (data != MAP_FAILED) {
            b->data_ = data;
            b->bytes_ = bytes;
            wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(bytes));
            b->buffer_ = wl_shm_pool_create_buffer(pool, 0, size.cx, size.cy, stride, format);
            // The buffer keeps the memory; the pool is needed no longer.
            wl_shm_pool_destroy(pool);
        }
    }
    // Closed on every path: the mapping and the pool do not depend on this descriptor staying
    // open.
    close(fd);
    // Any failure above leaves buffer_ null, and dropping b here unmaps whatever was mapped.
    if (!b->buffer_) return nullptr;
    b->size_ = size;
    b->stride_ = stride;
    b->format_ = format;
    static const wl_buffer_listener listener = {Release};
    wl_buffer_add_listener(b->buffer_, &listener, b.get());
    return b;
}

WaylandShmBuffer::~WaylandShmBuffer() {
    if (buffer_) wl_buffer_destroy(buffer_);
    if (data_) munmap(data_, bytes_);
}

void WaylandShmBuffer::AttachTo(wl_surface* surface) {
    wl_surface_attach(surface, buffer_, 0, 0);
    busy_ = true;
}

void WaylandShmBuffer::Release(void* data, wl_buffer*) {
    auto* b = static_cast<WaylandShmBuffer*>(data);
    b->busy_ = false;
    // The callback may destroy this buffer (a commit drops buffers of an older size).
    if (auto released = b->released_) released();
}

}  // namespace plat
