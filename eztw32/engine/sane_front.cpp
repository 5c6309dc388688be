// SPDX-License-Identifier: MIT
// SANE through the engine process: each entry point of the SaneApi table
// becomes a request to eztw32-engine, with a deadline. A dead engine, one
// ended for missing its deadline, and one that breaks the protocol or the
// ring turn the call in progress into kSaneDriverStopped; handles of that
// engine stay dead, and the next call that needs SANE starts a new engine
// and initialises SANE in it again.
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "beside.h"
#include "engine_channel.h"
#include "engine_process.h"
#include "environment.h"
#include "log.h"
#include "ring_reader.h"
#include "sane_api.h"

namespace eztw {

namespace {

using namespace engine;

// An engine asked to end is waited for this long before it is killed.
constexpr Seconds kUnloadLimit{1.0};

// Strings and lists handed to the caller stay at their address until the
// handle closes (option descriptors) or the next discovery (devices).
struct Arena {
  std::deque<std::string> strings;
  std::deque<std::vector<SANE_String_Const>> stringLists;
  std::deque<std::vector<SANE_Word>> wordLists;
  std::deque<SANE_Range> ranges;
  const char* keep(const std::optional<std::string>& s) {
    return s ? strings.emplace_back(*s).c_str() : nullptr;
  }
};

struct RemoteHandle {
  uint32_t id = 0;
  uint64_t generation = 0;
  // One descriptor per option at a fixed address; a reload rewrites it.
  // Options that a reload drops keep their memory until the handle closes.
  std::vector<std::unique_ptr<SANE_Option_Descriptor>> options;
  std::size_t count = 0;
  Arena arena;

  void describe(const std::vector<OptionDescription>& from) {
    for (std::size_t i = 0; i < from.size(); ++i) {
      if (i >= options.size()) options.push_back(std::make_unique<SANE_Option_Descriptor>());
      fill(*options[i], from[i]);
    }
    count = from.size();
  }

 private:
  void fill(SANE_Option_Descriptor& d, const OptionDescription& o) {
    d.name = arena.keep(o.name);
    d.title = arena.keep(o.title);
    d.desc = arena.keep(o.desc);
    d.type = static_cast<SANE_Value_Type>(o.type);
    d.unit = static_cast<SANE_Unit>(o.unit);
    d.size = o.size;
    d.cap = o.cap;
    d.constraint_type = static_cast<SANE_Constraint_Type>(o.constraint);
    switch (o.constraint) {
      case SANE_CONSTRAINT_RANGE:
        d.constraint.range =
            &arena.ranges.emplace_back(SANE_Range{o.range[0], o.range[1], o.range[2]});
        break;
      case SANE_CONSTRAINT_WORD_LIST: {
        auto& list = arena.wordLists.emplace_back();
        list.push_back(static_cast<SANE_Word>(o.words.size()));
        list.insert(list.end(), o.words.begin(), o.words.end());
        d.constraint.word_list = list.data();
        break;
      }
      case SANE_CONSTRAINT_STRING_LIST: {
        auto& list = arena.stringLists.emplace_back();
        for (const auto& s : o.strings) list.push_back(arena.keep(s));
        list.push_back(nullptr);
        d.constraint.string_list = list.data();
        break;
      }
      default:
        d.constraint_type = SANE_CONSTRAINT_NONE;
        d.constraint.range = nullptr;
    }
  }
};

// The ring within the file size limit, which also bounds the memfd: a
// larger ftruncate would end the host with SIGXFSZ.
std::size_t ringBytes() {
  rlimit fsize{};
  if (::getrlimit(RLIMIT_FSIZE, &fsize) != 0 || fsize.rlim_cur == RLIM_INFINITY) return kRingBytes;
  const std::size_t bytes = ringBytesWithin(std::max<uint64_t>(fsize.rlim_cur, 1));
  if (bytes == 0)
    logf("  the file size limit (%llu bytes) leaves no room for the page ring",
         static_cast<unsigned long long>(fsize.rlim_cur));
  else if (bytes < kRingBytes)
    logf("  page ring of %zu bytes, within the file size limit", bytes);
  return bytes;
}

std::string enginePath() { return engineExecutable(); }

class SaneFront {
 public:
  // Never destroyed: handles may still be closed by other objects' destructors
  // while the library unloads; unloading() ends the engine itself.
  static SaneFront& instance() {
    static SaneFront* front = new SaneFront;
    return *front;
  }
  void unloading() {
    std::lock_guard call(callMutex_);
    initialised_ = false;
    stopEngine(kUnloadLimit);
  }

