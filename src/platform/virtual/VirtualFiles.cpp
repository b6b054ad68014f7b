/*
 * Puts a fault chosen by a test in front of the system's file replacement. Fail records the fault,
 * a byte allowance and a message, and the fault applies to every later Replace until Fail is
 * called again. Replace either refuses at once or wraps the system's replacement in a
 * FaultyReplacement. That wrapper refuses writes, cuts them off after the allowance, or refuses
 * the commit, while passing everything else through.
 */
#include "platform/virtual/VirtualFiles.h"

#include <algorithm>

namespace plat {

namespace {

// The system's replacement with the fault in front of it: what the fault lets through is
// written, so the files on disk are those a real failure would leave.
class FaultyReplacement : public FileReplacement {
public:
    FaultyReplacement(std::unique_ptr<FileReplacement> file, FileFault fault, std::size_t after, std::string text)
        : file_(std::move(file)), fault_(fault), room_(after), text_(std::move(text)) {}

    FileError Write(const std::uint8_t* bytes, std::size_t size) override {
        if (fault_ == FileFault::RefusedAtWrite) return {FileError::Kind::WriteFailed, text_};
        // Faults that act elsewhere let every write through whole.
        if (fault_ != FileFault::ShortWrite && fault_ != FileFault::NoSpace) return file_->Write(bytes, size);
        // room_ counts down across writes. With after = 10, a write of 6 succeeds, then a write of
        // 6 stores 4 and fails. After that each write stores nothing and fails, except a write of
        // 0 bytes.
        const std::size_t part = std::min(size, room_);
        room_ -= part;
        // An error from the system's write is returned before the fault's own message.
        if (FileError error = file_->Write(bytes, part)) return error;
        return part == size ? FileError{} : FileError{FileError::Kind::WriteFailed, text_};
    }

    FileError Commit() override {
        // The system's Commit is never called.
        if (fault_ == FileFault::RefusedAtCommit) return {FileError::Kind::CannotCreate, text_};
        return file_->Commit();
    }

private:
    std::unique_ptr<FileReplacement> file_;
    FileFault fault_;
    std::size_t room_;
    std::string text_;
};

// ShortWrite reports an empty message; every fault except NoSpace and ShortWrite reports a
// permission error.
std::string DefaultText(FileFault fault) {
    switch (fault) {
        case FileFault::ShortWrite: return "";
        case FileFault::NoSpace: return "No space left on device";
        default: return "Permission denied";
    }
}

}  // namespace

void VirtualFiles::Fail(FileFault fault, std::size_t after, std::string systemText) {
    fault_ = fault;
    after_ = after;
    // An empty systemText always selects the default message.
    text_ = systemText.empty() ? DefaultText(fault) : std::move(systemText);
}

std::unique_ptr<FileReplacement> VirtualFiles::Replace(const std::string& path, FileError& error) {
    // The system is never asked, so no new file is started.
    if (fault_ == FileFault::RefusedAtOpen) {
        error = {FileError::Kind::CannotCreate, text_};
        return nullptr;
    }
    auto file = system_.Replace(path, error);
    // A refusal from the system, or no fault set, returns the system's answer unchanged.
    if (!file || fault_ == FileFault::None) return file;
    // Each replacement gets its own copy of the allowance, so every file starts with the full byte
    // count.
    return std::make_unique<FaultyReplacement>(std::move(file), fault_, after_, text_);
}

}  // namespace plat
