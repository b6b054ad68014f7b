// Files on Windows. A file is replaced by a new one written beside it, flushed, and put in its
// place by the system's file replacement, so a failed save leaves the old file whole; names
// go to the wide calls as UTF-16, and errors come back as the system's own texts.
#pragma once

#include "platform/FileSystem.h"

namespace plat {

class Win32Files : public FileSystem {
public:
    std::unique_ptr<FileReplacement> Replace(const std::string& path, FileError& error) override;
    std::string TemporaryFolder() override;
};

}  // namespace plat
