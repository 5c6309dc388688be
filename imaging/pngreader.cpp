// SPDX-License-Identifier: GPL-2.0-or-later
// PNG files read row by row straight into a smaller size. libpng reads the
// header; interlaced files it decodes whole. For the others inflating is
// most of the work, so it runs on a thread of its own with ISA-L's inflate
// (about twice as fast as zlib's) and hands blocks of raw rows to the
// calling thread, which unfilters, expands and reduces them meanwhile.
#include <isa-l/igzip_lib.h>
#include <png.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <QCoreApplication>
#include <QIODevice>
#include <QThread>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "streaming_p.h"

namespace imaging {

namespace {

// ---- libpng ----------------------------------------------------------------------

struct PngInput {
  QIODevice* device;
};

void readFromDevice(png_structp png, png_bytep out, size_t length) {
  auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
  if (input->device->read(reinterpret_cast<char*>(out), qint64(length)) != qint64(length))
    png_error(png, "file ends early");
}

// Failures are results here, not messages: the load just fails.
void quietWarning(png_structp, png_const_charp) {}
[[noreturn]] void quietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// The header as libpng accepted it, for decoding the rows without libpng.
struct PngHeader {
  int width = 0;
  int height = 0;
  int bitDepth = 0;
  int colourType = 0;
  // Palette entries as R, G, B, A; those the file does not give are opaque
  // black, as libpng expands them.
  std::array<std::array<uchar, 4>, 256> palette{};
  bool transparent = false;  // a tRNS chunk: palette alphas or a colour key
  png_color_16 key{};        // the colour key of a grey or RGB picture
};

// What crosses the setjmp boundary: only plain data and objects owned by the
// caller, so that libpng's longjmp on an error skips no destructor.
struct PngJob {
  QSize target;
  PngDecoder decoder;
  const Cancelled* cancelled;
  std::vector<uchar>* row;
  std::vector<AreaReducer>* holder;  // gets the reducer once the size is known
  PngHeader* header;
  bool finished = false;   // libpng decoded the picture
  bool pipelined = false;  // the header is read; the rows are for the pipeline
};

void runPng(png_structp png, png_infop info, PngJob* job) {
  if (setjmp(png_jmpbuf(png))) return;
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (width == 0 || height == 0 || job->target.width() > int(width) ||
      job->target.height() > int(height))
    return;
  // Every kind becomes 8-bit RGB or RGBA. A damaged checksum costs a wrong
  // pixel at worst, so the checksums are not worked out.
  png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#ifdef PNG_IGNORE_ADLER32
  png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  const bool interlaced = png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7;
  if (!interlaced && job->decoder == PngDecoder::Pipelined) {
    PngHeader& h = *job->header;
    h.width = int(width);
    h.height = int(height);
    h.bitDepth = png_get_bit_depth(png, info);
    h.colourType = png_get_color_type(png, info);
    for (auto& entry : h.palette) entry = {0, 0, 0, 255};
    png_colorp palette = nullptr;
    int entries = 0;
    if (png_get_PLTE(png, info, &palette, &entries) != 0)
      for (int i = 0; i < std::min(entries, 256); ++i)
        h.palette[size_t(i)] = {palette[i].red, palette[i].green, palette[i].blue, 255};
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    png_color_16p key = nullptr;
    if (png_get_tRNS(png, info, &alphas, &alphaCount, &key) != 0) {
      h.transparent = true;
      if (h.colourType == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; alphas && i < std::min(alphaCount, 256); ++i)
          h.palette[size_t(i)][3] = alphas[i];
        h.transparent = alphaCount > 0;
      } else if (key) {
        h.key = *key;
      }
    }
    job->pipelined = true;
    return;
  }
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_read_update_info(png, info);
  const int channels = png_get_channels(png, info);
  if ((channels != 3 && channels != 4) || png_get_rowbytes(png, info) != size_t(width) * channels)
    return;
  const AreaReducer::Layout layout =
      channels == 4 ? AreaReducer::Layout::Rgba : AreaReducer::Layout::Rgb;
  job->row->resize(size_t(width) * 4);
  job->holder->emplace_back(QSize(int(width), int(height)), job->target);
  AreaReducer& reducer = job->holder->back();
  png_bytep row = job->row->data();
  // Without interlace handling libpng hands out each pass as a small image
  // of its own; every pixel still comes exactly once.
  const int passes = interlaced ? PNG_INTERLACE_ADAM7_PASSES : 1;
  for (int pass = 0; pass < passes; ++pass) {
    const png_uint_32 cols = interlaced ? PNG_PASS_COLS(width, pass) : width;
    const png_uint_32 rows = interlaced ? PNG_PASS_ROWS(height, pass) : height;
    if (cols == 0 || rows == 0) continue;
    const int x0 = interlaced ? int(PNG_PASS_START_COL(pass)) : 0;
    const int dx = interlaced ? 1 << PNG_PASS_COL_SHIFT(pass) : 1;
    for (png_uint_32 i = 0; i < rows; ++i) {
      if (*job->cancelled && (*job->cancelled)()) return;
      png_read_row(png, row, nullptr);
      const int y = interlaced ? int(PNG_ROW_FROM_PASS_ROW(i, pass)) : int(i);
      reducer.add(y, row, layout, x0, dx, int(cols));
    }
  }
  job->finished = true;
}

// ---- the pipeline between the two threads ---------------------------------------

// A few blocks of raw rows going round between the inflating thread, which
// fills them in order, and the reducing thread, which empties them in order.
class RowBlocks {
 public:
  RowBlocks(size_t blockBytes, int blocks) : blocks_(size_t(blocks)) {
    for (Block& b : blocks_) b.bytes.resize(blockBytes);
  }

