/*
 * Saves a file by writing a hidden temporary file in the target's folder and putting it in the
 * target's place on Commit; it also reports the temporary folder. Replace first checks that an
 * existing target can be opened for writing, then creates a temp file under a fresh random name.
 * The returned BesideFile takes Write calls and then one Commit. If Commit is never reached or
 * fails, the destructor closes the handle and deletes the temp file.
 */
#include "platform/win32/Win32Files.h"

#include <random>

#include "platform/win32/WideText.h"
#include "platform/win32/WinApi.h"

namespace plat {

namespace {

FileError CannotCreate(DWORD code) { return {FileError::Kind::CannotCreate, SystemErrorText(code)}; }
FileError WriteFailed(DWORD code) { return {FileError::Kind::WriteFailed, SystemErrorText(code)}; }

// Cuts at the last slash or backslash, so "C:\x\a.txt" gives "C:\x". A bare "a.txt" gives ".",
// which puts the temp file in the current folder.
std::wstring FolderOf(const std::wstring& path) {
    const auto slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return L".";
    return path.substr(0, slash);
}

// The new file, hidden beside the target until Commit puts it in the target's place.
class BesideFile : public FileReplacement {
public:
    BesideFile(HANDLE file, std::wstring target, std::wstring temp)
        : file_(file), target_(std::move(target)), temp_(std::move(temp)) {}
    ~BesideFile() override {
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
        if (!temp_.empty()) DeleteFileW(temp_.c_str());
    }

    FileError Write(const std::uint8_t* bytes, std::size_t size) override {
        while (size > 0) {
            // WriteFile takes a DWORD count, so the bytes go in pieces of at most 1 GiB (1 << 30).
            // A 3 GiB buffer takes three calls.
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
            DWORD written = 0;
            if (!WriteFile(file_, bytes, chunk, &written, nullptr)) return WriteFailed(GetLastError());
            // A call that succeeds but writes nothing would loop forever, so it is reported as a
            // full disk.
            if (written == 0) return WriteFailed(ERROR_HANDLE_DISK_FULL);
            bytes += written;
            size -= written;
        }
        return {};
    }

    FileError Commit() override {
        if (!FlushFileBuffers(file_)) return WriteFailed(GetLastError());
        const HANDLE file = file_;
        // The handle is cleared before closing, so the destructor never closes it a second time,
        // even when CloseHandle fails.
        file_ = INVALID_HANDLE_VALUE;
        if (!CloseHandle(file)) return WriteFailed(GetLastError());
        // Drops the hidden flag set at creation, so a target newly made by the move is not hidden.
        SetFileAttributesW(temp_.c_str(), FILE_ATTRIBUTE_NORMAL);
        // An existing file keeps its attributes and security through ReplaceFileW; without a
        // backup name, any failure leaves it as it was.
        const bool exists = GetFileAttributesW(target_.c_str()) != INVALID_FILE_ATTRIBUTES;
        const BOOL replaced = exists ? ReplaceFileW(target_.c_str(), temp_.c_str(), nullptr,
                                                    REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                                     : MoveFileExW(temp_.c_str(), target_.c_str(), MOVEFILE_WRITE_THROUGH);
        if (!replaced) return CannotCreate(GetLastError());
        // An empty temp name tells the destructor the file now stands at the target and must not
        // be deleted.
        temp_.clear();
        return {};
    }

private:
    HANDLE file_;
    std::wstring target_, temp_;
};

}  // namespace

std::unique_ptr<FileReplacement> Win32Files::Replace(const std::string& path, FileError& error) {
    const std::wstring target = ToWide(path);
    // A target that may not be written (read-only, a folder, locked by another program) fails
    // here, before anything is made beside it.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        const HANDLE probe =
            CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe == INVALID_HANDLE_VALUE) {
            error = CannotCreate(GetLastError());
            return nullptr;
        }
        CloseHandle(probe);
    }
    const std::wstring folder = FolderOf(target);
    std::random_device rng;
    // Only a name clash tries another random name, for up to 100 tries. Any other error stops at
    // once with its own code.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::wstring temp = folder + L"\\~tintorel-" + std::to_wstring(rng()) + L".tmp";
        const HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, nullptr);
        if (file != INVALID_HANDLE_VALUE) return std::make_unique<BesideFile>(file, target, std::move(temp));
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
            error = CannotCreate(code);
            return nullptr;
        }
    }
    error = CannotCreate(ERROR_FILE_EXISTS);
    return nullptr;
}

std::string Win32Files::TemporaryFolder() {
    wchar_t buffer[MAX_PATH + 2] = {};
    const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    // A result of 0 (failure) or a needed size larger than the buffer both give an empty folder.
    std::wstring folder(buffer, n <= MAX_PATH + 1 ? n : 0);
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    return FromWide(folder);
}

FileSystem& HostFiles() {
    // A single instance, built on the first call and shared by every caller.
    static Win32Files files;
    return files;
}

}  // namespace plat