  SANE_Status init(SANE_Int* version) {
    std::lock_guard call(callMutex_);
    initialised_ = true;
    const SANE_Status st = ensureEngine();
    if (version) *version = version_;
    return st;
  }

  void exit() {
    std::lock_guard call(callMutex_);
    initialised_ = false;
    stopEngine(limitFor(Op::Exit));
    devices_ = {};
  }

  SANE_Status getDevices(const SANE_Device*** list, SANE_Bool localOnly) {
    std::lock_guard call(callMutex_);
    if (list) *list = nullptr;
    if (!initialised_ || !list) return SANE_STATUS_INVAL;
    GetDevicesReply reply;
    if (const SANE_Status st = request(GetDevicesRequest{localOnly != SANE_FALSE}, reply, true))
      return st;
    if (reply.status != SANE_STATUS_GOOD) return static_cast<SANE_Status>(reply.status);
    Devices fresh;
    fresh.records.resize(reply.devices.size());
    for (std::size_t i = 0; i < reply.devices.size(); ++i) {
      const DeviceRecord& from = reply.devices[i];
      SANE_Device& d = fresh.records[i];
      d.name = fresh.arena.keep(from.name);
      d.vendor = fresh.arena.keep(from.vendor);
      d.model = fresh.arena.keep(from.model);
      d.type = fresh.arena.keep(from.type);
      fresh.list.push_back(&d);
    }
    fresh.list.push_back(nullptr);
    devices_ = std::move(fresh);
    *list = devices_.list.data();
    return SANE_STATUS_GOOD;
  }

  SANE_Status open(SANE_String_Const name, SANE_Handle* handle) {
    std::lock_guard call(callMutex_);
    if (handle) *handle = nullptr;
    if (!initialised_ || !handle) return SANE_STATUS_INVAL;
    OpenReply reply;
    if (const SANE_Status st = request(OpenRequest{name ? name : ""}, reply, true)) return st;
    if (reply.status != SANE_STATUS_GOOD) return static_cast<SANE_Status>(reply.status);
    auto r = std::make_unique<RemoteHandle>();
    r->id = reply.handle;
    r->generation = generation_;
    r->describe(reply.options);
    *handle = r.release();
    return SANE_STATUS_GOOD;
  }

  void close(SANE_Handle handle) {
    std::lock_guard call(callMutex_);
    std::unique_ptr<RemoteHandle> r(static_cast<RemoteHandle*>(handle));
    if (!r || !alive(*r)) return;
    if (frameOf_ == r.get() && settleFrame() != SANE_STATUS_GOOD) return;
    EmptyReply reply;
    request(CloseRequest{r->id}, reply, false);
  }

  const SANE_Option_Descriptor* optionDescriptor(SANE_Handle handle, SANE_Int option) {
    std::lock_guard call(callMutex_);
    auto* r = static_cast<RemoteHandle*>(handle);
    if (!r || option < 0 || static_cast<std::size_t>(option) >= r->count) return nullptr;
    return r->options[static_cast<std::size_t>(option)].get();
  }

  SANE_Status controlOption(SANE_Handle handle, SANE_Int option, SANE_Action action, void* value,
                            SANE_Int* info) {
    std::lock_guard call(callMutex_);
    if (info) *info = 0;
    auto* r = static_cast<RemoteHandle*>(handle);
    if (!r) return SANE_STATUS_INVAL;
    if (!alive(*r)) return kSaneDriverStopped;
    if (option < 0 || static_cast<std::size_t>(option) >= r->count) return SANE_STATUS_INVAL;
    const SANE_Option_Descriptor& d = *r->options[static_cast<std::size_t>(option)];
    const auto size = static_cast<std::size_t>(std::max<SANE_Int>(d.size, 0));
    const bool hasValue = value && action != SANE_ACTION_SET_AUTO;
    ControlOptionRequest req{r->id, option, action, std::nullopt};
    if (hasValue) {
      req.value.emplace();
      if (action == SANE_ACTION_SET_VALUE) {
        const auto* bytes = static_cast<const uint8_t*>(value);
        req.value->assign(bytes, bytes + size);
      }
    }
    ControlOptionReply reply;
    if (const SANE_Status st = request(req, reply, false)) return st;
    if (hasValue != reply.value.has_value()) return broken("answered a value it was not asked for");
    if (reply.reloaded) r->describe(*reply.reloaded);
    if (hasValue && reply.status == SANE_STATUS_GOOD) {
      const std::size_t n = std::min(size, reply.value->size());
      const auto* bytes = reply.value->data();
      // A string stays within its buffer, terminated.
      if (d.type == SANE_TYPE_STRING && size > 0 && std::memchr(bytes, 0, n) == nullptr)
        return broken("sent a string without its end");
      std::memcpy(value, bytes, n);
    }
    if (info) *info = reply.info;
    return static_cast<SANE_Status>(reply.status);
  }

