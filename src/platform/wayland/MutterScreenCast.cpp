/*
 * Captures the primary monitor through mutter's screen cast over D-Bus and a PipeWire stream. The
 * direct path asks GetNameOwner, then CreateSession, RecordMonitor and Start, each step issued
 * from the previous reply through CallMutter. The portal path takes a session and node that are
 * already granted. Either way a node reaches ConnectStream. PipeWire callbacks run inside
 * Dispatch's pw_loop_iterate and only record state. Dispatch then releases everything once Failed,
 * or, for a lost cast, renews the session if MonitorsChanged came close enough to the loss, else
 * fails later.
 */
#include "platform/wayland/MutterScreenCast.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace plat {

namespace {

const char* const kService = "org.gnome.Mutter.ScreenCast";
const char* const kObject = "/org/gnome/Mutter/ScreenCast";
const char* const kSession = "org.gnome.Mutter.ScreenCast.Session";
const char* const kStream = "org.gnome.Mutter.ScreenCast.Stream";
const char* const kDisplayConfig = "org.gnome.Mutter.DisplayConfig";

// Mutter sends the pointer with its picture at one size only, 384x384: a smaller upper bound
// would get no pointer at all.
constexpr int CursorMetaSize(int w, int h) {
    // Bytes of cursor metadata holding a w by h bitmap at 4 bytes a pixel; 384x384 gives 589,824
    // bytes plus the two headers.
    return int(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + w * h * 4;
}
constexpr int kCursorMetaMin = CursorMetaSize(1, 1);
constexpr int kCursorMetaMax = CursorMetaSize(512, 512);
constexpr int kCursorMetaMutter = CursorMetaSize(384, 384);

// Every call goes to mutter's well-known name; only the object path, interface and method vary.
dbus::Message NewCall(const std::string& path, const char* interface, const char* method) {
    return dbus::Message(dbus_message_new_method_call(kService, path.c_str(), interface, method));
}

// The object path a reply carries as its one argument; empty when it carries none.
std::string ReplyPath(DBusMessage* reply) {
    const char* path = nullptr;
    // A reply whose one argument is not an object path fails the parse, so callers get an empty
    // string and fail.
    if (!dbus_message_get_args(reply, nullptr, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID)) return {};
    return path;
}

// A row of the stream's pixels as 0x00RRGGBB. In memory: B G R x for the BGR formats, R G B x
// for the RGB ones. A whole frame goes through here at every change of the screen: the common
// case is a copy and a mask.
void ConvertRow(const std::uint8_t* p, std::uint32_t* out, std::int32_t n, std::uint32_t format) {
    // RGB formats keep red first in memory, so bytes 0, 1 and 2 go to bits 16, 8 and 0.
    if (format == SPA_VIDEO_FORMAT_RGBx || format == SPA_VIDEO_FORMAT_RGBA) {
        for (std::int32_t x = 0; x < n; ++x, p += 4)
            out[x] = std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
    } else if constexpr (std::endian::native == std::endian::little) {
        // On a little-endian host the bytes B G R x already read as 0xxxRRGGBB, so the mask
        // finishes the job; bytes 10 20 30 FF become 0x00302010.
        std::memcpy(out, p, std::size_t(n) * 4);
        for (std::int32_t x = 0; x < n; ++x) out[x] &= 0x00FFFFFF;
    } else {
        // Big-endian hosts build BGR pixels byte by byte instead.
        for (std::int32_t x = 0; x < n; ++x, p += 4)
            out[x] = std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
    }
}

}  // namespace

// Keeps the listener tables and their spa_hooks at a fixed heap address for as long as the stream
// and registry may call them with this object as user data.
struct MutterScreenCast::Hooks {
    spa_hook stream{};
    pw_stream_events events{};
    spa_hook registry{};
    pw_registry_events registryEvents{};
};

// A bus that cannot be opened ends in Failed at once. Otherwise the session is only created after
// mutter's unique name is known, because OnSignal drops anything from another sender.
MutterScreenCast::MutterScreenCast(std::string busAddress) {
    std::string error;
    link_ = DBusLink::Open(busAddress, error);
    if (!link_) {
        Fail(error);
        return;
    }
    link_->onMessage = [this](DBusMessage* m) { return OnSignal(m); };
    // Who mutter is on the bus: only its signals count.
    link_->Call(DBusLink::BusCall("GetNameOwner", kService), kCallTimeout,
                [this](DBusMessage* reply, const std::string&) {
                    const char* owner = nullptr;
                    if (!reply || !dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &owner, DBUS_TYPE_INVALID))
                        return Fail("GNOME's screen cast (org.gnome.Mutter.ScreenCast) is not on the session bus");
                    // Stored before Listen, so the match rule and OnSignal's sender check both use
                    // the unique name.
                    mutter_ = owner;
                    Listen("type='signal',sender='" + mutter_ + "',path='/org/gnome/Mutter/DisplayConfig',interface='" +
                           kDisplayConfig + "',member='MonitorsChanged'");
                    // AddMatch goes out before CreateSession on the same link, so the
                    // monitor-change rule is in place first.
                    CreateSession();
                });
}

