// SPDX-License-Identifier: MIT
// eztw32-engine: SANE in a process of its own. libeztw32 starts it, sends
// requests over the socket at descriptor 3 and receives image bytes through
// the shared ring at descriptor 4. A backend that crashes or hangs takes only
// this process down; the library notices and reports it. The engine ends
// when the library says so, when the socket closes, or when its host ends.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine_protocol.h"
#include "sane_library.h"
#include "search_protocol.h"

using namespace eztw::engine;
using Device = SaneRouter::Device;

// SANE's thread helper (sanei_thread, under the test backend and many others)
// puts each reader thread into asynchronous cancellation and ends it with
// pthread_cancel from sane_read at the frame's last bytes, or from
// sane_cancel. Asynchronous cancellation may land anywhere, also inside
// free(): the reader frees its buffer right after writing its last bytes,
// and a cancel caught there leaves the allocator's lock taken. The dying
// thread then blocks on that lock in its own exit, and the backend's
// pthread_join inside sane_read never returns: the frame stalls for good.
// Backends reach this function by dynamic lookup, so the engine's own
// definition, exported from the executable, takes their calls and keeps
// cancellation deferred: a cancel then acts at the reader's next blocking
// read, write, poll or sleep, where it holds no library lock.
extern "C" __attribute__((visibility("default"))) int pthread_setcanceltype(int, int* oldType) {
  using SetCancelType = int (*)(int, int*);
  static const auto libc =
      reinterpret_cast<SetCancelType>(::dlsym(RTLD_NEXT, "pthread_setcanceltype"));
  return libc ? libc(PTHREAD_CANCEL_DEFERRED, oldType) : ENOSYS;
}

namespace {

// How long an orderly end may take once the host is gone.
constexpr auto kOrphanGrace = std::chrono::milliseconds(500);
// The most one sane_read is asked for.
constexpr std::size_t kMaxRead = 1u << 20;

std::mutex sendMutex;

bool send(const Writer& w) {
  std::lock_guard lock(sendMutex);
  return sendMessage(kSocketFd, w);
}

bool readExact(void* p, std::size_t n) {
  auto* b = static_cast<uint8_t*>(p);
  while (n > 0) {
    const ssize_t k = ::recv(kSocketFd, b, n, 0);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    b += k, n -= static_cast<std::size_t>(k);
  }
  return true;
}

bool receive(std::vector<uint8_t>& message) {
  uint32_t n = 0;
  if (!readExact(&n, sizeof n) || n < sizeof(uint32_t) || n > kMaxMessage) return false;
  message.resize(n);
  return readExact(message.data(), n);
}

// Reads the frame in progress into the ring on a thread of its own, so the
// device keeps delivering while the library converts and encodes.
class FrameReader {
 public:
  FrameReader(RingHeader* header, uint8_t* data, std::size_t size)
      : ring_(header), data_(data), size_(size) {}
  ~FrameReader() { stop(); }

  // Starts reading a frame that sane_start has begun.
  void start(const Device& d) {
    join();
    ring_->written.store(0);
    ring_->consumed.store(0);
    ring_->libraryWaiting.store(0);
    ring_->engineWaiting.store(0);
    ring_->status.store(SANE_STATUS_GOOD);
    ring_->finished.store(0);
    {
      std::lock_guard lock(mutex_);
      cancelled_ = false;
    }
    device_ = d;
    thread_ = std::thread([this, d] { run(d); });
  }
  // Lets a reader that waits for room give up; sane_cancel ends a read.
  void cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    wake_.notify_all();
  }
  void space() {
    std::lock_guard lock(mutex_);
    ++notices_;
    wake_.notify_all();
  }
  bool reading(SANE_Handle h) const {
    return thread_.joinable() && device_.handle == h && !finished();
  }
  bool busyWith(SANE_Handle h) const { return thread_.joinable() && device_.handle == h; }
  // Cancels the frame in progress and waits for the reader to end.
  void stop() {
    if (!thread_.joinable()) return;
    if (!finished()) device_.api->cancel(device_.handle);
    cancel();
    join();
  }
  const SANE_Parameters& parameters() const { return parameters_; }
  void setParameters(const SANE_Parameters& p) { parameters_ = p; }

