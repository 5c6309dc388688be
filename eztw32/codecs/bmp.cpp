// SPDX-License-Identifier: MIT
#include <cstring>
#include <vector>

#include "image_file.h"

namespace eztw {

namespace {
// Stores v little-endian, lowest byte first, as BMP header fields are.
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
}  // namespace

FileWrite encodeBmp(const Dib& dib, std::FILE* out) {
  const auto& packed = dib.packed();
  uint8_t fh[14] = {'B', 'M'};
  put32(fh + 2, static_cast<uint32_t>(14 + packed.size()));
  // The pixel offset skips the 14-byte file header, the info header and 4 bytes per palette entry,
  // so a 2-colour palette adds 8 bytes.
  put32(fh + 10, static_cast<uint32_t>(14 + kInfoHeaderSize + 4 * dib.colorCount()));
  // A short write returns Failed, and writeImageFile then never commits the partial file.
  if (std::fwrite(fh, 1, sizeof fh, out) != sizeof fh) return FileWrite::Failed;
  if (std::fwrite(packed.data(), 1, packed.size(), out) != packed.size()) return FileWrite::Failed;
  return FileWrite::Done;
}

}  // namespace eztw

namespace eztw {
// Builds the same bytes as encodeBmp, but in memory.
std::vector<uint8_t> bmpFileBytes(const Dib& dib) {
  const auto& packed = dib.packed();
  std::vector<uint8_t> out(14 + packed.size());
  out[0] = 'B', out[1] = 'M';
  // out.size() already counts the 14-byte header plus the packed DIB, so it is the file size.
  put32(out.data() + 2, static_cast<uint32_t>(out.size()));
  put32(out.data() + 10, static_cast<uint32_t>(14 + kInfoHeaderSize + 4 * dib.colorCount()));
  std::memcpy(out.data() + 14, packed.data(), packed.size());
  return out;
}
}  // namespace eztw