// The session, owner and node come from the portal, so no D-Bus step is taken and the stream
// connects straight away. Only the portal session's Closed signal is watched.
MutterScreenCast::MutterScreenCast(PortalScreenCast::Started portal) : portal_(true) {
    link_ = std::move(portal.link);
    mutter_ = portal.owner;
    session_ = portal.session;
    // The fd is owned from here on: ConnectStream hands it to PipeWire, and the destructor closes
    // it if that never happened.
    pipewireFd_ = portal.pipewireFd;
    link_->onMessage = [this](DBusMessage* m) { return OnSignal(m); };
    Listen("type='signal',sender='" + mutter_ + "',path='" + session_ + "',interface='" +
           PortalScreenCast::kSessionInterface + "',member='Closed'");
    ConnectStream(portal.node);
}

// Adds a match rule on the bus daemon. A refused AddMatch fails the cast, since the signals it
// lets through are needed to go on.
void MutterScreenCast::Listen(const std::string& rule) {
    // The bus takes our messages in order: the rule holds before the calls sent after it.
    link_->Call(DBusLink::BusCall("AddMatch", rule), kCallTimeout,
                [this](DBusMessage* reply, const std::string& error) {
                    if (!reply) Fail("the session bus would not pass on GNOME's screen cast's signals: " + error);
                });
}

// Marking Failed first makes any reply callback still reached during teardown return at once.
MutterScreenCast::~MutterScreenCast() {
    state_ = State::Failed;
    Release();
    if (pipewireFd_ >= 0) close(pipewireFd_);
}

// The order matters: the stream goes before the session, and the session before the link, since
// StopSession needs the link to send Stop.
void MutterScreenCast::Release() {
    ReleaseStream();
    // A session that mutter still runs would keep its sharing indicator on.
    StopSession();
    // The link ends the calls still out, whose answers then find us failed and do nothing.
    link_.reset();
}

// Tears down in reverse order of creation. The registry proxy and stream go before the core they
// live on, and the context before its loop. Nulling each pointer makes a second call do nothing.
void MutterScreenCast::ReleaseStream() {
    if (registry_) pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
    if (pwStream_) pw_stream_destroy(pwStream_);
    if (core_) pw_core_disconnect(core_);
    if (context_) pw_context_destroy(context_);
    if (loop_) {
        pw_loop_leave(loop_);
        pw_loop_destroy(loop_);
    }
    registry_ = nullptr;
    pwStream_ = nullptr;
    core_ = nullptr;
    context_ = nullptr;
    loop_ = nullptr;
}

// Sends Stop, or the portal's Close, without waiting for an answer. The paths are cleared even
// when no link is left.
void MutterScreenCast::StopSession() {
    if (link_ && !session_.empty() && link_->Connected()) {
        dbus::Message stop = portal_ ? PortalScreenCast::CloseCall(session_) : NewCall(session_, kSession, "Stop");
        dbus_message_set_no_reply(stop.get(), TRUE);
        link_->Send(stop.get());
    }
    session_.clear();
    stream_.clear();
}

// Only a Running cast outside a renewal may be renewed; during start-up, or a renewal with no
// frame yet, a loss is final. Repeated losses keep the first reason and time, which Dispatch
// measures kRenewWithin from.
void MutterScreenCast::Lose(const std::string& why) {
    if (state_ != State::Running || renewing_) return Fail(why);
    if (!lost_) lost_ = {why, Clock::now()};
}

