// SPDX-License-Identifier: MIT
// A device search asks each SANE backend in a short-lived process of its
// own. The library starts eztw32-engine with kSearchFlag and a
// SOCK_SEQPACKET socket at kControlFd; over it, each request names a SANE
// configuration path (which enables one backend alone) and carries the
// write end of a reply pipe. The engine forks a search process for it and
// says so (kStarted, its pid, or -1), and later how it ended (kEnded, pid
// and wait status). The search process writes its answer to the pipe: one
// record per device, then an end record with the status of
// sane_get_devices. A record is a tag byte followed by zero-terminated
// texts, so the reader checks each one as it arrives and trusts nothing it
// is sent.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

namespace eztw::search {

inline constexpr const char* kSearchFlag = "--search";
inline constexpr const char* kMemoryFlag = "--memory";  // each search's address space, bytes
inline constexpr const char* kHostFlag = "--host";      // the process that asks
inline constexpr int kControlFd = 3;

// Control messages: a request is kStartRequest and the configuration path,
// zero-terminated; a notice is its tag and two 32-bit integers.
inline constexpr char kStartRequest = 'S';
inline constexpr char kStarted = 'P';
inline constexpr char kEnded = 'X';
inline constexpr std::size_t kMaxRequest = 8192;

inline constexpr char kDeviceRecord = 'D';  // name, vendor, model, type
inline constexpr char kEndRecord = 'E';     // SANE's status, in decimal

// Far beyond any real answer; more means the reply is not one.
inline constexpr std::size_t kMaxReplyBytes = 1u << 20;
inline constexpr std::size_t kMaxField = 4096;

struct FoundDevice {
  std::string name, vendor, model, type;
};

inline void appendField(std::string& out, const char* field) {
  out += field ? field : "";
  out += '\0';
}

inline std::string deviceRecord(const char* name, const char* vendor, const char* model,
                                const char* type) {
  std::string out(1, kDeviceRecord);
  for (const char* f : {name, vendor, model, type}) appendField(out, f);
  return out;
}

inline std::string endRecord(int status) {
  std::string out(1, kEndRecord);
  appendField(out, std::to_string(status).c_str());
  return out;
}

// Reads a reply as its bytes come in.
class ReplyReader {
 public:
  // False once the reply is malformed or too long.
  bool append(const char* data, std::size_t n) {
    if (corrupt_ || ended_) return (corrupt_ = corrupt_ || n > 0, !corrupt_);
    received_ += n;
    if (received_ > kMaxReplyBytes) return (corrupt_ = true, false);
    pending_.append(data, n);
    parse();
    return !corrupt_;
  }
  bool ended() const { return ended_; }
  bool corrupt() const { return corrupt_; }
  int status() const { return status_; }
  const std::vector<FoundDevice>& devices() const { return devices_; }

 private:
  // Whole records off the front of pending_.
  void parse() {
    std::size_t at = 0;
    while (!ended_ && !corrupt_ && at < pending_.size()) {
      const char tag = pending_[at];
      const std::size_t want = tag == kDeviceRecord ? 4 : tag == kEndRecord ? 1 : 0;
      if (want == 0) return void(corrupt_ = true);
      std::vector<std::string> fields;
      std::size_t p = at + 1;
      while (fields.size() < want) {
        const std::size_t zero = pending_.find('\0', p);
        if (zero == std::string::npos) {
          if (pending_.size() - p > kMaxField) corrupt_ = true;
          break;
        }
        if (zero - p > kMaxField) return void(corrupt_ = true);
        fields.push_back(pending_.substr(p, zero - p));
        p = zero + 1;
      }
      if (fields.size() < want) break;  // the rest has not arrived yet
      at = p;
      if (tag == kDeviceRecord) {
        if (fields[0].empty()) return void(corrupt_ = true);
        devices_.push_back({fields[0], fields[1], fields[2], fields[3]});
      } else {
        char* end = nullptr;
        const long s = std::strtol(fields[0].c_str(), &end, 10);
        if (fields[0].empty() || *end != '\0' || s < 0 || s > 1000) return void(corrupt_ = true);
        status_ = static_cast<int>(s);
        ended_ = true;
      }
    }
    pending_.erase(0, at);
    if (ended_ && !pending_.empty()) corrupt_ = true;  // nothing may follow the end
  }

  std::string pending_;
  std::size_t received_ = 0;
  std::vector<FoundDevice> devices_;
  int status_ = -1;
  bool ended_ = false;
  bool corrupt_ = false;
};

// The engine's search mode: main() hands over when started with kSearchFlag.
int runSearch(int argc, char** argv);

}  // namespace eztw::search
