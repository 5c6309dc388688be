// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <climits>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "bitmap.h"
#include "jpeg_p.h"

namespace imaging {

namespace {

// ---- the file's segments ---------------------------------------------------------

constexpr uchar kSof1 = 0xC1;  // sequential, Huffman, 8- or 16-bit tables
constexpr uchar kSof2 = 0xC2;  // progressive, Huffman
constexpr uchar kDht = 0xC4;
constexpr uchar kSoi = 0xD8;
constexpr uchar kEoi = 0xD9;
constexpr uchar kSos = 0xDA;
constexpr uchar kDqt = 0xDB;
constexpr uchar kDri = 0xDD;
constexpr uchar kApp0 = 0xE0;   // JFIF: tells libjpeg the colour space
constexpr uchar kApp14 = 0xEE;  // Adobe: the same

bool isRestart(uchar m) { return m >= 0xD0 && m <= 0xD7; }
bool isFrame(uchar m) { return m >= 0xC0 && m <= 0xCF && m != kDht && m != 0xC8 && m != 0xCC; }
int u16At(const uchar* p) { return p[0] << 8 | p[1]; }

struct Segment {
  uchar marker;
  const uchar* body;   // after the length
  size_t length;       // of the body
  const uchar* coded;  // a scan's entropy-coded data, restart markers included
  size_t codedLength;
};

// Where entropy-coded data starting at `p` ends: at the first marker other
// than a restart marker (0xFF 0x00 is a stuffed 0xFF; 0xFF runs are fill).
const uchar* codedEnd(const uchar* p, const uchar* end) {
  for (;;) {
    p = static_cast<const uchar*>(std::memchr(p, 0xFF, size_t(end - p)));
    if (!p || p + 1 >= end) return end;
    const uchar next = p[1];
    if (next != 0x00 && next != 0xFF && !isRestart(next)) return p;
    ++p;
  }
}

// The segments of `data` up to the end of the image, at most `maxScans`
// scans of them: false when there are more. Stops quietly where the
// structure breaks; libjpeg judges what follows.
bool readSegments(const uchar* data, size_t size, int maxScans, std::vector<Segment>& out) {
  const uchar* end = data + size;
  if (size < 2 || data[0] != 0xFF || data[1] != kSoi) return true;
  const uchar* p = data + 2;
  int scans = 0;
  while (end - p >= 2) {
    if (p[0] != 0xFF) return true;
    const uchar marker = p[1];
    if (marker == 0xFF) {  // fill before a marker
      ++p;
      continue;
    }
    p += 2;
    if (marker == kEoi) return true;
    if (isRestart(marker) || marker == 0x01) continue;  // no length
    if (end - p < 2) return true;
    const size_t length = size_t(u16At(p));
    if (length < 2 || size_t(end - p) < length) return true;
    Segment s{marker, p + 2, length - 2, nullptr, 0};
    p += length;
    if (marker == kSos) {
      if (++scans > maxScans) return false;
      const uchar* stop = codedEnd(p, end);
      s.coded = p;
      s.codedLength = size_t(stop - p);
      p = stop;
    }
    out.push_back(s);
  }
  return true;
}

// ---- DC scans to a sequential file ---------------------------------------------

// A DC Huffman table, decoded the canonical way: codes of each length are
// consecutive, starting at mincode.
struct HuffmanTable {
  bool defined = false;
  int mincode[17] = {};
  int maxcode[17] = {};  // -1: no code of this length
  int valptr[17] = {};
  uchar values[256] = {};

  bool set(const uchar* counts, const uchar* symbols, int total) {
    int code = 0, k = 0;
    for (int l = 1; l <= 16; ++l) {
      const int n = counts[l - 1];
      valptr[l] = k;
      mincode[l] = code;
      maxcode[l] = n ? code + n - 1 : -1;
      code += n;
      k += n;
      if (code > (1 << l)) return false;
      code <<= 1;
    }
    std::memcpy(values, symbols, size_t(total));
    defined = true;
    return true;
  }
};

// Reads entropy-coded bits, taking out stuffed zero bytes. Any attempt to
// read past the data, or into a marker, marks the reader failed.
struct BitReader {
  const uchar* p;
  const uchar* end;
  uint32_t byte = 0;
  int left = 0;
  bool failed = false;