  SANE_Status getParameters(SANE_Handle handle, SANE_Parameters* params) {
    std::lock_guard call(callMutex_);
    auto* r = static_cast<RemoteHandle*>(handle);
    if (!r || !params) return SANE_STATUS_INVAL;
    if (!alive(*r)) return kSaneDriverStopped;
    if (frameOf_ == r) {
      *params = frameParameters_.sane();
      return SANE_STATUS_GOOD;
    }
    ParametersReply reply;
    if (const SANE_Status st = request(GetParametersRequest{r->id}, reply, false)) return st;
    *params = reply.parameters.sane();
    return static_cast<SANE_Status>(reply.status);
  }

  SANE_Status start(SANE_Handle handle) {
    std::lock_guard call(callMutex_);
    auto* r = static_cast<RemoteHandle*>(handle);
    if (!r) return SANE_STATUS_INVAL;
    if (!alive(*r)) return kSaneDriverStopped;
    if (frameOf_) {
      const SANE_Status settled = settleFrame();
      if (settled == kSaneDriverStopped) return settled;
    }
    cancelledAt_.store(0);
    StartReply reply;
    if (const SANE_Status st = request(StartRequest{r->id}, reply, false)) return st;
    if (reply.status == SANE_STATUS_GOOD) {
      frameOf_ = r;
      frameParameters_ = reply.parameters;
      frameEnd_ = SANE_STATUS_GOOD;
      ring_.beginFrame(reply.parameters);
    }
    return static_cast<SANE_Status>(reply.status);
  }

  SANE_Status read(SANE_Handle handle, SANE_Byte* data, SANE_Int maxLength, SANE_Int* length) {
    std::lock_guard call(callMutex_);
    if (length) *length = 0;
    auto* r = static_cast<RemoteHandle*>(handle);
    if (!r || !data || !length || maxLength <= 0) return SANE_STATUS_INVAL;
    if (!alive(*r)) return kSaneDriverStopped;
    if (frameOf_ != r) return frameEnd_ == SANE_STATUS_GOOD ? SANE_STATUS_INVAL : frameEnd_;
    const Clock::time_point deadline = deadlineAfter(limitFor(Op::DataReady));
    for (;;) {
      // Once cancelled, a frame delivers nothing more, whatever the backend
      // does with the cancel; closing or restarting the device settles it.
      if (cancelledAt_.load()) return SANE_STATUS_CANCELLED;
      switch (ring_.check()) {
        case RingReader::State::Broken:
          return broken("broke the page ring");
        case RingReader::State::Data:
          *length = static_cast<SANE_Int>(ring_.take(data, static_cast<std::size_t>(maxLength)));
          if (ring_.takeEngineWaiting()) channel_.notify(SpaceNotice{});
          return SANE_STATUS_GOOD;
        case RingReader::State::Finished:
          frameOf_ = nullptr;
          frameEnd_ = ring_.endStatus();
          return frameEnd_;
        case RingReader::State::Empty:
          break;
      }
      const SANE_Status waited = waitForData(deadline, true);
      if (waited != SANE_STATUS_GOOD) return waited;
    }
  }

  // May come from another thread while a read waits: it only sends.
  void cancel(SANE_Handle handle) {
    auto* r = static_cast<RemoteHandle*>(handle);
    if (!r || r->generation != generation_.load()) return;
    int64_t none = 0;
    cancelledAt_.compare_exchange_strong(none, Clock::now().time_since_epoch().count());
    channel_.notify(CancelNotice{r->id});
  }

 private:
  struct Devices {
    std::deque<SANE_Device> records;
    std::vector<const SANE_Device*> list;
    Arena arena;
  };

  bool alive(const RemoteHandle& r) const {
    return channel_.attached() && r.generation == generation_.load();
  }

  // Starts the engine if none runs, and initialises SANE in it.
  SANE_Status ensureEngine() {
    if (channel_.attached() && process_.exited()) lose("ended between calls");
    if (!channel_.attached()) {
      const SANE_Status st = startEngine();
      if (st != SANE_STATUS_GOOD) return st;
    }
    if (engineInitialised_) return SANE_STATUS_GOOD;
    InitReply reply;
    if (const SANE_Status st = request(InitRequest{}, reply, false)) return st;
    version_ = reply.saneVersion;
    engineInitialised_ = reply.status == SANE_STATUS_GOOD;
    return static_cast<SANE_Status>(reply.status);
  }