// Runs the whole D-Bus sequence again while state_ stays Running and frame_ keeps the last
// picture. renewing_ stays true until OnProcess gets a frame, so a second loss before then fails.
void MutterScreenCast::Renew() {
    ReleaseStream();
    StopSession();
    lost_.reset();
    renewing_ = true;
    CreateSession();
}

// onState fires only on a real change.
void MutterScreenCast::SetState(State s) {
    if (state_ == s) return;
    state_ = s;
    if (onState) onState(s);
}

// Only the first reason is kept. Clearing pointer_ makes Pointer() report nothing once failed;
// resources are freed afterwards by Dispatch, outside the callbacks.
void MutterScreenCast::Fail(const std::string& why) {
    if (state_ == State::Failed) return;
    reason_ = why;
    pointer_.reset();
    // No deadline is left to wake the wait for nothing.
    firstFrameBy_.reset();
    lost_.reset();
    SetState(State::Failed);
}

// Builds a call and lets fill append the arguments. The reply is ignored once Failed, turned into
// Fail naming the method on an error or timeout, and otherwise passed to done.
void MutterScreenCast::CallMutter(const std::string& path, const char* interface, const char* method,
                                  std::function<void(DBusMessage*)> fill, std::function<void(DBusMessage*)> done) {
    dbus::Message call = NewCall(path, interface, method);
    if (fill) fill(call.get());
    link_->Call(std::move(call), kCallTimeout,
                [this, method, done = std::move(done)](DBusMessage* reply, const std::string& error) {
                    if (state_ == State::Failed) return;
                    if (!reply) return Fail(std::string("GNOME's screen cast: ") + method + " failed: " + error);
                    done(reply);
                });
}

// Asks for a session with an empty options dictionary. The reply's path becomes session_, its
// Closed signal is watched, and recording follows.
void MutterScreenCast::CreateSession() {
    CallMutter(
        kObject, kService, "CreateSession",
        [](DBusMessage* m) {
            DBusMessageIter args;
            dbus_message_iter_init_append(m, &args);
            dbus::Options(&args).Close();
        },
        [this](DBusMessage* reply) {
            session_ = ReplyPath(reply);
            if (session_.empty()) return Fail("GNOME's screen cast: CreateSession gave no session");
            Listen("type='signal',sender='" + mutter_ + "',path='" + session_ + "',interface='" + kSession +
                   "',member='Closed'");
            RecordMonitor();
        });
}

// The reply's path becomes stream_, which OnSignal matches PipeWireStreamAdded against.
void MutterScreenCast::RecordMonitor() {
    CallMutter(
        session_, kSession, "RecordMonitor",
        [](DBusMessage* m) {
            DBusMessageIter args;
            dbus_message_iter_init_append(m, &args);
            dbus::AppendString(&args, "");  // no connector: the primary monitor
            dbus::Options options(&args);
            options.Add("cursor-mode", "u", [](DBusMessageIter* v) {
                dbus::AppendBasic<dbus_uint32_t>(v, DBUS_TYPE_UINT32, 2);  // the pointer as metadata
            });
            options.Close();
        },
        [this](DBusMessage* reply) {
            stream_ = ReplyPath(reply);
            if (stream_.empty()) return Fail("GNOME's screen cast: RecordMonitor gave no stream");
            // Listen before starting: the stream's node comes as a signal once it runs.
            Listen("type='signal',sender='" + mutter_ + "',path='" + stream_ + "',interface='" + kStream +
                   "',member='PipeWireStreamAdded'");
            Start();
        });
}

void MutterScreenCast::Start() {
    // The first-frame deadline starts once Start succeeds, so a node that never comes still ends
    // in Fail; ConnectStream sets it again when it does come.
    CallMutter(session_, kSession, "Start", {}, [this](DBusMessage*) {
        if (!pwStream_) firstFrameBy_ = Clock::now() + kFirstFrameTimeout;
    });
}

