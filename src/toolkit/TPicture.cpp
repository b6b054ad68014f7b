#include "toolkit/TPicture.h"

#include <filesystem>
#include <limits>

#include "platform/Utf8Path.h"
#include "toolkit/Desktop.h"
#include "toolkit/Exceptions.h"

namespace vcl {

namespace {

std::string FullPath(const std::string& path) {
    std::error_code ec;
    auto full = std::filesystem::absolute(plat::PathFromUtf8(path), ec);
    return ec ? path : plat::Utf8FromPath(full.lexically_normal());
}

// The save's errors: a file that cannot be made or put in place names its path and the
// system's reason, less trailing periods, blanks and line breaks; a short write has no reason.
[[noreturn]] void RaiseFileError(const std::string& path, const plat::FileError& error) {
    if (error.kind == plat::FileError::Kind::WriteFailed) throw EWriteError();
    std::string reason = error.text;
    while (!reason.empty() && (static_cast<unsigned char>(reason.back()) <= ' ' || reason.back() == '.'))
        reason.pop_back();
    throw EFCreateError("Cannot create file \"" + path + "\". " + reason);
}

// A change of the whole picture, whatever its size was before.
const TRect kEverything{0, 0, std::numeric_limits<int>::max(), std::numeric_limits<int>::max()};
}  // namespace

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

bool TPicture::Empty() const { return !bitmap_ || bitmap_->Empty(); }

void TPicture::SetObserver(TCanvasObserver* observer) {
    observer_ = observer;
    if (bitmap_) bitmap_->SetObserver(observer);
}

void TPicture::Take(std::unique_ptr<TBitmap> bitmap) {
    bitmap_ = std::move(bitmap);
    bitmap_->SetObserver(observer_);
}

TBitmap& TPicture::Bitmap() {
    if (!bitmap_) Take(std::make_unique<TBitmap>());
    return *bitmap_;
}

void TPicture::Assign(const TBitmap& bitmap) {
    // A new bitmap object, so its canvas starts with a fresh pen and brush.
    Take(std::make_unique<TBitmap>(bitmap));
    if (observer_) observer_->Changed(kEverything);
}

void TPicture::Clear() {
    bitmap_.reset();
    if (observer_) observer_->Changed(kEverything);
}

int TPicture::Width() const { return bitmap_ ? bitmap_->Width() : 0; }
int TPicture::Height() const { return bitmap_ ? bitmap_->Height() : 0; }

void TPicture::SaveToFile(const std::string& path) const {
    if (!bitmap_) return;
    // A bitmap without pixels has nothing a BMP file could hold: no file is made, and the user
    // is told why rather than left with nothing.
    if (bitmap_->Empty())
        throw EInvalidGraphic("Nothing was saved: the picture is " + std::to_string(bitmap_->Width()) + "x" +
                              std::to_string(bitmap_->Height()) + " pixels, with nothing to write");
    const std::string full = FullPath(path);
    plat::FileError error;
    // Nothing replaces the old file until the new one is complete, so a failed save keeps it.
    const auto file = Desktop().Files().Replace(full, error);
    if (!file) RaiseFileError(full, error);
    // Writing needs a working copy of the pixels in the file's format.
    std::string text;
    if (!Desktop().CanCreateBitmap(bitmap_->Width(), bitmap_->Height(), text)) throw EOutOfResources(text);
    bitmap_->WriteBmp([&](const std::uint8_t* bytes, std::size_t size) {
        if (const plat::FileError e = file->Write(bytes, size)) RaiseFileError(full, e);
    });
    if (const plat::FileError e = file->Commit()) RaiseFileError(full, e);
}

}  // namespace vcl
