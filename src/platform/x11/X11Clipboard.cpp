#include "platform/x11/X11Clipboard.h"

#include <X11/Xatom.h>

#include <algorithm>

#include "platform/Utf8.h"
#include "platform/x11/PictureEncoding.h"

namespace plat {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kTransferTimeout = std::chrono::seconds(5);  // per chunk; a stuck requestor is dropped
constexpr int kConvertTimeoutMs = 1000;
constexpr int kHandOverTimeoutMs = 3000;

// Our texts are UTF-8; a byte that does not start a valid sequence counts as Latin-1.
std::vector<std::uint32_t> DecodeUtf8(const std::string& s) {
    std::vector<std::uint32_t> cps;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        std::uint32_t cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
        bool ok = len > 0 && i + len <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            ok = (cc & 0xC0) == 0x80;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            cps.push_back(c);
            ++i;
        } else {
            cps.push_back(cp);
            i += len;
        }
    }
    return cps;
}

std::string EncodeUtf8(const std::vector<std::uint32_t>& cps) {
    std::string out;
    for (std::uint32_t cp : cps) AppendUtf8(out, cp);
    return out;
}

std::vector<unsigned char> ToBytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

X11Clipboard::X11Clipboard(Display* dpy, const X11Atoms& atoms, Window window, Pump pump)
    : dpy_(dpy), a_(atoms), window_(window), pump_(std::move(pump)) {
    // One ChangeProperty must fit a request; larger values go by INCR in pieces of this size.
    chunk_ = static_cast<std::size_t>(XMaxRequestSize(dpy_)) * 4 - 1024;
}

Time X11Clipboard::ServerTime() {
    // An empty append to our own property makes the server stamp a PropertyNotify.
    stamp_.reset();
    XChangeProperty(dpy_, window_, a_.TINTOREL_TIME, XA_STRING, 8, PropModeAppend, nullptr, 0);
    pump_([this] { return stamp_.has_value(); }, kConvertTimeoutMs);
    return stamp_.value_or(CurrentTime);
}

bool X11Clipboard::Own() {
    const Time t = ServerTime();
    XSetSelectionOwner(dpy_, a_.CLIPBOARD, window_, t);
    if (XGetSelectionOwner(dpy_, a_.CLIPBOARD) != window_) return false;
    owned_ = true;
    ownedSince_ = t;
    return true;
}

void X11Clipboard::Clear() {
    text_.reset();
    picture_.reset();
    encoded_.clear();
}

void X11Clipboard::SetText(const std::string& utf8) { text_ = utf8; }

void X11Clipboard::SetPicture(const PixelBuffer& picture, int bitsPerPixel) {
    picture_ = picture;
    pictureBits_ = bitsPerPixel;
    encoded_.clear();
}

std::vector<Atom> X11Clipboard::Targets() const {
    std::vector<Atom> t{a_.TARGETS, a_.MULTIPLE, a_.TIMESTAMP, a_.SAVE_TARGETS};
    if (text_) t.insert(t.end(), {a_.UTF8_STRING, a_.TEXT_PLAIN_UTF8, a_.TEXT, XA_STRING});
    if (picture_) t.insert(t.end(), {a_.IMAGE_PNG, a_.IMAGE_BMP});
    return t;
}

const X11Clipboard::Bytes& X11Clipboard::Encoded(Atom target) {
    auto it = encoded_.find(target);
    if (it == encoded_.end())
        it = encoded_
                 .emplace(target, std::make_shared<const std::vector<unsigned char>>(
                                      target == a_.IMAGE_PNG ? EncodePng(*picture_) : EncodeBmp(*picture_, pictureBits_)))
                 .first;
    return it->second;
}

void X11Clipboard::Send(Window requestor, Atom property, Atom type, int format, const unsigned char* data,
                        std::size_t items) {
    if (format == 8 && items > chunk_) {
        Send(requestor, property, type, std::make_shared<const std::vector<unsigned char>>(data, data + items));
        return;
    }
    XChangeProperty(dpy_, requestor, property, type, format, PropModeReplace, data, static_cast<int>(items));
}

void X11Clipboard::Send(Window requestor, Atom property, Atom type, const Bytes& bytes) {
    if (bytes->size() <= chunk_) {
        XChangeProperty(dpy_, requestor, property, type, 8, PropModeReplace, bytes->data(),
                        static_cast<int>(bytes->size()));
        return;
    }
    std::erase_if(transfers_, [&](const Transfer& t) { return t.requestor == requestor && t.property == property; });
    XSelectInput(dpy_, requestor, PropertyChangeMask);
    const long size = static_cast<long>(bytes->size());
    XChangeProperty(dpy_, requestor, property, a_.INCR, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&size),
                    1);
    transfers_.push_back({requestor, property, type, bytes, 0, Clock::now() + kTransferTimeout});
}

