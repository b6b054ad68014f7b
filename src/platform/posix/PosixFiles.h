// Files on a POSIX system. A file is replaced by a new one written beside it and renamed over
// it, so a failed save leaves the old file whole; links, owner and permissions are kept.
#pragma once

#include "platform/FileSystem.h"

namespace plat {

class PosixFiles : public FileSystem {
public:
    struct Options {
        // Write the new file unnamed (Linux O_TMPFILE) where the folder allows it, so that a
        // crash leaves nothing beside the target; off, the new file has a hidden name.
        bool unnamedFiles = true;
    };

    PosixFiles() : PosixFiles(Options{}) {}
    explicit PosixFiles(Options options) : options_(options) {}

    std::unique_ptr<FileReplacement> Replace(const std::string& path, FileError& error) override;
    std::string TemporaryFolder() override;

private:
    Options options_;
};

}  // namespace plat
