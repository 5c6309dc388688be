// SPDX-License-Identifier: MIT
// The private channel between libeztw32 and its engine process: framed
// messages over a stream socket, and a ring in shared memory that carries the
// image bytes of the frame being read. Both sides include this header; it
// needs nothing but the C++ library and SANE's types. Each message is a type
// below, its encoding beside its decoding; decoding checks every count, size
// and enumeration, because the engine runs third-party drivers and the
// library trusts nothing it reads from it.
#pragma once

#include <sane/sane.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace eztw::engine {

// The engine finds its socket and its ring at these descriptors.
inline constexpr int kSocketFd = 3;
inline constexpr int kRingFd = 4;

// Raised whenever a message's layout changes. The library and its engine
// ship together; the first exchange still checks, so that an engine from
// another build is refused instead of misread.
inline constexpr uint32_t kProtocolVersion = 2;

// Every message starts with its operation. Requests, answered by exactly one
// reply each, in order, come first, numbered from 0: the engine dispatches
// through a table indexed by them.
enum class Op : uint32_t {
  Init,
  Exit,
  GetDevices,
  Open,
  Close,
  ControlOption,
  GetParameters,
  Start,
  // Notices without a reply, library to engine.
  Cancel,  // sane_cancel of a handle, allowed while a read is blocked
  Space,   // the ring has room again
  // Engine to library.
  Reply,
  DataReady,  // the ring has new bytes or the frame ended
};
inline constexpr std::size_t kEngineOps = static_cast<std::size_t>(Op::Space) + 1;

// The largest message either side accepts: far above any option set or
// device list, well below anything that could exhaust memory.
inline constexpr uint32_t kMaxMessage = 16u << 20;

// ---- The ring ------------------------------------------------------------------
// The engine writes the bytes of one frame, read ahead of the library; the
// library consumes them. Positions only grow within a frame. A side that
// finds nothing to do sets its waiting flag, checks again, then waits for a
// notice on the socket; the other side sends one only when it finds the flag
// set. Sequentially consistent order on the flags and positions makes a lost
// wake-up impossible.
struct RingHeader {
  std::atomic<uint64_t> written;   // bytes the engine has put in
  std::atomic<uint64_t> consumed;  // bytes the library has taken out
  std::atomic<uint32_t> libraryWaiting;
  std::atomic<uint32_t> engineWaiting;
  std::atomic<uint32_t> finished;  // the frame ended; its status is below
  std::atomic<int32_t> status;     // SANE_STATUS_EOF or the failure
};
static_assert(std::atomic<uint64_t>::is_always_lock_free);
static_assert(std::atomic<uint32_t>::is_always_lock_free);

inline constexpr std::size_t kRingHeaderBytes = 4096;
// The ring's data part is this large, or smaller under a file size limit
// (RLIMIT_FSIZE applies to the memfd too), in whole pages; the engine learns
// the size from the memfd.
inline constexpr std::size_t kRingDataBytes = 2u << 20;
inline constexpr std::size_t kMinRingDataBytes = 64u << 10;
inline constexpr std::size_t kRingPage = 4096;
inline constexpr std::size_t kRingBytes = kRingHeaderBytes + kRingDataBytes;

// The size of a whole ring, header and data, that fits in `limit` bytes
// (the file size limit; 0 for none); 0 when not even the smallest fits.
inline constexpr std::size_t ringBytesWithin(uint64_t limit) {
  if (limit == 0 || limit >= kRingBytes) return kRingBytes;
  if (limit < kRingHeaderBytes + kMinRingDataBytes) return 0;
  return kRingHeaderBytes + (limit - kRingHeaderBytes) / kRingPage * kRingPage;
}
// Whether a ring of `bytes` is one that ringBytesWithin can give.
inline constexpr bool validRingBytes(uint64_t bytes) {
  return bytes >= kRingHeaderBytes + kMinRingDataBytes && bytes <= kRingBytes &&
         (bytes - kRingHeaderBytes) % kRingPage == 0;
}