  int bit() {
    if (left == 0) {
      if (p >= end || (p[0] == 0xFF && (p + 1 >= end || p[1] != 0x00))) {
        failed = true;
        return 0;
      }
      byte = *p;
      p += byte == 0xFF ? 2 : 1;
      left = 8;
    }
    return int(byte >> --left) & 1;
  }
  int bits(int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) v = v << 1 | bit();
    return v;
  }
  int decode(const HuffmanTable& t) {
    int code = bit();
    for (int l = 1; l <= 16 && !failed; ++l) {
      if (code <= t.maxcode[l]) return t.values[t.valptr[l] + code - t.mincode[l]];
      code = code << 1 | bit();
    }
    failed = true;
    return 0;
  }
  // The restart marker `n` (0 to 7) after an interval: the rest of the byte
  // is padding.
  bool restart(int n) {
    left = 0;
    while (p < end && p[0] == 0xFF && p + 1 < end && p[1] == 0xFF) ++p;
    if (end - p < 2 || p[0] != 0xFF || p[1] != 0xD0 + n) return false;
    p += 2;
    return true;
  }
};

// Writes entropy-coded bits, stuffing a zero after every 0xFF.
struct BitWriter {
  QByteArray& out;
  uint32_t acc = 0;
  int count = 0;

  void put(uint32_t value, int n) {
    acc = (acc << n) | (value & ((1u << n) - 1));
    count += n;
    while (count >= 8) {
      const auto b = char(acc >> (count - 8));
      out.append(b);
      if (uchar(b) == 0xFF) out.append('\0');
      count -= 8;
    }
    acc &= (1u << count) - 1;
  }
  void flush() {
    if (count) put(0x7F, 8 - count);  // padded with ones
  }
};

struct Component {
  int id, h, v, table;
  size_t across, down;          // blocks in its padded plane
  size_t usedAcross, usedDown;  // blocks that carry the picture
  std::vector<qint16> dc;
  std::array<quint16, 64> quant{};  // latched at its first scan
  bool latched = false;
  bool wideQuant = false;
};

// At 1/8 libjpeg gives a component as many pixels per block as its
// sampling lets it double (a 4:2:0 frame's chroma gets 2 x 2) rather than
// upsample; only a component left at one pixel per block uses its DC alone.
bool onlyDcAtOneEighth(int h, int v, int hMax, int vMax) {
  return hMax % (2 * h) != 0 || vMax % (2 * v) != 0;
}

constexpr int kDcBits = 5;  // our DC table: category c has the 5-bit code c
constexpr int kMaxCategory = 15;

void appendSegment(QByteArray& out, uchar marker, const QByteArray& body) {
  out.append(char(0xFF));
  out.append(char(marker));
  out.append(char((body.size() + 2) >> 8));
  out.append(char((body.size() + 2) & 0xFF));
  out.append(body);
}

}  // namespace