  struct Block {
    std::vector<uchar> bytes;
    int rows = 0;
  };

  // The next block to fill, once the reducer has emptied it; none once the
  // reducer has given up.
  Block* toFill() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopped_ || filled_ - emptied_ < blocks_.size(); });
    return stopped_ ? nullptr : &blocks_[filled_ % blocks_.size()];
  }
  void filled() {
    std::lock_guard lock(mutex_);
    ++filled_;
    changed_.notify_all();
  }
  // No more blocks will come.
  void end() {
    std::lock_guard lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }

  // The next filled block; none when the inflater has ended without one.
  Block* toEmpty() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return ended_ || filled_ > emptied_; });
    return filled_ > emptied_ ? &blocks_[emptied_ % blocks_.size()] : nullptr;
  }
  void emptied() {
    std::lock_guard lock(mutex_);
    ++emptied_;
    changed_.notify_all();
  }
  // The reducer wants no more blocks.
  void stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Block> blocks_;
  size_t filled_ = 0;
  size_t emptied_ = 0;
  bool ended_ = false;
  bool stopped_ = false;
};

constexpr size_t kBlockBytes = 256 * 1024;
constexpr int kBackgroundNice = 5;
constexpr int kBlocks = 4;
constexpr qint64 kInputBytes = 128 * 1024;
constexpr quint32 kMaxChunkLength = 0x7FFFFFFF;

// libpng reads a chunk's data in pieces of this many bytes (its own
// PNG_IDAT_READ_SIZE) and fails at the first piece the file cannot fill.
constexpr qint64 kLibpngPiece = PNG_IDAT_READ_SIZE;

// The image data, read across consecutive IDAT chunks from the header of the
// first one on. Their checksums are not checked, as libpng is told above. A
// file that ends inside a chunk gives what libpng would have used of it.
class ImageData {
 public:
  explicit ImageData(QIODevice& device) : device_(device) {}

  // Up to `n` bytes; 0 once the data ends: another chunk, or the file's end.
  qint64 read(uchar* out, qint64 n) {
    while (left_ == 0) {
      uchar head[8];
      if (ended_ || (started_ && device_.skip(4) != 4) ||
          device_.read(reinterpret_cast<char*>(head), 8) != 8)
        return 0;
      started_ = true;
      length_ = qFromBigEndian<quint32>(head);
      if (std::memcmp(head + 4, "IDAT", 4) != 0 || length_ > kMaxChunkLength) return 0;
      left_ = length_;
    }
    if (ended_) return 0;
    const qint64 want = std::min<qint64>(n, left_);
    const qint64 got = std::max<qint64>(0, device_.read(reinterpret_cast<char*>(out), want));
    if (got < want) {
      // Only the pieces that came whole count.
      ended_ = true;
      const qint64 at = length_ - left_;
      return std::max<qint64>(0, (at + got) / kLibpngPiece * kLibpngPiece - at);
    }
    left_ -= quint32(got);
    return got;
  }

