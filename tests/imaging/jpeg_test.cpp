// SPDX-License-Identifier: GPL-2.0-or-later
// The imaging layer's JPEG decoder: a progressive file read at 1/8 from its
// DC scans alone gives exactly libjpeg's pixels of the whole file at 1/8;
// files the scanning library refuses are refused; a decode stops as soon as
// it is told to.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <QTemporaryDir>
#include <QtTest>
#include <csetjmp>
#include <vector>

#include "jpeg_p.h"
#include "testimages.h"

namespace {

struct Encoding {
  bool grey = false;
  int lumaH = 1, lumaV = 1;  // sampling of the first component; the others 1 x 1
  bool simpleProgression = true;
  std::vector<jpeg_scan_info> scans;  // used when not the simple progression
  int restartInterval = 0;            // in units
  int restartRows = 0;
};

struct JpegError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};
[[noreturn]] void jumpOut(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// The picture encoded by libjpeg, progressive, quality 90.
QByteArray encodeJpeg(const QImage& picture, const Encoding& e) {
  jpeg_compress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = jumpOut;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const QImage rgb =
      picture.convertToFormat(e.grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return {};
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = JDIMENSION(rgb.width());
  cinfo.image_height = JDIMENSION(rgb.height());
  cinfo.input_components = e.grey ? 1 : 3;
  cinfo.in_color_space = e.grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  cinfo.comp_info[0].h_samp_factor = e.lumaH;
  cinfo.comp_info[0].v_samp_factor = e.lumaV;
  cinfo.restart_interval = unsigned(e.restartInterval);
  cinfo.restart_in_rows = e.restartRows;
  if (e.simpleProgression) {
    jpeg_simple_progression(&cinfo);
  } else {
    cinfo.scan_info = e.scans.data();
    cinfo.num_scans = int(e.scans.size());
  }
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    auto* row = const_cast<JSAMPROW>(rgb.constScanLine(int(cinfo.next_scanline)));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  QByteArray out(reinterpret_cast<const char*>(buffer), qsizetype(size));
  std::free(buffer);
  return out;
}

// libjpeg's own decode of the whole file at 1 / `denominator`, with its
// defaults (unless told to leave out block smoothing), as Grayscale8 or RGB32 like the decoder
// under test.
QImage libjpegDecode(const QByteArray& data, int denominator, bool smoothing = true) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = jumpOut;
  QImage image;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return {};
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.constData()),
               static_cast<unsigned long>(data.size()));
  jpeg_read_header(&cinfo, TRUE);
  const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
  cinfo.scale_num = 1;
  cinfo.scale_denom = unsigned(denominator);
  cinfo.do_block_smoothing = smoothing;
  cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGRX;
  jpeg_start_decompress(&cinfo);
  image = QImage(int(cinfo.output_width), int(cinfo.output_height),
                 grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = image.scanLine(int(cinfo.output_scanline));
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return image;
}

// How many bytes of two images of one format differ.
int differingBytes(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.format() != b.format()) return -1;
  int differ = 0;
  const int used = a.width() * (a.depth() / 8);
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < used; ++x) differ += a.constScanLine(y)[x] != b.constScanLine(y)[x];
  return differ;
}

// What the preview asks for: fewer pixels than 1/8 of the frame.
QSize eighth(QSize full) { return QSize(full.width() / 8, full.height() / 8); }

}  // namespace

Q_DECLARE_METATYPE(Encoding)

class JpegTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;

  imaging::JpegImage read(const QByteArray& content, const std::function<QSize(QSize)>& need,
                          const imaging::Cancelled& cancelled = {}) {
    QFile file(dir_.filePath("picture.jpg"));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) return {};
    file.close();
    if (!file.open(QIODevice::ReadOnly)) return {};
    return imaging::readJpeg(file, need, cancelled);
  }

 private slots:
  void initTestCase() { QVERIFY(dir_.isValid()); }

  void dcScansGiveTheFullDecodeAtOneEighth_data() {
    QTest::addColumn<Encoding>("encoding");
    const auto scan = [](std::initializer_list<int> comps, int ss, int se, int ah, int al) {
      jpeg_scan_info s{};
      s.comps_in_scan = int(comps.size());
      int i = 0;
      for (int c : comps) s.component_index[i++] = c;
      s.Ss = ss, s.Se = se, s.Ah = ah, s.Al = al;
      return s;
    };
    Encoding e;
    // libjpeg's own progression: DC by successive approximation, Al = 1.
    QTest::newRow("4:4:4") << e;
    e.lumaH = e.lumaV = 2;
    QTest::newRow("4:2:0") << e;
    e.restartRows = 1;
    QTest::newRow("4:2:0, restart every row of units") << e;
    e = {};
    e.simpleProgression = false;
    e.lumaH = e.lumaV = 2;
    e.restartInterval = 5;
    // Each component's DC in a scan of its own, in one step.
    e.scans = {scan({0}, 0, 0, 0, 0),  scan({1}, 0, 0, 0, 0),  scan({2}, 0, 0, 0, 0),
               scan({0}, 1, 63, 0, 0), scan({1}, 1, 63, 0, 0), scan({2}, 1, 63, 0, 0)};
    QTest::newRow("4:2:0, DC per component, no approximation, restarts") << e;
    e.lumaV = 1;
    e.restartInterval = 0;
    // Interleaved DC in three steps, refinements between AC scans.
    e.scans = {scan({0, 1, 2}, 0, 0, 0, 2), scan({0}, 1, 5, 0, 0),  scan({0, 1, 2}, 0, 0, 2, 1),
               scan({0}, 6, 63, 0, 0),      scan({1}, 1, 63, 0, 0), scan({0, 1, 2}, 0, 0, 1, 0),
               scan({2}, 1, 63, 0, 0)};
    QTest::newRow("4:2:2, DC in three steps") << e;
    e = {};
    e.grey = true;
    QTest::newRow("grey") << e;
    e.simpleProgression = false;
    e.restartInterval = 7;
    e.scans = {scan({0}, 0, 0, 0, 1), scan({0}, 1, 63, 0, 0), scan({0}, 0, 0, 1, 0)};
    QTest::newRow("grey, refined last, restarts") << e;
  }
  void dcScansGiveTheFullDecodeAtOneEighth() {
    QFETCH(Encoding, encoding);
    // 4:2:0 chroma is read at 2 x 2 pixels a block, from AC coefficients too.
    const bool subsampled = encoding.lumaV == 2;
    // Sides that are no multiple of a unit, so that edge blocks count.
    const QByteArray jpeg = encodeJpeg(testimages::photo(QSize(627, 419)), encoding);
    QVERIFY(!jpeg.isEmpty());
    const QImage expected = libjpegDecode(jpeg, 8);
    QVERIFY(!expected.isNull());
    // Where every component uses its DC alone, a sequential file built from
    // the DC scans; else the file without the AC scans of the components
    // that do. Much smaller, either decodes alike.
    const auto* data = reinterpret_cast<const uchar*>(jpeg.constData());
    const QByteArray sequential = imaging::jpegDcAsSequential(data, size_t(jpeg.size()));
    const QByteArray reduced =
        subsampled ? imaging::jpegWithoutUnusedAc(data, size_t(jpeg.size())) : sequential;
    QCOMPARE(sequential.isEmpty(), subsampled);
    QVERIFY(!reduced.isEmpty());
    QVERIFY(reduced.size() < jpeg.size() * 2 / 3);
    QCOMPARE(differingBytes(libjpegDecode(reduced, 8, false), expected), 0);
    // And so does the decoder as the preview uses it.
    const imaging::JpegImage preview = read(jpeg, eighth);
    QCOMPARE(preview.full, QSize(627, 419));
    QCOMPARE(differingBytes(preview.image, expected), 0);
    // Other scales decode the whole file.
    const imaging::JpegImage quarter =
        read(jpeg, [](QSize full) { return QSize(full.width() / 4, full.height() / 4); });
    QCOMPARE(differingBytes(quarter.image, libjpegDecode(jpeg, 4)), 0);
  }

  void sequentialFilesAreNotRewritten() {
    const QByteArray baseline = testimages::encode(testimages::photo(QSize(64, 48)), "jpeg");
    QVERIFY(imaging::jpegDcAsSequential(reinterpret_cast<const uchar*>(baseline.constData()),
                                        size_t(baseline.size()))
                .isEmpty());
    const imaging::JpegImage preview = read(baseline, eighth);
    QCOMPARE(differingBytes(preview.image, libjpegDecode(baseline, 8)), 0);
  }

  void damagedProgressiveFilesAreReadSafely() {
    Encoding e;
    const QImage picture = testimages::photo(QSize(203, 157));
    const QByteArray colour = encodeJpeg(picture, e);
    e.lumaH = e.lumaV = 2;
    e.restartRows = 1;
    const QByteArray subsampled = encodeJpeg(picture, e);
    for (const QByteArray* file : {&colour, &subsampled}) {
      for (quint32 seed = 1; seed <= 40; ++seed) {
        // Bytes changed anywhere past the start of image, or the file cut.
        const QByteArray bad = seed % 5 == 0
                                   ? file->left(file->size() * qsizetype(seed) / 41)
                                   : testimages::mutated(*file, 2, 1 + int(seed % 4), seed);
        // Whatever is shown has the size of the frame its header gives.
        const imaging::JpegImage preview = read(bad, eighth);
        if (!preview.image.isNull())
          QCOMPARE(preview.image.size(),
                   QSize((preview.full.width() + 7) / 8, (preview.full.height() + 7) / 8));
        const imaging::JpegImage whole = read(bad, {});
        if (!whole.image.isNull()) QCOMPARE(whole.image.size(), whole.full);
        const auto* data = reinterpret_cast<const uchar*>(bad.constData());
        imaging::jpegDcAsSequential(data, size_t(bad.size()));
        imaging::jpegWithoutUnusedAc(data, size_t(bad.size()));
      }
    }
  }

  void refusedLikeTheScanningLibrary_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("full");  // read at full size (else for the preview)
    QTest::addColumn<bool>("loads");
    // Each scan costs a pass over the frame; real files have about ten.
    const QByteArray endless = testimages::manyScansJpeg(QSize(4000, 4000), 100'000);
    QTest::newRow("100,000 scans, preview") << endless << false << false;
    QTest::newRow("100,000 scans, full size") << endless << true << false;
    QTest::newRow("500 scans") << testimages::manyScansJpeg(QSize(64, 64), 499) << true << true;
    QTest::newRow("501 scans") << testimages::manyScansJpeg(QSize(64, 64), 500) << true << false;
    // 11000 x 11000 x 3: 363 MB of image and 726 MB of coefficients.
    QTest::newRow("frame beyond the memory budget")
        << testimages::progressiveJpeg(QSize(11000, 11000), 3) << false << false;
    // 5000 x 5000 grey: 75 MB in all, from a file of under 75 kB.
    QTest::newRow("small file, large frame")
        << testimages::progressiveJpeg(QSize(5000, 5000), 1) << false << false;
    QTest::newRow("modest frame") << testimages::progressiveJpeg(QSize(2000, 1500), 3) << false
                                  << true;
  }
  void refusedLikeTheScanningLibrary() {
    QFETCH(QByteArray, content);
    QFETCH(bool, full);
    QFETCH(bool, loads);
    const imaging::JpegImage result = read(content, full ? std::function<QSize(QSize)>() : eighth);
    QCOMPARE(!result.image.isNull(), loads);
  }

  void stopsWhenCancelled_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("preview");
    Encoding e;
    const QByteArray progressive = encodeJpeg(testimages::photo(QSize(800, 600)), e);
    QTest::newRow("progressive, between scans")
        << testimages::manyScansJpeg(QSize(800, 600), 100) << false;
    QTest::newRow("progressive, preview") << progressive << true;
    QTest::newRow("progressive, full size") << progressive << false;
    QTest::newRow("sequential, between rows")
        << testimages::encode(testimages::photo(QSize(800, 600)), "jpeg") << false;
  }
  void stopsWhenCancelled() {
    QFETCH(QByteArray, content);
    QFETCH(bool, preview);
    const auto need = preview ? std::function<QSize(QSize)>(eighth) : std::function<QSize(QSize)>();
    int asked = 0;
    QVERIFY(!read(content, need, [&asked] { return ++asked, false; }).image.isNull());
    QVERIFY(asked > 3);
    // Told to stop halfway, it stops there and is not heard asking again.
    const int stopAt = asked / 2;
    int askedAgain = 0;
    const imaging::JpegImage stopped =
        read(content, need, [&askedAgain, stopAt] { return ++askedAgain >= stopAt; });
    QVERIFY(stopped.image.isNull());
    QCOMPARE(askedAgain, stopAt);
  }
};

QTEST_GUILESS_MAIN(JpegTest)
#include "jpeg_test.moc"
