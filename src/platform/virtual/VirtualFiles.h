// The virtual desktop's files: the system's own, with faults a test can inject, so a save
// test sees a full disk or a refusal whatever account runs it.
#pragma once

#include <cstddef>
#include <string>

#include "platform/FileSystem.h"

namespace plat {

enum class FileFault {
    None,
    RefusedAtOpen,    // no replacement can be made: "Permission denied"
    RefusedAtWrite,   // every write is refused: "Permission denied"
    ShortWrite,       // the writes stop short once `after` bytes are written, without a reason
    NoSpace,          // the disk is full once `after` bytes are written: "No space left on device"
    RefusedAtCommit,  // the last step, putting the file in place, is refused: "Permission denied"
};

class VirtualFiles : public FileSystem {
public:
    explicit VirtualFiles(FileSystem& system = HostFiles()) : system_(system) {}

    // Holds for every replacement made from now on, until Fail(FileFault::None). An empty
    // systemText stands for the text given above.
    void Fail(FileFault fault, std::size_t after = 0, std::string systemText = "");

    std::unique_ptr<FileReplacement> Replace(const std::string& path, FileError& error) override;
    std::string TemporaryFolder() override { return system_.TemporaryFolder(); }

private:
    FileSystem& system_;
    FileFault fault_ = FileFault::None;
    std::size_t after_ = 0;
    std::string text_;
};

}  // namespace plat
