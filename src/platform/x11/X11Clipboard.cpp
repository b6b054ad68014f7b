/*
 * Serves the CLIPBOARD selection for one window and reads it from other owners. Events enter
 * through HandleEvent; requests go to OnRequest and Convert, which send small values in one
 * property and larger ones as INCR transfers that advance on each PropertyDelete from the
 * requestor. Picture requests wait in waitingForPicture_ until picture_ has the file. Service, run
 * by the owner's loop at NextDeadline, drops stalled transfers, replays waiting requests and ends
 * reads. A paste runs through RequestText, AskOwner, OnReadNotify and OnReadPiece into read_,
 * whose callbacks Service calls.
 */
#include "platform/x11/X11Clipboard.h"

#include <X11/Xatom.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "platform/Utf8.h"
#include "platform/clipboard/ClipboardLimits.h"
#include "platform/x11/X11ClipboardKeeper.h"

namespace plat {

namespace {

using Clock = X11Clipboard::Clock;
// A reader that still exists gets this long for each piece (a vanished one is dropped at once).
constexpr auto kTransferTimeout = kClipboardPieceTimeout;
// How long ServerTime pumps events for its PropertyNotify before settling for CurrentTime.
constexpr int kServerTimeWaitMs = 1000;
constexpr auto kAnswerTimeout = std::chrono::seconds(1);  // the owner's answer to our request
constexpr auto kPieceTimeout = std::chrono::seconds(2);   // each piece of an incremental answer
constexpr auto kReadTimeout = kClipboardReadTimeout;
// One byte cap for a whole read, shared by all of its INCR pieces.
constexpr std::size_t kReadLimit = kClipboardReadLimit;
constexpr auto kPictureWaitSlice = std::chrono::milliseconds(5);  // how often a waiting request looks
// How long HandOver goes on serving while the forked keeper takes the selection.
constexpr auto kKeeperStartTimeout = std::chrono::milliseconds(400);

std::vector<unsigned char> ToBytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

X11Clipboard::X11Clipboard(Display* dpy, const X11Atoms& atoms, Window window, Pump pump)
    : dpy_(dpy), a_(atoms), window_(window), pump_(std::move(pump)) {
    // One ChangeProperty must fit a request; larger values go by INCR in pieces of this size.
    chunk_ = static_cast<std::size_t>(XMaxRequestSize(dpy_)) * 4 - 1024;
}

// stamp_ is set by HandleEvent on the PropertyNotify for TINTOREL_TIME; resetting it first makes
// the pump wait for this stamp, not an old one.
Time X11Clipboard::ServerTime() {
    // An empty append to our own property makes the server stamp a PropertyNotify.
    stamp_.reset();
    XChangeProperty(dpy_, window_, a_.TINTOREL_TIME, XA_STRING, 8, PropModeAppend, nullptr, 0);
    pump_([this] { return stamp_.has_value(); }, kServerTimeWaitMs);
    return stamp_.value_or(CurrentTime);
}

// The server ignores an ownership change with a time older than its last one, so the owner is read
// back; only then are owned_ and ownedSince_ set, ownedSince_ feeding TIMESTAMP and the
// stale-clear check.
bool X11Clipboard::Take(Time t) {
    XSetSelectionOwner(dpy_, a_.CLIPBOARD, window_, t);
    if (XGetSelectionOwner(dpy_, a_.CLIPBOARD) != window_) return false;
    owned_ = true;
    ownedSince_ = t;
    return true;
}

void X11Clipboard::Clear() {
    text_.reset();
    utf8_.reset();
    latin1_.reset();
    picture_.Clear();
}

// Drops the cached UTF-8 and Latin-1 encodings so that TextBytes rebuilds them from the new text.
void X11Clipboard::SetText(const std::string& utf8) {
    text_ = utf8;
    utf8_.reset();
    latin1_.reset();
}

void X11Clipboard::SetPicture(std::shared_ptr<const PixelBuffer> picture, int bitsPerPixel,
                              std::vector<std::uint32_t> palette) {
    picture_.Set(std::move(picture), bitsPerPixel, std::move(palette));
}

// TARGETS, MULTIPLE, TIMESTAMP and SAVE_TARGETS are always offered; the text and picture targets
// only while there is something to give.
std::vector<Atom> X11Clipboard::Targets() const {
    std::vector<Atom> t{a_.TARGETS, a_.MULTIPLE, a_.TIMESTAMP, a_.SAVE_TARGETS};
    if (text_) t.insert(t.end(), {a_.UTF8_STRING, a_.TEXT_PLAIN_UTF8, a_.TEXT, XA_STRING});
    if (!picture_.Empty()) t.insert(t.end(), {a_.IMAGE_PNG, a_.IMAGE_BMP});
    return t;
}

X11Clipboard::Bytes X11Clipboard::TextBytes(Atom target) {
    if (target == XA_STRING) {
        if (!latin1_) {
            auto latin1 = std::make_shared<std::vector<unsigned char>>();
            // Code points above U+00FF have no Latin-1 byte and become '?'; e.g. "é€" gives E9 3F.
            for (char32_t cp : DecodeUtf8(*text_)) latin1->push_back(cp < 0x100 ? static_cast<unsigned char>(cp) : '?');
            latin1_ = std::move(latin1);
        }
        return latin1_;
    }
    // Broken bytes go out as U+FFFD.
    if (!utf8_) utf8_ = std::make_shared<const std::vector<unsigned char>>(ToBytes(EncodeUtf8(DecodeUtf8(*text_))));
    return utf8_;
}

// True for every target but a picture one whose file is not encoded yet; a non-null file counts as
// ready even when empty, and Convert then refuses it.
bool X11Clipboard::Ready(Atom target) {
    if (picture_.Empty() || (target != a_.IMAGE_PNG && target != a_.IMAGE_BMP)) return true;
    return picture_.File(target == a_.IMAGE_PNG ? PictureFiles::Kind::Png : PictureFiles::Kind::Bmp) != nullptr;
}

void X11Clipboard::Send(Window requestor, Atom property, Atom type, int format, const unsigned char* data,
                        std::size_t items) {
    XChangeProperty(dpy_, requestor, property, type, format, PropModeReplace, data, static_cast<int>(items));
}

// A value up to chunk_ bytes goes in one property; a larger one starts an INCR transfer, the
// property first getting the INCR type with the total size. Returns false only when the requestor
// window cannot be watched.
bool X11Clipboard::SendBytes(Window requestor, Atom property, Atom type, const Bytes& bytes) {
    if (bytes->size() <= chunk_) {
        Send(requestor, property, type, 8, bytes->data(), bytes->size());
        return true;
    }
    auto old = std::find_if(transfers_.begin(), transfers_.end(),
                            [&](const Transfer& t) { return t.requestor == requestor && t.property == property; });
    // A new request on the same requestor and property replaces the earlier transfer, keeping the
    // watch count balanced.
    if (old != transfers_.end()) EndTransfer(old);
    if (!WatchRequestor(requestor)) return false;
    // Makes room for this value by giving up the transfers the budget names.
    GiveUpFor(bytes);
    const long size = static_cast<long>(bytes->size());
    Send(requestor, property, a_.INCR, 32, reinterpret_cast<const unsigned char*>(&size), 1);
    // The offset starts at 0: the first piece goes out on the requestor's first delete of the INCR
    // property.
    transfers_.push_back({requestor, property, type, bytes, 0, Clock::now() + kTransferTimeout});
    return true;
}

// The budget decides from the files now held and the new one which files to drop; each transfer
// holding a dropped file is erased and its requestor's watch released.
void X11Clipboard::GiveUpFor(const Bytes& bytes) {
    std::vector<TransferBudget::File> held;
    for (const Transfer& t : transfers_) held.push_back(t.data.get());
    for (TransferBudget::File f : budget_.ToGiveUp(held, bytes.get()))
        for (auto it = transfers_.begin(); it != transfers_.end();) {
            if (it->data.get() != f) {
                ++it;
                continue;
            }
            const Window w = it->requestor;
            it = transfers_.erase(it);
            UnwatchRequestor(w);
        }
}

// Counts transfers per requestor, so the event mask is changed once and restored only when the
// count falls to zero.
bool X11Clipboard::WatchRequestor(Window w) {
    auto it = watched_.find(w);
    if (it == watched_.end()) {
        // Our own selection on the window, which may be one of our own windows with a mask
        // of its own: ours is added to, and put back exactly when the last transfer ends.
        XWindowAttributes attrs;
        if (!XGetWindowAttributes(dpy_, w, &attrs)) return false;  // the requestor is gone
        it = watched_.emplace(w, Watch{attrs.your_event_mask}).first;
        XSelectInput(dpy_, w, attrs.your_event_mask | PropertyChangeMask | StructureNotifyMask);
    }
    ++it->second.transfers;
    return true;
}

void X11Clipboard::UnwatchRequestor(Window w) {
    auto it = watched_.find(w);
    if (it == watched_.end() || --it->second.transfers > 0) return;
    XSelectInput(dpy_, w, it->second.savedMask);
    watched_.erase(it);
}

void X11Clipboard::EndTransfer(std::vector<Transfer>::iterator it) {
    const Window w = it->requestor;
    transfers_.erase(it);
    UnwatchRequestor(w);
}

// Writes one target's value to the requestor's property and reports whether it did; OnRequest
// turns false into a None property. SAVE_TARGETS gets an empty NULL value.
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
        // TEXT and UTF8_STRING are both answered as UTF8_STRING; only text/plain;charset=utf-8
        // keeps its own type.
        return SendBytes(requestor, property, target == a_.TEXT_PLAIN_UTF8 ? target : a_.UTF8_STRING,
                         TextBytes(target));
    } else if (text_ && target == XA_STRING) {
        return SendBytes(requestor, property, XA_STRING, TextBytes(target));
    } else if (!picture_.Empty() && (target == a_.IMAGE_PNG || target == a_.IMAGE_BMP)) {
        const Bytes bytes = picture_.File(target == a_.IMAGE_PNG ? PictureFiles::Kind::Png : PictureFiles::Kind::Bmp);
        // An empty file means the encoding failed, so the request is refused.
        if (!bytes || bytes->empty()) return false;
        return SendBytes(requestor, property, target, bytes);
    } else {
        return false;
    }
    return true;
}