// ---- Messages ----------------------------------------------------------------
class Writer {
 public:
  explicit Writer(Op op) { u32(static_cast<uint32_t>(op)); }
  Writer& u32(uint32_t v) { return raw(&v, sizeof v); }
  Writer& i32(int32_t v) { return raw(&v, sizeof v); }
  Writer& str(const char* s) {
    if (!s) return u32(UINT32_MAX);
    const auto n = static_cast<uint32_t>(std::strlen(s));
    u32(n);
    return raw(s, n);
  }
  Writer& bytes(const void* p, uint32_t n) {
    u32(n);
    return raw(p, n);
  }
  Writer& raw(const void* p, std::size_t n) {
    if (n == 0) return *this;
    const std::size_t at = data_.size();
    data_.resize(at + n);
    std::memcpy(data_.data() + at, p, n);
    return *this;
  }
  const std::vector<uint8_t>& data() const { return data_; }

 private:
  std::vector<uint8_t> data_;
};

// Reads what a Writer wrote; any read past the end makes ok() false and
// yields zeros, so a short message is a failure, never an overrun.
class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& data) : data_(data) {}
  Op op() {
    at_ = 0;
    return static_cast<Op>(u32());
  }
  // Read to the last byte without a miss: a whole message, nothing after it.
  bool done() const { return ok_ && at_ == data_.size(); }
  uint32_t u32() {
    uint32_t v = 0;
    raw(&v, sizeof v);
    return v;
  }
  int32_t i32() {
    int32_t v = 0;
    raw(&v, sizeof v);
    return v;
  }
  // A presence flag: 0 or 1, anything else is no message a Writer makes.
  bool flag() {
    const uint32_t v = u32();
    if (v > 1) ok_ = false;
    return v == 1;
  }
  // A string, or nullopt for a null pointer. SANE's strings end at their
  // first NUL, so one that holds a NUL is refused rather than cut short.
  std::optional<std::string> str() {
    const uint32_t n = u32();
    if (n == UINT32_MAX) return std::nullopt;
    if (!fits(n)) return std::string();
    const auto* p = reinterpret_cast<const char*>(data_.data() + at_);
    if (std::memchr(p, '\0', n)) {
      ok_ = false;
      return std::string();
    }
    std::string s(p, n);
    at_ += n;
    return s;
  }
  std::vector<uint8_t> bytes() {
    const uint32_t n = u32();
    if (!fits(n)) return {};
    std::vector<uint8_t> v(data_.begin() + static_cast<std::ptrdiff_t>(at_),
                           data_.begin() + static_cast<std::ptrdiff_t>(at_ + n));
    at_ += n;
    return v;
  }
  void raw(void* p, std::size_t n) {
    if (!fits(n)) {
      std::memset(p, 0, n);
      return;
    }
    std::memcpy(p, data_.data() + at_, n);
    at_ += n;
  }
  bool ok() const { return ok_; }

 private:
  bool fits(std::size_t n) {
    if (ok_ && n <= data_.size() - at_) return true;
    ok_ = false;
    return false;
  }
  const std::vector<uint8_t>& data_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

// One whole frame: length, then the message. The caller serialises senders.
inline bool sendMessage(int fd, const Writer& w) {
  const auto& d = w.data();
  uint32_t n = static_cast<uint32_t>(d.size());
  iovec parts[2] = {{&n, sizeof n}, {const_cast<uint8_t*>(d.data()), d.size()}};
  msghdr m{};
  m.msg_iov = parts;
  m.msg_iovlen = 2;
  while (m.msg_iovlen > 0) {
    const ssize_t k = ::sendmsg(fd, &m, MSG_NOSIGNAL);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    auto left = static_cast<std::size_t>(k);
    while (m.msg_iovlen > 0 && left >= m.msg_iov->iov_len) {
      left -= m.msg_iov->iov_len;
      ++m.msg_iov;
      --m.msg_iovlen;
    }
    if (m.msg_iovlen > 0) {
      m.msg_iov->iov_base = static_cast<uint8_t*>(m.msg_iov->iov_base) + left;
      m.msg_iov->iov_len -= left;
    }
  }
  return true;
}

// Bytes received from the other side, handed out as whole messages. A wait
// that ends between the parts of a message keeps what came, so that the next
// wait goes on with the same message instead of reading its middle as a
// length.
class Inbox {
 public:
  enum class Take { Message, Incomplete, Corrupt };