QByteArray jpegDcAsSequential(const uchar* data, size_t size) {
  std::vector<Segment> segments;
  if (!readSegments(data, size, kMaxJpegScans, segments)) return {};
  HuffmanTable tables[4];
  std::array<quint16, 64> quant[4];
  bool quantDefined[4] = {};
  bool quantWide[4] = {};
  int restartInterval = 0;
  std::vector<Component> comps;
  QByteArray colourMarkers;
  int width = 0, height = 0, hMax = 1, vMax = 1;
  size_t mcusAcross = 0, mcusDown = 0;
  bool sawDc = false;

  for (const Segment& s : segments) {
    const uchar* b = s.body;
    if (s.marker == kApp0 || s.marker == kApp14) {
      if (comps.empty())
        appendSegment(colourMarkers, s.marker,
                      QByteArray(reinterpret_cast<const char*>(b), qsizetype(s.length)));
    } else if (s.marker == kDqt) {
      for (size_t at = 0; at < s.length;) {
        const int wide = b[at] >> 4, id = b[at] & 15;
        const size_t bytes = wide ? 128 : 64;
        if (wide > 1 || id > 3 || s.length - at - 1 < bytes) return {};
        for (int i = 0; i < 64; ++i)
          quant[id][size_t(i)] = wide ? quint16(u16At(b + at + 1 + 2 * i)) : b[at + 1 + i];
        quantDefined[id] = true;
        quantWide[id] = wide;
        at += 1 + bytes;
      }
    } else if (s.marker == kDht) {
      for (size_t at = 0; at < s.length;) {
        if (s.length - at < 17) return {};
        const int cls = b[at] >> 4, id = b[at] & 15;
        int total = 0;
        for (int i = 1; i <= 16; ++i) total += b[at + size_t(i)];
        if (cls > 1 || id > 3 || total > 256 || s.length - at - 17 < size_t(total)) return {};
        if (cls == 0 && !tables[id].set(b + at + 1, b + at + 17, total)) return {};
        at += 17 + size_t(total);
      }
    } else if (s.marker == kDri) {
      if (s.length < 2) return {};
      restartInterval = u16At(b);
    } else if (isFrame(s.marker)) {
      // Only a progressive Huffman frame of 8-bit samples, once.
      if (s.marker != kSof2 || !comps.empty() || s.length < 6 || b[0] != 8) return {};
      height = u16At(b + 1);
      width = u16At(b + 3);
      const int n = b[5];
      if (width == 0 || height == 0 || n < 1 || n > 4 || s.length < size_t(6 + 3 * n)) return {};
      for (int i = 0; i < n; ++i) {
        const uchar* c = b + 6 + 3 * i;
        const int h = c[1] >> 4, v = c[1] & 15;
        if (h < 1 || h > 4 || v < 1 || v > 4 || c[2] > 3) return {};
        comps.push_back({c[0], h, v, c[2], 0, 0, 0, 0, {}, {}, false, false});
        hMax = std::max(hMax, h);
        vMax = std::max(vMax, v);
      }
      int blocksPerMcu = 0;
      for (const Component& c : comps) {
        blocksPerMcu += c.h * c.v;
        if (!onlyDcAtOneEighth(c.h, c.v, hMax, vMax)) return {};
      }
      // The sequential file has one interleaved scan, which libjpeg takes
      // only with at most 10 blocks to a unit.
      if (n > 1 && blocksPerMcu > 10) return {};
      mcusAcross = size_t((width + 8 * hMax - 1) / (8 * hMax));
      mcusDown = size_t((height + 8 * vMax - 1) / (8 * vMax));
      for (Component& c : comps) {
        c.across = mcusAcross * size_t(c.h);
        c.down = mcusDown * size_t(c.v);
        c.usedAcross = size_t((qint64(width) * c.h + 8 * hMax - 1) / (8 * hMax));
        c.usedDown = size_t((qint64(height) * c.v + 8 * vMax - 1) / (8 * vMax));
        c.dc.assign(c.across * c.down, 0);
      }
    } else if (s.marker == kSos) {
      if (comps.empty() || s.length < 1) return {};
      const int n = b[0];
      if (n < 1 || n > 4 || s.length != size_t(4 + 2 * n)) return {};
      Component* inScan[4] = {};
      const HuffmanTable* dcTable[4] = {};
      for (int i = 0; i < n; ++i) {
        for (Component& c : comps)
          if (c.id == b[1 + 2 * i]) inScan[i] = &c;
        if (!inScan[i]) return {};
        Component& c = *inScan[i];
        // libjpeg takes a component's table as it stands at the first scan
        // that holds the component.
        if (!c.latched) {
          if (!quantDefined[c.table]) return {};
          c.quant = quant[c.table];
          c.wideQuant = quantWide[c.table];
          c.latched = true;
        }
        dcTable[i] = &tables[b[2 + 2 * i] >> 4 & 3];
      }
      const int ss = b[1 + 2 * n], se = b[2 + 2 * n];
      const int ah = b[3 + 2 * n] >> 4, al = b[3 + 2 * n] & 15;
      if (ss != 0) continue;  // AC coefficients: not needed at 1/8
      if (se != 0 || al > 13) return {};
      const bool first = ah == 0;
      for (int i = 0; i < n; ++i)
        if (first && !dcTable[i]->defined) return {};
      sawDc = true;
      // A single component goes block by block over its own plane; several
      // go unit by unit, each unit holding h x v blocks of each.
      const size_t unitsAcross = n == 1 ? inScan[0]->usedAcross : mcusAcross;
      const size_t unitsDown = n == 1 ? inScan[0]->usedDown : mcusDown;
      const size_t units = unitsAcross * unitsDown;
      BitReader in{s.coded, s.coded + s.codedLength};
      qint64 predicted[4] = {};
      int nextRestart = 0;
      for (size_t u = 0; u < units; ++u) {
        if (restartInterval && u > 0 && u % size_t(restartInterval) == 0) {
          if (!in.restart(nextRestart)) return {};
          nextRestart = (nextRestart + 1) & 7;
          std::fill(std::begin(predicted), std::end(predicted), 0);
        }
        const size_t ux = u % unitsAcross, uy = u / unitsAcross;
        for (int i = 0; i < n; ++i) {
          Component& c = *inScan[i];
          const int bh = n == 1 ? 1 : c.h, bv = n == 1 ? 1 : c.v;
          for (int by = 0; by < bv; ++by)
            for (int bx = 0; bx < bh; ++bx) {
              qint16& coefficient =
                  c.dc[(uy * size_t(bv) + size_t(by)) * c.across + ux * size_t(bh) + size_t(bx)];
              if (first) {
                const int category = in.decode(*dcTable[i]);
                if (category > kMaxCategory) return {};
                int diff = 0;
                if (category) {
                  diff = in.bits(category);
                  if (diff < 1 << (category - 1)) diff -= (1 << category) - 1;
                }
                predicted[i] += diff;
                if (predicted[i] > INT_MAX || predicted[i] < INT_MIN) return {};
                coefficient = qint16(quint32(predicted[i]) << al);
              } else if (in.bit()) {
                coefficient = qint16(coefficient | (1 << al));
              }
            }
        }
        if (in.failed) return {};
      }
    }
  }
  if (!sawDc) return {};

  // The same frame as a sequential file: the original's colour markers,
  // its components with the tables they latched, a DC table of 5-bit codes
  // for every category, an AC table of one 1-bit code, end of block.
  QByteArray out("\xFF\xD8", 2);
  out += colourMarkers;
  for (size_t i = 0; i < comps.size(); ++i) {
    const Component& c = comps[i];
    QByteArray table(1, char((c.wideQuant ? 0x10 : 0) | int(i)));
    for (quint16 q : c.quant) {
      if (c.wideQuant) table.append(char(q >> 8));
      table.append(char(c.latched ? q & 0xFF : 1));
    }
    appendSegment(out, kDqt, table);
  }
  QByteArray frame;
  frame.append(char(8));
  frame.append(char(height >> 8)).append(char(height & 0xFF));
  frame.append(char(width >> 8)).append(char(width & 0xFF));
  frame.append(char(comps.size()));
  for (size_t i = 0; i < comps.size(); ++i)
    frame.append(char(comps[i].id)).append(char(comps[i].h << 4 | comps[i].v)).append(char(i));
  appendSegment(out, kSof1, frame);
  QByteArray huffman(1, '\x00');  // DC table 0
  for (int l = 1; l <= 16; ++l) huffman.append(char(l == kDcBits ? kMaxCategory + 1 : 0));
  for (int c = 0; c <= kMaxCategory; ++c) huffman.append(char(c));
  huffman.append('\x10');  // AC table 0
  for (int l = 1; l <= 16; ++l) huffman.append(char(l == 1 ? 1 : 0));
  huffman.append('\x00');  // end of block
  appendSegment(out, kDht, huffman);
  QByteArray scan(1, char(comps.size()));
  for (const Component& c : comps) scan.append(char(c.id)).append('\x00');
  scan.append('\x00').append('\x3F').append('\x00');
  appendSegment(out, kSos, scan);

  size_t blocks = 0;
  for (const Component& c : comps) blocks += c.dc.size();
  out.reserve(out.size() + qsizetype(blocks * 2));
  BitWriter writer{out};
  int predicted[4] = {};
  const auto put = [&](int i, qint16 value) {
    const int diff = value - predicted[i];
    predicted[i] = value;
    const int magnitude = diff < 0 ? -diff : diff;
    int category = 0;
    while (magnitude >> category) ++category;
    if (category > kMaxCategory) return false;
    writer.put(uint32_t(category), kDcBits);
    if (category) writer.put(uint32_t(diff < 0 ? diff - 1 : diff), category);
    writer.put(0, 1);  // end of block: no AC coefficient
    return true;
  };
  if (comps.size() == 1) {
    const Component& c = comps[0];
    for (size_t y = 0; y < c.usedDown; ++y)
      for (size_t x = 0; x < c.usedAcross; ++x)
        if (!put(0, c.dc[y * c.across + x])) return {};
  } else {
    for (size_t my = 0; my < mcusDown; ++my)
      for (size_t mx = 0; mx < mcusAcross; ++mx)
        for (size_t i = 0; i < comps.size(); ++i) {
          const Component& c = comps[i];
          for (int by = 0; by < c.v; ++by)
            for (int bx = 0; bx < c.h; ++bx)
              if (!put(int(i), c.dc[(my * size_t(c.v) + size_t(by)) * c.across + mx * size_t(c.h) +
                                    size_t(bx)]))
                return {};
        }
  }
  writer.flush();
  out.append("\xFF\xD9", 2);
  return out;
}