// A MULTIPLE request is ready only when each target in its pair list is; an unreadable list counts
// as ready, so the request is answered at once.
bool X11Clipboard::Ready(const XSelectionRequestEvent& req) {
    if (req.target != a_.MULTIPLE) return Ready(req.target);
    if (req.property == None || picture_.Empty()) return true;
    Atom type;
    int format;
    std::vector<unsigned char> raw;
    if (!ReadPropertyOf(req.requestor, req.property, type, format, raw, 1 << 16)) return true;
    bool ready = true;
    // The list holds (target, property) pairs of longs and only the targets are checked: two pairs
    // in 32 bytes with 8-byte longs put them at bytes 0 and 16.
    for (std::size_t i = 0; i + sizeof(long) <= raw.size(); i += 2 * sizeof(long)) {
        long target;
        std::copy_n(raw.data() + i, sizeof(long), reinterpret_cast<unsigned char*>(&target));
        // Ready comes first in the expression, so no target is skipped once one is found not
        // ready.
        ready = Ready(static_cast<Atom>(target)) && ready;
    }
    return ready;
}

void X11Clipboard::OnRequest(const XSelectionRequestEvent& req) {
    // A request for a picture while it is being encoded waits, without holding up the loop.
    if (owned_ && req.selection == a_.CLIPBOARD && !Ready(req)) {
        waitingForPicture_.push_back(req);
        return;
    }
    // The reply starts as a refusal, property None, and gets a property only when the value was
    // written.
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = req.requestor;
    reply.xselection.selection = req.selection;
    reply.xselection.target = req.target;
    reply.xselection.time = req.time;
    reply.xselection.property = None;
    // Obsolete clients leave the property out; the target then names it.
    const Atom property = req.property != None ? req.property : req.target;
    // A reader whose earlier transfer was given up is served afresh: its new request says that
    // it is done with the old one, whose last notices came before the request.
    if (owned_ && req.selection == a_.CLIPBOARD) {
        // Each pair is converted on its own and a refused one gets None as its property; the list
        // then goes back as ATOM_PAIR so the requestor sees which targets succeeded.
        if (req.target == a_.MULTIPLE) {
            Atom type;
            int format;
            std::vector<unsigned char> raw;
            if (req.property != None && ReadPropertyOf(req.requestor, req.property, type, format, raw, 1 << 16) &&
                format == 32) {
                // Copied into longs because format 32 items arrive as longs; a trailing unpaired
                // long is left unconverted.
                std::vector<long> pairs(raw.size() / sizeof(long));
                std::copy_n(raw.data(), pairs.size() * sizeof(long), reinterpret_cast<unsigned char*>(pairs.data()));
                for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
                    const Atom prop = static_cast<Atom>(pairs[i + 1]);
                    if (prop == None || !Convert(req.requestor, static_cast<Atom>(pairs[i]), prop)) pairs[i + 1] = None;
                }
                Send(req.requestor, req.property, a_.ATOM_PAIR, 32,
                     reinterpret_cast<const unsigned char*>(pairs.data()), pairs.size());
                reply.xselection.property = req.property;
            }
        } else if (Convert(req.requestor, req.target, property)) {
            reply.xselection.property = property;
        }
    }
    // Requests for another selection, or after ownership was lost, go out with the refusal.
    XSendEvent(dpy_, req.requestor, False, NoEventMask, &reply);
}