 private:
  bool finished() const { return ring_->finished.load() != 0; }
  void join() {
    if (thread_.joinable()) thread_.join();
    device_ = {};
  }
  void notifyLibrary() {
    if (ring_->libraryWaiting.exchange(0)) send(encode(DataReadyNotice{}));
  }
  void finish(SANE_Status status) {
    ring_->status.store(status);
    ring_->finished.store(1);
    notifyLibrary();
  }
  // Waits until the library has made room; false when cancelled.
  bool waitForSpace(uint64_t consumed) {
    std::unique_lock lock(mutex_);
    const uint64_t seen = notices_;
    ring_->engineWaiting.store(1);
    if (ring_->consumed.load() != consumed) {
      ring_->engineWaiting.store(0);
      return !cancelled_;
    }
    wake_.wait(lock, [&] { return cancelled_ || notices_ != seen; });
    return !cancelled_;
  }
  void run(const Device& d) {
    for (;;) {
      const uint64_t written = ring_->written.load();
      const uint64_t consumed = ring_->consumed.load();
      const uint64_t room = size_ - (written - consumed);
      if (room == 0) {
        if (!waitForSpace(consumed)) return finish(SANE_STATUS_CANCELLED);
        continue;
      }
      const std::size_t at = written % size_;
      const std::size_t ask = std::min<std::size_t>({room, size_ - at, kMaxRead});
      SANE_Int got = 0;
      const SANE_Status st = d.api->read(d.handle, data_ + at, static_cast<SANE_Int>(ask), &got);
      if (st != SANE_STATUS_GOOD) return finish(st);
      if (got < 0 || static_cast<std::size_t>(got) > ask) return finish(SANE_STATUS_IO_ERROR);
      if (got > 0) {
        ring_->written.store(written + static_cast<uint64_t>(got));
        notifyLibrary();
      }
    }
  }

  RingHeader* ring_;
  uint8_t* data_;
  const std::size_t size_;  // of the data part
  std::thread thread_;
  Device device_;
  SANE_Parameters parameters_{};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool cancelled_ = false;
  uint64_t notices_ = 0;
};

std::vector<OptionDescription> describeOptions(const Device& device) {
  std::vector<OptionDescription> out;
  for (uint32_t i = 0; i < kMaxOptions; ++i) {
    const SANE_Option_Descriptor* d =
        device.api->getOptionDescriptor(device.handle, static_cast<SANE_Int>(i));
    if (!d) break;
    out.push_back(OptionDescription::of(*d));
  }
  return out;
}

// The values of a device's readable options, by option number.
using OptionValues = std::map<SANE_Int, std::vector<uint8_t>>;

OptionValues readOptions(const Device& device) {
  OptionValues out;
  for (SANE_Int i = 1; i < static_cast<SANE_Int>(kMaxOptions); ++i) {
    const SANE_Option_Descriptor* d = device.api->getOptionDescriptor(device.handle, i);
    if (!d) break;
    if (!SANE_OPTION_IS_ACTIVE(d->cap) || d->size <= 0 || d->size > kMaxOptionBytes ||
        d->type == SANE_TYPE_GROUP || d->type == SANE_TYPE_BUTTON)
      continue;
    std::vector<uint8_t> value(static_cast<std::size_t>(d->size) + sizeof(SANE_Word), 0);
    if (device.api->controlOption(device.handle, i, SANE_ACTION_GET_VALUE, value.data(), nullptr) ==
        SANE_STATUS_GOOD) {
      value.resize(static_cast<std::size_t>(d->size));
      out.emplace(i, std::move(value));
    }
  }
  return out;
}

template <class Message>
bool reply(const Message& m) {
  return send(encode(m));
}

class Engine {
 public:
  Engine(RingHeader* header, uint8_t* data, std::size_t size) : reader_(header, data, size) {}

  // Serves requests until told to end or the socket closes.
  void serve() {
    std::vector<uint8_t> message;
    while (!done_ && receive(message)) {
      Reader in(message);
      const auto op = static_cast<std::size_t>(in.op());
      if (op < kHandlers.size()) (this->*kHandlers[op])(in);  // anything else is no request
    }
    if (!done_) shutDown();
  }

 private:
  using Handler = void (Engine::*)(Reader&);
  // Indexed by Op: one function per request or notice.
  static const std::array<Handler, kEngineOps> kHandlers;

  // The request in a message, whole and within bounds.
  template <class Request>
  static std::optional<Request> take(Reader& in) {
    Request r;
    if (!r.read(in) || !in.done()) return std::nullopt;
    return r;
  }

  // The open device with this id, or null.
  const Device* lookup(uint32_t id) const {
    return id >= 1 && id <= devices_.size() && devices_[id - 1].handle ? &devices_[id - 1]
                                                                       : nullptr;
  }

