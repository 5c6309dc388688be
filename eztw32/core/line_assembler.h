// SPDX-License-Identifier: MIT
// Cuts a byte stream into whole lines of a fixed size, whatever the sizes of
// the chunks it arrives in: a device hands over as many bytes as it has, not
// whole lines.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace eztw {

class LineAssembler {
 public:
  explicit LineAssembler(std::size_t lineBytes) : line_(lineBytes) {}

  // Hands each line completed by these bytes to onLine(const uint8_t*), which
  // returns false to stop; then so does feed. Lines that lie whole in the
  // chunk are handed over in place, without a copy.
  template <typename OnLine>
  bool feed(const uint8_t* data, std::size_t size, OnLine&& onLine) {
    const std::size_t n = line_.size();
    if (n == 0) return true;
    while (size > 0) {
      if (filled_ == 0 && size >= n) {
        if (!onLine(static_cast<const uint8_t*>(data))) return false;
        data += n, size -= n;
        continue;
      }
      const std::size_t take = std::min(n - filled_, size);
      std::memcpy(line_.data() + filled_, data, take);
      filled_ += take, data += take, size -= take;
      if (filled_ < n) break;
      filled_ = 0;
      if (!onLine(static_cast<const uint8_t*>(line_.data()))) return false;
    }
    return true;
  }

  // Bytes of a line begun but not completed.
  std::size_t pending() const { return filled_; }

 private:
  std::vector<uint8_t> line_;
  std::size_t filled_ = 0;
};

}  // namespace eztw