// Returns true only for signals handled here. Anything not from the unique name, without a path,
// or arriving after failure goes to other handlers.
bool MutterScreenCast::OnSignal(DBusMessage* m) {
    const char* from = dbus_message_get_sender(m);
    const char* path = dbus_message_get_path(m);
    if (!from || mutter_ != from || !path || state_ == State::Failed) return false;
    if (dbus_message_is_signal(m, portal_ ? PortalScreenCast::kSessionInterface : kSession, "Closed") &&
        session_ == path) {
        // Cleared before Lose, so no Stop is later sent for a session that is already closed.
        session_.clear();  // nothing to stop any more
        Lose(portal_ ? "the desktop portal ended the screen cast" : "GNOME ended the screen cast");
        return true;
    }
    if (dbus_message_is_signal(m, kDisplayConfig, "MonitorsChanged")) {
        // Only the time is kept; Dispatch compares it with the loss time to choose renewal.
        monitorsChanged_ = Clock::now();
        return true;
    }
    // Only the first announcement for the current stream connects; a repeat while pwStream_ exists
    // is consumed and ignored.
    if (dbus_message_is_signal(m, kStream, "PipeWireStreamAdded") && stream_ == path && !pwStream_) {
        dbus_uint32_t node = 0;
        if (!dbus_message_get_args(m, nullptr, DBUS_TYPE_UINT32, &node, DBUS_TYPE_INVALID))
            Fail("GNOME's screen cast named its stream badly");
        else
            ConnectStream(node);
        return true;
    }
    return false;
}

void MutterScreenCast::ConnectStream(std::uint32_t node) {
    // pw_init runs once per process, guarded by the static's one-time initialisation.
    static const bool initialised = (pw_init(nullptr, nullptr), true);
    (void)initialised;
    // A private loop driven only by Dispatch through its fd, so every PipeWire callback runs on
    // the caller's thread.
    loop_ = pw_loop_new(nullptr);
    if (!loop_) return Fail("PipeWire: no loop");
    pw_loop_enter(loop_);
    context_ = pw_context_new(loop_, nullptr, 0);
    // std::exchange hands the portal's fd over and leaves pipewireFd_ at -1, so the destructor
    // does not close it again. Without a portal fd the default daemon is used.
    if (context_)
        core_ = pipewireFd_ >= 0 ? pw_context_connect_fd(context_, std::exchange(pipewireFd_, -1), nullptr, 0)
                                 : pw_context_connect(context_, nullptr, 0);
    if (!core_) return Fail("PipeWire: cannot connect to the PipeWire daemon");
    pwStream_ = pw_stream_new(core_, "Tintorel screen",
                              pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    if (!pwStream_) return Fail("PipeWire: cannot make a stream");

    hooks_ = std::make_unique<Hooks>();
    hooks_->events.version = PW_VERSION_STREAM_EVENTS;
    hooks_->events.state_changed = [](void* self, pw_stream_state, pw_stream_state state, const char* error) {
        static_cast<MutterScreenCast*>(self)->OnStreamState(state, error);
    };
    hooks_->events.param_changed = [](void* self, std::uint32_t id, const spa_pod* param) {
        if (id == SPA_PARAM_Format && param) static_cast<MutterScreenCast*>(self)->OnFormat(param);
    };
    hooks_->events.process = [](void* self) { static_cast<MutterScreenCast*>(self)->OnProcess(); };
    pw_stream_add_listener(pwStream_, &hooks_->stream, &hooks_->events, this);
    // Mutter's node may go while its session stays: the stream then only pauses.
    registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
    if (!registry_) return Fail("PipeWire: no registry");
    // node_ is what global_remove compares against.
    node_ = node;
    hooks_->registryEvents.version = PW_VERSION_REGISTRY_EVENTS;
    hooks_->registryEvents.global_remove = [](void* data, std::uint32_t id) {
        auto* self = static_cast<MutterScreenCast*>(data);
        if (id == self->node_) self->Lose("PipeWire: GNOME's screen cast's stream is gone");
    };
    pw_registry_add_listener(registry_, &hooks_->registry, &hooks_->registryEvents, this);

    std::uint8_t storage[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(storage, sizeof storage);
    // Size ranges from 1x1 to 16384x16384 with 1920x1080 preferred. A framerate of 0/1 means a
    // variable rate, and the highest rate is capped at kMaxFramesPerSecond.
    const spa_rectangle size{1920, 1080}, smallest{1, 1}, largest{16384, 16384};
    const spa_fraction variable{0, 1}, most{kMaxFramesPerSecond, 1}, least{1, 1};
    // The enum's first entry is its default, BGRx; the four choices are the formats ConvertRow
    // handles.
    const spa_pod* params[] = {static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                               SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &smallest, &largest), SPA_FORMAT_VIDEO_framerate,
        SPA_POD_Fraction(&variable), SPA_FORMAT_VIDEO_maxFramerate,
        SPA_POD_CHOICE_RANGE_Fraction(&most, &least, &most)))};
    // MAP_BUFFERS has PipeWire map the buffers, so d.data can be read in OnProcess.
    if (pw_stream_connect(pwStream_, PW_DIRECTION_INPUT, node,
                          static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params,
                          1) < 0)
        return Fail("PipeWire: cannot connect to the screen cast's stream");
    // Restarted here, so a stream that connects but never sends a picture fails after
    // kFirstFrameTimeout.
    firstFrameBy_ = Clock::now() + kFirstFrameTimeout;
}