  void append(const void* p, std::size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    data_.insert(data_.end(), b, b + n);
  }
  // Moves the oldest whole message into `message`. A length the protocol
  // does not allow means the stream cannot be read any further.
  Take take(std::vector<uint8_t>& message) {
    uint32_t n = 0;
    if (data_.size() < sizeof n) return Take::Incomplete;
    std::memcpy(&n, data_.data(), sizeof n);
    if (n < sizeof(uint32_t) || n > kMaxMessage) return Take::Corrupt;
    if (data_.size() - sizeof n < n) return Take::Incomplete;
    const auto begin = data_.begin() + static_cast<std::ptrdiff_t>(sizeof n);
    const auto end = begin + static_cast<std::ptrdiff_t>(n);
    message.assign(begin, end);
    data_.erase(data_.begin(), end);
    return Take::Message;
  }
  void clear() { data_.clear(); }

 private:
  std::vector<uint8_t> data_;
};

// ---- Limits of what a message may hold ------------------------------------------
inline constexpr uint32_t kMaxDevices = 65536;
inline constexpr uint32_t kMaxOptions = 4096;
inline constexpr uint32_t kMaxListEntries = 65536;  // word and string lists
inline constexpr int32_t kMaxOptionBytes = 1 << 20;
inline constexpr int32_t kMaxLineBytes = 1 << 24;
inline constexpr int32_t kMaxLines = 1 << 24;
// SANE's statuses run from SANE_STATUS_GOOD to 13 (SANE_STATUS_HW_LOCKED).
inline constexpr int32_t kLastSaneStatus = 13;

inline bool validStatus(int32_t s) { return s >= SANE_STATUS_GOOD && s <= kLastSaneStatus; }

// ---- Fields ------------------------------------------------------------------------
// The parameters of a frame, as SANE_Parameters holds them.
struct FrameParameters {
  int32_t format = 0;
  int32_t lastFrame = 0;
  int32_t bytesPerLine = 0;
  int32_t pixelsPerLine = 0;
  int32_t lines = 0;
  int32_t depth = 0;
  bool operator==(const FrameParameters&) const = default;

  static FrameParameters of(const SANE_Parameters& p) {
    return {p.format, p.last_frame, p.bytes_per_line, p.pixels_per_line, p.lines, p.depth};
  }
  SANE_Parameters sane() const {
    SANE_Parameters p{};
    p.format = static_cast<SANE_Frame>(format);
    p.last_frame = lastFrame;
    p.bytes_per_line = bytesPerLine;
    p.pixels_per_line = pixelsPerLine;
    p.lines = lines;
    p.depth = depth;
    return p;
  }
  void write(Writer& w) const {
    w.i32(format).i32(lastFrame).i32(bytesPerLine).i32(pixelsPerLine).i32(lines).i32(depth);
  }
  void read(Reader& in) {
    format = in.i32(), lastFrame = in.i32(), bytesPerLine = in.i32();
    pixelsPerLine = in.i32(), lines = in.i32(), depth = in.i32();
  }
  // Within bounds: what a device may say of a frame it has not begun.
  bool bounded() const {
    return format >= SANE_FRAME_GRAY && format <= SANE_FRAME_BLUE && bytesPerLine >= 0 &&
           bytesPerLine <= kMaxLineBytes && pixelsPerLine >= 0 && lines >= -1 &&
           lines <= kMaxLines && depth >= 0 && depth <= 16;
  }
  // A frame that has begun: its lines hold its pixels, at a depth SANE knows.
  bool consistent() const {
    if (!bounded() || pixelsPerLine <= 0 || bytesPerLine <= 0) return false;
    if (depth != 1 && depth != 8 && depth != 16) return false;
    const int64_t samples = format == SANE_FRAME_RGB ? 3 : 1;
    return bytesPerLine >= (samples * pixelsPerLine * depth + 7) / 8;
  }
  // The bytes the frame holds; -1 when its height is unknown.
  int64_t frameBytes() const { return lines < 0 ? -1 : static_cast<int64_t>(bytesPerLine) * lines; }
};

// One option's descriptor, as SANE_Option_Descriptor holds it.
struct OptionDescription {
  std::optional<std::string> name, title, desc;
  int32_t type = SANE_TYPE_BOOL;
  int32_t unit = SANE_UNIT_NONE;
  int32_t size = 0;
  int32_t cap = 0;
  int32_t constraint = SANE_CONSTRAINT_NONE;
  std::array<int32_t, 3> range{};  // min, max, quant
  std::vector<int32_t> words;      // the word list, without its count
  std::vector<std::string> strings;
  bool operator==(const OptionDescription&) const = default;