QByteArray jpegWithoutUnusedAc(const uchar* data, size_t size) {
  std::vector<Segment> segments;
  if (!readSegments(data, size, kMaxJpegScans, segments)) return {};
  std::vector<int> dcOnly;  // ids of the components that need no AC at 1/8
  bool progressive = false;
  QByteArray out;
  const uchar* copied = data;
  for (const Segment& s : segments) {
    const uchar* b = s.body;
    if (isFrame(s.marker)) {
      progressive = s.marker == kSof2 || s.marker == 0xCA;  // Huffman or arithmetic
      if (!progressive || s.length < 6) return {};
      const int n = b[5];
      if (s.length < size_t(6 + 3 * n)) return {};
      int hMax = 1, vMax = 1;
      for (int i = 0; i < n; ++i) {
        hMax = std::max(hMax, b[7 + 3 * i] >> 4);
        vMax = std::max(vMax, b[7 + 3 * i] & 15);
      }
      for (int i = 0; i < n; ++i) {
        const int h = b[7 + 3 * i] >> 4, v = b[7 + 3 * i] & 15;
        if (h > 0 && v > 0 && onlyDcAtOneEighth(h, v, hMax, vMax)) dcOnly.push_back(b[6 + 3 * i]);
      }
    } else if (s.marker == kSos && progressive && s.length >= 1) {
      const int n = b[0];
      if (s.length != size_t(4 + 2 * n)) return {};
      bool unused = b[1 + 2 * n] != 0;  // an AC scan
      for (int i = 0; i < n; ++i)
        unused = unused && std::find(dcOnly.begin(), dcOnly.end(), b[1 + 2 * i]) != dcOnly.end();
      if (unused) {
        const uchar* start = b - 4;  // the marker and the length
        out.append(reinterpret_cast<const char*>(copied), qsizetype(start - copied));
        copied = s.coded + s.codedLength;
      }
    }
  }
  if (!progressive || copied == data) return {};
  out.append(reinterpret_cast<const char*>(copied), qsizetype(data + size - copied));
  return out;
}