  void init(Reader& in) {
    const auto r = take<InitRequest>(in);
    InitReply out;
    if (!r || r->protocol != kProtocolVersion) {
      out.status = SANE_STATUS_INVAL;  // the library sees our version and stops
      reply(out);
      return;
    }
    // SANE starts in the library that the first open or list needs.
    out.status = SANE_STATUS_GOOD;
    out.saneVersion = SANE_VERSION_CODE(SANE_CURRENT_MAJOR, SANE_CURRENT_MINOR, 0);
    reply(out);
  }

  void exit(Reader&) {
    shutDown();
    reply(EmptyReply{});
    done_ = true;
  }

  void getDevices(Reader& in) {
    const auto r = take<GetDevicesRequest>(in);
    GetDevicesReply out;
    const SANE_Device** list = nullptr;
    out.status =
        r ? sane_.getDevices(&list, r->localOnly ? SANE_TRUE : SANE_FALSE) : SANE_STATUS_INVAL;
    const auto keep = [](const char* s) {
      return s ? std::optional<std::string>(s) : std::nullopt;
    };
    for (uint32_t n = 0; out.status == SANE_STATUS_GOOD && list && list[n] && n < kMaxDevices; ++n)
      out.devices.push_back(
          {keep(list[n]->name), keep(list[n]->vendor), keep(list[n]->model), keep(list[n]->type)});
    reply(out);
  }

  void open(Reader& in) {
    const auto r = take<OpenRequest>(in);
    OpenReply out;
    Device d;
    out.status = r ? sane_.open(r->name, d) : SANE_STATUS_INVAL;
    if (out.status == SANE_STATUS_GOOD) {
      devices_.push_back(d);
      out.handle = static_cast<uint32_t>(devices_.size());
      out.options = describeOptions(d);
    }
    reply(out);
  }

  void close(Reader& in) {
    const auto r = take<CloseRequest>(in);
    if (const Device* d = r ? lookup(r->handle) : nullptr) {
      if (reader_.busyWith(d->handle)) reader_.stop();
      sane_.close(*d);
      atStart_.erase(d->handle);
      devices_[r->handle - 1] = {};
    }
    reply(EmptyReply{});
  }

  void controlOption(Reader& in) {
    const auto r = take<ControlOptionRequest>(in);
    ControlOptionReply out;
    const Device* device = r ? lookup(r->handle) : nullptr;
    if (!device) {
      out.status = SANE_STATUS_INVAL;
      reply(out);
      return;
    }
    const SANE_Handle h = device->handle;
    const SANE_Option_Descriptor* d = device->api->getOptionDescriptor(h, r->option);
    const std::size_t size = d && d->size > 0 ? static_cast<std::size_t>(d->size) : 0;
    std::vector<uint8_t> value = r->value.value_or(std::vector<uint8_t>{});
    const std::size_t sent = value.size();
    // Room for the backend's own idea of the size, and a final zero.
    value.resize(std::max(size, sent) + sizeof(SANE_Word), 0);
    out.status = device->api->controlOption(h, r->option, static_cast<SANE_Action>(r->action),
                                            r->value ? value.data() : nullptr, &out.info);
    if (r->action != SANE_ACTION_GET_VALUE && out.status == SANE_STATUS_GOOD) atStart_.erase(h);
    // Many drivers refuse every option call while a frame is under way
    // (busy, or invalid as SANE's test backend says), and a feeder batch
    // keeps the next sheet's frame started between pages: a read then
    // answers with the value the frame started with.
    if (r->action == SANE_ACTION_GET_VALUE && out.status != SANE_STATUS_GOOD && r->value &&
        reader_.busyWith(h))
      if (const auto at = atStart_.find(h); at != atStart_.end())
        if (const auto v = at->second.find(r->option); v != at->second.end()) {
          std::copy(v->second.begin(), v->second.end(), value.begin());
          out.status = SANE_STATUS_GOOD;
        }
    if (r->value) {
      value.resize(std::max(size, sent));
      out.value = std::move(value);
    }
    if (out.status == SANE_STATUS_GOOD && (out.info & SANE_INFO_RELOAD_OPTIONS))
      out.reloaded = describeOptions(*device);
    reply(out);
  }

  void getParameters(Reader& in) {
    const auto r = take<GetParametersRequest>(in);
    const Device* d = r ? lookup(r->handle) : nullptr;
    ParametersReply out;
    out.status = SANE_STATUS_INVAL;
    if (d && reader_.reading(d->handle)) {
      out.parameters = FrameParameters::of(reader_.parameters()), out.status = SANE_STATUS_GOOD;
    } else if (d) {
      SANE_Parameters p{};
      out.status = d->api->getParameters(d->handle, &p);
      out.parameters = FrameParameters::of(p);
    }
    reply(out);
  }