// The requestor deleting the property asks for the next piece of up to chunk_ bytes: 600000 bytes
// with chunk_ 261116 go as 261116, 261116 and 77768, then a zero-length piece ends the transfer.
// Each piece renews the deadline.
void X11Clipboard::OnPropertyDelete(const XPropertyEvent& ev) {
    auto it = std::find_if(transfers_.begin(), transfers_.end(),
                           [&](const Transfer& t) { return t.requestor == ev.window && t.property == ev.atom; });
    if (it == transfers_.end()) return;
    const std::size_t n = std::min(chunk_, it->data->size() - it->offset);
    // The last piece is empty: it tells the requestor that the value is complete.
    Send(it->requestor, it->property, it->type, 8, it->data->data() + it->offset, n);
    if (n == 0) {
        EndTransfer(it);
        return;
    }
    it->offset += n;
    it->deadline = Clock::now() + kTransferTimeout;
}

// The earliest time Service must run: transfer deadlines, a short slice while requests wait for a
// picture, the picture store's own deadline, and for a read either now, when it is finished and
// its callbacks wait, or its nearer timeout. Empty when nothing is pending.
std::optional<Clock::time_point> X11Clipboard::NextDeadline() const {
    std::optional<Clock::time_point> next;
    auto consider = [&](Clock::time_point t) {
        if (!next || t < *next) next = t;
    };
    for (const Transfer& t : transfers_) consider(t.deadline);
    if (!waitingForPicture_.empty()) consider(Clock::now() + kPictureWaitSlice);
    if (auto t = picture_.NextDeadline()) consider(*t);
    if (read_) consider(read_->finished ? Clock::now() : std::min(read_->deadline, read_->giveUp));
    return next;
}