// ---- libjpeg -------------------------------------------------------------------

namespace {

// What one decode may take, as the scanning library's loader allows: all
// memory (the image at full size plus libjpeg's own buffers) up to 1 GB,
// and more than 64 MB only for a file of at least a 1024th of it.
constexpr size_t kMaxDecodeBytes = size_t{1} << 30;
constexpr size_t kAlwaysAllowed = size_t{64} << 20;
constexpr size_t kMaxExpansion = 1024;

struct Session {
  jpeg_decompress_struct cinfo;
  struct {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
  } err;
  struct {
    jpeg_progress_mgr pub;
    const Cancelled* cancelled;
  } progress;
};

void onError(j_common_ptr cinfo) {
  auto* session = reinterpret_cast<Session*>(cinfo);
  std::longjmp(session->err.jump, 1);
}
// Damaged data is shown as far as it goes, grey beyond.
void onMessage(j_common_ptr, int) {}
void onOutput(j_common_ptr) {}
// Called between scans and rows, and within long ones.
void onProgress(j_common_ptr common) {
  auto* session = reinterpret_cast<Session*>(common);
  const Cancelled* cancelled = session->progress.cancelled;
  if (session->cinfo.input_scan_number > kMaxJpegScans || (*cancelled && (*cancelled)()))
    onError(common);
}

// Sets up `s` for reading; the caller destroys it whatever happens.
void prepare(Session& s, const Cancelled& cancelled) {
  std::memset(&s, 0, sizeof s);
  s.cinfo.err = jpeg_std_error(&s.err.pub);
  s.err.pub.error_exit = onError;
  s.err.pub.emit_message = onMessage;
  s.err.pub.output_message = onOutput;
  s.progress.pub.progress_monitor = onProgress;
  s.progress.cancelled = &cancelled;
}

struct Header {
  int width = 0, height = 0;
  J_COLOR_SPACE space = JCS_UNKNOWN;
  bool progressive = false;
  size_t workBytes = 0;  // libjpeg's buffers besides the image, at full size
};

// Plain data only from here on: libjpeg's errors jump back over these
// frames, skipping any destructor.
bool readHeader(Session& s, const uchar* data, size_t size, Header* out) {
  if (setjmp(s.err.jump)) return false;
  jpeg_create_decompress(&s.cinfo);
  s.cinfo.progress = &s.progress.pub;
  jpeg_mem_src(&s.cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&s.cinfo, TRUE);
  out->width = int(s.cinfo.image_width);
  out->height = int(s.cinfo.image_height);
  out->space = s.cinfo.jpeg_color_space;
  out->progressive = s.cinfo.progressive_mode;
  // A file of several scans keeps every coefficient of the frame until its
  // last scan; others need a few block rows of each component.
  const bool wholeFrame = jpeg_has_multiple_scans(&s.cinfo);
  const auto roundUp = [](size_t v, size_t m) { return (v + m - 1) / m * m; };
  for (int i = 0; i < s.cinfo.num_components; ++i) {
    const jpeg_component_info& c = s.cinfo.comp_info[i];
    const size_t rowBlocks = roundUp(c.width_in_blocks, size_t(c.h_samp_factor));
    const size_t blockRows = wholeFrame ? roundUp(c.height_in_blocks, size_t(c.v_samp_factor))
                                        : 4 * size_t(c.v_samp_factor);
    out->workBytes += rowBlocks * blockRows * sizeof(JBLOCK);
  }
  return true;
}

struct Decode {
  const uchar* data;
  size_t size;
  int denominator;
  bool smoothing;  // off where AC coefficients were left out on purpose:
                   // libjpeg would make up a smooth DC for the missing ones
  long memoryLimit;
  const Cancelled* cancelled;
  QImage* image;            // the caller's
  std::vector<uchar>* row;  // the caller's: one row of CMYK
  bool finished = false;
};

void runDecode(Session& s, Decode* job) {
  if (setjmp(s.err.jump)) return;
  jpeg_create_decompress(&s.cinfo);
  s.cinfo.progress = &s.progress.pub;
  s.cinfo.mem->max_memory_to_use = job->memoryLimit;
  jpeg_mem_src(&s.cinfo, job->data, static_cast<unsigned long>(job->size));
  jpeg_read_header(&s.cinfo, TRUE);
  const J_COLOR_SPACE space = s.cinfo.jpeg_color_space;
  const bool grey = space == JCS_GRAYSCALE;
  const bool cmyk = space == JCS_CMYK || space == JCS_YCCK;
  if (!grey && !cmyk && space != JCS_YCbCr && space != JCS_RGB) return;
  s.cinfo.scale_num = 1;
  s.cinfo.scale_denom = unsigned(job->denominator);
  s.cinfo.do_block_smoothing = job->smoothing;
  s.cinfo.out_color_space = grey ? JCS_GRAYSCALE
                            : cmyk
                                ? JCS_CMYK
                                : (Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB);
  jpeg_start_decompress(&s.cinfo);
  *job->image = QImage(int(s.cinfo.output_width), int(s.cinfo.output_height),
                       grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
  if (job->image->isNull()) return;
  if (cmyk) job->row->resize(size_t(s.cinfo.output_width) * 4);
  const Cancelled& cancelled = *job->cancelled;
  while (s.cinfo.output_scanline < s.cinfo.output_height) {
    if (cancelled && cancelled()) return;
    const int y = int(s.cinfo.output_scanline);
    JSAMPROW row = cmyk ? job->row->data() : job->image->scanLine(y);
    if (jpeg_read_scanlines(&s.cinfo, &row, 1) != 1) return;
    if (cmyk) {
      // Stored inverted, as the programs that write CMYK JPEGs do.
      auto* out = reinterpret_cast<QRgb*>(job->image->scanLine(y));
      const uchar* in = job->row->data();
      for (JDIMENSION x = 0; x < s.cinfo.output_width; ++x, in += 4)
        out[x] = qRgb(in[3] * in[0] / 255, in[3] * in[1] / 255, in[3] * in[2] / 255);
    }
  }
  job->finished = true;
}

// Decodes `data` into `image` at 1 / `denominator`.
bool decode(const uchar* data, size_t size, int denominator, bool smoothing, long memoryLimit,
            const Cancelled& cancelled, QImage& image) {
  Session s;
  prepare(s, cancelled);
  std::vector<uchar> row;
  Decode job{data, size, denominator, smoothing, memoryLimit, &cancelled, &image, &row};
  runDecode(s, &job);
  jpeg_destroy_decompress(&s.cinfo);
  if (!job.finished) image = QImage();
  return job.finished;
}

int scaleDenominator(QSize full, QSize fit) {
  if (!fit.isValid()) return 1;
  for (int denominator : {8, 4, 2}) {
    const QSize reduced(full.width() / denominator, full.height() / denominator);
    if (!reduced.isEmpty() && reduced.width() >= fit.width() && reduced.height() >= fit.height())
      return denominator;
  }
  return 1;
}

}  // namespace

JpegImage readJpeg(QFile& file, const std::function<QSize(QSize)>& need, const Cancelled& asked) {
  JpegImage out;
  // Once told to stop, stopped for good, without asking again.
  bool stop = false;
  const Cancelled cancelled = [&stop, &asked] { return stop || (stop = asked && asked()); };
  if (!file.seek(0)) return out;
  const QByteArray bytes = file.readAll();
  const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
  const auto size = size_t(bytes.size());
  // Scans are counted before libjpeg reads any: a file of endless tiny
  // scans is refused in one pass over its bytes.
  std::vector<Segment> segments;
  if (!readSegments(data, size, kMaxJpegScans, segments)) return out;
  segments = {};

  Header header;
  Session s;
  prepare(s, cancelled);
  const bool readable = readHeader(s, data, size, &header);
  jpeg_destroy_decompress(&s.cinfo);
  if (!readable || header.width <= 0 || header.height <= 0) return out;
  const QSize full(header.width, header.height);
  if (qint64(header.width) * header.height > kMaxImagePixels) return out;
  // Budgeted from the header before anything large is allocated, as the
  // scanning library budgets the same file: its image at full size, 8 or
  // 24 bits, in rows of whole 32-bit words.
  const size_t depth = header.space == JCS_GRAYSCALE ? 8 : 24;
  const size_t imageBytes = (size_t(header.width) * depth + 31) / 32 * 4 * size_t(header.height);
  const size_t budget = imageBytes + header.workBytes;
  if (budget > kMaxDecodeBytes || (budget > kAlwaysAllowed && budget / kMaxExpansion > size))
    return out;
  const long memoryLimit = long(kMaxDecodeBytes - imageBytes);
  out.full = full;

  const int denominator = scaleDenominator(full, need ? need(full) : QSize());
  if (header.progressive && denominator == 8) {
    // At 1/8 most blocks' pixels come from their DC coefficient alone, so
    // most AC scans, most of the file, need no reading at all. Where every
    // component is read so, the DC coefficients become a sequential file,
    // decoded without a buffer for the frame's coefficients; else only the
    // unused AC scans are left out.
    QByteArray reduced = jpegDcAsSequential(data, size);
    if (reduced.isEmpty()) reduced = jpegWithoutUnusedAc(data, size);
    if (cancelled()) return out;
    if (!reduced.isEmpty() &&
        decode(reinterpret_cast<const uchar*>(reduced.constData()), size_t(reduced.size()),
               denominator, false, memoryLimit, cancelled, out.image))
      return out;
  }
  if (cancelled()) return out;
  decode(data, size, denominator, true, memoryLimit, cancelled, out.image);
  return out;
}

}  // namespace imaging
