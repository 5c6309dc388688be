// SPDX-License-Identifier: GPL-2.0-or-later
// The image view on real widgets: geometry, what load() accepts, and the
// pixels display() leaves on screen.
#include <sys/stat.h>

#include <QApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "canvas_p.h"
#include "imageview.h"
#include "testimages.h"

using geometry::Rect;
using imaging::FileName;
// Registers Rect with Qt's meta-type system so it can be a QTest data column and be read back with
// QFETCH.
Q_DECLARE_METATYPE(geometry::Rect)

namespace {

// Inherits ImageView's constructors and adds only read accessors, so the tests can check the mode,
// the child widgets and whether a decode is running.
class ProbeView : public ImageView {
 public:
  using ImageView::ImageView;
  // 0 nothing, 1 bitmap, 2 metafile, in the order of the file kinds.
  int mode() const { return int(nMode); }
  QWidget* canvas() const { return oCanvas; }
  QFrame* frame() const { return oFrame; }
  // The background tests poll this until it turns false to know that a decode has ended.
  bool busy() const { return decoding(); }
};

// Both corners count as inside. Rect{1, 61, 192, 156} spans columns 1 to 192 (192 pixels) and rows
// 61 to 156 (96 pixels), in the lower-left coordinates that at() reads.
bool inside(const Rect& r, int x, int y) {
  return x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2;
}

}  // namespace