void X11Clipboard::Service() {
    const auto now = Clock::now();
    // A transfer past its deadline is dropped, and the requestor's event mask is restored with its
    // last transfer.
    for (auto it = transfers_.begin(); it != transfers_.end();) {
        if (it->deadline > now) {
            ++it;
            continue;
        }
        const Window w = it->requestor;
        it = transfers_.erase(it);
        UnwatchRequestor(w);
    }
    if (!waitingForPicture_.empty() && !picture_.Busy()) {
        // Moved out first because OnRequest may queue a request again while its picture is still
        // not ready.
        const std::vector<XSelectionRequestEvent> waiting = std::move(waitingForPicture_);
        // A moved-from vector need not be empty, so it is cleared before OnRequest can add to it.
        waitingForPicture_.clear();
        for (const XSelectionRequestEvent& req : waiting) OnRequest(req);
    }
    picture_.Trim();
    if (read_ && !read_->finished && (now >= read_->deadline || now >= read_->giveUp)) FinishRead(false);
    if (read_ && read_->finished) {
        // read_ is reset before the callbacks run, so a callback that calls RequestText starts a
        // new read rather than joining this finished one.
        Read done = std::move(*read_);
        read_.reset();
        for (const TextDone& d : done.done) d(done.data);
    }
}

// Passes the clipboard to a forked keeper process: the child takes the values and runs the keeper,
// while the parent keeps answering requests until owned_ goes false, the child exits, or
// kKeeperStartTimeout passes.
void X11Clipboard::HandOver() {
    if (!owned_ || (!text_ && picture_.Empty())) return;
    Contents values{text_, picture_.Picture(), picture_.BitsPerPixel(), picture_.Palette(), picture_.Png()};
    // No thread of ours may run across the fork.
    picture_.StopWorkers();
    const std::string display = DisplayString(dpy_);
    const pid_t pid = fork();
    // When fork fails the clipboard stays with this process.
    if (pid < 0) return;
    if (pid == 0) {
        // The keeper holds its values alone: this copy of the program's state is never freed.
        Clear();
        X11ClipboardKeeper::Run(display, std::move(values));
    }
    // The parent drops its copies of the values; the child holds its own.
    values = {};
    // The keeper's ownership reaches us as SelectionClear; requests that came before it are
    // still ours to answer.
    const auto until = Clock::now() + kKeeperStartTimeout;
    while (owned_ && Clock::now() < until) {
        pump_([this] { return !owned_; }, 20);
        if (waitpid(pid, nullptr, WNOHANG) == pid) break;  // the keeper could not start
    }
}