// Errors and disconnection go through Lose, so a running cast may still be renewed; other states
// are ignored.
void MutterScreenCast::OnStreamState(int state, const char* error) {
    if (state == PW_STREAM_STATE_ERROR)
        Lose(std::string("PipeWire: the screen cast's stream failed: ") + (error ? error : "?"));
    else if (state == PW_STREAM_STATE_UNCONNECTED)
        Lose("PipeWire: the screen cast's stream ended");
}

// Records the negotiated format and size, then answers with buffer needs: 2 to 8 buffers with 4
// preferred, one data block each, in memfd or plain memory only. Cursor metadata is sized to take
// mutter's 384x384 bitmap.
void MutterScreenCast::OnFormat(const spa_pod* format) {
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(format, &info) < 0 || info.size.width == 0 || info.size.height == 0)
        return Fail("PipeWire: the screen cast's stream has a format we cannot read");
    format_ = info.format;
    size_ = {std::int32_t(info.size.width), std::int32_t(info.size.height)};

    std::uint8_t storage[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(storage, sizeof storage);
    const spa_pod* params[] = {
        static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_CHOICE_RANGE_Int(4, 2, 8), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr)))),
        static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Cursor),
            SPA_PARAM_META_size, SPA_POD_CHOICE_RANGE_Int(kCursorMetaMutter, kCursorMetaMin, kCursorMetaMax))),
    };
    pw_stream_update_params(pwStream_, params, 2);
}

void MutterScreenCast::OnProcess() {
    // Only the newest buffer counts; the older ones go back at once.
    pw_buffer* newest = nullptr;
    while (pw_buffer* b = pw_stream_dequeue_buffer(pwStream_)) {
        if (newest) pw_stream_queue_buffer(pwStream_, newest);
        newest = b;
    }
    if (!newest) return;
    spa_buffer* buffer = newest->buffer;
    // Counts both pointer and pixel updates for onChange.
    bool changed = false;
    if (auto* cursor = static_cast<spa_meta_cursor*>(
            spa_buffer_find_meta_data(buffer, SPA_META_Cursor, sizeof(spa_meta_cursor)))) {
        // An id of 0: the pointer is not over the monitor.
        const std::optional<TPoint> at = spa_meta_cursor_is_valid(cursor)
                                             ? std::optional<TPoint>(TPoint{cursor->position.x, cursor->position.y})
                                             : std::nullopt;
        // The pointer leaving the monitor counts as a change too, since at becomes empty.
        changed = at != pointer_;
        pointer_ = at;
    }
    // A buffer that only moves the pointer carries no picture.
    const spa_data& d = buffer->datas[0];
    // size_.cx > 0 skips buffers that come before any format.
    if (buffer->n_datas > 0 && d.data && d.chunk && d.chunk->size > 0 && !(d.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) &&
        size_.cx > 0) {
        // A stride of 0 means tightly packed rows, e.g. 7680 bytes for a width of 1920.
        const std::int32_t stride = d.chunk->stride > 0 ? d.chunk->stride : size_.cx * 4;
        // Bytes up to the end of the last row's pixels. For 1920x1080 at stride 7680: 7680 * 1079
        // + 7680 = 8,294,400, which must fit in maxsize after the chunk offset.
        const std::uint64_t needed = std::uint64_t(stride) * (size_.cy - 1) + std::uint64_t(size_.cx) * 4;
        // A buffer too short is skipped without failing, and a pointer update in it still counts.
        if (std::uint64_t(d.chunk->offset) + needed <= d.maxsize) {
            // The frozen picture may still be out there: write a new one then.
            if (!frame_ || frame_.use_count() > 1 || frame_->width != size_.cx || frame_->height != size_.cy)
                frame_ = std::make_shared<PixelBuffer>(PixelBuffer::Unfilled(size_.cx, size_.cy));
            // The unfilled buffer is overwritten row by row below, so its first contents never
            // show.
            const auto* rows = static_cast<const std::uint8_t*>(d.data) + d.chunk->offset;
            for (std::int32_t y = 0; y < size_.cy; ++y)
                ConvertRow(rows + std::size_t(y) * stride, &frame_->at(0, y), size_.cx, format_);
            changed = true;
            // A picture ends the first-frame deadline and any renewal, and makes the cast Running.
            firstFrameBy_.reset();
            renewing_ = false;
            SetState(State::Running);
        }
    }
    // The newest buffer goes back after the copy so PipeWire can reuse it; the picture lives on in
    // frame_.
    pw_stream_queue_buffer(pwStream_, newest);
    if (changed && onChange) onChange();
}

