// SPDX-License-Identifier: MIT
// The library's end of the page ring. The engine writes there, and a driver
// that corrupts memory could write anything: every position is checked
// against the ring, the frame's announced size and what was seen before,
// and the library keeps its own count of what it has taken.
#pragma once

#include <sane/sane.h>

#include <cstddef>
#include <cstdint>

#include "engine_protocol.h"

namespace eztw::engine {

class RingReader {
 public:
  enum class State {
    Data,      // bytes are ready
    Empty,     // none yet; the frame goes on
    Finished,  // the frame ended, endStatus() says how
    Broken,    // the engine wrote what cannot be: an engine fault
  };

  // The ring at `base`, `bytes` long, header included.
  void attach(void* base, std::size_t bytes);
  void detach();
  bool attached() const { return header_ != nullptr; }

  // A frame of these parameters has begun; the engine reset the ring first.
  void beginFrame(const FrameParameters& parameters);
  State check();
  // Copies up to n of the bytes that check() found; wraps around the end.
  std::size_t take(uint8_t* out, std::size_t n);
  // Gives up what is left of the frame.
  void dropAll();
  SANE_Status endStatus() const { return end_; }

  // The waiting flags of the lost-wake-up handshake (see RingHeader).
  bool takeEngineWaiting() { return header_->engineWaiting.exchange(0) != 0; }
  void setLibraryWaiting(bool on) { header_->libraryWaiting.store(on ? 1 : 0); }

 private:
  RingHeader* header_ = nullptr;
  uint8_t* data_ = nullptr;
  std::size_t size_ = 0;  // of the data part
  uint64_t consumed_ = 0;
  uint64_t written_ = 0;
  int64_t frameBytes_ = -1;  // -1 unknown
  SANE_Status end_ = SANE_STATUS_GOOD;
};

}  // namespace eztw::engine