// Takes in the values a keeper serves: the text is replaced, and the picture store is set only
// when a picture or a PNG came along.
void X11Clipboard::Keep(Contents values) {
    text_ = std::move(values.text);
    if (values.picture || values.png)
        picture_.Keep(std::move(values.picture), std::move(values.png), values.bitsPerPixel, std::move(values.palette));
}

void X11Clipboard::AskManagerToSave() {
    // A manager that never answers costs nothing: we go on serving until someone else owns
    // the selection.
    if (XGetSelectionOwner(dpy_, a_.CLIPBOARD_MANAGER) == None) return;
    // The answer goes to TINTOREL_SAVE on our window, and nothing here waits for it.
    XConvertSelection(dpy_, a_.CLIPBOARD_MANAGER, a_.SAVE_TARGETS, a_.TINTOREL_SAVE, window_, CurrentTime);
}

// Returns true when the event was this clipboard's alone and false when the caller should handle
// it too.
bool X11Clipboard::HandleEvent(const XEvent& ev) {
    switch (ev.type) {
        case SelectionRequest:
            if (ev.xselectionrequest.owner != window_) return false;
            OnRequest(ev.xselectionrequest);
            return true;
        case SelectionClear:
            if (ev.xselectionclear.window != window_) return false;
            // Only the server takes the selection away; a clear that another client sent is not.
            if (ev.xselectionclear.send_event) return true;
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
            if (ev.xselection.selection == a_.CLIPBOARD) OnReadNotify(ev.xselection);
            return true;
        case DestroyNotify: {
            const Window w = ev.xdestroywindow.window;
            // A destroyed requestor loses its watch and all its transfers at once, with no mask to
            // put back on a window that no longer exists.
            if (watched_.erase(w)) std::erase_if(transfers_, [w](const Transfer& t) { return t.requestor == w; });
            return false;  // our own windows' owners want to see it too
        }
        case PropertyNotify:
            if (ev.xproperty.window == window_) {
                if (ev.xproperty.atom == a_.TINTOREL_TIME) stamp_ = ev.xproperty.time;
                if (ev.xproperty.atom == a_.TINTOREL_SELECTION && ev.xproperty.state == PropertyNewValue) OnReadPiece();
                return true;
            }
            // Another window's property deletion matters only when it belongs to a running
            // transfer.
            if (ev.xproperty.state != PropertyDelete) return false;
            for (const Transfer& t : transfers_) {
                if (t.requestor == ev.xproperty.window && t.property == ev.xproperty.atom) {
                    OnPropertyDelete(ev.xproperty);
                    return true;
                }
            }
            return false;
        default: return false;
    }
}

// Reads a whole property in requests of 65536 32-bit units, appending each chunk. Fails on a
// request error, a missing property, an odd format or more than limit bytes; the property is not
// deleted here.
bool X11Clipboard::ReadPropertyOf(Window w, Atom property, Atom& type, int& format, std::vector<unsigned char>& data,
                                  std::size_t limit) {
    data.clear();
    long offset = 0;
    for (;;) {
        unsigned long items = 0, after = 0;
        unsigned char* chunk = nullptr;
        format = 0;
        if (XGetWindowProperty(dpy_, w, property, offset, 1 << 16, False, AnyPropertyType, &type, &format, &items,
                               &after, &chunk) != Success) {
            return false;
        }
        if (type == None || (format != 8 && format != 16 && format != 32)) {
            if (chunk) XFree(chunk);
            return false;
        }
        // Format 32 arrives as longs in memory, whatever their size.
        const std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
        data.insert(data.end(), chunk, chunk + items * unit);
        // The offset counts 32-bit units, not bytes: 100 items at format 8 move it by 25.
        offset += static_cast<long>(items * format / 32);
        XFree(chunk);
        if (data.size() > limit) return false;
        if (after == 0) return true;
    }
}

// ---- reading another owner's text -----------------------------------------------------------