bool X11Clipboard::Convert(Window requestor, Atom target, Atom property) {
    if (target == a_.TARGETS) {
        const std::vector<Atom> t = Targets();
        const std::vector<long> v(t.begin(), t.end());  // format 32 travels as longs
        Send(requestor, property, XA_ATOM, 32, reinterpret_cast<const unsigned char*>(v.data()), v.size());
    } else if (target == a_.TIMESTAMP) {
        const long t = static_cast<long>(ownedSince_);
        Send(requestor, property, XA_INTEGER, 32, reinterpret_cast<const unsigned char*>(&t), 1);
    } else if (target == a_.SAVE_TARGETS) {
        Send(requestor, property, a_.NULL_, 32, nullptr, 0);
    } else if (text_ && (target == a_.UTF8_STRING || target == a_.TEXT || target == a_.TEXT_PLAIN_UTF8)) {
        const std::string utf8 = EncodeUtf8(DecodeUtf8(*text_));
        const auto bytes = ToBytes(utf8);
        Send(requestor, property, target == a_.TEXT_PLAIN_UTF8 ? target : a_.UTF8_STRING, 8, bytes.data(),
             bytes.size());
    } else if (text_ && target == XA_STRING) {
        std::vector<unsigned char> latin1;
        for (std::uint32_t cp : DecodeUtf8(*text_)) latin1.push_back(cp < 0x100 ? static_cast<unsigned char>(cp) : '?');
        Send(requestor, property, XA_STRING, 8, latin1.data(), latin1.size());
    } else if (picture_ && (target == a_.IMAGE_PNG || target == a_.IMAGE_BMP)) {
        const Bytes& bytes = Encoded(target);
        if (bytes->empty()) return false;
        Send(requestor, property, target, bytes);
    } else {
        return false;
    }
    return true;
}

void X11Clipboard::OnRequest(const XSelectionRequestEvent& req) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = req.requestor;
    reply.xselection.selection = req.selection;
    reply.xselection.target = req.target;
    reply.xselection.time = req.time;
    reply.xselection.property = None;
    // Obsolete clients leave the property out; the target then names it.
    const Atom property = req.property != None ? req.property : req.target;
    if (owned_ && req.selection == a_.CLIPBOARD) {
        if (req.target == a_.MULTIPLE) {
            Atom type;
            std::vector<unsigned char> raw;
            if (req.property != None && ReadPropertyOf(req.requestor, req.property, type, raw, false)) {
                std::vector<long> pairs(raw.size() / sizeof(long));
                std::copy_n(raw.data(), pairs.size() * sizeof(long), reinterpret_cast<unsigned char*>(pairs.data()));
                for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
                    const Atom prop = static_cast<Atom>(pairs[i + 1]);
                    if (prop == None || !Convert(req.requestor, static_cast<Atom>(pairs[i]), prop)) pairs[i + 1] = None;
                }
                XChangeProperty(dpy_, req.requestor, req.property, a_.ATOM_PAIR, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(pairs.data()), static_cast<int>(pairs.size()));
                reply.xselection.property = req.property;
            }
        } else if (Convert(req.requestor, req.target, property)) {
            reply.xselection.property = property;
        }
    }
    XSendEvent(dpy_, req.requestor, False, NoEventMask, &reply);
}

void X11Clipboard::OnPropertyDelete(const XPropertyEvent& ev) {
    auto it = std::find_if(transfers_.begin(), transfers_.end(),
                           [&](const Transfer& t) { return t.requestor == ev.window && t.property == ev.atom; });
    if (it == transfers_.end()) return;
    const std::size_t n = std::min(chunk_, it->data->size() - it->offset);
    // The last piece is empty: it tells the requestor that the value is complete.
    XChangeProperty(dpy_, it->requestor, it->property, it->type, 8, PropModeReplace, it->data->data() + it->offset,
                    static_cast<int>(n));
    if (n == 0) {
        XSelectInput(dpy_, it->requestor, NoEventMask);
        transfers_.erase(it);
        return;
    }
    it->offset += n;
    it->deadline = Clock::now() + kTransferTimeout;
}

std::optional<Clock::time_point> X11Clipboard::NextDeadline() const {
    std::optional<Clock::time_point> next;
    for (const Transfer& t : transfers_)
        if (!next || t.deadline < *next) next = t.deadline;
    return next;
}

void X11Clipboard::DropStalledTransfers() {
    const auto now = Clock::now();
    std::erase_if(transfers_, [&](const Transfer& t) {
        if (t.deadline > now) return false;
        XSelectInput(dpy_, t.requestor, NoEventMask);
        return true;
    });
}

