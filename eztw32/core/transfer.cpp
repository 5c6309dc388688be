// SPDX-License-Identifier: MIT
#include "transfer.h"

#include <sane/saneopts.h>

#include <cstring>
#include <memory>
#include <vector>

#include "line_assembler.h"
#include "log.h"

namespace eztw {

namespace {

constexpr SANE_Int kReadChunk = 256 * 1024;

int dibDepthFor(const SANE_Parameters& p) {
  if (p.format == SANE_FRAME_GRAY) return p.depth == 1 ? 1 : 8;
  return 24;
}

// Converts one SANE line into its place in a DIB row.
void convertLine(const SANE_Parameters& p, const uint8_t* src, uint8_t* dst, int32_t width) {
  switch (p.format) {
    case SANE_FRAME_GRAY:
      if (p.depth == 1) {
        // SANE marks black with 1; our palette has black at index 0.
        const std::size_t n = (static_cast<std::size_t>(width) + 7) / 8;
        for (std::size_t i = 0; i < n; ++i) dst[i] = static_cast<uint8_t>(~src[i]);
        if (width % 8) dst[n - 1] &= static_cast<uint8_t>(0xFF << (8 - width % 8));
      } else if (p.depth == 8) {
        std::memcpy(dst, src, static_cast<std::size_t>(width));
      } else {
        const auto* s = reinterpret_cast<const uint16_t*>(src);
        for (int32_t x = 0; x < width; ++x) dst[x] = static_cast<uint8_t>((s[x] + 128u) / 257u);
      }
      break;
    case SANE_FRAME_RGB:
      if (p.depth == 8) {
        for (int32_t x = 0; x < width; ++x, src += 3, dst += 3) {
          dst[0] = src[2];
          dst[1] = src[1];
          dst[2] = src[0];
        }
      } else {
        const auto* s = reinterpret_cast<const uint16_t*>(src);
        for (int32_t x = 0; x < width; ++x, s += 3, dst += 3) {
          dst[0] = static_cast<uint8_t>((s[2] + 128u) / 257u);
          dst[1] = static_cast<uint8_t>((s[1] + 128u) / 257u);
          dst[2] = static_cast<uint8_t>((s[0] + 128u) / 257u);
        }
      }
      break;
    default: {  // one channel of a three-pass scan, into its byte of BGR
      const int channel = p.format == SANE_FRAME_RED ? 2 : (p.format == SANE_FRAME_GREEN ? 1 : 0);
      if (p.depth == 8) {
        for (int32_t x = 0; x < width; ++x) dst[3 * x + channel] = src[x];
      } else {
        const auto* s = reinterpret_cast<const uint16_t*>(src);
        for (int32_t x = 0; x < width; ++x)
          dst[3 * x + channel] = static_cast<uint8_t>((s[x] + 128u) / 257u);
      }
    }
  }
}

bool supported(const SANE_Parameters& p) {
  if (p.pixels_per_line <= 0 || p.bytes_per_line <= 0) return false;
  if (p.depth != 1 && p.depth != 8 && p.depth != 16) return false;
  if (p.format == SANE_FRAME_RGB && p.depth == 1) return false;
  const long long minBytes =
      p.format == SANE_FRAME_RGB
          ? 3LL * p.pixels_per_line * p.depth / 8
          : (p.depth == 1 ? (p.pixels_per_line + 7) / 8 : 1LL * p.pixels_per_line * p.depth / 8);
  return p.bytes_per_line >= minBytes && p.pixels_per_line <= kMaxSide;
}

bool isPass(const SANE_Parameters& p) {
  return p.format == SANE_FRAME_RED || p.format == SANE_FRAME_GREEN || p.format == SANE_FRAME_BLUE;
}

int channelBit(const SANE_Parameters& p) {
  return p.format == SANE_FRAME_RED ? 1 : (p.format == SANE_FRAME_GREEN ? 2 : 4);
}
constexpr int kAllChannels = 7;

// Rows of a page that cannot go to the sink as they come: three-pass colour
// (each pass fills one byte of every pixel) and pages of unknown height
// (the sink needs the height first). Rows are top-down in DIB layout.
class GatheredPage {
 public:
  void setRowBytes(std::size_t rowBytes) { rowBytes_ = rowBytes; }
  // Zeroed rows for a page of known height; false when it is too big.
  bool reserve(int32_t height) {
    if (rowBytes_ > kMaxPixelBytes / static_cast<std::size_t>(height)) return false;
    rows_.assign(rowBytes_ * static_cast<std::size_t>(height), 0);
    return true;
  }
  // One more row at the end, for a page whose height is not known.
  bool grow() {
    if (rows_.size() + rowBytes_ > kMaxPixelBytes) return false;
    rows_.resize(rows_.size() + rowBytes_);
    return true;
  }
  // Row y, or null past the rows there are.
  uint8_t* row(int32_t y) {
    const std::size_t at = static_cast<std::size_t>(y) * rowBytes_;
    return at + rowBytes_ <= rows_.size() ? rows_.data() + at : nullptr;
  }
  bool replay(RowSink& sink, int depth, int32_t width, int32_t height) {
    if (!sink.begin(depth, width, height)) return false;
    for (int32_t y = 0; y < height; ++y)
      if (!sink.put(y, row(y))) return false;
    return true;
  }

