// SPDX-License-Identifier: MIT
// libFuzzer target: the library's side of the engine protocol, fed what a
// hostile engine could send. The first byte picks the part:
//   even  a byte stream cut into messages (Inbox), each decoded as every
//         reply and notice the library reads
//   odd   a ring of the smallest size with a frame begun, whose header the
//         engine rewrites step after step while the library reads
// Decoding must refuse or accept without reading out of bounds; the ring
// reader must never hand out more than the ring holds or the frame allows.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "engine_protocol.h"
#include "ring_reader.h"

using namespace eztw::engine;

namespace {

template <class Message>
void tryDecode(const std::vector<uint8_t>& bytes) {
  if (const auto m = decode<Message>(bytes)) {
    // What decodes encodes back to the same bytes: nothing was read twice
    // or skipped.
    if (encode(*m).data() != bytes) std::abort();
  }
}

void messages(const uint8_t* data, std::size_t size) {
  Inbox inbox;
  std::vector<uint8_t> message;
  // Pieces of a length from the input itself, so cuts land anywhere.
  for (std::size_t at = 0; at < size;) {
    const std::size_t piece = 1 + data[at] % 64;
    const std::size_t n = std::min(piece, size - at - 1 > 0 ? size - at - 1 : 0);
    inbox.append(data + at + 1, n);
    at += 1 + n;
    for (Inbox::Take t; (t = inbox.take(message)) == Inbox::Take::Message;) {
      tryDecode<InitReply>(message);
      tryDecode<EmptyReply>(message);
      tryDecode<GetDevicesReply>(message);
      tryDecode<OpenReply>(message);
      tryDecode<ControlOptionReply>(message);
      tryDecode<ParametersReply>(message);
      tryDecode<StartReply>(message);
      tryDecode<DataReadyNotice>(message);
    }
  }
}

template <class T>
T take(const uint8_t*& data, std::size_t& size) {
  T v{};
  const std::size_t n = std::min(sizeof v, size);
  std::memcpy(&v, data, n);
  data += n, size -= n;
  return v;
}

void ring(const uint8_t* data, std::size_t size) {
  std::vector<uint8_t> memory(kRingHeaderBytes + kMinRingDataBytes);
  auto* header = new (memory.data()) RingHeader{};
  FrameParameters p{SANE_FRAME_GRAY, 1, 1 + take<uint16_t>(data, size) % 4096,
                    1 + take<uint16_t>(data, size) % 4096, take<int16_t>(data, size), 8};
  p.lines = std::max(p.lines, -1);
  RingReader reader;
  reader.attach(memory.data(), memory.size());
  reader.beginFrame(p);
  std::vector<uint8_t> out(kMinRingDataBytes * 2);
  uint64_t taken = 0;
  while (size > 0) {
    // One step of the engine: a new write position, perhaps the end.
    const uint8_t how = take<uint8_t>(data, size);
    uint64_t written = header->written.load();
    if (how & 1)
      written = take<uint64_t>(data, size);
    else
      written += take<uint16_t>(data, size);
    header->written.store(written);
    header->consumed.store(take<uint32_t>(data, size));  // the engine may scribble here too
    if (how & 2) {
      header->status.store(take<int32_t>(data, size));
      header->finished.store(1);
    }
    const RingReader::State st = reader.check();
    if (st == RingReader::State::Broken || st == RingReader::State::Finished) return;
    if (st == RingReader::State::Data) {
      const std::size_t n = reader.take(out.data(), 1 + (how >> 2) * 1000);
      taken += n;
      if (n == 0 || n > kMinRingDataBytes) std::abort();
      if (p.frameBytes() >= 0 && taken > static_cast<uint64_t>(p.frameBytes())) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if (data[0] % 2 == 0)
    messages(data + 1, size - 1);
  else
    ring(data + 1, size - 1);
  return 0;
}