// The bus fd wakes the wait for replies and signals, and the loop's fd for PipeWire work.
std::vector<int> MutterScreenCast::Fds() const {
    std::vector<int> fds;
    if (link_) fds.push_back(link_->Fd());
    if (loop_) fds.push_back(pw_loop_get_fd(loop_));
    return fds;
}

// Both are serviced without blocking: the bus first, then one PipeWire iteration with a zero
// timeout, skipped once failed.
void MutterScreenCast::Dispatch() {
    if (link_) link_->Dispatch();
    if (loop_ && state_ != State::Failed) pw_loop_iterate(loop_, 0);
    if (link_ && !link_->Connected()) Fail("the session bus is gone");
    if (firstFrameBy_ && Clock::now() >= *firstFrameBy_) Fail("GNOME's screen cast sent no picture in time");
    // Out of the callbacks now, where the stream and the link may go: a dead connection
    // would stay readable for ever.
    if (state_ == State::Failed) return Release();
    if (!lost_) return;
    // The stream is dropped as soon as a loss is seen, while the session waits for Renew or
    // Release. With monitors changed at t=0 and a loss at t=1.5 s, 0 + 2 >= 1.5 renews. Without a
    // change, the loss waits until 2 s after it came, giving a later MonitorsChanged time to
    // arrive.
    ReleaseStream();
    // Mutter ends its casts of a monitor whose mode or rotation changes: a new one then, once.
    if (monitorsChanged_ && *monitorsChanged_ + kRenewWithin >= lost_->at)
        Renew();
    else if (Clock::now() >= lost_->at + kRenewWithin)
        Fail(lost_->why);
}

// The earliest of the link's reply timeouts, the first-frame deadline and the end of the renewal
// window, so the wait wakes Dispatch for each of them.
std::optional<MutterScreenCast::Clock::time_point> MutterScreenCast::NextDeadline() const {
    std::optional<Clock::time_point> next = link_ ? link_->NextDeadline() : std::nullopt;
    for (auto d : {firstFrameBy_, lost_ ? std::optional(lost_->at + kRenewWithin) : std::nullopt})
        if (d && (!next || *d < *next)) next = d;
    return next;
}

void MutterScreenCast::Read(const TRect& src, PixelBuffer& dst, std::int32_t dx, std::int32_t dy) const {
    // Where src lands in dst, clipped to dst. With dst 100x100 and src 50 wide at dx=80, x runs 80
    // to 100.
    const TRect inDst =
        TRect{0, 0, dst.width, dst.height}.Intersect(TRect{dx, dy, dx + src.Width(), dy + src.Height()});
    // The whole landing area is blackened first, so what the frame does not cover stays black.
    for (std::int32_t y = inDst.top; y < inDst.bottom; ++y) std::fill_n(&dst.at(inDst.left, y), inDst.Width(), 0u);
    if (!frame_) return;
    // The part of the frame that lands inside dst, in frame coordinates.
    const TRect part = inDst.Offset(src.left - dx, src.top - dy).Intersect({0, 0, frame_->width, frame_->height});
    // Frame row y goes to dst row y - src.top + dy; with src.top 10 and dy 0, frame row 10 lands
    // on dst row 0.
    for (std::int32_t y = part.top; y < part.bottom; ++y)
        std::memcpy(&dst.at(part.left - src.left + dx, y - src.top + dy), &frame_->at(part.left, y),
                    std::size_t(part.Width()) * 4);
}

}  // namespace plat