  void start(Reader& in) {
    const auto r = take<StartRequest>(in);
    const Device* d = r ? lookup(r->handle) : nullptr;
    StartReply out;
    out.status = SANE_STATUS_INVAL;
    if (d) {
      reader_.stop();
      atStart_[d->handle] = readOptions(*d);
      SANE_Parameters p{};
      out.status = d->api->start(d->handle);
      if (out.status == SANE_STATUS_GOOD) out.status = d->api->getParameters(d->handle, &p);
      out.parameters = FrameParameters::of(p);
      if (out.status == SANE_STATUS_GOOD) {
        reader_.setParameters(p);
        reader_.start(*d);
      }
    }
    reply(out);
  }

  void cancel(Reader& in) {
    const auto r = take<CancelNotice>(in);
    if (const Device* d = r ? lookup(r->handle) : nullptr) {
      d->api->cancel(d->handle);
      if (reader_.busyWith(d->handle)) reader_.cancel();
    }
  }

  void space(Reader&) { reader_.space(); }

  void shutDown() {
    reader_.stop();
    for (Device& d : devices_)
      if (d.handle) sane_.close(d), d = {};
    sane_.exit();
  }

  FrameReader reader_;
  SaneRouter sane_;
  std::vector<Device> devices_;                  // id - 1; null once closed
  std::map<SANE_Handle, OptionValues> atStart_;  // each device's options as its frame started
  bool done_ = false;
};

const std::array<Engine::Handler, kEngineOps> Engine::kHandlers = {
    &Engine::init,   &Engine::exit,          &Engine::getDevices,    &Engine::open,
    &Engine::close,  &Engine::controlOption, &Engine::getParameters, &Engine::start,
    &Engine::cancel, &Engine::space};

// Ends the process shortly after its host is gone, even while a backend
// holds the serving thread inside a call that never returns.
void watchHost(pid_t host) {
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, host, 0));
  std::thread([pidfd] {
    pollfd fds[2] = {{kSocketFd, 0, 0}, {pidfd, POLLIN, 0}};
    const nfds_t n = pidfd >= 0 ? 2 : 1;
    while (::poll(fds, n, -1) < 0 && errno == EINTR) {
    }
    std::this_thread::sleep_for(kOrphanGrace);
    ::_exit(0);
  }).detach();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], eztw::search::kSearchFlag) == 0)
    return eztw::search::runSearch(argc, argv);
  pid_t host = 0;
  bool dieWithSpawner = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--host" && i + 1 < argc) host = static_cast<pid_t>(std::atol(argv[++i]));
    if (a == "--parent-death-signal") dieWithSpawner = true;
  }
  if (host <= 0 || ::fcntl(kSocketFd, F_GETFD) < 0 || ::fcntl(kRingFd, F_GETFD) < 0) {
    std::fprintf(stderr, "%s: started by libeztw32 with its channel, not by hand\n",
                 argc > 0 ? argv[0] : "eztw32-engine");
    return 2;
  }
  // The death signal follows the thread that started us, so the library asks
  // for it only when that thread is its host's main thread.
  if (dieWithSpawner) ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != host) return 0;
  ::fcntl(kSocketFd, F_SETFD, FD_CLOEXEC);
  ::fcntl(kRingFd, F_SETFD, FD_CLOEXEC);
  ::close_range(kRingFd + 1, ~0u, 0);
  // Started by a privileged host (setuid or setgid), the engine is privileged
  // too: SANE's configuration folder, which names the libraries it loads,
  // then comes from the system and not from whoever started the host.
  if (::getauxval(AT_SECURE)) ::unsetenv("SANE_CONFIG_DIR");
  struct stat ring;
  if (::fstat(kRingFd, &ring) != 0 || !validRingBytes(static_cast<uint64_t>(ring.st_size)))
    return 2;
  const auto ringBytes = static_cast<std::size_t>(ring.st_size);
  void* map = ::mmap(nullptr, ringBytes, PROT_READ | PROT_WRITE, MAP_SHARED, kRingFd, 0);
  if (map == MAP_FAILED) return 2;
  // The kernel's death signal ends us with a host whose main thread started
  // us; one started from another thread needs a watch of its own.
  if (!dieWithSpawner) watchHost(host);
  auto* base = static_cast<uint8_t*>(map);
  Engine engine(reinterpret_cast<RingHeader*>(base), base + kRingHeaderBytes,
                ringBytes - kRingHeaderBytes);
  engine.serve();
  // SANE is closed and the host answered: nothing is left that needs the
  // libraries' destructors, and skipping them ends the process sooner.
  ::_exit(0);
}