  SANE_Status startEngine() {
    const std::size_t bytes = ringBytes();
    if (bytes == 0) return SANE_STATUS_NO_MEM;
    const std::string path = enginePath();
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
      return SANE_STATUS_IO_ERROR;
    const int ringFd = ::memfd_create("eztw32-ring", MFD_CLOEXEC);
    void* map = MAP_FAILED;
    if (ringFd >= 0 && ::ftruncate(ringFd, static_cast<off_t>(bytes)) == 0)
      map = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, ringFd, 0);
    int rc = map == MAP_FAILED ? errno : path.empty() ? ENOENT : 0;
    if (rc == 0) rc = process_.start(path, pair[1], ringFd);
    ::close(pair[1]);
    if (ringFd >= 0) ::close(ringFd);
    if (rc != 0) {
      logf("  engine %s could not be started: %s", path.c_str(), std::strerror(rc));
      if (map != MAP_FAILED) ::munmap(map, bytes);
      ::close(pair[0]);
      return SANE_STATUS_IO_ERROR;
    }
    channel_.attach(pair[0], process_.deathFd());
    ring_.attach(map, bytes);
    ringMap_ = map;
    ringBytes_ = bytes;
    ++generation_;
    engineInitialised_ = false;
    logf("  engine %d started", static_cast<int>(process_.pid()));
    return SANE_STATUS_GOOD;
  }

  // Ends the engine in order: it closes its devices and SANE, then exits.
  void stopEngine(Seconds limit) {
    if (!channel_.attached()) return;
    if (frameOf_) settleFrame();
    if (channel_.attached()) {
      EmptyReply reply;
      channel_.call(ExitRequest{}, reply, limit);
    }
    release(limit);
  }

  // The engine is gone or must go: kills it and forgets its handles.
  void lose(const char* why) {
    logf("  engine %d %s", static_cast<int>(process_.pid()), why);
    process_.kill();
    release(Seconds(2));
  }

  // An engine that broke the protocol or the ring: its fault, like a crash.
  SANE_Status broken(const char* what) {
    lose(what);
    return kSaneDriverStopped;
  }

  void release(Seconds limit) {
    channel_.detach();
    process_.reap(limit);
    ring_.detach();
    if (ringMap_) ::munmap(ringMap_, ringBytes_);
    ringMap_ = nullptr;
    frameOf_ = nullptr;
    engineInitialised_ = false;
  }

  // Sends a request and waits for its reply: SANE_STATUS_GOOD (0) when the
  // reply came, whatever status it carries. With `restart`, a request that
  // needs no handle starts a new engine when none runs.
  template <class Request>
  SANE_Status request(const Request& req, typename Request::Reply& reply, bool restart) {
    if (restart) {
      const SANE_Status st = ensureEngine();
      if (st != SANE_STATUS_GOOD) return st;
    }
    if (!channel_.attached()) return kSaneDriverStopped;
    return outcome(channel_.call(req, reply));
  }

  SANE_Status outcome(Channel::Result result) {
    switch (result) {
      case Channel::Result::Done:
        return SANE_STATUS_GOOD;
      case Channel::Result::Timeout:
        return broken("missed its deadline");
      case Channel::Result::Lost:
        return broken("stopped");
      case Channel::Result::Broken:
        return broken("sent a message the protocol does not allow");
    }
    return kSaneDriverStopped;
  }

  // Waits for the ring to change, or with `untilCancel` for a cancel. A
  // cancel shortens the deadline to the cancel limit; a missed deadline ends
  // the engine.
  SANE_Status waitForData(Clock::time_point deadline, bool untilCancel) {
    ring_.setLibraryWaiting(true);
    if (ring_.check() != RingReader::State::Empty) {
      ring_.setLibraryWaiting(false);
      return SANE_STATUS_GOOD;
    }
    // Short slices, so that a cancel from another thread is seen in time.
    const auto slice = std::chrono::milliseconds(50);
    for (;;) {
      if (untilCancel && cancelledAt_.load()) return SANE_STATUS_GOOD;
      Clock::time_point until = deadline;
      if (const int64_t at = cancelledAt_.load()) {
        const auto cancelled = Clock::time_point(Clock::duration(at));
        until = std::min(
            until, cancelled + std::chrono::duration_cast<Clock::duration>(limitFor(Op::Cancel)));
      }
      const Clock::time_point now = Clock::now();
      if (now >= until) {
        const bool byCancel = until < deadline;
        lose(byCancel ? "ignored a cancel" : "sent no data in time");
        return byCancel ? SANE_STATUS_CANCELLED : kSaneDriverStopped;
      }
      std::vector<uint8_t> message;
      const Channel::Result w = channel_.wait(std::min(until, now + slice), message);
      if (w == Channel::Result::Lost || w == Channel::Result::Broken) return outcome(w);
      if (w == Channel::Result::Done && Reader(message).op() != Op::DataReady)
        return broken("sent a message the protocol does not allow");
      if (w == Channel::Result::Done || ring_.check() != RingReader::State::Empty)
        return SANE_STATUS_GOOD;
    }
  }