  static OptionDescription of(const SANE_Option_Descriptor& d) {
    OptionDescription o;
    const auto keep = [](const char* s) {
      return s ? std::optional<std::string>(s) : std::nullopt;
    };
    o.name = keep(d.name), o.title = keep(d.title), o.desc = keep(d.desc);
    o.type = d.type, o.unit = d.unit, o.size = d.size, o.cap = d.cap;
    o.constraint = d.constraint_type;
    if (d.constraint_type == SANE_CONSTRAINT_RANGE && d.constraint.range) {
      const SANE_Range& r = *d.constraint.range;
      o.range = {r.min, r.max, r.quant};
    } else if (d.constraint_type == SANE_CONSTRAINT_WORD_LIST && d.constraint.word_list) {
      const SANE_Word n = std::clamp<SANE_Word>(d.constraint.word_list[0], 0, kMaxListEntries);
      o.words.assign(d.constraint.word_list + 1, d.constraint.word_list + 1 + n);
    } else if (d.constraint_type == SANE_CONSTRAINT_STRING_LIST && d.constraint.string_list) {
      for (uint32_t k = 0; d.constraint.string_list[k] && k < kMaxListEntries; ++k)
        o.strings.emplace_back(d.constraint.string_list[k]);
    } else {
      o.constraint = SANE_CONSTRAINT_NONE;
    }
    return o;
  }
  void write(Writer& w) const {
    const auto str = [&](const std::optional<std::string>& s) { w.str(s ? s->c_str() : nullptr); };
    str(name), str(title), str(desc);
    w.i32(type).i32(unit).i32(size).i32(cap).i32(constraint);
    switch (constraint) {
      case SANE_CONSTRAINT_RANGE:
        w.i32(range[0]).i32(range[1]).i32(range[2]);
        break;
      case SANE_CONSTRAINT_WORD_LIST:
        w.u32(static_cast<uint32_t>(words.size()));
        for (int32_t v : words) w.i32(v);
        break;
      case SANE_CONSTRAINT_STRING_LIST:
        w.u32(static_cast<uint32_t>(strings.size()));
        for (const auto& v : strings) w.str(v.c_str());
        break;
      default:
        break;
    }
  }
  bool read(Reader& in) {
    name = in.str(), title = in.str(), desc = in.str();
    type = in.i32(), unit = in.i32(), size = in.i32(), cap = in.i32(), constraint = in.i32();
    const bool wordSized =
        type == SANE_TYPE_BOOL || type == SANE_TYPE_INT || type == SANE_TYPE_FIXED;
    if (type < SANE_TYPE_BOOL || type > SANE_TYPE_GROUP || unit < SANE_UNIT_NONE ||
        unit > SANE_UNIT_MICROSECOND || size < 0 || size > kMaxOptionBytes ||
        (wordSized && size % static_cast<int32_t>(sizeof(SANE_Word)) != 0))
      return false;
    switch (constraint) {
      case SANE_CONSTRAINT_NONE:
        break;
      case SANE_CONSTRAINT_RANGE:
        range = {in.i32(), in.i32(), in.i32()};
        break;
      case SANE_CONSTRAINT_WORD_LIST: {
        const uint32_t n = in.u32();
        if (n > kMaxListEntries) return false;
        words.clear();
        for (uint32_t k = 0; k < n && in.ok(); ++k) words.push_back(in.i32());
        break;
      }
      case SANE_CONSTRAINT_STRING_LIST: {
        const uint32_t n = in.u32();
        if (n > kMaxListEntries) return false;
        strings.clear();
        for (uint32_t k = 0; k < n && in.ok(); ++k) {
          auto s = in.str();
          if (!s) return false;
          strings.push_back(std::move(*s));
        }
        break;
      }
      default:
        return false;
    }
    return in.ok();
  }
};

inline void writeOptions(Writer& w, const std::vector<OptionDescription>& options) {
  w.u32(static_cast<uint32_t>(options.size()));
  for (const auto& o : options) o.write(w);
}
inline bool readOptions(Reader& in, std::vector<OptionDescription>& options) {
  const uint32_t n = in.u32();
  if (!in.ok() || n > kMaxOptions) return false;
  options.assign(n, {});
  for (auto& o : options)
    if (!o.read(in)) return false;
  return true;
}

struct DeviceRecord {
  std::optional<std::string> name, vendor, model, type;
  bool operator==(const DeviceRecord&) const = default;
};

// ---- Messages ------------------------------------------------------------------
// Each has its operation and, for a request, the type of its reply; write()
// and read() are its encoding, read() failing on anything out of bounds.

