// SPDX-License-Identifier: GPL-2.0-or-later
#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <limits>

#include "streaming_p.h"

namespace imaging {

// ---- area averaging ------------------------------------------------------------

std::vector<AreaReducer::Share> AreaReducer::shares(int source, int target) {
  // Source pixel i spans [i, i + 1), which is [i * s, (i + 1) * s) in target
  // pixels with s <= 1, so it touches at most two of them.
  std::vector<Share> out(size_t(std::max(source, 0)));
  // Each source pixel covers s target pixels, so the weights it hands out add up to s, and a
  // target pixel gathers a total weight of 1 once all its source pixels are in. Example, 5 to 2: s
  // = 0.4, and pixel 2 spans 0.8 to 1.2, so first = 0, weight0 = 0.2 and weight1 = 0.2. With a
  // source of 0 the loop does not run and the vector is empty.
  const double s = double(target) / source;
  for (int i = 0; i < source; ++i) {
    const double from = i * s;
    const double to = (i + 1) * s;
    // Clamped so that first never names a column or row past the last target index.
    const int first = std::min(int(from), target - 1);
    const double edge = first + 1;
    // The split into first + 1 happens only when that index exists. Otherwise the whole share
    // stays in first, with to capped at target so that nothing past the edge is counted.
    if (to > edge && first + 1 < target)
      out[size_t(i)] = {first, float(edge - from), float(to - edge)};
    else
      out[size_t(i)] = {first, float(std::min(to, double(target)) - from), 0.f};
  }
  return out;
}

// sums_ holds four floats per target pixel and row_ four per target column. The shares of columns
// and rows are worked out once here and reused for every pixel.
AreaReducer::AreaReducer(QSize source, QSize target)
    : target_(target),
      columns_(shares(source.width(), target.width())),
      rows_(shares(source.height(), target.height())),
      sums_(size_t(target.width()) * size_t(target.height()) * 4, 0.f),
      row_(size_t(target.width()) * 4, 0.f) {}

// R, G, B and A are byte offsets of the channels within one pixel, with A = -1 when there is no
// alpha, and Step is the number of bytes per pixel.
template <int R, int G, int B, int A, int Step>
void AreaReducer::reduceAcross(const uchar* pixels, int x0, int dx, int count) {
  const size_t columns = columns_.size();
  const uchar* p = pixels;
  // The input pointer moves by Step per pixel while the column moves by dx, so packed input pixels
  // can land on spaced-out source columns.
  for (int k = 0; k < count; ++k, p += Step) {
    const size_t x = size_t(x0 + k * dx);
    // x is unsigned, so a negative column also fails this test; the loop ends at the first column
    // out of range.
    if (x >= columns) break;
    float b = p[B], g = p[G], r = p[R], a = 255.f;
    if constexpr (A >= 0) {
      // Colours are premultiplied as they come in, so the averages match the premultiplied output.
      // The first pixel that is not fully opaque switches result() to an alpha format. Example:
      // alpha 128 and red 200 give f ≈ 0.502 and red ≈ 100.4.
      if (p[A] != 255) {
        opaque_ = false;
        a = p[A];
        const float f = a / 255.f;
        b *= f;
        g *= f;
        r *= f;
      }
    }
    const Share& c = columns_[x];
    // t[4..7] are the next target column. They are touched only when weight1 is nonzero, which
    // shares() allows only when that column exists.
    float* t = &row_[size_t(c.first) * 4];
    t[0] += b * c.weight0;
    t[1] += g * c.weight0;
    t[2] += r * c.weight0;
    t[3] += a * c.weight0;
    if (c.weight1 != 0.f) {
      t[4] += b * c.weight1;
      t[5] += g * c.weight1;
      t[6] += r * c.weight1;
      t[7] += a * c.weight1;
    }
  }
}

void AreaReducer::add(int y, const uchar* pixels, Layout layout, int x0, int dx, int count) {
  // Rows outside the source height are dropped. row_ is cleared so that it holds just this row's
  // reduction before addRowDown spreads it over target rows.
  if (y < 0 || size_t(y) >= rows_.size()) return;
  std::fill(row_.begin(), row_.end(), 0.f);
  switch (layout) {
    case Layout::Rgb:
      // Three bytes per pixel and no alpha, so every such pixel counts as opaque.
      reduceAcross<0, 1, 2, -1, 3>(pixels, x0, dx, count);
      break;
    case Layout::Rgba:
      reduceAcross<0, 1, 2, 3, 4>(pixels, x0, dx, count);
      break;
    case Layout::Bgra:
      reduceAcross<2, 1, 0, 3, 4>(pixels, x0, dx, count);
      break;
  }
  addRowDown(y);
}

void AreaReducer::addRgbValues(int y, const QRgb* pixels, int x0, int dx, int count) {
  // Unpacks each QRgb into R, G, B, A bytes so that the Rgba path can read it; 0xFF102030 becomes
  // 0x10, 0x20, 0x30, 0xFF.
  std::vector<uchar> bytes(size_t(count) * 4);
  for (int k = 0; k < count; ++k) {
    bytes[size_t(k) * 4] = uchar(qRed(pixels[k]));
    bytes[size_t(k) * 4 + 1] = uchar(qGreen(pixels[k]));
    bytes[size_t(k) * 4 + 2] = uchar(qBlue(pixels[k]));
    bytes[size_t(k) * 4 + 3] = uchar(qAlpha(pixels[k]));
  }
  add(y, bytes.data(), Layout::Rgba, x0, dx, count);
}

void AreaReducer::addRowDown(int y) {
  // The row's weight multiplies the column weights already in row_, so each source pixel adds its
  // area fraction of a target pixel. Reducing 4 x 4 to 2 x 2 gives each source pixel 0.5 x 0.5 =
  // 0.25, the mean of four.
  const Share& r = rows_[size_t(y)];
  const size_t stride = row_.size();
  float* first = &sums_[size_t(r.first) * stride];
  for (size_t i = 0; i < stride; ++i) first[i] += row_[i] * r.weight0;
  if (r.weight1 != 0.f) {
    float* second = first + stride;
    for (size_t i = 0; i < stride; ++i) second[i] += row_[i] * r.weight1;
  }
}

QImage AreaReducer::result() const {
  // The sums are already premultiplied, which is what Format_ARGB32_Premultiplied expects. When no
  // translucent pixel was seen, the alpha sums are ignored and RGB32 is used.
  QImage image(target_, opaque_ ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return image;
  // Rounds and clamps, since float sums can end up a little outside 0..255.
  const auto level = [](float v) { return int(std::clamp(std::lround(v), 0L, 255L)); };
  for (int y = 0; y < target_.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    const float* s = &sums_[size_t(y) * size_t(target_.width()) * 4];
    for (int x = 0; x < target_.width(); ++x, s += 4) {
      const int a = opaque_ ? 255 : level(s[3]);
      // sums_ is ordered B, G, R, A, so s[2] is red. Each colour is capped at alpha because a
      // premultiplied component may not exceed it.
      line[x] =
          qRgba(std::min(level(s[2]), a), std::min(level(s[1]), a), std::min(level(s[0]), a), a);
    }
  }
  return image;
}

// ---- BMP -----------------------------------------------------------------------

namespace {

// Compression codes of the BMP info header, and the sizes of the file, core and info headers; 124
// below is the largest header accepted.
constexpr quint32 kBiRgb = 0;
constexpr quint32 kBiBitfields = 3;
constexpr quint32 kBiAlphaBitfields = 6;
constexpr int kFileHeaderBytes = 14;
constexpr int kCoreHeaderBytes = 12;
constexpr int kInfoHeaderBytes = 40;
constexpr int kMaxSide = 1'000'000;

// One image's headers as streaming needs them. stride is the bytes of a row padded to four,
// pixelOffset is where the first stored row starts, and palette is filled only for 1, 4 and 8
// bits.
struct BmpLayout {
  int width = 0;
  int height = 0;
  bool topDown = false;
  int bits = 0;
  qint64 pixelOffset = 0;
  qint64 stride = 0;
  std::vector<QRgb> palette;
  quint32 masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
};

// Little-endian reads; the caller must make sure the bytes are there.
quint32 le32(const uchar* p) { return qFromLittleEndian<quint32>(p); }
quint16 le16(const uchar* p) { return qFromLittleEndian<quint16>(p); }

// Reads and checks the headers; false for anything not streamed here, and
// for offsets or sizes that do not fit the file.
bool readLayout(QIODevice& device, BmpLayout& out) {
  if (!device.seek(0)) return false;
  // Reads the file header and as much of an info header as a 124-byte one holds. Smaller files
  // give a shorter array, which is checked below before any field is read.
  const QByteArray head = device.read(kFileHeaderBytes + 124);
  const auto* p = reinterpret_cast<const uchar*>(head.constData());
  if (head.size() < kFileHeaderBytes + kCoreHeaderBytes || p[0] != 'B' || p[1] != 'M') return false;
  // The pixel offset sits at byte 10 of the file header, and the info header size follows it at
  // byte 14.
  out.pixelOffset = le32(p + 10);
  const quint32 headerSize = le32(p + 14);
  const uchar* h = p + kFileHeaderBytes;
  quint32 compression = kBiRgb;
  quint32 colours = 0;
  int entryBytes = 4;
  // The core header has 16-bit sizes with a signed height, and three-byte palette entries. The
  // info branch demands that the whole declared header was read.
  if (headerSize == kCoreHeaderBytes) {
    out.width = le16(h + 4);
    out.height = qint16(le16(h + 6));
    out.bits = le16(h + 10);
    entryBytes = 3;
  } else if (headerSize >= kInfoHeaderBytes && headerSize <= 124 &&
             head.size() >= kFileHeaderBytes + qsizetype(headerSize)) {
    // Info headers give signed 32-bit sizes, then the bit count at 14, the compression at 16 and
    // the palette length at 32.
    out.width = qint32(le32(h + 4));
    out.height = qint32(le32(h + 8));
    out.bits = le16(h + 14);
    compression = le32(h + 16);
    colours = le32(h + 32);
  } else {
    return false;
  }
  // The plane count must be 1; it sits at byte 8 of a core header and at byte 12 of the others.
  if (le16(h + (headerSize == kCoreHeaderBytes ? 8 : 12)) != 1) return false;  // planes
  if (out.height < 0) {
    // Negating the smallest qint32 would overflow, so that height is refused. Any other negative
    // height means the rows are stored top down.
    if (out.height == std::numeric_limits<qint32>::min()) return false;
    out.topDown = true;
    out.height = -out.height;
  }
  // Rows wider or taller than libpng's own limit are left to Qt, whose
  // allocation limit then decides.
  if (out.width <= 0 || out.height <= 0 || out.width > kMaxSide || out.height > kMaxSide)
    return false;
  // tableAt follows the end of everything before the pixels (headers, masks, palette), so the
  // final check can demand that pixelOffset lies past it.
  qint64 tableAt = kFileHeaderBytes + headerSize;
  if (compression == kBiRgb) {
    switch (out.bits) {
      case 16:
        // Uncompressed 16-bit pixels are 5-5-5, and 24 and 32 bits use the 8-bit masks without
        // alpha. 1, 4 and 8 bits go through the palette and keep no masks.
        out.masks[0] = 0x7C00, out.masks[1] = 0x03E0, out.masks[2] = 0x001F;
        break;
      case 24:
        out.masks[0] = 0xFF0000, out.masks[1] = 0xFF00, out.masks[2] = 0xFF;
        break;
      case 32:
        // Newer headers may give such pixels an alpha channel: left to Qt.
        if (headerSize > kInfoHeaderBytes) return false;
        out.masks[0] = 0xFF0000, out.masks[1] = 0xFF00, out.masks[2] = 0xFF;
        break;
      case 1:
      case 4:
      case 8:
        break;
      default:
        return false;
    }
  } else if ((compression == kBiBitfields || compression == kBiAlphaBitfields) &&
             (out.bits == 16 || out.bits == 32)) {
    // Alpha bit-fields bring a fourth mask; plain bit-fields bring three.
    const int maskCount = compression == kBiAlphaBitfields ? 4 : 3;
    // In a plain info header the masks follow it; larger headers hold them.
    QByteArray masks;
    if (headerSize == kInfoHeaderBytes) {
      // tableAt moves past the masks, so that neither a palette nor the pixels may overlap them.
      if (!device.seek(tableAt)) return false;
      masks = device.read(4 * maskCount);
      tableAt += 4 * maskCount;
    } else {
      masks = head.mid(kFileHeaderBytes + kInfoHeaderBytes, 4 * maskCount);
      // Larger headers also carry an alpha mask at byte 52 of the header. It is taken when the
      // header is long enough to hold it, giving four masks.
      if (headerSize >= 56 && maskCount == 3) masks += head.mid(kFileHeaderBytes + 52, 4);
    }
    if (masks.size() < 4 * maskCount) return false;
    for (int i = 0; i < masks.size() / 4 && i < 4; ++i)
      out.masks[i] = le32(reinterpret_cast<const uchar*>(masks.constData()) + 4 * i);
    // A zero colour mask is refused. A zero alpha mask is allowed and makes Channel return 255.
    for (int i = 0; i < 3; ++i)
      if (out.masks[i] == 0) return false;
  } else {
    return false;
  }
  if (out.bits <= 8) {
    const quint32 maxColours = 1u << out.bits;
    // A colour count of zero or above 2^bits means the full table. Example, 8 bits: 0 or 300 gives
    // 256 entries, and 16 gives 16.
    const quint32 count = colours == 0 || colours > maxColours ? maxColours : colours;
    if (!device.seek(tableAt)) return false;
    const QByteArray table = device.read(qint64(count) * entryBytes);
    if (table.size() != qsizetype(count) * entryBytes) return false;
    // The palette always has 2^bits entries, the missing ones black, so any pixel value indexes it
    // in range. Entries are stored blue first, hence e[2] for red.
    out.palette.assign(maxColours, qRgb(0, 0, 0));
    for (quint32 i = 0; i < count; ++i) {
      const auto* e = reinterpret_cast<const uchar*>(table.constData()) + i * entryBytes;
      out.palette[i] = qRgb(e[2], e[1], e[0]);
    }
    tableAt += qint64(count) * entryBytes;
  }
  // The pixels start after the headers and the table and end in the file.
  out.stride = (qint64(out.width) * out.bits + 31) / 32 * 4;
  return out.pixelOffset >= tableAt && out.pixelOffset + out.stride * out.height <= device.size();
}

// A mask's value scaled to 0..255.
struct Channel {
  // mask and shift locate the field; max is the mask shifted down, which is the field's largest
  // value.
  quint32 mask;
  int shift;
  quint32 max;
  explicit Channel(quint32 m) : mask(m), shift(0), max(0) {
    if (m == 0) return;
    while (!((m >> shift) & 1)) ++shift;
    max = m >> shift;
  }
  int operator()(quint32 v) const {
    // Scales with rounding to 0..255. Example, mask 0x7C00: shift 10 and max 31, so a field of 16
    // gives (16 * 255 + 15) / 31 = 132. A zero mask always gives 255.
    return max == 0 ? 255 : int((quint64((v & mask) >> shift) * 255 + max / 2) / max);
  }
};

}  // namespace

QSize streamableBmpSize(QIODevice& device) {
  // Left where it was: a reader may have read the headers already.
  const qint64 at = device.pos();
  BmpLayout layout;
  // readLayout seeks to the start and reads on, hence the seek back.
  const bool ok = readLayout(device, layout);
  device.seek(at);
  return ok ? QSize(layout.width, layout.height) : QSize();
}

QImage readBmpReduced(QIODevice& device, QSize target, const Cancelled& cancelled) {
  BmpLayout layout;
  // An empty target, or one larger than the picture in either direction, is refused, as
  // AreaReducer only reduces. On success the device is left at the first stored row.
  if (target.isEmpty() || !readLayout(device, layout) || target.width() > layout.width ||
      target.height() > layout.height || !device.seek(layout.pixelOffset))
    return {};
  AreaReducer reducer(QSize(layout.width, layout.height), target);
  // raw holds one stored row with its padding, and row holds the same row as QRgb values.
  std::vector<uchar> raw(size_t(layout.stride));
  std::vector<QRgb> row(size_t(layout.width));
  const Channel red(layout.masks[0]), green(layout.masks[1]), blue(layout.masks[2]),
      alpha(layout.masks[3]);
  // 32-bit pixels without an alpha mask are opaque, as Qt reads them.
  const bool hasAlpha = layout.masks[3] != 0;
  for (int i = 0; i < layout.height; ++i) {
    // Checked before every row, so a cancel costs at most one row; it yields a null image.
    if (cancelled && cancelled()) return {};
    // A file that ends before its last row yields a null image.
    if (device.read(reinterpret_cast<char*>(raw.data()), layout.stride) != layout.stride) return {};
    const uchar* s = raw.data();
    switch (layout.bits) {
      case 1:
      case 4:
      case 8: {
        const int bits = layout.bits;
        // Pixels below 8 bits are packed from the high bits down. Example, 4 bits at x = 3:
        // perByte is 2 and shift is 8 - 4 * 2 = 0, the low nibble of s[1]; x = 2 takes the high
        // nibble.
        const int perByte = 8 / bits;
        const int valueMask = (1 << bits) - 1;
        for (int x = 0; x < layout.width; ++x) {
          const int shift = 8 - bits * (x % perByte + 1);
          row[size_t(x)] = layout.palette[size_t((s[x / perByte] >> shift) & valueMask)];
        }
        break;
      }
      case 24:
        // 24-bit pixels are stored blue, green, red.
        for (int x = 0; x < layout.width; ++x, s += 3) row[size_t(x)] = qRgb(s[2], s[1], s[0]);
        break;
      case 16:
      case 32:
        for (int x = 0; x < layout.width; ++x) {
          // 16-bit and 32-bit pixels are little-endian values split by the masks.
          const quint32 v = layout.bits == 16 ? le16(s + 2 * x) : le32(s + 4 * x);
          row[size_t(x)] = qRgba(red(v), green(v), blue(v), hasAlpha ? alpha(v) : 255);
        }
        break;
    }
    // Bottom-up files store the last picture row first.
    const int y = layout.topDown ? i : layout.height - 1 - i;
    reducer.add(y, row.data(), 0, 1, layout.width);
  }
  return reducer.result();
}

}  // namespace imaging
