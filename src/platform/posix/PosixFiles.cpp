#include "platform/posix/PosixFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace plat {

namespace {

FileError CannotCreate(int error) { return {FileError::Kind::CannotCreate, std::strerror(error)}; }
FileError WriteFailed(int error) { return {FileError::Kind::WriteFailed, std::strerror(error)}; }

bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Where a chain of symbolic links ends: saving over a link replaces the file it points to and
// keeps the link. A dangling link gives the path of the file to make.
std::string FollowLinks(std::string path) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096), '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n <= 0) break;
        target.resize(static_cast<std::size_t>(n));
        path = target.front() == '/' ? target : FolderOf(path) + "/" + target;
    }
    return path;  // still a link after 40 hops: opening it reports the loop
}

// Tries hidden names beside the target until make succeeds with one, or fails for another
// reason than the name being taken (errno says why).
bool UnderHiddenName(const std::string& folder, std::string& name,
                     const std::function<bool(const std::string&)>& make) {
    std::random_device rng;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder + "/.tintorel-" + std::to_string(rng()) + ".tmp";
        if (make(name)) return true;
        if (errno != EEXIST) break;
    }
    name.clear();
    return false;
}

int CreateNamed(const std::string& folder, std::string& name) {
    int fd = -1;
    UnderHiddenName(folder, name, [&fd](const std::string& n) {
        fd = ::open(n.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        return fd >= 0;
    });
    return fd;
}

// Links the unnamed file open as fd in under path.
bool LinkUnnamed(int fd, const std::string& path) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// The rename is only lasting once the folder's own entry list has reached the disk.
FileError SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return {};  // a folder we may not read: the file itself is on disk
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    const int error = errno;
    ::close(fd);
    return synced ? FileError{} : WriteFailed(error);
}

// Gives the new file the owner, group and permission bits of the one it replaces; false when
// the system refuses the owner or group.
bool TakeOwnerAndMode(int fd, const struct stat& old) {
    struct stat now {};
    if (::fstat(fd, &now) != 0) return false;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
        return false;
    // After the owner: changing it may clear the set-id bits.
    return ::fchmod(fd, old.st_mode & 07777) == 0;
}

// A new file beside the target, put in its place by a rename once it is complete. Unnamed
// (temp_ empty) it gets a name only at the end: straight the target's when there is no file
// of that name, else a hidden one for the rename.
class BesideFile : public FileReplacement {
public:
    BesideFile(int fd, std::string target, std::string temp)
        : fd_(fd), target_(std::move(target)), temp_(std::move(temp)) {}
    ~BesideFile() override {
        if (fd_ >= 0) ::close(fd_);
        if (!temp_.empty()) ::unlink(temp_.c_str());
    }

    FileError Write(const std::uint8_t* bytes, std::size_t size) override {
        return WriteAll(fd_, bytes, size) ? FileError{} : WriteFailed(errno);
    }

    FileError Commit() override {
        if (::fsync(fd_) != 0) return WriteFailed(errno);
        const std::string folder = FolderOf(target_);
        if (temp_.empty()) {
            if (LinkUnnamed(fd_, target_)) return Close(folder);
            const auto link = [this](const std::string& name) { return LinkUnnamed(fd_, name); };
            if (errno != EEXIST || !UnderHiddenName(folder, temp_, link)) return CannotCreate(errno);
        }
        if (::rename(temp_.c_str(), target_.c_str()) != 0) return CannotCreate(errno);
        temp_.clear();
        return Close(folder);
    }

private:
    FileError Close(const std::string& folder) {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) return WriteFailed(errno);
        return SyncFolder(folder);
    }

    int fd_;
    std::string target_, temp_;
};

// The target itself, for when no file may take its place: it has other hard links, or its
// folder takes no new files, or its owner could not be given to a new one. The bytes wait in
// memory until Commit, so a save that fails on the way leaves the old contents untouched.
class InPlaceFile : public FileReplacement {
public:
    InPlaceFile(int fd, bool regular) : fd_(fd), regular_(regular) {}
    ~InPlaceFile() override { ::close(fd_); }

    FileError Write(const std::uint8_t* bytes, std::size_t size) override {
        pending_.insert(pending_.end(), bytes, bytes + size);
        return {};
    }

    FileError Commit() override {
        const auto size = static_cast<off_t>(pending_.size());
        if (regular_) {
            // Room for the whole file first, so a full disk fails before the old contents go.
            const int room = ::posix_fallocate(fd_, 0, size);
            if (room != 0 && room != EINVAL && room != EOPNOTSUPP) return WriteFailed(room);
        }
        if (!WriteAll(fd_, pending_.data(), pending_.size())) return WriteFailed(errno);
        if (regular_ && ::ftruncate(fd_, size) != 0) return WriteFailed(errno);
        if (::fsync(fd_) != 0 && errno != EINVAL) return WriteFailed(errno);
        return {};
    }

private:
    int fd_;
    bool regular_;
    std::vector<std::uint8_t> pending_;
};

std::unique_ptr<FileReplacement> OpenInPlace(const std::string& target, const struct stat& st, FileError& error) {
    // Non-blocking, so a pipe nobody reads is refused instead of hanging the program.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = CannotCreate(errno);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return std::make_unique<InPlaceFile>(fd, S_ISREG(st.st_mode));
}

}  // namespace

std::unique_ptr<FileReplacement> PosixFiles::Replace(const std::string& path, FileError& error) {
    const std::string target = FollowLinks(path);
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT)
        error = CannotCreate(errno);
    else if (exists && S_ISDIR(st.st_mode))
        error = CannotCreate(EISDIR);
    // A file we may not write is refused, as rewriting it in place would be.
    else if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        error = CannotCreate(errno);
    if (error) return nullptr;

    // A new file would split the hard links from each other; a device or pipe is written as it is.
    if (exists && (st.st_nlink > 1 || !S_ISREG(st.st_mode))) return OpenInPlace(target, st, error);

    const std::string folder = FolderOf(target);
    std::string temp;
    int fd = -1;
    bool named = true;
#ifdef O_TMPFILE
    if (options_.unnamedFiles) {
        fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        // Kernels and file systems without unnamed files answer one of these.
        named = fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL);
    }
#endif
    if (named) fd = CreateNamed(folder, temp);
    if (fd < 0) {
        if (exists) return OpenInPlace(target, st, error);  // a folder that takes no new files
        error = CannotCreate(errno);
        return nullptr;
    }
    auto file = std::make_unique<BesideFile>(fd, target, temp);
    if (exists && !TakeOwnerAndMode(fd, st)) return OpenInPlace(target, st, error);
    return file;
}

std::string PosixFiles::TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

FileSystem& HostFiles() {
    static PosixFiles files;
    return files;
}

}  // namespace plat