  // Whether the rest of the current chunk and its checksum are in the file.
  bool chunkComplete() {
    return !ended_ && started_ && device_.skip(qint64(left_) + 4) == qint64(left_) + 4;
  }

 private:
  QIODevice& device_;
  quint32 length_ = 0;
  quint32 left_ = 0;
  bool started_ = false;
  bool ended_ = false;
};

// After the last row libpng reads on to the end of the stream, its
// Adler-32 included, and to the end of the chunk that holds it; a file cut
// before them is refused, so it is here too. Damage found on the way is only
// a warning for libpng.
bool finishStream(inflate_state& state, ImageData& data, std::vector<uchar>& input) {
  uchar scratch[4096];
  while (state.block_state != ISAL_BLOCK_FINISH) {
    if (state.avail_in == 0) {
      const qint64 n = data.read(input.data(), qint64(input.size()));
      if (n <= 0) return false;
      state.next_in = input.data();
      state.avail_in = quint32(n);
    }
    state.next_out = scratch;
    state.avail_out = sizeof scratch;
    if (isal_inflate(&state) != ISAL_DECOMP_OK) return data.chunkComplete();
  }
  // The checksum's bytes, some of which the inflater may have read ahead.
  qint64 trailer = 4 - std::max(0, state.read_in_length) / 8;
  trailer -= std::min<qint64>(std::max<qint64>(trailer, 0), state.avail_in);
  while (trailer > 0) {
    const qint64 n = data.read(input.data(), trailer);
    if (n <= 0) return false;
    trailer -= n;
  }
  return data.chunkComplete();
}

// Inflates `rows` rows of `stride` bytes into the blocks, `rowsPerBlock` to
// each; false when the data
// is damaged or ends early, or the reducer stopped.
bool inflateRows(QIODevice& device, size_t stride, int rowsPerBlock, int rows, RowBlocks& blocks) {
  ImageData data(device);
  // The zlib header, read here so that the stream can be inflated raw: the
  // Adler-32 at its end is not checked, as libpng is told above.
  uchar header[2];
  for (int got = 0; got < 2;) {
    const qint64 n = data.read(header + got, 2 - got);
    if (n <= 0) return false;
    got += int(n);
  }
  const int method = header[0] & 0x0F;
  const int window = header[0] >> 4;
  const bool dictionary = header[1] & 0x20;
  if (method != 8 || window > 7 || dictionary || (header[0] << 8 | header[1]) % 31 != 0)
    return false;
  auto state = std::make_unique<inflate_state>();
  isal_inflate_init(state.get());
  state->crc_flag = ISAL_DEFLATE;
  state->hist_bits = quint32(window + 8);
  std::vector<uchar> input(kInputBytes);
  for (int done = 0; done < rows;) {
    RowBlocks::Block* block = blocks.toFill();
    if (!block) return false;
    block->rows = std::min(rowsPerBlock, rows - done);
    state->next_out = block->bytes.data();
    state->avail_out = quint32(size_t(block->rows) * stride);
    while (state->avail_out > 0) {
      if (state->block_state == ISAL_BLOCK_FINISH) return false;  // fewer rows than the header says
      if (state->avail_in == 0) {
        const qint64 n = data.read(input.data(), kInputBytes);
        if (n <= 0) return false;
        state->next_in = input.data();
        state->avail_in = quint32(n);
      }
      if (isal_inflate(state.get()) != ISAL_DECOMP_OK) return false;
    }
    blocks.filled();
    done += block->rows;
  }
  return finishStream(*state, data, input);
}

// ---- unfiltering and expanding ----------------------------------------------------