  // Ends the frame in progress: cancels it and waits, briefly, for the
  // reader to stop.
  SANE_Status settleFrame() {
    RemoteHandle* r = frameOf_;
    if (!r) return SANE_STATUS_GOOD;
    if (ring_.check() != RingReader::State::Finished) cancel(r);
    const Clock::time_point deadline =
        deadlineAfter(limitFor(Op::Cancel)) + std::chrono::milliseconds(100);
    for (;;) {
      const RingReader::State state = ring_.check();
      if (state == RingReader::State::Broken) return broken("broke the page ring");
      if (state == RingReader::State::Finished) break;
      ring_.dropAll();  // drop what is left
      if (ring_.takeEngineWaiting()) channel_.notify(SpaceNotice{});
      if (waitForData(deadline, false) != SANE_STATUS_GOOD) return kSaneDriverStopped;
    }
    frameOf_ = nullptr;
    frameEnd_ = SANE_STATUS_CANCELLED;
    return SANE_STATUS_GOOD;
  }

  std::mutex callMutex_;  // one request at a time
  EngineProcess process_;
  Channel channel_;
  RingReader ring_;
  void* ringMap_ = nullptr;
  std::size_t ringBytes_ = 0;
  std::atomic<uint64_t> generation_{0};
  bool initialised_ = false;        // the caller has initialised SANE
  bool engineInitialised_ = false;  // ... and the running engine has too
  SANE_Int version_ = 0;
  RemoteHandle* frameOf_ = nullptr;  // the handle whose frame is being read
  FrameParameters frameParameters_{};
  SANE_Status frameEnd_ = SANE_STATUS_GOOD;
  std::atomic<int64_t> cancelledAt_{0};  // steady clock ticks of the first cancel
  Devices devices_;
};

SaneFront& front() { return SaneFront::instance(); }

// Constructed when the library loads, so destroyed after everything that
// used the engine since.
struct EndEngineAtUnload {
  ~EndEngineAtUnload() { front().unloading(); }
} endEngineAtUnload;

SANE_String_Const saneStatusText(SANE_Status status) {
  // SANE's own texts, without linking SANE: the table of its statuses.
  static constexpr const char* kTexts[] = {
      "Success",
      "Operation not supported",
      "Operation was canceled",
      "Device busy",
      "Invalid argument",
      "End of file reached",
      "Document feeder jammed",
      "Document feeder out of documents",
      "Scanner cover is open",
      "Error during device I/O",
      "Out of memory",
      "Access to resource has been denied",
      "Lamp not ready, please retry",
      "Scanner mechanism locked for transport",
  };
  if (status == kSaneDriverStopped) return "the scanner driver stopped unexpectedly";
  const auto i = static_cast<std::size_t>(status);
  return i < std::size(kTexts) ? kTexts[i] : "Unknown SANE status code";
}

}  // namespace

const SaneApi& engineSane() {
  static const SaneApi api{
      {[](SANE_Int* version, SANE_Auth_Callback) { return front().init(version); },
       [] { front().exit(); },
       [](const SANE_Device*** list, SANE_Bool localOnly) {
         return front().getDevices(list, localOnly);
       },
       [](SANE_String_Const name, SANE_Handle* h) { return front().open(name, h); },
       [](SANE_Handle h) { front().close(h); },
       [](SANE_Handle h, SANE_Int option) { return front().optionDescriptor(h, option); },
       [](SANE_Handle h, SANE_Int option, SANE_Action action, void* value, SANE_Int* info) {
         return front().controlOption(h, option, action, value, info);
       },
       [](SANE_Handle h, SANE_Parameters* p) { return front().getParameters(h, p); },
       [](SANE_Handle h) { return front().start(h); },
       [](SANE_Handle h, SANE_Byte* data, SANE_Int max, SANE_Int* length) {
         return front().read(h, data, max, length);
       },
       [](SANE_Handle h) { front().cancel(h); }},
      saneStatusText};
  return api;
}

}  // namespace eztw
