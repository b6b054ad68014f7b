/*
 * Takes one screenshot through the portal's Screenshot method, on a bus connection made for this
 * request from address_. Take runs the call as a PortalRequest with this object's timeouts, turns
 * the Response's file URI into a path, then reads and decodes that PNG. Afterwards the file is
 * removed when its time shows it was written for this request.
 */
#include "platform/portal/PortalScreenshot.h"

#include <unistd.h>

#include <filesystem>
#include <vector>

#include "platform/clipboard/PictureEncoding.h"
#include "platform/portal/FileUri.h"
#include "platform/posix/RegularFile.h"

namespace plat {

namespace {

dbus::Message ScreenshotCall(const std::string& token) {
    dbus::Message m(dbus_message_new_method_call("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                                 "org.freedesktop.portal.Screenshot", "Screenshot"));
    DBusMessageIter args;
    dbus_message_iter_init_append(m.get(), &args);
    dbus::AppendString(&args, "");  // no parent: the program's windows are hidden for the freeze
    dbus::Options options(&args);
    options.Add("handle_token", "s", [&](DBusMessageIter* v) { dbus::AppendString(v, token); });
    // interactive is false, so no choosing dialog is asked for.
    options.Add("interactive", "b", [](DBusMessageIter* v) {
        const dbus_bool_t no = FALSE;
        dbus_message_iter_append_basic(v, DBUS_TYPE_BOOLEAN, &no);
    });
    options.Close();
    return m;
}

}  // namespace

PortalScreenshot::PortalScreenshot(std::string busAddress) : address_(std::move(busAddress)) {}

PixelBuffer PortalScreenshot::Take(const PortalRequest::Loop& loop, std::string& error) {
    namespace fs = std::filesystem;
    PortalRequest portal(address_);
    portal.acceptTimeout = acceptTimeout;
    portal.answerTimeout = answerTimeout;
    std::string path;
    // Taken before the call, on the file clock, for the age check on the written file below.
    const auto asked = fs::file_time_type::clock::now();
    const auto outcome = portal.Run(
        ScreenshotCall,
        [&](DBusMessage* response) {
            DBusMessageIter uri;
            if (!PortalRequest::Result(response, "uri", "s", uri)) return false;
            const char* text = nullptr;
            dbus_message_iter_get_basic(&uri, &text);
            // A URI that FileUriToPath cannot turn into a path makes the answer Cancelled.
            return FileUriToPath(text, path);
        },
        loop);
    if (outcome == PortalRequest::Outcome::NoPortal) {
        error = "no desktop portal takes screenshots";
        return {};
    }
    if (outcome == PortalRequest::Outcome::Cancelled) {
        error = "the desktop portal took no screenshot";
        return {};
    }
    const std::optional<std::string> file = ReadRegularFile(path, kFileLimit + 1);
    PixelBuffer picture;
    // Only files of at most kFileLimit bytes are decoded; a larger one, or no file, leaves picture
    // empty.
    if (file && file->size() <= kFileLimit) picture = DecodePng(std::vector<unsigned char>(file->begin(), file->end()));
    // The portal wrote it for this request: a file older than the request is not ours to remove.
    std::error_code ec;
    // One second of slack lets a file stamped just before asked count as this request's; a failed
    // time read sets ec and keeps the file.
    if (file && fs::last_write_time(path, ec) >= asked - std::chrono::seconds(1) && !ec) ::unlink(path.c_str());
    // An empty picture covers a missing, oversized or undecodable file alike.
    if (picture.pixels.empty()) error = "the desktop portal's screenshot could not be read";
    return picture;
}

}  // namespace plat
