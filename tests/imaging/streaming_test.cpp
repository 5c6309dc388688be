// SPDX-License-Identifier: GPL-2.0-or-later
// The preview's reduced decode of PNG and BMP files, read row by row into the
// target size, against Qt's own full decode of the same file scaled down by
// area averaging: the two must agree to within rounding. The pipelined PNG
// decoder (ISA-L's inflate on a second thread) must give exactly the pixels
// of libpng's, on every kind of PNG, also damaged and cut short.
#include <QBuffer>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "bitmap.h"
#include "streaming_p.h"
#include "testimages.h"

namespace {

// Mean absolute difference per channel of two images of one size, compared
// premultiplied, as they are drawn.
double meanDifference(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  double sum = 0;
  for (int row = 0; row < x.height(); ++row) {
    const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col)
      sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col])) +
             std::abs(qBlue(p[col]) - qBlue(q[col])) + std::abs(qAlpha(p[col]) - qAlpha(q[col]));
  }
  return sum / (4.0 * x.width() * x.height());
}

// A PNG written here, so that every colour type, bit depth, filter and chunk
// layout can be had: rows are given unfiltered, packed as the file holds them.
struct RawPng {
  int width = 0;
  int height = 0;
  int colourType = 0;  // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
  int depth = 8;
  QByteArray rows;
  QByteArray palette;  // R, G, B per entry
  QByteArray trns;
  int idatBytes = 0;             // image data per IDAT chunk; 0: all in one
  bool damageChecksums = false;  // wrong chunk CRCs and a wrong Adler-32

  int bitsPerPixel() const {
    static const int channels[] = {1, 0, 3, 1, 2, 0, 4};
    return channels[colourType] * depth;
  }
  int rowBytes() const { return (width * bitsPerPixel() + 7) / 8; }
};

QByteArray chunk(const char* type, const QByteArray& data, bool damaged = false) {
  QByteArray out;
  out.resize(4);
  qToBigEndian(quint32(data.size()), out.data());
  const QByteArray body = QByteArray(type, 4) + data;
  out += body;
  QByteArray crc(4, 0);
  qToBigEndian(testimages::crc32(body) ^ (damaged ? 1u : 0u), crc.data());
  return out + crc;
}

uchar paethOf(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  return uchar(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Row y gets filter y % 5, so every filter meets every kind of row.
QByteArray encodePng(const RawPng& raw) {
  const int n = raw.rowBytes();
  const int bpp = std::max(1, raw.bitsPerPixel() / 8);
  QByteArray filtered;
  QByteArray above(n, 0);
  for (int y = 0; y < raw.height; ++y) {
    const QByteArray row = raw.rows.mid(qsizetype(y) * n, n);
    const int filter = y % 5;
    filtered += char(filter);
    for (int i = 0; i < n; ++i) {
      const int x = uchar(row[i]);
      const int a = i >= bpp ? uchar(row[i - bpp]) : 0;
      const int b = uchar(above[i]);
      const int c = i >= bpp ? uchar(above[i - bpp]) : 0;
      const int predicted = filter == 1   ? a
                            : filter == 2 ? b
                            : filter == 3 ? (a + b) / 2
                            : filter == 4 ? paethOf(a, b, c)
                                          : 0;
      filtered += char(x - predicted);
    }
    above = row;
  }
  QByteArray stream = qCompress(filtered, 9).mid(4);  // zlib, without Qt's length
  if (raw.damageChecksums) stream[stream.size() - 1] = char(stream.back() ^ 0x55);
  QByteArray header(13, 0);
  qToBigEndian(quint32(raw.width), header.data());
  qToBigEndian(quint32(raw.height), header.data() + 4);
  header[8] = char(raw.depth);
  header[9] = char(raw.colourType);
  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  png += chunk("IHDR", header);
  if (!raw.palette.isEmpty()) png += chunk("PLTE", raw.palette);
  if (!raw.trns.isEmpty()) png += chunk("tRNS", raw.trns);
  const qsizetype step = raw.idatBytes > 0 ? raw.idatBytes : stream.size();
  for (qsizetype at = 0; at < stream.size(); at += step)
    png += chunk("IDAT", stream.mid(at, step), raw.damageChecksums);
  return png + chunk("IEND", {});
}

// Rows of pseudo-random samples with some smooth runs, the same for the
// same arguments; palette indices stay below `indices`.
RawPng rawPng(int width, int height, int colourType, int depth, int indices = 256) {
  RawPng raw;
  raw.width = width;
  raw.height = height;
  raw.colourType = colourType;
  raw.depth = depth;
  quint32 state = quint32(width * 31 + height * 17 + colourType * 7 + depth);
  const int bits = raw.bitsPerPixel();
  for (int y = 0; y < height; ++y) {
    QByteArray row(raw.rowBytes(), 0);
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      const bool smooth = (x / 8 + y / 8) % 2 == 0;
      if (colourType == 3 || depth < 8) {
        const int max = colourType == 3 ? std::min(indices, 1 << depth) - 1 : (1 << depth) - 1;
        const int v = smooth ? (x + y) % (max + 1) : int(state >> 16) % (max + 1);
        const int bit = x * bits;
        row[bit / 8] = char(uchar(row[bit / 8]) | (v << (8 - depth - bit % 8)));
      } else {
        for (int b = 0; b < bits / 8; ++b)
          row[x * bits / 8 + b] =
              char(smooth ? (x * 3 + y * 5 + b * 40) : int(state >> (b % 3 * 8)));
      }
    }
    raw.rows += row;
  }
  if (colourType == 3)
    for (int i = 0; i < std::min(indices, 1 << depth); ++i)
      for (int v : {i * 37, 255 - i * 11, i * 5 + 3}) raw.palette += char(v);
  return raw;
}

QImage decodePng(const QByteArray& png, QSize target, imaging::PngDecoder decoder) {
  QBuffer buffer;
  buffer.setData(png);
  buffer.open(QIODevice::ReadOnly);
  return imaging::readPngReduced(buffer, target, {}, decoder);
}

}  // namespace

class StreamingTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;

 private slots:
  void initTestCase() { QVERIFY(dir_.isValid()); }

  void reducedMatchesScaledFullDecode_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    const QImage photo = testimages::photo(QSize(641, 479));
    QImage translucent = photo.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < translucent.height(); ++y)
      for (int x = 0; x < translucent.width(); ++x) {
        QColor c = translucent.pixelColor(x, y);
        c.setAlpha(255 * x / translucent.width());
        translucent.setPixelColor(x, y, c);
      }
    const auto png = [](const QImage& image) { return testimages::encode(image, "png"); };
    QTest::newRow("png rgb 8-bit") << "rgb8.png" << png(photo);
    QTest::newRow("png rgb 16-bit")
        << "rgb16.png" << png(photo.convertToFormat(QImage::Format_RGBX64));
    QTest::newRow("png palette") << "palette.png"
                                 << png(photo.convertToFormat(QImage::Format_Indexed8));
    QTest::newRow("png 1-bit") << "mono.png" << png(photo.convertToFormat(QImage::Format_Mono));
    QTest::newRow("png grey 8-bit")
        << "grey8.png" << png(photo.convertToFormat(QImage::Format_Grayscale8));
    QTest::newRow("png grey 16-bit")
        << "grey16.png" << png(photo.convertToFormat(QImage::Format_Grayscale16));
    QTest::newRow("png alpha") << "alpha.png" << png(translucent);
    // Interlaced files come from ImageMagick; Qt writes none.
    for (const auto& [label, source] :
         {std::pair{"rgb", photo}, std::pair{"alpha", QImage(translucent)}}) {
      const QString plain = dir_.filePath(QString("plain-%1.png").arg(label));
      const QString interlaced = dir_.filePath(QString("interlaced-%1.png").arg(label));
      testimages::writeFile(plain, png(source));
      QCOMPARE(QProcess::execute("convert", {plain, "-interlace", "PNG", interlaced}), 0);
      QTest::addRow("png interlaced %s", label)
          << QString("interlaced-%1.png").arg(label) << testimages::readFile(interlaced);
    }
    for (int bits : {1, 4, 8, 24, 32})
      for (bool topDown : {false, true})
        QTest::addRow("bmp %d-bit %s", bits, topDown ? "top-down" : "bottom-up")
            << QString("b%1%2.bmp").arg(bits).arg(topDown) << testimages::bmp(photo, bits, topDown);
  }
  void reducedMatchesScaledFullDecode() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    const QString path = dir_.filePath(name);
    QVERIFY(testimages::writeFile(path, content));
    QImageReader reader(path);
    const QImage full = reader.read();
    QVERIFY2(!full.isNull(), qPrintable(reader.errorString()));
    const QSize fit(192, 143);
    imaging::Bitmap bitmap;
    QVERIFY(bitmap.load(
        QFile::encodeName(path), [fit](QSize) { return fit; }, imaging::Bitmap::Reduction::Exact));
    QCOMPARE(bitmap.size(), full.size());
    // Exactly the size asked for: not a full decode scaled afterwards.
    QCOMPARE(bitmap.pixelsAtHand().size(), fit);
    const QImage reference = full.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                 .scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double difference = meanDifference(bitmap.pixelsAtHand(), reference);
    QVERIFY2(difference < 2.0, qPrintable(QString("mean difference %1").arg(difference)));
  }

  void pipelinedPngMatchesLibpng_data() {
    QTest::addColumn<QByteArray>("png");
    // Qt reads indices beyond the palette, colour keys of 16 bits and keys
    // wider than the samples its own way, and checks the Adler-32.
    QTest::addColumn<bool>("qtAgrees");
    struct Kind {
      const char* name;
      int colourType, depth;
    };
    const Kind kinds[] = {{"grey 1", 0, 1},         {"grey 2", 0, 2},    {"grey 4", 0, 4},
                          {"grey 8", 0, 8},         {"grey 16", 0, 16},  {"rgb 8", 2, 8},
                          {"rgb 16", 2, 16},        {"palette 1", 3, 1}, {"palette 2", 3, 2},
                          {"palette 4", 3, 4},      {"palette 8", 3, 8}, {"grey+alpha 8", 4, 8},
                          {"grey+alpha 16", 4, 16}, {"rgba 8", 6, 8},    {"rgba 16", 6, 16}};
    for (const Kind& k : kinds)
      for (QSize size : {QSize(61, 47), QSize(1, 1), QSize(13, 300)})
        QTest::addRow("%s, %dx%d", k.name, size.width(), size.height())
            << encodePng(rawPng(size.width(), size.height(), k.colourType, k.depth)) << true;
    const auto key = [](std::initializer_list<int> samples) {
      QByteArray out;
      for (int v : samples) out += QByteArray(1, char(v >> 8)) + char(v);
      return out;
    };
    RawPng raw = rawPng(61, 47, 3, 8, 40);
    raw.trns = QByteArray(20, char(0)) + QByteArray(10, char(128));  // the rest opaque
    QTest::newRow("palette 8, tRNS") << encodePng(raw) << true;
    raw = rawPng(61, 47, 3, 4);
    raw.trns = QByteArray(3, char(7));
    QTest::newRow("palette 4, tRNS") << encodePng(raw) << true;
    raw = rawPng(61, 47, 3, 8);
    raw.palette.truncate(3 * 100);
    QTest::newRow("palette 8, indices beyond the palette") << encodePng(raw) << false;
    for (int depth : {2, 8, 16}) {
      raw = rawPng(61, 47, 0, depth);
      raw.trns = key({depth == 16 ? 0x2A2A : 1});
      QTest::addRow("grey %d, tRNS", depth) << encodePng(raw) << (depth != 16);
    }
    raw = rawPng(61, 47, 0, 8);  // a key wider than the samples: only its low bits count
    raw.trns = key({0x0100 | uchar(raw.rows[5])});
    QTest::newRow("grey 8, tRNS beyond 8 bits") << encodePng(raw) << false;
    for (int depth : {8, 16}) {
      raw = rawPng(61, 47, 2, depth);
      const auto sample = [&](int i) {
        return depth == 8 ? uchar(raw.rows[i])
                          : uchar(raw.rows[2 * i]) << 8 | uchar(raw.rows[2 * i + 1]);
      };
      raw.trns = key({sample(0), sample(1), sample(2)});  // the first pixel's colour
      QTest::addRow("rgb %d, tRNS", depth) << encodePng(raw) << (depth == 8);
    }
    for (int bytes : {1, 7, 4096}) {
      raw = rawPng(301, 203, 2, 8);
      raw.idatBytes = bytes;
      QTest::addRow("rgb 8, IDAT chunks of %d bytes", bytes) << encodePng(raw) << true;
    }
    raw = rawPng(40001, 3, 6, 16);
    QTest::newRow("rows longer than a block of the pipeline") << encodePng(raw) << true;
    raw = rawPng(301, 203, 6, 8);
    raw.damageChecksums = true;
    QTest::newRow("rgba 8, damaged CRCs and Adler-32") << encodePng(raw) << false;
  }
  void pipelinedPngMatchesLibpng() {
    QFETCH(QByteArray, png);
    QFETCH(bool, qtAgrees);
    const QSize full(qFromBigEndian<quint32>(png.constData() + 16),
                     qFromBigEndian<quint32>(png.constData() + 20));
    const QSize reduced((full.width() * 2 + 2) / 3, (full.height() * 2 + 2) / 3);
    for (QSize target : {reduced, full}) {
      const QImage ours = decodePng(png, target, imaging::PngDecoder::Pipelined);
      const QImage libpng = decodePng(png, target, imaging::PngDecoder::Libpng);
      QVERIFY(!libpng.isNull());
      QCOMPARE(ours.size(), target);
      QCOMPARE(ours.format(), libpng.format());
      QCOMPARE(ours, libpng);
    }
    // At full size the reduction passes the pixels on unchanged; Qt's
    // premultiplication may round the other way.
    if (qtAgrees) {
      const QImage ours = decodePng(png, full, imaging::PngDecoder::Pipelined);
      const QImage qt = QImage::fromData(png, "png").convertToFormat(ours.format());
      QCOMPARE(qt.size(), full);
      int worst = 0;
      for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x) {
          const QRgb p = ours.pixel(x, y), q = qt.pixel(x, y);
          worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                            std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
      QCOMPARE(worst, ours.hasAlphaChannel() ? std::min(worst, 1) : 0);
    }
  }

  // libpng refuses a file cut anywhere it still has to read, even in the
  // last checksum; the pipelined decoder refuses exactly the same files.
  void pipelinedPngCutOrDamagedAgreesWithLibpng_data() {
    QTest::addColumn<int>("idatBytes");
    QTest::newRow("IDAT chunks of 4096 bytes") << 4096;
    QTest::newRow("one IDAT chunk") << 0;
  }
  void pipelinedPngCutOrDamagedAgreesWithLibpng() {
    QFETCH(int, idatBytes);
    RawPng raw = rawPng(301, 203, 2, 8);
    raw.idatBytes = idatBytes;
    const QByteArray png = encodePng(raw);
    const QSize target(100, 70);
    const qsizetype iend = png.size() - 12;
    QList<qsizetype> cuts{40, 60, iend, png.size() - 1};
    for (int k = 1; k < 8; ++k) cuts << png.size() * k / 8;
    for (qsizetype back = 1; back < 9000; back += back < 40 ? 1 : 97) cuts << iend - back;
    int loaded = 0, refused = 0;
    for (qsizetype cut : cuts) {
      const QByteArray part = png.left(cut);
      const QImage ours = decodePng(part, target, imaging::PngDecoder::Pipelined);
      const QImage libpng = decodePng(part, target, imaging::PngDecoder::Libpng);
      QVERIFY2(ours.isNull() == libpng.isNull(),
               qPrintable(QString("cut at %1 of %2").arg(cut).arg(png.size())));
      QCOMPARE(ours, libpng);
      ++(ours.isNull() ? refused : loaded);
    }
    QVERIFY(refused >= 8);
    QVERIFY(loaded >= 2);
    for (quint32 seed = 1; seed <= 40; ++seed) {
      const QByteArray bad = testimages::mutated(png, 100, 1 + int(seed % 4), seed);
      const QImage ours = decodePng(bad, target, imaging::PngDecoder::Pipelined);
      const QImage libpng = decodePng(bad, target, imaging::PngDecoder::Libpng);
      // Inflaters may differ on what damage they notice; what both read is the same.
      if (!ours.isNull() && !libpng.isNull()) QCOMPARE(ours, libpng);
    }
  }

  void cancelledDecodeFails() {
    const QString path = dir_.filePath("cancel.png");
    QVERIFY(
        testimages::writeFile(path, testimages::encode(testimages::photo(QSize(400, 300)), "png")));
    imaging::Bitmap bitmap;
    int rows = 0;
    QVERIFY(!bitmap.load(
        QFile::encodeName(path), [](QSize) { return QSize(40, 30); },
        imaging::Bitmap::Reduction::Exact, [&rows] { return ++rows > 10; }));
    QVERIFY(bitmap.isNull());
    QCOMPARE(rows, 11);
  }
};

QTEST_GUILESS_MAIN(StreamingTest)
#include "streaming_test.moc"
