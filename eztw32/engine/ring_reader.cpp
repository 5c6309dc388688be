// SPDX-License-Identifier: MIT
#include "ring_reader.h"

#include <algorithm>
#include <cstring>

namespace eztw::engine {

void RingReader::attach(void* base, std::size_t bytes) {
  header_ = static_cast<RingHeader*>(base);
  data_ = static_cast<uint8_t*>(base) + kRingHeaderBytes;
  size_ = bytes - kRingHeaderBytes;
  consumed_ = written_ = 0;
  frameBytes_ = -1;
}

void RingReader::detach() {
  header_ = nullptr;
  data_ = nullptr;
  size_ = 0;
}

void RingReader::beginFrame(const FrameParameters& parameters) {
  consumed_ = written_ = 0;
  frameBytes_ = parameters.frameBytes();
  end_ = SANE_STATUS_GOOD;
}

RingReader::State RingReader::check() {
  // The end first: once it is seen, every byte before it is visible.
  const bool finished = header_->finished.load() != 0;
  const uint64_t written = header_->written.load();
  // Each test rejects a count the engine could not honestly have written: going backwards, holding
  // more unconsumed bytes than the ring (size 4096, consumed 1000, written 6000 leaves 5000
  // pending, so Broken), or passing the frame's size.
  if (written < written_ || written - consumed_ > size_ ||
      (frameBytes_ >= 0 && written > static_cast<uint64_t>(frameBytes_)))
    return State::Broken;
  written_ = written;
  if (written_ > consumed_) return State::Data;
  // The end is reported only once every written byte is taken, so the library drains the frame
  // before it sees the status.
  if (!finished) return State::Empty;
  const int32_t status = header_->status.load();
  // A frame ends with EOF or a failure, never with success.
  if (!validStatus(status) || status == SANE_STATUS_GOOD) return State::Broken;
  end_ = static_cast<SANE_Status>(status);
  return State::Finished;
}

std::size_t RingReader::take(uint8_t* out, std::size_t n) {
  const std::size_t count =
      std::min<std::size_t>(n, static_cast<std::size_t>(written_ - consumed_));
  if (count == 0) return 0;
  // With size 100, consumed 90 and count 20, the first copy takes 10 bytes from offset 90 and the
  // second takes 10 from offset 0.
  const std::size_t at = consumed_ % size_;
  const std::size_t first = std::min(count, size_ - at);
  std::memcpy(out, data_ + at, first);
  std::memcpy(out + first, data_, count - first);
  consumed_ += count;
  // Publishing the new count is what gives the engine's reader room to write again.
  header_->consumed.store(consumed_);
  return count;
}

void RingReader::dropAll() {
  // On a Broken ring the counts stay as they were and nothing is published.
  if (check() == State::Broken) return;
  consumed_ = written_;
  header_->consumed.store(consumed_);
}

}  // namespace eztw::engine