 private:
  std::size_t rowBytes_ = 0;
  Bytes rows_;
};

// The page as its first frame announces it.
struct PageShape {
  int depth = 8;
  int32_t width = 0;
  int32_t height = 0;  // lines read so far while unknownHeight
  bool unknownHeight = false;
  bool threePass = false;
  std::size_t rowBytes = 0;
  // Rows go to the sink as they come, unless a later pass or the unknown
  // height is still to come.
  bool direct() const { return !threePass && !unknownHeight; }
};

bool failed(const Status& s) { return s.error != kErrNone; }

// Reads one page frame by frame: each frame's bytes become whole lines, each
// line is converted into its row, and the rows go to the sink, straight or
// once the page is whole. Every failure cancels the device.
class PageReader {
 public:
  PageReader(Device& device, TransferProgress& progress, const Destination& to)
      : device_(device), api_(device.api()), progress_(progress), to_(to) {}

  Status read(bool started) {
    progress_.linesRead = 0;
    for (int frame = 0;; ++frame) {
      SANE_Parameters p;
      Status s = startFrame(frame == 0 && started, p);
      if (!failed(s)) s = frame == 0 ? layOut(p) : fitsPage(p);
      if (!failed(s)) s = readFrame(p, frame == 0);
      if (failed(s)) return s;
      if (!isPass(p)) break;
      channels_ |= channelBit(p);
      if (channels_ == kAllChannels) break;
      // A three-pass page whose device ends it before all colours came.
      if (p.last_frame) return fail(kPageEndedEarly);
    }
    if (!page_.direct() && !gathered_.replay(to_.sink, page_.depth, page_.width, page_.height))
      return fail(to_.whenRefused);
    if (!to_.sink.finish()) return fail(to_.whenRefused);
    return kTransferDone;
  }

 private:
  Status fail(const Status& why) {
    api_.cancel(device_.handle());
    return why;
  }
  Status fail(SANE_Status status) {
    logf("  SANE transfer: %s", api_.strstatus(status));
    return fail(translateSaneStatus(status));
  }

  Status startFrame(bool alreadyStarted, SANE_Parameters& p) {
    if (progress_.cancel) return fail(SANE_STATUS_CANCELLED);
    SANE_Status st = alreadyStarted ? SANE_STATUS_GOOD : api_.start(device_.handle());
    if (st == SANE_STATUS_GOOD) st = api_.getParameters(device_.handle(), &p);
    if (st != SANE_STATUS_GOOD) return fail(st);
    if (!supported(p)) return fail(SANE_STATUS_UNSUPPORTED);
    return kTransferDone;
  }

  // The first frame fixes the page, and where its rows go.
  Status layOut(const SANE_Parameters& p) {
    page_.depth = dibDepthFor(p);
    page_.width = p.pixels_per_line;
    page_.unknownHeight = p.lines < 0;
    page_.height = page_.unknownHeight ? 0 : p.lines;
    page_.threePass = isPass(p);
    page_.rowBytes = Dib::rowBytesFor(page_.depth, page_.width);
    if (!page_.unknownHeight && page_.height <= 0) return fail(SANE_STATUS_UNSUPPORTED);
    row_.assign(page_.rowBytes, 0);
    gathered_.setRowBytes(page_.rowBytes);
    if (page_.direct() && !to_.sink.begin(page_.depth, page_.width, page_.height))
      return fail(to_.whenRefused);
    if (page_.threePass && !page_.unknownHeight && !gathered_.reserve(page_.height))
      return fail(SANE_STATUS_NO_MEM);
    return kTransferDone;
  }

