// SPDX-License-Identifier: GPL-2.0-or-later
// Full-size image windows on a real X server under a real window manager
// (run by fullview_frame.sh), where the frame becomes known only once the
// window manager has framed the mapped window: the outer size and the place
// on the desktop must follow the frame it gives.
#include <QApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include "fullview.h"
#include "testimages.h"

class FullViewFrameTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  QRect desktop_;

  QByteArray write(const QString& name, const QByteArray& data) {
    return testimages::writeFile(dir_.filePath(name), data) ? QFile::encodeName(dir_.filePath(name))
                                                            : QByteArray();
  }
  static QList<QWidget*> windows() {
    QList<QWidget*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) shown << w;
    return shown;
  }
  static QWidget* open(const QByteArray& name) {
    const QList<QWidget*> before = windows();
    FullView(name);
    for (QWidget* w : windows())
      if (!before.contains(w)) return w;
    return nullptr;
  }
  // Where a window of `outer` size belongs: centred, the integer part taken
  // from the lower-left.
  QRect centred(QSize outer) const {
    const int x = (desktop_.width() - outer.width()) / 2;
    const int y = (desktop_.height() - outer.height()) / 2;
    return QRect(QPoint(x, desktop_.height() - y - outer.height()), outer);
  }
  static bool framed(QWidget* window) {
    return window->frameGeometry().height() > window->height();
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    QCOMPARE(QGuiApplication::platformName(), QString("xcb"));
    desktop_ = QGuiApplication::primaryScreen()->geometry();
  }
  void cleanup() {
    for (QWidget* w : windows()) w->close();
    QTRY_VERIFY(windows().isEmpty());
  }

  void metafileIs600By400Outside() {
    QWidget* window =
        open(write("chart.emf", testimages::emf(QSize(1500, 90), QRect(0, 0, 1500, 90), Qt::red)));
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(framed(window), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(window->frameGeometry(), centred(QSize(600, 400)), 20000);
    QVERIFY(window->width() < 600 && window->height() < 400);
  }

  // The drawing area has the bitmap's size; the window is centred by its
  // outer size, the title bar included. The second window starts from the
  // frame of the first, already framed.
  void bitmapCentredByItsFrame() {
    const QByteArray name =
        write("photo.png", testimages::encode(testimages::photo(QSize(640, 480)), "png"));
    for (int i = 0; i < 2; ++i) {
      QWidget* window = open(name);
      QVERIFY(window);
      QTRY_VERIFY_WITH_TIMEOUT(framed(window), 20000);
      QCOMPARE(window->size(), QSize(640, 480));
      const QMargins frame = window->windowHandle()->frameMargins();
      const QSize outer(640 + frame.left() + frame.right(), 480 + frame.top() + frame.bottom());
      QTRY_COMPARE_WITH_TIMEOUT(window->frameGeometry(), centred(outer), 20000);
    }
  }
};

QTEST_MAIN(FullViewFrameTest)
#include "fullview_frame_test.moc"