inline uchar paeth(int a, int b, int c) {
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  return uchar(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

#ifdef __SSE2__
// The Paeth filter a pixel at a time, its channels side by side in 16-bit
// lanes: each pixel still waits for its left neighbour, but not each byte.
template <size_t Bpp>
void unpaethPixels(uchar* row, const uchar* above, size_t n) {
  static_assert(Bpp >= 3 && Bpp <= 8);
  const __m128i zero = _mm_setzero_si128();
  // Bytes gathered in a register, not through memory: a few small stores
  // read back as one wider load would stall every pixel.
  const auto load = [zero](const uchar* p) {
    quint64 v = 0;
    for (size_t k = 0; k < Bpp; ++k) v |= quint64(p[k]) << (8 * k);
    return _mm_unpacklo_epi8(_mm_cvtsi64_si128(qint64(v)), zero);
  };
  const auto abs16 = [zero](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
  __m128i a = zero, c = zero;  // left and upper left, none for the first pixel
  for (size_t i = 0; i + Bpp <= n; i += Bpp) {
    const __m128i b = load(above + i);
    const __m128i bc = _mm_sub_epi16(b, c);
    const __m128i ac = _mm_sub_epi16(a, c);
    const __m128i pa = abs16(bc);
    const __m128i pb = abs16(ac);
    const __m128i pc = abs16(_mm_add_epi16(bc, ac));
    const __m128i least = _mm_min_epi16(_mm_min_epi16(pa, pb), pc);
    // Ties go to a, then b, as the filter says.
    const __m128i isA = _mm_cmpeq_epi16(least, pa);
    const __m128i isB = _mm_cmpeq_epi16(least, pb);
    __m128i predicted = _mm_or_si128(_mm_and_si128(isB, b), _mm_andnot_si128(isB, c));
    predicted = _mm_or_si128(_mm_and_si128(isA, a), _mm_andnot_si128(isA, predicted));
    // Added bytewise, so each lane wraps at 256 and its high byte stays 0.
    const __m128i x = _mm_add_epi8(load(row + i), predicted);
    const quint64 out = quint64(_mm_cvtsi128_si64(_mm_packus_epi16(x, zero)));
    for (size_t k = 0; k < Bpp; ++k) row[i + k] = uchar(out >> (8 * k));
    a = x;
    c = b;
  }
}
#endif

// Undoes the row's filter in place; `above` is the previous row, unfiltered
// (zeros for the first). False for an unknown filter.
bool unfilter(uchar filter, uchar* row, const uchar* above, size_t n, size_t bpp) {
  switch (filter) {
    case 0:
      return true;
    case 1:
      for (size_t i = bpp; i < n; ++i) row[i] = uchar(row[i] + row[i - bpp]);
      return true;
    case 2:
      for (size_t i = 0; i < n; ++i) row[i] = uchar(row[i] + above[i]);
      return true;
    case 3:
      for (size_t i = 0; i < bpp && i < n; ++i) row[i] = uchar(row[i] + (above[i] >> 1));
      for (size_t i = bpp; i < n; ++i) row[i] = uchar(row[i] + ((row[i - bpp] + above[i]) >> 1));
      return true;
    case 4:
#ifdef __SSE2__
      switch (bpp) {
        case 3:
          return unpaethPixels<3>(row, above, n), true;
        case 4:
          return unpaethPixels<4>(row, above, n), true;
        case 6:
          return unpaethPixels<6>(row, above, n), true;
        case 8:
          return unpaethPixels<8>(row, above, n), true;
      }
#endif
      for (size_t i = 0; i < bpp && i < n; ++i) row[i] = uchar(row[i] + above[i]);
      for (size_t i = bpp; i < n; ++i)
        row[i] = uchar(row[i] + paeth(row[i - bpp], above[i], above[i - bpp]));
      return true;
    default:
      return false;
  }
}

// 16 bits to 8 with rounding, exactly as libpng's png_set_scale_16 does it.
inline uchar scale16(const uchar* p) {
  const int high = p[0];
  return uchar(high + (((p[1] - high + 128) * 65535) >> 24));
}

// Turns unfiltered rows into 8-bit RGB or RGBA pixels the way libpng's
// expand, scale-16 and grey-to-RGB transformations do.
class RowExpander {
 public:
  explicit RowExpander(const PngHeader& h)
      : h_(h),
        alpha_((h.colourType & PNG_COLOR_MASK_ALPHA) || h.transparent),
        out_(size_t(h.width) * 4) {}

  bool hasAlpha() const { return alpha_; }

  // The pixels of `row`, possibly `row` itself.
  const uchar* expand(const uchar* row) {
    const int w = h_.width;
    const int depth = h_.bitDepth;
    uchar* o = out_.data();
    switch (h_.colourType) {
      case PNG_COLOR_TYPE_RGB:
        if (depth == 8 && !alpha_) return row;
        for (int x = 0; x < w; ++x) {
          if (depth == 8) {
            const uchar* p = row + 3 * x;
            *o++ = p[0], *o++ = p[1], *o++ = p[2];
            *o++ = p[0] == (h_.key.red & 0xFF) && p[1] == (h_.key.green & 0xFF) &&
                           p[2] == (h_.key.blue & 0xFF)
                       ? 0
                       : 255;
          } else {
            const uchar* p = row + 6 * x;
            *o++ = scale16(p), *o++ = scale16(p + 2), *o++ = scale16(p + 4);
            if (alpha_)
              *o++ = qFromBigEndian<quint16>(p) == h_.key.red &&
                             qFromBigEndian<quint16>(p + 2) == h_.key.green &&
                             qFromBigEndian<quint16>(p + 4) == h_.key.blue
                         ? 0
                         : 255;
          }
        }
        return out_.data();
      case PNG_COLOR_TYPE_RGB_ALPHA:
        if (depth == 8) return row;
        for (int i = 0; i < 4 * w; ++i) *o++ = scale16(row + 2 * i);
        return out_.data();
      case PNG_COLOR_TYPE_GRAY_ALPHA:
        for (int x = 0; x < w; ++x) {
          const uchar v = depth == 8 ? row[2 * x] : scale16(row + 4 * x);
          *o++ = v, *o++ = v, *o++ = v;
          *o++ = depth == 8 ? row[2 * x + 1] : scale16(row + 4 * x + 2);
        }
        return out_.data();
      case PNG_COLOR_TYPE_GRAY:
        for (int x = 0; x < w; ++x) {
          uchar v;
          bool keyed;
          if (depth == 16) {
            const quint16 value = qFromBigEndian<quint16>(row + 2 * x);
            v = scale16(row + 2 * x);
            keyed = value == h_.key.gray;
          } else {
            const int value = sample(row, x, depth);
            const int max = (1 << depth) - 1;
            v = uchar(value * (255 / max));
            keyed = value == (h_.key.gray & max);
          }
          *o++ = v, *o++ = v, *o++ = v;
          if (alpha_) *o++ = keyed ? 0 : 255;
        }
        return out_.data();
      case PNG_COLOR_TYPE_PALETTE:
        for (int x = 0; x < w; ++x) {
          const auto& entry = h_.palette[size_t(sample(row, x, depth))];
          *o++ = entry[0], *o++ = entry[1], *o++ = entry[2];
          if (alpha_) *o++ = entry[3];
        }
        return out_.data();
      default:
        return nullptr;
    }
  }

 private:
  // Sample `x` of a row packed at `depth` bits (at most 8), leftmost in the
  // high bits.
  static int sample(const uchar* row, int x, int depth) {
    if (depth == 8) return row[x];
    const int perByte = 8 / depth;
    const int shift = 8 - depth * (x % perByte + 1);
    return (row[x / perByte] >> shift) & ((1 << depth) - 1);
  }

  const PngHeader& h_;
  const bool alpha_;
  std::vector<uchar> out_;
};

// Unfilters, expands and reduces the rows as the inflater hands them over;
// true once every row is in.
bool reduceRows(RowBlocks& blocks, const PngHeader& h, size_t rowBytes, size_t bpp,
                AreaReducer& reducer, const Cancelled& cancelled) {
  RowExpander expander(h);
  const AreaReducer::Layout layout =
      expander.hasAlpha() ? AreaReducer::Layout::Rgba : AreaReducer::Layout::Rgb;
  const size_t stride = rowBytes + 1;
  std::vector<uchar> previous(rowBytes, 0);
  const uchar* above = previous.data();
  int y = 0;
  while (RowBlocks::Block* block = blocks.toEmpty()) {
    for (int r = 0; r < block->rows; ++r, ++y) {
      if (cancelled && cancelled()) return false;
      uchar* row = block->bytes.data() + size_t(r) * stride;
      if (!unfilter(row[0], row + 1, above, rowBytes, bpp)) return false;
      const uchar* pixels = expander.expand(row + 1);
      if (!pixels) return false;
      reducer.add(y, pixels, layout, 0, 1, h.width);
      above = row + 1;
    }
    // The block goes back to the inflater: keep its last row for the next.
    std::memcpy(previous.data(), above, rowBytes);
    above = previous.data();
    blocks.emptied();
  }
  return y == h.height;
}

enum class Pipeline { Done, Failed, NoThread };

Pipeline runPipeline(QIODevice& device, const PngHeader& h, AreaReducer& reducer,
                     const Cancelled& cancelled) {
  static const std::array<int, 7> kChannels = {1, 0, 3, 1, 2, 0, 4};  // by colour type
  if (h.colourType < 0 || h.colourType >= int(kChannels.size()) || kChannels[h.colourType] == 0)
    return Pipeline::Failed;
  const size_t bits = size_t(kChannels[h.colourType]) * size_t(h.bitDepth);
  const size_t rowBytes = (size_t(h.width) * bits + 7) / 8;
  const size_t bpp = std::max<size_t>(1, bits / 8);  // the filters' distance
  const size_t stride = rowBytes + 1;                // each row starts with its filter byte
  const int rowsPerBlock = int(std::max<size_t>(1, kBlockBytes / stride));
  // libpng's position is just past the first IDAT chunk's length and type.
  if (!device.seek(device.pos() - 8)) return Pipeline::Failed;
  // Out of memory fails the file; the exception neither leaves this function
  // nor a thread.
  std::optional<RowBlocks> blocks;
  try {
    blocks.emplace(size_t(rowsPerBlock) * stride, kBlocks);
  } catch (const std::bad_alloc&) {
    return Pipeline::Failed;
  }
  bool inflated = false;
  // A decode already off the GUI thread (a preview in the background) gives
  // its second thread a lower priority, so that the two of them do not
  // crowd the GUI thread out of a loaded machine.
  const bool background = QCoreApplication::instance() &&
                          QThread::currentThread() != QCoreApplication::instance()->thread();
  std::thread inflater;
  try {
    inflater = std::thread([&, background] {
#ifdef __linux__
      if (background) {
        const id_t self = id_t(::syscall(SYS_gettid));
        errno = 0;
        const int nice = ::getpriority(PRIO_PROCESS, self);
        if (errno == 0) ::setpriority(PRIO_PROCESS, self, std::min(nice + kBackgroundNice, 19));
      }
#endif
      try {
        inflated = inflateRows(device, stride, rowsPerBlock, h.height, *blocks);
      } catch (const std::bad_alloc&) {
        inflated = false;
      }
      blocks->end();
    });
  } catch (const std::system_error&) {
    return Pipeline::NoThread;
  }
  bool reduced = false;
  try {
    reduced = reduceRows(*blocks, h, rowBytes, bpp, reducer, cancelled);
  } catch (const std::bad_alloc&) {
    reduced = false;
  }
  blocks->stop();
  inflater.join();
  return reduced && inflated ? Pipeline::Done : Pipeline::Failed;
}

}  // namespace

QImage readPngReduced(QIODevice& device, QSize target, const Cancelled& cancelled,
                      PngDecoder decoder) {
  if (target.isEmpty()) return {};
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
  if (!png) return {};
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return {};
  }
  const qint64 start = device.pos();
  PngInput input{&device};
  png_set_read_fn(png, &input, readFromDevice);
  std::vector<uchar> row;
  std::vector<AreaReducer> holder;
  PngHeader header;
  PngJob job{target, decoder, &cancelled, &row, &holder, &header};
  runPng(png, info, &job);
  png_destroy_read_struct(&png, &info, nullptr);
  if (job.pipelined) {
    AreaReducer reducer(QSize(header.width, header.height), target);
    switch (runPipeline(device, header, reducer, cancelled)) {
      case Pipeline::Done:
        return reducer.result();
      case Pipeline::Failed:
        return {};
      case Pipeline::NoThread:
        // No second thread to be had: libpng alone, from the start.
        if (!device.seek(start)) return {};
        return readPngReduced(device, target, cancelled, PngDecoder::Libpng);
    }
  }
  if (!job.finished || holder.empty()) return {};
  return holder.back().result();
}

}  // namespace imaging