  // A later pass must be another colour of the same page.
  Status fitsPage(const SANE_Parameters& p) {
    if (!isPass(p) || p.pixels_per_line != page_.width ||
        (!page_.unknownHeight && p.lines != page_.height) || (channels_ & channelBit(p)))
      return fail(SANE_STATUS_IO_ERROR);
    return kTransferDone;
  }

  Status readFrame(const SANE_Parameters& p, bool first) {
    progress_.linesExpected =
        page_.unknownHeight ? -1 : static_cast<long long>(page_.height) * (isPass(p) ? 3 : 1);
    const std::size_t used = (static_cast<std::size_t>(page_.width) * page_.depth + 7) / 8;
    LineAssembler lines(static_cast<std::size_t>(p.bytes_per_line));
    int32_t y = 0;
    Status why = kTransferDone;
    const auto onLine = [&](const uint8_t* line) {
      uint8_t* dst = rowFor(y, first, why);
      if (!dst) return !failed(why);  // a line past the page is dropped
      convertLine(p, line, dst, page_.width);
      if (first) std::memset(dst + used, 0, page_.rowBytes - used);  // row padding
      if (page_.direct() && !to_.sink.put(y, dst)) {
        why = fail(to_.whenRefused);
        return false;
      }
      ++y;
      ++progress_.linesRead;
      return true;
    };
    for (;;) {
      if (progress_.cancel) return fail(SANE_STATUS_CANCELLED);
      SANE_Int got = 0;
      const SANE_Status st = api_.read(device_.handle(), chunk_.get(), kReadChunk, &got);
      if (st == SANE_STATUS_EOF) break;
      if (st != SANE_STATUS_GOOD) return fail(st);
      if (!lines.feed(chunk_.get(), static_cast<std::size_t>(got), onLine)) return why;
    }
    // A page is whole or it is not delivered: a frame that ends before its
    // announced height, or a hand-scanner frame without a line, fails.
    if (page_.unknownHeight && first) page_.height = y;
    if (y == 0 || y < page_.height) {
      logf("  page ended after %d of %d lines", y, page_.height);
      return fail(kPageEndedEarly);
    }
    return kTransferDone;
  }

  // The row that line y of a frame goes to; null for a line past the page
  // (more lines than announced, or a later pass longer than the first),
  // and with why set when the page cannot take the line.
  uint8_t* rowFor(int32_t y, bool first, Status& why) {
    if (!page_.unknownHeight && y >= page_.height) return nullptr;
    if (page_.direct()) return row_.data();
    if (first && page_.unknownHeight && !gathered_.grow()) {
      why = fail(SANE_STATUS_NO_MEM);
      return nullptr;
    }
    return gathered_.row(y);
  }

  Device& device_;
  const SaneApi& api_;
  TransferProgress& progress_;
  const Destination& to_;
  PageShape page_;
  GatheredPage gathered_;
  std::vector<uint8_t> row_;  // the one row of a page going straight to the sink
  // Left uninitialised: a small page touches only what it fills.
  std::unique_ptr<uint8_t[]> chunk_ = std::make_unique_for_overwrite<uint8_t[]>(kReadChunk);
  int channels_ = 0;  // passes read so far, as channel bits
};

}  // namespace

bool DibSink::begin(int depth, int32_t width, int32_t height) {
  dib_ = Dib::create(depth, width, height, false);
  if (dib_) dib_->setDpi(xdpi, ydpi);
  return dib_ != nullptr;
}

bool DibSink::put(int32_t y, const uint8_t* row) {
  std::memcpy(dib_->rowFromTop(y), row, dib_->rowBytes());
  return true;
}

bool DibSink::finish() { return dib_ != nullptr; }

Status readImage(Device& device, TransferProgress& progress, const Destination& to, bool started) {
  // The sink may write a file: past a file size limit that is a failed page.
  const FileSizeSignalHold hold;
  return PageReader(device, progress, to).read(started);
}

}  // namespace eztw
