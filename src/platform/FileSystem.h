// Files through the platform: replacing a file whole, and the temporary folder. What goes
// wrong comes back with the system's own text, so each system words its errors its own way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace plat {

struct FileError {
    enum class Kind {
        None,
        CannotCreate,  // the file cannot be made or put in place; text says why
        WriteFailed,   // the bytes did not all reach the file
    };
    Kind kind = Kind::None;
    std::string text;  // the system's text, as the system gives it (may end in a period)

    explicit operator bool() const { return kind != Kind::None; }
};

// New contents for a file. Until Commit succeeds the file keeps its old contents (or stays
// absent); dropping the object without a successful Commit throws away what was written.
class FileReplacement {
public:
    virtual ~FileReplacement() = default;
    virtual FileError Write(const std::uint8_t* bytes, std::size_t size) = 0;
    virtual FileError Commit() = 0;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // A replacement for the file at path (a full path): nullptr with error set when none can
    // be made. The file at path does not change before Commit.
    virtual std::unique_ptr<FileReplacement> Replace(const std::string& path, FileError& error) = 0;
    virtual std::string TemporaryFolder() = 0;
};

// The files of the system the program runs on.
FileSystem& HostFiles();

}  // namespace plat