struct InitReply {
  static constexpr Op kOp = Op::Reply;
  uint32_t protocol = kProtocolVersion;  // first: every version reads it alike
  int32_t status = SANE_STATUS_GOOD;
  int32_t saneVersion = 0;
  bool operator==(const InitReply&) const = default;
  void write(Writer& w) const { w.u32(protocol).i32(status).i32(saneVersion); }
  bool read(Reader& in) {
    protocol = in.u32(), status = in.i32(), saneVersion = in.i32();
    return protocol == kProtocolVersion && validStatus(status);
  }
};
struct InitRequest {
  static constexpr Op kOp = Op::Init;
  using Reply = InitReply;
  uint32_t protocol = kProtocolVersion;
  bool operator==(const InitRequest&) const = default;
  void write(Writer& w) const { w.u32(protocol); }
  bool read(Reader& in) {
    protocol = in.u32();
    return true;  // the engine answers another version with its own
  }
};

struct EmptyReply {
  static constexpr Op kOp = Op::Reply;
  bool operator==(const EmptyReply&) const = default;
  void write(Writer&) const {}
  bool read(Reader&) { return true; }
};
struct ExitRequest {
  static constexpr Op kOp = Op::Exit;
  using Reply = EmptyReply;
  bool operator==(const ExitRequest&) const = default;
  void write(Writer&) const {}
  bool read(Reader&) { return true; }
};

struct GetDevicesReply {
  static constexpr Op kOp = Op::Reply;
  int32_t status = SANE_STATUS_GOOD;
  std::vector<DeviceRecord> devices;
  bool operator==(const GetDevicesReply&) const = default;
  void write(Writer& w) const {
    w.i32(status).u32(static_cast<uint32_t>(devices.size()));
    const auto str = [&](const std::optional<std::string>& s) { w.str(s ? s->c_str() : nullptr); };
    for (const auto& d : devices) str(d.name), str(d.vendor), str(d.model), str(d.type);
  }
  bool read(Reader& in) {
    status = in.i32();
    const uint32_t n = in.u32();
    if (!validStatus(status) || n > kMaxDevices) return false;
    devices.clear();
    for (uint32_t i = 0; i < n && in.ok(); ++i)
      devices.push_back({in.str(), in.str(), in.str(), in.str()});
    return in.ok();
  }
};
struct GetDevicesRequest {
  static constexpr Op kOp = Op::GetDevices;
  using Reply = GetDevicesReply;
  bool localOnly = false;
  bool operator==(const GetDevicesRequest&) const = default;
  void write(Writer& w) const { w.u32(localOnly ? 1 : 0); }
  bool read(Reader& in) {
    localOnly = in.flag();
    return in.ok();
  }
};

struct OpenReply {
  static constexpr Op kOp = Op::Reply;
  int32_t status = SANE_STATUS_GOOD;
  uint32_t handle = 0;  // with SANE_STATUS_GOOD only, as are the options
  std::vector<OptionDescription> options;
  bool operator==(const OpenReply&) const = default;
  void write(Writer& w) const {
    w.i32(status);
    if (status != SANE_STATUS_GOOD) return;
    w.u32(handle);
    writeOptions(w, options);
  }
  bool read(Reader& in) {
    status = in.i32();
    if (!validStatus(status)) return false;
    if (status != SANE_STATUS_GOOD) return true;
    handle = in.u32();
    return handle != 0 && readOptions(in, options);
  }
};
struct OpenRequest {
  static constexpr Op kOp = Op::Open;
  using Reply = OpenReply;
  std::string name;
  bool operator==(const OpenRequest&) const = default;
  void write(Writer& w) const { w.str(name.c_str()); }
  bool read(Reader& in) {
    name = in.str().value_or("");
    return true;
  }
};

struct CloseRequest {
  static constexpr Op kOp = Op::Close;
  using Reply = EmptyReply;
  uint32_t handle = 0;
  bool operator==(const CloseRequest&) const = default;
  void write(Writer& w) const { w.u32(handle); }
  bool read(Reader& in) {
    handle = in.u32();
    return true;
  }
};

