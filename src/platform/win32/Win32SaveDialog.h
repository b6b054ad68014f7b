// The system's save dialog (GetSaveFileNameW, Explorer style), modal to the request's owner.
// It runs its own message loop: the program's timers go on, its message filter does not run.
#pragma once

#include <string>

#include "platform/Platform.h"

namespace plat {

NativeDialogResult RunSaveFileDialog(const SaveDialogRequest& request, std::string& path);

}  // namespace plat
