#include "toolkit/TPicture.h"

#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "toolkit/Desktop.h"
#include "toolkit/Exceptions.h"

namespace vcl {

namespace {

// The system's text for an error number, less trailing periods, blanks and line breaks.
std::string SystemText(int error) {
    std::string text = std::strerror(error);
    while (!text.empty() && (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == '.')) text.pop_back();
    return text;
}

std::string FullPath(const std::string& path) {
    std::error_code ec;
    auto full = std::filesystem::absolute(path, ec);
    return ec ? path : full.lexically_normal().string();
}

// A new file next to the target that replaces it only once it is written completely, so a
// failed save never leaves a truncated or half-written file behind.
class ReplacementFile {
public:
    explicit ReplacementFile(const std::string& target) : target_(target) {
        struct stat st {};
        const bool exists = ::stat(target.c_str(), &st) == 0;
        // A file we may not write is refused, as rewriting it in place would be.
        if (exists && ::access(target.c_str(), W_OK) != 0) CannotCreate(errno);

        const std::string folder = std::filesystem::path(target).parent_path().string();
        std::random_device rng;
        for (int attempt = 0; fd_ < 0; ++attempt) {
            temp_ = folder + "/.tintorel-" + std::to_string(rng()) + ".tmp";
            fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ < 0 && (errno != EEXIST || attempt == 100)) CannotCreate(errno);
        }
        // The replacement keeps the permissions of the file it replaces.
        if (exists && S_ISREG(st.st_mode)) ::fchmod(fd_, st.st_mode & 07777);
    }

    ~ReplacementFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!temp_.empty()) ::unlink(temp_.c_str());
    }

    void Write(const std::uint8_t* bytes, std::size_t size) {
        std::size_t done = 0;
        while (done < size) {
            ssize_t n = ::write(fd_, bytes + done, size - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw EWriteError();
            done += static_cast<std::size_t>(n);
        }
    }

    void Commit() {
        const int fd = fd_;
        fd_ = -1;
        if (::fsync(fd) != 0) {
            ::close(fd);
            throw EWriteError();
        }
        if (::close(fd) != 0) throw EWriteError();
        if (::rename(temp_.c_str(), target_.c_str()) != 0) CannotCreate(errno);
        temp_.clear();
    }

private:
    [[noreturn]] void CannotCreate(int error) {
        throw EFCreateError("Cannot create file \"" + target_ + "\". " + SystemText(error));
    }

    std::string target_, temp_;
    int fd_ = -1;
};

}  // namespace

namespace {
// A change of the whole picture, whatever its size was before.
const TRect kEverything{0, 0, std::numeric_limits<int>::max(), std::numeric_limits<int>::max()};
}  // namespace

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

bool TPicture::Empty() const { return !bitmap_ || bitmap_->Empty(); }

void TPicture::Take(std::unique_ptr<TBitmap> bitmap) {
    bitmap_ = std::move(bitmap);
    bitmap_->OnChange = [this] {
        changed_ = bitmap_->ChangedArea();
        if (OnChange) OnChange();
    };
}

TBitmap& TPicture::Bitmap() {
    if (!bitmap_) Take(std::make_unique<TBitmap>());
    return *bitmap_;
}

void TPicture::Assign(const TBitmap& bitmap) {
    // A new bitmap object, so its canvas starts with a fresh pen and brush.
    Take(std::make_unique<TBitmap>(bitmap));
    changed_ = kEverything;
    if (OnChange) OnChange();
}

void TPicture::Clear() {
    bitmap_.reset();
    changed_ = kEverything;
    if (OnChange) OnChange();
}

int TPicture::Width() const { return bitmap_ ? bitmap_->Width() : 0; }
int TPicture::Height() const { return bitmap_ ? bitmap_->Height() : 0; }

void TPicture::SaveToFile(const std::string& path) const {
    // A picture without pixels has nothing a BMP file could hold, so no file is made for it.
    if (Empty()) return;
    ReplacementFile file(FullPath(path));
    // Writing needs a working copy of the pixels in the file's format.
    std::string error;
    if (!Desktop().CanCreateBitmap(bitmap_->Width(), bitmap_->Height(), error)) throw EOutOfResources(error);
    bitmap_->WriteBmp([&file](const std::uint8_t* bytes, std::size_t size) { file.Write(bytes, size); });
    file.Commit();
}

}  // namespace vcl