struct ControlOptionReply {
  static constexpr Op kOp = Op::Reply;
  int32_t status = SANE_STATUS_GOOD;
  int32_t info = 0;
  std::optional<std::vector<uint8_t>> value;  // the option's value, when one was passed
  std::optional<std::vector<OptionDescription>> reloaded;  // after SANE_INFO_RELOAD_OPTIONS
  bool operator==(const ControlOptionReply&) const = default;
  void write(Writer& w) const {
    w.i32(status).i32(info).u32(value ? 1 : 0);
    if (value) w.bytes(value->data(), static_cast<uint32_t>(value->size()));
    w.u32(reloaded ? 1 : 0);
    if (reloaded) writeOptions(w, *reloaded);
  }
  bool read(Reader& in) {
    status = in.i32(), info = in.i32();
    if (!validStatus(status)) return false;
    value.reset(), reloaded.reset();
    if (in.flag()) {
      value = in.bytes();
      if (value->size() > static_cast<std::size_t>(kMaxOptionBytes) + sizeof(SANE_Word))
        return false;
    }
    if (in.flag() && !readOptions(in, reloaded.emplace())) return false;
    return in.ok();
  }
};
struct ControlOptionRequest {
  static constexpr Op kOp = Op::ControlOption;
  using Reply = ControlOptionReply;
  uint32_t handle = 0;
  int32_t option = 0;
  int32_t action = SANE_ACTION_GET_VALUE;
  std::optional<std::vector<uint8_t>> value;  // the buffer: sent in full to set a value
  bool operator==(const ControlOptionRequest&) const = default;
  void write(Writer& w) const {
    w.u32(handle).i32(option).i32(action).u32(value ? 1 : 0);
    if (value) w.bytes(value->data(), static_cast<uint32_t>(value->size()));
  }
  bool read(Reader& in) {
    handle = in.u32(), option = in.i32(), action = in.i32();
    value.reset();
    if (in.flag()) value = in.bytes();
    return in.ok() && action >= SANE_ACTION_GET_VALUE && action <= SANE_ACTION_SET_AUTO;
  }
};

struct ParametersReply {
  static constexpr Op kOp = Op::Reply;
  int32_t status = SANE_STATUS_GOOD;
  FrameParameters parameters;
  bool operator==(const ParametersReply&) const = default;
  void write(Writer& w) const {
    w.i32(status);
    parameters.write(w);
  }
  bool read(Reader& in) {
    status = in.i32();
    parameters.read(in);
    return validStatus(status) && (status != SANE_STATUS_GOOD || parameters.bounded());
  }
};
struct GetParametersRequest {
  static constexpr Op kOp = Op::GetParameters;
  using Reply = ParametersReply;
  uint32_t handle = 0;
  bool operator==(const GetParametersRequest&) const = default;
  void write(Writer& w) const { w.u32(handle); }
  bool read(Reader& in) {
    handle = in.u32();
    return true;
  }
};

// A frame that has begun announces parameters its bytes can be checked by.
struct StartReply : ParametersReply {
  bool read(Reader& in) {
    return ParametersReply::read(in) && (status != SANE_STATUS_GOOD || parameters.consistent());
  }
};
struct StartRequest {
  static constexpr Op kOp = Op::Start;
  using Reply = StartReply;
  uint32_t handle = 0;
  bool operator==(const StartRequest&) const = default;
  void write(Writer& w) const { w.u32(handle); }
  bool read(Reader& in) {
    handle = in.u32();
    return true;
  }
};

struct CancelNotice {
  static constexpr Op kOp = Op::Cancel;
  uint32_t handle = 0;
  bool operator==(const CancelNotice&) const = default;
  void write(Writer& w) const { w.u32(handle); }
  bool read(Reader& in) {
    handle = in.u32();
    return true;
  }
};
struct SpaceNotice {
  static constexpr Op kOp = Op::Space;
  bool operator==(const SpaceNotice&) const = default;
  void write(Writer&) const {}
  bool read(Reader&) { return true; }
};
struct DataReadyNotice {
  static constexpr Op kOp = Op::DataReady;
  bool operator==(const DataReadyNotice&) const = default;
  void write(Writer&) const {}
  bool read(Reader&) { return true; }
};

template <class Message>
Writer encode(const Message& m) {
  Writer w(Message::kOp);
  m.write(w);
  return w;
}

// The message, when `bytes` hold exactly one of this type within bounds.
template <class Message>
std::optional<Message> decode(const std::vector<uint8_t>& bytes) {
  Reader in(bytes);
  if (in.op() != Message::kOp) return std::nullopt;
  Message m;
  if (!m.read(in) || !in.done()) return std::nullopt;
  return m;
}

}  // namespace eztw::engine