// init() gives each test a fresh host and view, and cleanup() drops them. A mode, name or
// autoScale set by one test therefore never reaches the next. The temporary directory lasts for
// the whole run.
class ImageViewTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  // Owns the top-level window; the view is its child and goes with it.
  std::unique_ptr<QWidget> host_;
  // Not owned here; it points into host_'s children and is set anew by every init().
  ProbeView* view_ = nullptr;

  QByteArray path(const QString& name) const { return QFile::encodeName(dir_.filePath(name)); }
  // Creates the parent folders first, so names such as "SCANS.BMP/A.EMF" can be written. A failed
  // write gives an empty name.
  QByteArray write(const QString& name, const QByteArray& data) {
    QDir().mkpath(QFileInfo(dir_.filePath(name)).path());
    if (!testimages::writeFile(dir_.filePath(name), data)) return {};
    return path(name);
  }
  QByteArray writeImage(const QString& name, const QImage& image, const char* format) {
    return write(name, testimages::encode(image, format));
  }

  // What is on screen in the canvas, read from the window's backing store:
  // only what was painted shows, nothing is repainted for the reading.
  QImage onScreen() const {
    // Grabs the whole host window, then crops the canvas at its offset mapped into host
    // coordinates. The frame and the view's border stay out of every comparison.
    const QImage window = host_->screen()->grabWindow(host_->winId()).toImage();
    const QPoint at = view_->canvas()->mapTo(host_.get(), QPoint(0, 0));
    return window.copy(QRect(at, view_->canvas()->size())).convertToFormat(QImage::Format_RGB32);
  }
  // The colour at canvas position (x, y), lower-left origin.
  static QColor at(const QImage& image, int x, int y) {
    // Row 0 of a QImage is the top, so y is mirrored: on the 218-pixel-high canvas, at(image, x,
    // 0) reads image row 217.
    return image.pixelColor(x, image.height() - 1 - y);
  }

 private slots:
  void initTestCase() { QVERIFY(dir_.isValid()); }

  void init() {
    host_ = std::make_unique<QWidget>();
    host_->resize(400, 400);
    // Position and size count from the host's lower-left corner. With a 400-pixel-high host, y 20
    // and height 228 put the view's top at 400 - 20 - 228 = 152 in Qt's coordinates.
    view_ = new ProbeView(host_.get(), nullptr, QPoint(10, 20), QSize(204, 228), QVariant(), true);
    view_->create();
    host_->show();
    // Grabbing before the window is exposed would read an unpainted backing store.
    QVERIFY(QTest::qWaitForWindowExposed(host_.get()));
  }
  // Destroying the host also deletes the view; view_ dangles until the next init() sets it.
  void cleanup() { host_.reset(); }

  void layoutInsetsFrameAndCanvas() {
    QCOMPARE(view_->geometry(), QRect(10, 400 - 20 - 228, 204, 228));
    // The frame is inset 4 pixels on every side: 204 - 8 = 196 wide and 228 - 8 = 220 high.
    QCOMPARE(view_->frame()->geometry(), QRect(4, 4, 196, 220));
    // One more pixel inside the frame: 196 - 2 = 194 and 220 - 2 = 218.
    QCOMPARE(view_->canvas()->size(), QSize(194, 218));
    QCOMPARE(view_->canvas()->mapTo(view_, QPoint(0, 0)), QPoint(5, 5));
    QVERIFY(view_->autoScale);
    QCOMPARE(view_->mode(), 0);
    // Before any load the name holds no value at all, unlike after a failed load, which leaves an
    // empty name.
    QVERIFY(!view_->file.has_value());
  }

  void displayPlacesImage_data() {
    QTest::addColumn<QSize>("image");
    QTest::addColumn<bool>("autoScale");
    QTest::addColumn<Rect>("target");
    // Pictures land in the 192 x 216 area that starts at canvas pixel (1, 1). Scaled, 400 x 200
    // becomes 192 x 96, centred vertically: (216 - 96) / 2 = 60, so rows 61 to 156.
    QTest::newRow("wide, scaled") << QSize(400, 200) << true << Rect{1, 61, 192, 156};
    // 100 x 150 scaled to the full height of 216 is 144 wide; (192 - 144) / 2 = 24 gives columns
    // 25 to 168.
    QTest::newRow("tall, scaled") << QSize(100, 150) << true << Rect{25, 1, 168, 216};
    // Square in a canvas taller than wide: limited by the width, so it fits.
    QTest::newRow("square, scaled") << QSize(100, 100) << true << Rect{1, 13, 192, 204};
    QTest::newRow("4:3, scaled") << QSize(400, 300) << true << Rect{1, 37, 192, 180};
    // At natural size a picture that fits is centred: 100 x 50 starts at column 1 + (192 - 100) /
    // 2 = 47 and row 1 + (216 - 50) / 2 = 84.
    QTest::newRow("small, natural") << QSize(100, 50) << false << Rect{47, 84, 146, 133};
    // On an axis where the picture is larger than the area it starts at 1 and runs off the canvas.
    // This one covers everything up to the right and top edges.
    QTest::newRow("large, natural") << QSize(640, 480) << false << Rect{1, 1, 640, 480};
    QTest::newRow("wide, natural") << QSize(300, 100) << false << Rect{1, 59, 300, 158};
  }
  void displayPlacesImage() {
    QFETCH(QSize, image);
    QFETCH(bool, autoScale);
    QFETCH(Rect, target);
    const QByteArray name = writeImage("place.png", testimages::solid(image, Qt::red), "png");
    view_->autoScale = autoScale;
    QVERIFY(view_->load(name));
    view_->display();
    // Every canvas pixel is checked, including the one-pixel margin that must stay white.
    const QImage shown = onScreen();
    int wrong = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) {
        const QColor expected = inside(target, x, y) ? QColor(Qt::red) : QColor(Qt::white);
        // Every mismatch is counted, but since the count is compared before it grows, only the
        // first five are logged.
        if (at(shown, x, y) != expected && wrong++ < 5)
          qWarning("pixel (%d, %d) is %s", x, y, qPrintable(at(shown, x, y).name()));
      }
    QCOMPARE(wrong, 0);
  }

  void reductionAveragesColumns() {
    // 400 one-pixel stripes onto 192 columns: each column is the mean of the
    // area it covers, an even grey, not a dropped black or white column.
    QVERIFY(view_->load(writeImage("stripes.png", testimages::stripes(QSize(400, 200)), "png")));
    view_->display();
    const QImage shown = onScreen();
    for (int x = 1; x <= 192; ++x) {
      const int level = at(shown, x, 100).green();
      // Averaging light and dark stripes lands near the middle of 0 to 255. The band 110 to 145
      // allows for columns that cover an uneven share of each.
      QVERIFY2(level > 110 && level < 145, qPrintable(QString("column %1: %2").arg(x).arg(level)));
    }
  }

  void displayClipsToGrownRectangle_data() {
    QTest::addColumn<Rect>("clip");
    QTest::newRow("inside") << Rect{10, 10, 50, 50};
    QTest::newRow("corner") << Rect{0, 0, 5, 5};
    // This clip reaches beyond the canvas's 194 x 218 pixels; only its part on the canvas can be
    // compared.
    QTest::newRow("past the edge") << Rect{180, 200, 300, 300};
  }
  void displayClipsToGrownRectangle() {
    QFETCH(Rect, clip);
    view_->autoScale = false;
    QVERIFY(view_->load(writeImage("big.png", testimages::solid(QSize(640, 480), Qt::red), "png")));
    view_->display();
    const QImage before = onScreen();
    QCOMPARE(at(before, 100, 100), QColor(Qt::red));
    // A file that exists but is no image: nothing is shown any more.
    QVERIFY(!view_->load(write("notes.txt", "just text\n")));
    // Only the clip grown by one pixel each way is repainted. For example, {0, 0, 5, 5} becomes
    // {-1, -1, 6, 6} and turns white now that nothing is loaded, while every other pixel must
    // still match the earlier picture.
    view_->display(clip);
    const QImage after = onScreen();
    const Rect grown{clip.x1 - 1, clip.y1 - 1, clip.x2 + 1, clip.y2 + 1};
    int wrong = 0;
    for (int y = 0; y < after.height(); ++y)
      for (int x = 0; x < after.width(); ++x) {
        const QColor expected = inside(grown, x, y) ? QColor(Qt::white) : at(before, x, y);
        if (at(after, x, y) != expected) ++wrong;
      }
    QCOMPARE(wrong, 0);
  }

  void loadByName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<int>("mode");
    // Each bitmap row uses a blue 8 x 6 picture; the GIF comes from a test data file and the EMF
    // is built in code.
    const QByteArray png = testimages::encode(testimages::solid(QSize(8, 6), Qt::blue), "png");
    const QByteArray bmp = testimages::encode(testimages::solid(QSize(8, 6), Qt::blue), "bmp");
    const QByteArray jpg = testimages::encode(testimages::solid(QSize(8, 6), Qt::blue), "jpeg");
    const QByteArray gif = testimages::readFile(QFINDTESTDATA("../data/imaging/red40x20.gif"));
    const QByteArray emf = testimages::emf(QSize(60, 40), QRect(5, 5, 50, 30), Qt::green);
    // Mode 1 is a bitmap, 2 a metafile and 0 nothing loaded.
    QTest::newRow("lower case bmp") << "photo.bmp" << bmp << true << 1;
    QTest::newRow("upper case bmp") << "PHOTO.BMP" << bmp << true << 1;
    QTest::newRow("mixed case png") << "Photo.Png" << png << true << 1;
    QTest::newRow("jpeg") << "shot.jpg" << jpg << true << 1;
    QTest::newRow("gif") << "anim.GIF" << gif << true << 1;
    // For bitmaps the content decides, not the suffix: JPEG bytes named .png load, and so does a
    // .png name followed by another suffix.
    QTest::newRow("content decides") << "really-a-jpeg.png" << jpg << true << 1;
    QTest::newRow("kind anywhere in name") << "scan.png.old" << png << true << 1;
    QTest::newRow("emf") << "drawing.emf" << emf << true << 2;
    QTest::newRow("EMF upper case") << "DRAWING.EMF" << emf << true << 2;
    // The same metafile content that loads as DRAWING.EMF is refused here, so the folder's name
    // alone changes the outcome.
    QTest::newRow("emf in bitmap-named folder") << "SCANS.BMP/A.EMF" << emf << false << 0;
    QTest::newRow("met not read") << "chart.met" << QByteArray(64, 'x') << false << 0;
    QTest::newRow("text") << "notes.txt" << QByteArray("hello\n") << false << 0;
    QTest::newRow("only looks like png") << "fake.png" << QByteArray("hello\n") << false << 0;
    // Metafiles are not recognised by content: PNG bytes named .emf are refused, unlike JPEG bytes
    // named .png.
    QTest::newRow("only looks like emf") << "fake.emf" << png << false << 0;
    // The name stays as raw Latin-1 bytes, which are not valid UTF-8, and must still load.
    QTest::newRow("not utf-8") << QString::fromLatin1("caf\xe9.png") << png << true << 1;
  }
  void loadByName() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, loads);
    QFETCH(int, mode);
    // Creates any folder the name holds before the file is opened with fopen.
    QDir().mkpath(QFileInfo(dir_.filePath(name)).path());
    // Written by raw bytes so that a Latin-1 name stays invalid UTF-8.
    const QByteArray raw = QFile::encodeName(dir_.path()) + '/' + name.toLatin1();
    {
      QFile out;
      FILE* f = fopen(raw.constData(), "wb");
      QVERIFY(f);
      // With AutoCloseHandle the QFile closes the FILE when the block ends, so the bytes are on
      // disk before load() reads them.
      QVERIFY(out.open(f, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
      out.write(content);
    }
    QCOMPARE(view_->load(raw), loads);
    QCOMPARE(view_->mode(), mode);
    // A failed load leaves an empty name rather than no name.
    QCOMPARE(view_->file, FileName(loads ? raw : QByteArray("")));
  }

  void missingNameChangesNothing() {
    const QByteArray name =
        writeImage("kept.png", testimages::solid(QSize(20, 20), Qt::red), "png");
    QVERIFY(view_->load(name));
    // A missing file, a name with no value and an empty name are all refused without touching the
    // loaded picture. An existing non-image, as in the clip test, clears it instead.
    QVERIFY(!view_->load(path("does-not-exist.png")));
    QVERIFY(!view_->load(FileName()));
    QVERIFY(!view_->load(QByteArray("")));
    QCOMPARE(view_->mode(), 1);
    QCOMPARE(view_->file, FileName(name));
    view_->display();
    // (97, 109) is the middle of the 194 x 218 canvas; the 20 x 20 picture scaled to 192 x 192
    // covers it.
    QCOMPARE(at(onScreen(), 97, 109), QColor(Qt::red));
  }

  void specialFilesRefusedAtOnce_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("device");  // empty: a FIFO
    QTest::newRow("fifo as png") << "pipe.png"
                                 << "";
    QTest::newRow("fifo as emf") << "pipe.emf"
                                 << "";
    QTest::newRow("fifo as jpeg") << "pipe.jpg"
                                  << "";
    QTest::newRow("device as jpeg") << "zero.jpg"
                                    << "/dev/zero";
    QTest::newRow("device as emf") << "zero.emf"
                                   << "/dev/zero";
  }
  void specialFilesRefusedAtOnce() {
    QFETCH(QString, name);
    QFETCH(QString, device);
    const QByteArray node = path(name);
    // mkfifo makes a named pipe with no writer. The other rows instead link an image name to
    // /dev/zero, a device that never runs out of bytes.
    if (device.isEmpty())
      QCOMPARE(::mkfifo(node.constData(), 0600), 0);
    else
      QVERIFY(QFile::link(device, dir_.filePath(name)));
    // A reader that waited for a writer would hang here until the timeout.
    QVERIFY(!view_->load(node));
    QCOMPARE(view_->mode(), 0);
    QFile::remove(dir_.filePath(name));
  }

  void failedLoadAfterOtherKindShowsNothing_data() {
    QTest::addColumn<QString>("good");
    QTest::addColumn<QString>("bad");
    QTest::newRow("bitmap after metafile") << "ok.emf"
                                           << "broken.png";
    QTest::newRow("metafile after bitmap") << "ok.png"
                                           << "broken.emf";
  }
  void failedLoadAfterOtherKindShowsNothing() {
    QFETCH(QString, good);
    QFETCH(QString, bad);
    // Both good files are written in every row, so either can be the one loaded first.
    write("ok.emf", testimages::emf(QSize(60, 40), QRect(0, 0, 60, 40), Qt::red));
    writeImage("ok.png", testimages::solid(QSize(60, 40), Qt::red), "png");
    QVERIFY(view_->load(path(good)));
    view_->display();
    QCOMPARE(at(onScreen(), 97, 109), QColor(Qt::red));
    // write() returns the new file's name; its six bytes of text fit neither kind.
    QVERIFY(!view_->load(write(bad, "broken")));
    QCOMPARE(view_->mode(), 0);
    QCOMPARE(view_->file, FileName(QByteArray("")));
    view_->display();
    // A failed load of one kind also drops the picture kept from the other kind.
    QCOMPARE(at(onScreen(), 97, 109), QColor(Qt::white));
  }

  void metafileDrawModes() {
    // 60 x 40 recorded: natural size centred, scaled fitted to the width.
    QVERIFY(
        view_->load(write("m.emf", testimages::emf(QSize(60, 40), QRect(0, 0, 60, 40), Qt::red))));
    view_->autoScale = false;
    view_->display();
    // At natural size, 60 x 40 is centred in the 192 x 216 area: columns 67 to 126 and rows 89 to
    // 128. So (97, 109) is red and (20, 109) white.
    QImage shown = onScreen();
    QCOMPARE(at(shown, 97, 109), QColor(Qt::red));
    QCOMPARE(at(shown, 20, 109), QColor(Qt::white));
    view_->autoScale = true;
    // Fitted to the width, 60 x 40 becomes 192 x 128, at rows 45 to 172 after (216 - 128) / 2 =
    // 44. Column 20 is now covered and row 30 lies below the picture.
    view_->display();
    shown = onScreen();
    QCOMPARE(at(shown, 20, 109), QColor(Qt::red));
    QCOMPARE(at(shown, 97, 30), QColor(Qt::white));  // 192 x 128, centred
  }

  void scaledJpegShowsWholeImage() {
    // Decoded at reduced size for the preview, at full size for natural.
    const QImage image = testimages::halves(QSize(1600, 800), Qt::red, Qt::blue);
    QVERIFY(view_->load(writeImage("photo.jpg", image, "jpeg")));
    view_->display();
    QImage shown = onScreen();
    QCOMPARE(at(shown, 3, 108).red() > 200, true);
    QCOMPARE(at(shown, 190, 108).blue() > 200, true);
    // At natural size the 1600 x 800 picture starts at (1, 1) and exceeds the canvas both ways, so
    // only its lower-left 193 x 217 pixels show.
    view_->autoScale = false;
    view_->display();
    shown = onScreen();
    QCOMPARE(at(shown, 190, 108).red() > 200, true);  // lower-left part of the left half
  }

  void backgroundLoadClearsAtOnceAndShowsWhenReady() {
    view_->autoScale = false;
    QVERIFY(view_->load(writeImage("first.png", testimages::solid(QSize(50, 50), Qt::red), "png")));
    view_->display();
    QCOMPARE(at(onScreen(), 97, 109), QColor(Qt::red));
    const QByteArray big = writeImage("big.png", testimages::photo(QSize(2400, 1800)), "png");
    // Returns at once for an existing file; the decode runs on while the test goes on.
    QVERIFY(view_->loadInBackground(big));
    // Back at once, the old picture gone, the new one not there yet; the
    // name is the new file's already, for whoever passes it on meanwhile.
    QVERIFY(view_->busy());
    QCOMPARE(view_->mode(), 0);
    QCOMPARE(view_->file, FileName(big));
    // The canvas is already white without any call to display().
    QCOMPARE(at(onScreen(), 97, 109), QColor(Qt::white));
    // No display() follows: the finished decode puts the picture on screen by itself, as the pixel
    // checks show.
    QTRY_VERIFY_WITH_TIMEOUT(!view_->busy(), 30000);
    QCOMPARE(view_->mode(), 1);
    QCOMPARE(view_->file, FileName(big));
    // Natural size: the lower-left corner of the picture, pixel for pixel.
    const QImage photo = testimages::photo(QSize(2400, 1800));
    QImage shown = onScreen();
    // Canvas (1, 1) is the picture's bottom-left pixel, QImage row 1799, and (150, 100) is column
    // 149, row 1700. Exact equality holds because PNG is lossless and nothing is scaled.
    QCOMPARE(at(shown, 1, 1).rgb(), photo.pixel(0, 1799));
    QCOMPARE(at(shown, 150, 100).rgb(), photo.pixel(149, 1799 - 99));
  }

  // The name stands while the decode runs and goes only when the decode
  // finds the file unreadable.
  void backgroundLoadOfAnUnreadableFileClearsTheName() {
    const QImage photo = testimages::photo(QSize(2400, 1800));
    const QByteArray good = writeImage("good.png", photo, "png");
    QByteArray cut = testimages::encode(photo, "png");
    // Half of the encoded PNG is still accepted by loadInBackground; the failure shows only when
    // the decode ends.
    cut.truncate(cut.size() / 2);
    const QByteArray broken = write("broken.png", cut);
    QVERIFY(view_->loadInBackground(broken));
    QVERIFY(view_->busy());
    QCOMPARE(view_->file, FileName(broken));
    QTRY_VERIFY_WITH_TIMEOUT(!view_->busy(), 30000);
    QCOMPARE(view_->file, FileName(QByteArray("")));
    QCOMPARE(view_->mode(), 0);
    // A name that does not exist changes nothing, during a decode as after it.
    QVERIFY(view_->loadInBackground(good));
    // Refused at once, leaving both the name and the running decode of good.png alone.
    QVERIFY(!view_->loadInBackground(QByteArray("/no/such/file.png")));
    QCOMPARE(view_->file, FileName(good));
    QTRY_VERIFY_WITH_TIMEOUT(!view_->busy(), 30000);
    QCOMPARE(view_->file, FileName(good));
    QCOMPARE(view_->mode(), 1);
  }

  void backgroundNaturalSizeReadOnWorker() {
    const QImage photo = testimages::photo(QSize(1200, 900));
    const QByteArray name = writeImage("photo.png", photo, "png");
    // With autoScale on, as init() leaves it, this first decode is the preview.
    QVERIFY(view_->loadInBackground(name));
    QTRY_VERIFY_WITH_TIMEOUT(!view_->busy(), 30000);
    view_->autoScale = false;
    view_->display();  // starts the full decode; the preview's pixels stand in
    QVERIFY(view_->busy());
    QTRY_VERIFY_WITH_TIMEOUT(!view_->busy(), 30000);
    // Canvas (10, 20) is column 9 and row 899 - 19 = 880 of the 1200 x 900 picture, which only the
    // full-size decode gives exactly.
    QCOMPARE(at(onScreen(), 10, 20).rgb(), photo.pixel(9, 899 - 19));
    QCOMPARE(view_->file, FileName(name));
  }

  void staleDecodeNeverShown() {
    const QByteArray slow = writeImage("a.png", testimages::photo(QSize(3000, 2000)), "png");
    const QByteArray quick = writeImage("b.png", testimages::solid(QSize(40, 40), Qt::blue), "png");
    QVERIFY(view_->loadInBackground(slow));
    // Issued while the slow decode is still running, so it supersedes that decode.
    QVERIFY(view_->loadInBackground(quick));
    while (view_->busy()) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
      // At no point during the decodes may the superseded file's name come back.
      QVERIFY(view_->file != FileName(slow));
    }
    QCOMPARE(view_->file, FileName(quick));
    QCOMPARE(at(onScreen(), 97, 109), QColor(Qt::blue));
    // And the other way round: the quick one first, the slow one last wins.
    QVERIFY(view_->loadInBackground(quick));
    // The order of the calls decides the result, not which decode is quicker.
    QVERIFY(view_->loadInBackground(slow));
    QTRY_VERIFY_WITH_TIMEOUT(!view_->busy(), 30000);
    QCOMPARE(view_->file, FileName(slow));
  }

  void eventLoopRunsDuringDecode() {
    // 4000 x 3000 keeps the decode busy long enough for a zero-interval timer to fire many times.
    const QByteArray big = writeImage("slow.png", testimages::photo(QSize(4000, 3000)), "png");
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(0);
    QVERIFY(view_->loadInBackground(big));
    QVERIFY(view_->busy());
    int ticksWhileDecoding = 0;
    while (view_->busy()) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
      // The count is kept only while the view still reports busy, so ticks after the decode are
      // left out.
      if (view_->busy()) ticksWhileDecoding = ticks;
    }
    QVERIFY2(ticksWhileDecoding > 1, qPrintable(QString::number(ticksWhileDecoding)));
    QCOMPARE(view_->mode(), 1);
  }

  void endlessJpegScansRefused() {
    const QByteArray name =
        write("endless.jpg", testimages::manyScansJpeg(QSize(4000, 4000), 100'000));
    // A fresh loadInBackground each pass sends the file down the preview path, then the full-size
    // path.
    for (bool scaled : {true, false}) {
      view_->autoScale = scaled;
      QVERIFY(view_->loadInBackground(name));
      QTRY_VERIFY_WITH_TIMEOUT(!view_->busy(), 30000);
      QCOMPARE(view_->mode(), 0);
      QCOMPARE(at(onScreen(), 97, 109), QColor(Qt::white));
    }
  }

  void fileLeftDuringDecodeIsAbandoned() {
    // At natural size every one of its 500 scans is a pass over a million
    // blocks: the longest decode the bounds allow for a small file.
    view_->autoScale = false;
    QByteArray content = testimages::manyScansJpeg(QSize(8000, 8000), 499);
    // Comments bring the file to the size the memory budget asks of a
    // frame this large.
    const QByteArray comment = QByteArray("\xFF\xFE\xFF\xFF", 4) + QByteArray(65533, 'c');
    // Inserted at offset 2, just after the two-byte start-of-image marker. Each segment's length
    // field of FFFF counts itself plus 65533 bytes, so four segments add 4 x 65537 = 262148 bytes.
    for (int i = 0; i < 4; ++i) content.insert(2, comment);
    const QByteArray slow = write("slow.jpg", content);
    const QByteArray next =
        writeImage("next.png", testimages::solid(QSize(40, 40), Qt::blue), "png");
    QVERIFY(view_->loadInBackground(slow));
    // Under way: the worker has taken it up and reads its scans.
    QTest::qWait(300);
    // Still busy after 300 ms, so the next request arrives mid-decode.
    QVERIFY(view_->busy());
    QVERIFY(view_->loadInBackground(next));
    // Read to its end, the slow file would hold the worker for seconds
    // (3.4 s of CPU here); abandoned, it frees it at its next scan.
    QTRY_COMPARE_WITH_TIMEOUT(at(onScreen(), 97, 109), QColor(Qt::blue), 2000);
    // The worker ends idle once the abandoned decode has let go of it.
    QTRY_VERIFY(!view_->busy());
  }

  void badInputNeverCrashes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("mustFail");
    const QImage picture = testimages::halves(QSize(64, 48), Qt::red, Qt::blue);
    const QByteArray gif = testimages::readFile(QFINDTESTDATA("../data/imaging/red40x20.gif"));
    const QByteArray emf = testimages::emf(QSize(60, 40), QRect(5, 5, 50, 30), Qt::green);
    // Each good file is used three ways: emptied, cut to half, and corrupted with twelve different
    // seeds.
    const QList<std::pair<QString, QByteArray>> good = {
        {"png", testimages::encode(picture, "png")},
        {"jpg", testimages::encode(picture, "jpeg")},
        {"bmp", testimages::encode(picture, "bmp")},
        {"gif", gif},
        {"emf", emf}};
    for (const auto& [ext, data] : good) {
      // An empty file must be refused for every kind.
      QTest::addRow("%s empty", qPrintable(ext)) << "empty." + ext << QByteArray() << true;
      // A half file must be refused only as EMF; a half PNG, JPEG, BMP or GIF may still load.
      QTest::addRow("%s truncated", qPrintable(ext))
          << "cut." + ext << data.left(data.size() / 2) << (ext == "emf");
      // Corrupt files need not fail; the test checks only that the mode agrees with the result and
      // that drawing survives.
      for (quint32 seed = 1; seed <= 12; ++seed)
        QTest::addRow("%s corrupt %u", qPrintable(ext), seed)
            << "bad." + ext << testimages::mutated(data, 12, 1 + int(seed % 6), seed) << false;
    }
    QByteArray stray = emf;  // no description, but an offset to one near the end
    // Written little-endian, as EMF stores its fields; size - 2 leaves two bytes between that
    // offset and the end of the file.
    qToLittleEndian(quint32(stray.size() - 2), stray.data() + 64);
    QTest::newRow("emf stray description") << "stray.emf" << stray << false;
    // Headers that claim huge frames must be refused; for PNG, 10000 x 10000 is already too large.
    QTest::newRow("png bomb") << "bomb.png" << testimages::pngClaiming(QSize(100000, 100000))
                              << true;
    QTest::newRow("png over allocation limit")
        << "big.png" << testimages::pngClaiming(QSize(10000, 10000)) << true;
    QTest::newRow("jpeg bomb") << "bomb.jpg" << testimages::jpegClaiming(QSize(65000, 65000))
                               << true;
    QTest::newRow("bmp bomb") << "bomb.bmp" << testimages::bmpClaiming(QSize(100000, 100000))
                              << true;
    QTest::newRow("gif bomb") << "bomb.gif" << testimages::gifClaiming(gif, QSize(65535, 65535))
                              << true;
  }
  void badInputNeverCrashes() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, mustFail);
    // loaded is false when write() failed and gave an empty name, which load() refuses.
    const bool loaded = view_->load(write(name, content));
    if (mustFail) QVERIFY(!loaded);
    // The mode is non-zero exactly when the load succeeded.
    QCOMPARE(view_->mode() != 0, loaded);
    // Both draw paths run on whatever was loaded; only a crash-free run is checked.
    for (bool scaled : {true, false}) {
      view_->autoScale = scaled;
      view_->display();
    }
  }
};

// QTEST_MAIN creates the QApplication that the widgets need and runs each private slot as a test.
QTEST_MAIN(ImageViewTest)
#include "imageview_test.moc"
