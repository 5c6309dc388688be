// SPDX-License-Identifier: GPL-2.0-or-later
#include "fullview.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <memory>

#include "bitmap.h"
#include "geometry.h"
#include "metafile.h"

namespace {

// One full-size image window: paints its whole image stretched onto its
// whole drawing area at every paint; Escape closes it like its close box.
class FullViewWindow : public QWidget {
 public:
  FullViewWindow() : QWidget(nullptr, Qt::Tool) {
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

  imaging::Bitmap bitmap;
  imaging::Metafile metafile;

  // Gives the drawing area the size `size` or, when `outer`, the whole
  // window, frame included, and centres the window by its outer size on
  // `desktop`. Under X11 the frame is known only once the window manager has
  // framed the mapped window: until then the frame of a window already
  // framed stands in, and the window is placed again when its own arrives.
  void place(QSize size, bool outer, QRect desktop) {
    size_ = size;
    outer_ = outer;
    desktop_ = desktop;
    QMargins frame = ownFrame();
    if (frame.isNull()) frame = frameOfAMappedWindow();
    placeWith(frame);
  }
  // Showing may pull a window that overhangs the desktop back onto it; the
  // position stands as computed, as it does for a window larger than the
  // desktop. (Without a frame yet, the frame's arrival places it.)
  void holdPlace() {
    if (!ownFrame().isNull() && frameGeometry().topLeft() != topLeft_) move(topLeft_);
    // The frame can become known after the last event that would notice it
    // (the window manager sets its extents after reparenting): look again
    // for a while, so the window is placed once it is framed.
    if (!framed_) {
      auto* look = new QTimer(this);
      auto tries = std::make_shared<int>(0);
      connect(look, &QTimer::timeout, this, [this, look, tries] {
        if (!framed_) placeOnceFramed();
        if (framed_ || ++*tries >= kFrameLooks) look->deleteLater();
      });
      look->start(kFrameLookMs);
    }
  }

 protected:
  bool event(QEvent* event) override {
    // Read before handling: a deferred delete ends this object inside it.
    const QEvent::Type type = event->type();
    if (type == QEvent::DeferredDelete) return QWidget::event(event);
    const bool handled = QWidget::event(event);
    if (!framed_ && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show ||
                     type == QEvent::WindowActivate))
      placeOnceFramed();
    return handled;
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
      close();
    else
      QWidget::keyPressEvent(event);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    if (!bitmap.isNull()) {
      const QImage& pixels = bitmap.pixels(size());
      painter.drawImage(QRectF(rect()), pixels, QRectF(pixels.rect()));
    } else {
      painter.drawImage(QPointF(0, 0), metafile.rendered(size(), QRectF(rect())));
    }
  }

 private:
  // 10 s in all: a window manager on a loaded machine may take seconds to
  // set a new window's frame extents.
  static constexpr int kFrameLooks = 200;
  static constexpr int kFrameLookMs = 50;

  void placeOnceFramed() {
    if (!size_.isValid()) return;
    const QMargins frame = ownFrame();
    if (frame.isNull()) return;
    // Once: from here on the user moves and sizes the window.
    framed_ = true;
    placeWith(frame);
  }
  QMargins ownFrame() {
    winId();  // the platform window knows its frame
    const QWindow* handle = windowHandle();
    return handle ? handle->frameMargins() : QMargins();
  }
  // The frame of another full-size window, or failing that of any other
  // window of the program, that the window manager has framed already.
  QMargins frameOfAMappedWindow() const {
    QMargins found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w == this || !w->isVisible() || !w->windowHandle()) continue;
      const QMargins frame = w->windowHandle()->frameMargins();
      if (frame.isNull()) continue;
      if (dynamic_cast<FullViewWindow*>(w)) return frame;
      if (found.isNull()) found = frame;
    }
    return found;
  }
  void placeWith(QMargins frame) {
    const QSize extra(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QSize outer = outer_ ? size_ : size_ + extra;
    resize(outer_ ? (size_ - extra).expandedTo(QSize(1, 1)) : size_);
    // Centred with the integer part (toward zero) in the lower-left
    // convention, then turned into Qt's top-left frame position.
    const int x = (desktop_.width() - outer.width()) / 2;
    const int y = (desktop_.height() - outer.height()) / 2;
    const QRect placed =
        geometry::placeInParent(x, y, outer.width(), outer.height(), desktop_.height());
    topLeft_ = desktop_.topLeft() + placed.topLeft();
    // Until the window has a frame of its own, moving it places its drawing
    // area: that goes inside the frame it is expected to get.
    move(ownFrame().isNull() ? topLeft_ + QPoint(frame.left(), frame.top()) : topLeft_);
  }

  QSize size_;
  bool outer_ = false;
  QRect desktop_;
  QPoint topLeft_;
  bool framed_ = false;
};

// Reads the bitmap on a thread of its own under the busy cursor while the
// GUI thread goes on painting. False when the wait was cut short because the
// program is ending: the read is then abandoned.
bool loadOffThread(imaging::Bitmap& bitmap, const QByteArray& name,
                   const imaging::Bitmap::Need& need) {
  std::atomic<bool> abandon{false};
  std::atomic<bool> done{false};
  std::unique_ptr<QThread> worker(QThread::create([&bitmap, &name, &need, &abandon, &done] {
    bitmap.load(name, need, imaging::Bitmap::Reduction::Cover,
                [&abandon] { return abandon.load(); });
    done = true;
  }));
  QEventLoop wait;
  QObject::connect(worker.get(), &QThread::finished, &wait, &QEventLoop::quit);
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  worker->start();
  wait.exec();
  QGuiApplication::restoreOverrideCursor();
  const bool read = done;
  abandon = true;
  worker->wait();
  return read;
}

}  // namespace

void FullView(const imaging::FileName& cFile) {
  if (!cFile) return;
  const imaging::FileKind kind = imaging::kindOfName(*cFile);
  if (kind == imaging::FileKind::None) return;

  auto window = std::make_unique<FullViewWindow>();
  window->setWindowTitle(QFile::decodeName(*cFile));
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect desktop = screen ? screen->geometry() : QRect(0, 0, 640, 480);

  QSize size;
  bool outer = false;
  if (kind == imaging::FileKind::Bitmap) {
    const auto clamp = [desktop](QSize s) {
      return QSize(std::max(16, std::min(s.width(), desktop.width())),
                   std::max(16, std::min(s.height(), desktop.height())));
    };
    // A file that does not load leaves a 0 x 0 bitmap: a blank 16 x 16 area.
    if (!loadOffThread(window->bitmap, *cFile, clamp)) return;
    size = clamp(window->bitmap.size().isValid() ? window->bitmap.size() : QSize());
  } else {
    window->metafile.load(*cFile);
    size = QSize(600, 400);
    outer = true;
  }

  FullViewWindow* shown = window.release();
  shown->place(size, outer, desktop);
  shown->show();
  shown->holdPlace();
  shown->activateWindow();
  shown->setFocus();
}