bool X11Clipboard::HandleEvent(const XEvent& ev) {
    switch (ev.type) {
        case SelectionRequest:
            if (ev.xselectionrequest.owner != window_) return false;
            OnRequest(ev.xselectionrequest);
            return true;
        case SelectionClear:
            if (ev.xselectionclear.window != window_) return false;
            // A clear from before we took the selection again is stale.
            if (ev.xselectionclear.selection == a_.CLIPBOARD &&
                !(ownedSince_ != CurrentTime && ev.xselectionclear.time != CurrentTime &&
                  ev.xselectionclear.time < ownedSince_)) {
                owned_ = false;
                Clear();
            }
            return true;
        case SelectionNotify:
            if (ev.xselection.requestor != window_) return false;
            if (ev.xselection.selection == convertSelection_ && ev.xselection.target == convertTarget_)
                converted_ = ev.xselection.property;
            return true;
        case PropertyNotify:
            if (ev.xproperty.window == window_) {
                if (ev.xproperty.atom == a_.TINTOREL_TIME) stamp_ = ev.xproperty.time;
                if (ev.xproperty.atom == a_.TINTOREL_SELECTION && ev.xproperty.state == PropertyNewValue)
                    selectionChanged_ = true;
                return true;
            }
            if (ev.xproperty.state != PropertyDelete) return false;
            for (const Transfer& t : transfers_) {
                if (t.requestor == ev.xproperty.window) {
                    OnPropertyDelete(ev.xproperty);
                    return true;
                }
            }
            return false;
        default:
            return false;
    }
}

bool X11Clipboard::ReadPropertyOf(Window w, Atom property, Atom& type, std::vector<unsigned char>& data, bool remove) {
    data.clear();
    long offset = 0;
    for (;;) {
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* chunk = nullptr;
        if (XGetWindowProperty(dpy_, w, property, offset, 1 << 16, False, AnyPropertyType, &type, &format, &items,
                               &after, &chunk) != Success) {
            return false;
        }
        if (type == None) {
            if (chunk) XFree(chunk);
            return false;
        }
        // Format 32 arrives as longs in memory, whatever their size.
        const std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
        data.insert(data.end(), chunk, chunk + items * unit);
        offset += static_cast<long>(items * format / 32);
        XFree(chunk);
        if (after == 0) break;
    }
    if (remove) XDeleteProperty(dpy_, w, property);
    return true;
}

bool X11Clipboard::ConvertFromOwner(Atom target) {
    converted_.reset();
    convertSelection_ = a_.CLIPBOARD;
    convertTarget_ = target;
    XDeleteProperty(dpy_, window_, a_.TINTOREL_SELECTION);
    XConvertSelection(dpy_, a_.CLIPBOARD, target, a_.TINTOREL_SELECTION, window_, CurrentTime);
    const bool answered = pump_([this] { return converted_.has_value(); }, kConvertTimeoutMs);
    convertSelection_ = None;
    return answered && *converted_ != None;
}

bool X11Clipboard::ReadText(std::string& utf8) {
    if (owned_) {
        if (!text_) return false;
        utf8 = *text_;
        return true;
    }
    if (XGetSelectionOwner(dpy_, a_.CLIPBOARD) == None) return false;
    for (Atom target : {a_.UTF8_STRING, static_cast<Atom>(XA_STRING)}) {
        if (!ConvertFromOwner(target)) continue;
        Atom type;
        std::vector<unsigned char> data;
        selectionChanged_ = false;
        if (!ReadPropertyOf(window_, a_.TINTOREL_SELECTION, type, data, true)) continue;
        if (type == a_.INCR) {
            // Each piece arrives as a new value of the property; an empty piece ends the value.
            data.clear();
            for (;;) {
                if (!pump_([this] { return selectionChanged_; }, kConvertTimeoutMs)) return false;
                selectionChanged_ = false;
                std::vector<unsigned char> piece;
                if (!ReadPropertyOf(window_, a_.TINTOREL_SELECTION, type, piece, true)) return false;
                if (piece.empty()) break;
                data.insert(data.end(), piece.begin(), piece.end());
            }
        }
        const std::string raw(data.begin(), data.end());
        if (target == XA_STRING) {
            std::vector<std::uint32_t> cps(data.begin(), data.end());
            utf8 = EncodeUtf8(cps);
        } else {
            utf8 = raw;
        }
        return true;
    }
    return false;
}

void X11Clipboard::HandOver() {
    if (!owned_ || (!text_ && !picture_)) return;
    if (XGetSelectionOwner(dpy_, a_.CLIPBOARD_MANAGER) == None) return;
    converted_.reset();
    convertSelection_ = a_.CLIPBOARD_MANAGER;
    convertTarget_ = a_.SAVE_TARGETS;
    XConvertSelection(dpy_, a_.CLIPBOARD_MANAGER, a_.SAVE_TARGETS, a_.TINTOREL_SAVE, window_, CurrentTime);
    // The manager fetches every value from us meanwhile, so requests are served while waiting.
    pump_([this] { return converted_.has_value(); }, kHandOverTimeoutMs);
    convertSelection_ = None;
}

}  // namespace plat
