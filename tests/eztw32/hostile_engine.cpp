// SPDX-License-Identifier: MIT
// An engine that breaks the protocol on purpose, started by the library in
// place of eztw32-engine (EZTW32_ENGINE). It offers one grey 16 x 4 device,
// "hostile:0", and misbehaves as EZTW32_HOSTILE says:
//   bad-option     the open's option descriptor has a negative size
//   bad-frame      sane_start announces a depth of 3 bits
//   bad-reply      sane_start is answered by a message of no known kind
//   overrun        the ring claims more bytes than it holds
//   backwards      the ring's write position goes back
//   too-long       the frame holds more bytes than it announced
//   finish-good    the frame ends with success instead of EOF
// It writes its process id to $EZTW32_HOSTILE_PID first.
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine_protocol.h"

using namespace eztw::engine;

namespace {

bool readExact(void* p, std::size_t n) {
  auto* b = static_cast<uint8_t*>(p);
  while (n > 0) {
    const ssize_t k = ::recv(kSocketFd, b, n, 0);
    if (k <= 0) return false;
    b += k, n -= static_cast<std::size_t>(k);
  }
  return true;
}

bool receive(std::vector<uint8_t>& message) {
  uint32_t n = 0;
  if (!readExact(&n, sizeof n) || n < sizeof n || n > kMaxMessage) return false;
  message.resize(n);
  return readExact(message.data(), n);
}

template <class Message>
void send(const Message& m) {
  sendMessage(kSocketFd, encode(m));
}

constexpr FrameParameters kFrame{SANE_FRAME_GRAY, 1, 16, 16, 4, 8};

OptionDescription optionCount() {
  OptionDescription o;
  o.name = "";
  o.title = "Number of options";
  o.type = SANE_TYPE_INT;
  o.size = sizeof(SANE_Word);
  o.cap = SANE_CAP_SOFT_DETECT;
  return o;
}

}  // namespace

int main() {
  const std::string mode = std::getenv("EZTW32_HOSTILE") ? std::getenv("EZTW32_HOSTILE") : "";
  if (const char* f = std::getenv("EZTW32_HOSTILE_PID")) std::ofstream(f) << ::getpid() << '\n';
  struct stat st;
  if (::fstat(kRingFd, &st) != 0) return 2;
  void* map = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ | PROT_WRITE,
                     MAP_SHARED, kRingFd, 0);
  if (map == MAP_FAILED) return 2;
  auto* ring = static_cast<RingHeader*>(map);
  auto* data = static_cast<uint8_t*>(map) + kRingHeaderBytes;
  const std::size_t size = static_cast<std::size_t>(st.st_size) - kRingHeaderBytes;

  std::vector<uint8_t> message;
  while (receive(message)) {
    Reader in(message);
    switch (in.op()) {
      case Op::Init:
        send(InitReply{});
        break;
      case Op::Exit:
        send(EmptyReply{});
        return 0;
      case Op::GetDevices:
        send(GetDevicesReply{SANE_STATUS_GOOD, {{"hostile:0", "Test", "Hostile", "flatbed"}}});
        break;
      case Op::Open:
        if (mode == "bad-option") {
          Writer w(Op::Reply);
          w.i32(SANE_STATUS_GOOD).u32(1).u32(1);
          w.str("").str("x").str("x").i32(SANE_TYPE_STRING).i32(0).i32(-8).i32(0).i32(0);
          sendMessage(kSocketFd, w);
        } else {
          send(OpenReply{SANE_STATUS_GOOD, 1, {optionCount()}});
        }
        break;
      case Op::ControlOption: {
        const auto r = decode<ControlOptionRequest>(message);
        ControlOptionReply out;
        if (!r || r->option != 0 || r->action != SANE_ACTION_GET_VALUE) {
          out.status = SANE_STATUS_INVAL;
          if (r && r->value) out.value = r->value;
        } else {
          const SANE_Word count = 1;
          out.value = std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&count),
                                           reinterpret_cast<const uint8_t*>(&count) + 4);
        }
        send(out);
        break;
      }
      case Op::GetParameters: {
        ParametersReply out;
        out.parameters = kFrame;
        send(out);
        break;
      }
      case Op::Start: {
        ring->written.store(0);
        ring->consumed.store(0);
        ring->finished.store(0);
        ring->status.store(SANE_STATUS_GOOD);
        if (mode == "bad-reply") {
          sendMessage(kSocketFd, Writer(static_cast<Op>(999)).i32(0));
          break;
        }
        StartReply out;
        out.parameters = kFrame;
        if (mode == "bad-frame") out.parameters.depth = 3;
        Writer w(Op::Reply);
        out.ParametersReply::write(w);
        sendMessage(kSocketFd, w);
        std::fill(data, data + size, 0x80);
        if (mode == "overrun") {
          ring->written.store(size + 16);
        } else if (mode == "backwards") {
          ring->written.store(32);
          send(DataReadyNotice{});
          ::usleep(300000);
          ring->written.store(16);
        } else if (mode == "too-long") {
          ring->written.store(64 + 16);
        } else if (mode == "finish-good") {
          ring->finished.store(1);
        } else {
          ring->written.store(64);
          ring->status.store(SANE_STATUS_EOF);
          ring->finished.store(1);
        }
        send(DataReadyNotice{});
        break;
      }
      case Op::Close:
        send(EmptyReply{});
        break;
      default:
        break;
    }
  }
  return 0;
}