void X11Clipboard::RequestText(TextDone done) {
    if (read_) {  // a paste in flight: this one gets the same text
        read_->done.push_back(std::move(done));
        return;
    }
    read_ = Read{};
    read_->done.push_back(std::move(done));
    // The server's word, not ours alone: another program may have taken the clipboard a moment
    // ago, its SelectionClear still on the way to us.
    const Window owner = XGetSelectionOwner(dpy_, a_.CLIPBOARD);
    // Both our flag and the server's owner must agree before the text counts as ours.
    const bool ours = owned_ && owner == window_;
    // With no owner, or ourselves as owner, the read ends at once with our text or empty; Service
    // then runs the callbacks.
    if (ours || owner == None) {
        if (ours && text_) read_->data = *text_;
        read_->finished = true;
        return;
    }
    // UTF8_STRING is asked for first, and XA_STRING only after a refusal.
    read_->targets = {a_.UTF8_STRING, XA_STRING};
    read_->giveUp = Clock::now() + kReadTimeout;
    AskOwner();
}

// Deletes our property first so the answer comes as a fresh value, then asks for the first
// remaining target and gives the owner kAnswerTimeout.
void X11Clipboard::AskOwner() {
    XDeleteProperty(dpy_, window_, a_.TINTOREL_SELECTION);
    XConvertSelection(dpy_, a_.CLIPBOARD, read_->targets.front(), a_.TINTOREL_SELECTION, window_, CurrentTime);
    read_->deadline = Clock::now() + kAnswerTimeout;
}

void X11Clipboard::OnReadNotify(const XSelectionEvent& ev) {
    // Ignores notices for a read that is over or incremental, or for a target no longer asked for.
    if (!read_ || read_->finished || read_->incr || ev.target != read_->targets.front()) return;
    if (ev.property == None) {  // refused: the next target, or nothing
        read_->targets.erase(read_->targets.begin());
        if (read_->targets.empty()) return FinishRead(false);
        return AskOwner();
    }
    Atom type;
    int format;
    std::vector<unsigned char> data;
    const bool ok = ReadPropertyOf(window_, a_.TINTOREL_SELECTION, type, format, data, kReadLimit);
    if (ok && type == a_.INCR && format == 32) {
        // Each piece arrives as a new value of the property; deleting it asks for the next.
        read_->incr = true;
        read_->deadline = Clock::now() + kPieceTimeout;
        XDeleteProperty(dpy_, window_, a_.TINTOREL_SELECTION);
        return;
    }
    XDeleteProperty(dpy_, window_, a_.TINTOREL_SELECTION);
    // Anything but 8-bit UTF-8 or Latin-1 text fails the read.
    if (!ok || !IsText(type, format)) return FinishRead(false);
    read_->latin1 = type == XA_STRING;
    read_->data.assign(data.begin(), data.end());
    FinishRead(true);
}

void X11Clipboard::OnReadPiece() {
    if (!read_ || read_->finished || !read_->incr) return;
    Atom type;
    int format;
    std::vector<unsigned char> piece;
    // The limit is what remains of kReadLimit, so all pieces together stay under it.
    if (!ReadPropertyOf(window_, a_.TINTOREL_SELECTION, type, format, piece, kReadLimit - read_->data.size()))
        return FinishRead(false);
    XDeleteProperty(dpy_, window_, a_.TINTOREL_SELECTION);
    // An empty piece ends the incremental value.
    if (piece.empty()) return FinishRead(true);
    if (!IsText(type, format)) return FinishRead(false);
    read_->latin1 = type == XA_STRING;
    read_->data.append(piece.begin(), piece.end());
    read_->deadline = Clock::now() + kPieceTimeout;
}

bool X11Clipboard::IsText(Atom type, int format) const {
    return format == 8 && (type == a_.UTF8_STRING || type == a_.TEXT_PLAIN_UTF8 || type == XA_STRING);
}

// On failure the text is emptied, so callbacks get an empty string; on success Latin-1 data
// becomes UTF-8, e.g. byte E9 becomes C3 A9.
void X11Clipboard::FinishRead(bool ok) {
    read_->finished = true;
    if (!ok) {
        read_->data.clear();
        return;
    }
    if (read_->latin1) {
        std::u32string cps;
        for (char c : read_->data) cps += static_cast<unsigned char>(c);  // Latin-1 is the first 256
        read_->data = EncodeUtf8(cps);
    }
}

}  // namespace plat
