// SPDX-License-Identifier: MIT
// The library's windows in Qt: source selection, the source's user
// interface, the progress window, the save dialog, message boxes and the
// system clipboard. Built as a plugin that the library loads only inside a
// running QApplication; it knows the library only through plugin_api.h.
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalBlocker>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <thread>

#include "plugin_api.h"

namespace eztw::ui {

namespace {

// The window a dialog belongs to: the one the handle names, else the
// application's active window, else its first visible main window, so a
// dialog never opens unowned behind the program.
QWidget* parentFor(int32_t hwnd) {
  const auto tops = QApplication::topLevelWidgets();
  if (hwnd != 0)
    for (QWidget* w : tops)
      if (static_cast<int32_t>(w->internalWinId()) == hwnd) return w;
  if (QWidget* active = QApplication::activeWindow()) return active;
  for (QWidget* w : tops)
    if (w->isVisible() && w->windowType() == Qt::Window && !qobject_cast<QDialog*>(w)) return w;
  return nullptr;
}

// How long the GUI thread may wait in a call before the cursor says so.
constexpr int kBusyDelayMs = 200;
// How long a transfer runs before its progress window shows.
constexpr int kProgressDelayMs = 500;
constexpr int kProgressUpdateMs = 100;
// How often the selection dialog looks whether its search has landed.
constexpr int kSearchPollMs = 16;

// A busy cursor over the application once a wait outlasts kBusyDelayMs.
class BusyCursor {
 public:
  BusyCursor() {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
      QApplication::setOverrideCursor(Qt::BusyCursor);
      shown_ = true;
    });
    timer_.start(kBusyDelayMs);
  }
  ~BusyCursor() {
    if (shown_) QApplication::restoreOverrideCursor();
  }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  QTimer timer_;
  bool shown_ = false;
};

// Runs task on a thread while a local event loop serves the GUI; returns
// once it has ended, with done set.
void serveWhile(Task& task, std::atomic<bool>& done) {
  QEventLoop loop;
  std::thread worker([&] {
    task.run();
    done = true;
    QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
  });
  if (!done) loop.exec();
  worker.join();
}

QString q(const std::string& s) { return QString::fromLocal8Bit(s.c_str()); }
std::string local(const QString& s) { return s.toLocal8Bit().toStdString(); }

constexpr const char* kBmpMime = "image/bmp";

class QtWindows final : public Windows {
 public:
  bool onGuiThread() const override {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
  }

  void whileWorking(Task& task) override {
    BusyCursor busy;
    std::atomic<bool> done{false};
    serveWhile(task, done);
  }

  std::optional<std::string> selectSource(int32_t hwnd, DeviceSearch& search,
                                          const std::string& current,
                                          const std::string& title) override;
  std::optional<SourceSettings> sourceDialog(int32_t hwnd, const SourceSettings& now,
                                             const std::string& title) override;
  void runTransfer(int32_t hwnd, bool showProgress, const std::string& title, TransferWatch& watch,
                   Task& task) override;
  std::optional<std::string> askSaveFile(int32_t hwnd, SaveKind kind,
                                         const std::string& title) override;

  void message(int32_t hwnd, const std::string& text, const std::string& title) override {
    QMessageBox box(QMessageBox::Warning, q(title), q(text), QMessageBox::Ok, parentFor(hwnd));
    box.setObjectName(kMessageBox);
    box.exec();
  }

  bool putOnClipboard(const std::vector<uint8_t>& bmpFile) override {
    const QByteArray bmp(reinterpret_cast<const char*>(bmpFile.data()),
                         static_cast<qsizetype>(bmpFile.size()));
    auto* mime = new QMimeData;
    mime->setData(kBmpMime, bmp);
    mime->setImageData(QImage::fromData(bmp, "BMP"));
    QGuiApplication::clipboard()->setMimeData(mime);
    return true;
  }

  std::vector<uint8_t> takeFromClipboard() override;
};

// The selection dialog's line about its search.
QString searchStatus(const SearchSnapshot& now) {
  if (now.running)
    return QObject::tr("Searching: %1 of %2 drivers answered").arg(now.answered).arg(now.total);
  if (now.total > 0 && now.failed == now.total) return QObject::tr("No driver answered.");
  QString text = now.entries.empty() ? QObject::tr("No scanner found.")
                                     : QObject::tr("%n scanner(s) found.", "",
                                                   static_cast<int>(now.entries.size()));
  if (now.failed > 0) text += " " + QObject::tr("%n driver(s) did not answer.", "", now.failed);
  return text;
}

std::optional<std::string> QtWindows::selectSource(int32_t hwnd, DeviceSearch& search,
                                                   const std::string& current,
                                                   const std::string& title) {
  QDialog dialog(parentFor(hwnd));
  dialog.setObjectName(kSelectDialog);
  dialog.setWindowTitle(q(title) + QObject::tr(" - Select Source"));
  auto* layout = new QVBoxLayout(&dialog);
  auto* status = new QLabel(&dialog);
  status->setObjectName(kSearchStatus);
  layout->addWidget(status);
  auto* list = new QListWidget(&dialog);
  list->setObjectName(kSourceList);
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QPushButton* select = buttons->button(QDialogButtonBox::Ok);
  select->setText(QObject::tr("Select"));
  select->setDefault(true);
  QPushButton* refresh = buttons->addButton(QObject::tr("Refresh"), QDialogButtonBox::ActionRole);
  refresh->setObjectName(kRefreshButton);
  refresh->setAutoDefault(false);
  // Return selects wherever the focus is, but on Cancel itself.
  buttons->button(QDialogButtonBox::Cancel)->setAutoDefault(false);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);

  // The rows follow the search as it answers; the marked device stays
  // marked, the one to preselect until the user marks another.
  std::vector<SourceEntry> shown;
  std::string marked = current;
  QObject::connect(list, &QListWidget::currentRowChanged, &dialog, [&](int row) {
    if (row >= 0 && static_cast<std::size_t>(row) < shown.size())
      marked = shown[static_cast<std::size_t>(row)].device;
  });
  auto fill = [&](const SearchSnapshot& now) {
    status->setText(searchStatus(now));
    const bool same =
        now.entries.size() == shown.size() &&
        std::equal(shown.begin(), shown.end(), now.entries.begin(),
                   [](const SourceEntry& a, const SourceEntry& b) {
                     return a.device == b.device && a.label == b.label && a.lastSeen == b.lastSeen;
                   });
    if (!same) {
      const std::string keep = marked;
      const QSignalBlocker quiet(list);
      shown = now.entries;
      list->clear();
      int at = 0;
      const QString seen =
          QDateTime::fromSecsSinceEpoch(now.lastSeenAt).toString("dd.MM.yyyy hh:mm");
      for (std::size_t i = 0; i < shown.size(); ++i) {
        auto* item = new QListWidgetItem(q(shown[i].label), list);
        if (shown[i].lastSeen) {
          item->setText(item->text() + QObject::tr(" (last seen)"));
          item->setForeground(list->palette().brush(QPalette::Disabled, QPalette::Text));
          item->setToolTip(QObject::tr("Found on %1; its driver has not answered yet.").arg(seen));
        }
        if (shown[i].device == keep) at = static_cast<int>(i);
      }
      if (!shown.empty()) list->setCurrentRow(at);
      marked = keep.empty() && !shown.empty() ? shown[static_cast<std::size_t>(at)].device : keep;
    }
    select->setEnabled(!shown.empty());
  };
  // The search runs on its own thread; this timer shows what it has found.
  QTimer poll;
  poll.setInterval(kSearchPollMs);
  QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
    const SearchSnapshot now = search.snapshot();
    if (!now.running) poll.stop();
    fill(now);
  });
  auto start = [&](bool renew) {
    search.start(renew);
    const SearchSnapshot now = search.snapshot();
    fill(now);
    if (now.running) poll.start();
  };
  // Refresh stays enabled (a click while a search runs changes nothing), so
  // the focus stays where it was and Return still selects.
  QObject::connect(refresh, &QPushButton::clicked, &dialog, [&] {
    start(true);
    list->setFocus();
  });
  start(false);
  list->setFocus();
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const int row = list->currentRow();
  if (row < 0 || static_cast<std::size_t>(row) >= shown.size()) return std::nullopt;
  return shown[static_cast<std::size_t>(row)].device;
}

// One number of the source's dialog: a list as a drop-down list; a range as a
// field with its bounds, step and unit beside it. A value the device would
// not take is kept as typed and marked, and the dialog refuses to scan with
// it, instead of being changed behind the user's back.
class NumberField {
 public:
  NumberField(QWidget* parent, const char* name, const NumberOption& option)
      : option_(option), row_(new QWidget(parent)) {
    auto* layout = new QHBoxLayout(row_);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!option.values.empty()) {
      list_ = new QComboBox(row_);
      list_->setObjectName(name);
      int at = 0;
      for (std::size_t i = 0; i < option.values.size(); ++i) {
        list_->addItem(text(option.values[i]));
        if (std::abs(option.values[i] - option.value) <
            std::abs(option.values[static_cast<std::size_t>(at)] - option.value))
          at = static_cast<int>(i);
      }
      list_->setCurrentIndex(at);
      layout->addWidget(list_);
    } else {
      field_ = new QLineEdit(text(option.value), row_);
      field_->setObjectName(name);
      layout->addWidget(field_);
    }
    auto* hint = new QLabel(hintText(), row_);
    hint->setObjectName(QString(name) + "Hint");
    layout->addWidget(hint);
  }

  QWidget* row() const { return row_; }
  QLineEdit* field() const { return field_; }
  bool inConstraint() const { return value().has_value(); }

  // The value chosen or typed when the device takes it.
  std::optional<double> value() const {
    if (list_) return option_.values[static_cast<std::size_t>(list_->currentIndex())];
    bool ok = false;
    const QString typed = field_->text().trimmed();
    double v = QLocale::c().toDouble(typed, &ok);
    if (!ok) v = QLocale().toDouble(typed, &ok);
    if (!ok || !std::isfinite(v) || v < option_.min || v > option_.max) return std::nullopt;
    if (option_.step > 0 && std::isfinite(option_.min)) {
      const double steps = (v - option_.min) / option_.step;
      if (std::abs(steps - std::round(steps)) > 1e-6 * std::max(1.0, std::abs(steps)))
        return std::nullopt;
    }
    return v;
  }

  // Marks the field when its value is refused, with the reason as its tooltip.
  void mark(bool refused, const QString& why) {
    if (!field_) return;
    field_->setProperty("refused", refused);
    QPalette palette = field_->parentWidget()->palette();
    if (refused) palette.setColor(QPalette::Base, QColor(255, 210, 210));
    field_->setPalette(palette);
    field_->setToolTip(refused ? why : QString());
  }

  QString refusal() const {
    return QObject::tr("%1 is not allowed here: %2").arg(field_->text().trimmed(), hintText());
  }

 private:
  static QString text(double v) { return QLocale::c().toString(v, 'g', 12); }
  static QString unitText(Unit unit) {
    switch (unit) {
      case Unit::Bit:
        return QObject::tr("bit");
      case Unit::Dpi:
        return QObject::tr("dpi");
      case Unit::Mm:
        return QObject::tr("mm");
      case Unit::None:
        break;
    }
    return {};
  }
  QString hintText() const {
    const QString unit = unitText(option_.unit);
    if (!option_.values.empty()) return unit;
    QString hint;
    if (std::isfinite(option_.min) && std::isfinite(option_.max))
      hint = QString("%1 \u2013 %2").arg(text(option_.min), text(option_.max));
    else if (std::isfinite(option_.min))
      hint = QString("\u2265 %1").arg(text(option_.min));
    else if (std::isfinite(option_.max))
      hint = QString("\u2264 %1").arg(text(option_.max));
    if (!unit.isEmpty()) hint += (hint.isEmpty() ? "" : " ") + unit;
    if (option_.step > 0) hint += QObject::tr(", step %1").arg(text(option_.step));
    return hint;
  }

  NumberOption option_;
  QWidget* row_;
  QComboBox* list_ = nullptr;
  QLineEdit* field_ = nullptr;
};

std::optional<SourceSettings> QtWindows::sourceDialog(int32_t hwnd, const SourceSettings& now,
                                                      const std::string& title) {
  QDialog dialog(parentFor(hwnd));
  dialog.setObjectName(kSourceDialog);
  dialog.setWindowTitle(q(title));
  auto* form = new QFormLayout;
  // Only what the device has: a widget is made only for a row it gets.
  QComboBox* mode = nullptr;
  if (!now.modes.empty()) {
    mode = new QComboBox(&dialog);
    mode->setObjectName("mode");
    for (const auto& m : now.modes) mode->addItem(q(m));
    mode->setCurrentText(q(now.mode));
    form->addRow(QObject::tr("Mode:"), mode);
  }
  std::vector<std::unique_ptr<NumberField>> numbers;
  auto addNumber = [&](const char* name, const QString& label, const NumberOption& option) {
    numbers.push_back(std::make_unique<NumberField>(&dialog, name, option));
    form->addRow(label, numbers.back()->row());
    return numbers.back().get();
  };
  NumberField* depth =
      now.depth ? addNumber("depth", QObject::tr("Bit depth:"), *now.depth) : nullptr;
  NumberField* res = now.resolution
                         ? addNumber("resolution", QObject::tr("Resolution:"), *now.resolution)
                         : nullptr;
  QComboBox* source = nullptr;
  if (!now.sources.empty()) {
    source = new QComboBox(&dialog);
    source->setObjectName("source");
    for (const auto& s : now.sources) source->addItem(q(s));
    source->setCurrentText(q(now.source));
    form->addRow(QObject::tr("Source:"), source);
  }
  NumberField* edges[4] = {};
  if (now.area) {
    edges[0] = addNumber("left", QObject::tr("Left:"), now.area->left);
    edges[1] = addNumber("top", QObject::tr("Top:"), now.area->top);
    edges[2] = addNumber("right", QObject::tr("Right:"), now.area->right);
    edges[3] = addNumber("bottom", QObject::tr("Bottom:"), now.area->bottom);
  }
  auto* layout = new QVBoxLayout(&dialog);
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(&dialog);
  auto* scan = buttons->addButton(QObject::tr("Scan"), QDialogButtonBox::AcceptRole);
  scan->setObjectName("scanButton");
  auto* cancel = buttons->addButton(QDialogButtonBox::Cancel);
  cancel->setObjectName("cancelButton");
  // Return scans: the Scan button is the default and holds the focus. Cancel
  // never becomes the default, so Return while Scan waits for a valid value
  // does nothing instead of cancelling; Escape cancels.
  scan->setDefault(true);
  scan->setAutoDefault(true);
  cancel->setAutoDefault(false);
  layout->addWidget(buttons);

  // Scan only with values the device takes, and an area whose right and
  // bottom edges lie beyond its left and top ones.
  auto check = [&] {
    bool allowed = true;
    for (const auto& n : numbers) {
      const bool refused = !n->inConstraint();
      n->mark(refused, refused && n->field() ? n->refusal() : QString());
      allowed &= !refused;
    }
    if (edges[0]) {
      for (int i = 0; i < 2; ++i) {
        const auto from = edges[i]->value(), to = edges[i + 2]->value();
        if (from && to && *to <= *from) {
          edges[i + 2]->mark(true, QObject::tr("must lie beyond %1").arg(*from));
          allowed = false;
        }
      }
    }
    scan->setEnabled(allowed);
    return allowed;
  };
  for (const auto& n : numbers)
    if (QLineEdit* f = n->field()) QObject::connect(f, &QLineEdit::textChanged, &dialog, check);
  check();
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    if (check()) dialog.accept();
  });
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // Timers here are locals, never QTimer::singleShot with a functor: a
  // pending one would run after this call has returned.
  QTimer focus;
  focus.setSingleShot(true);
  QObject::connect(&focus, &QTimer::timeout, scan, [scan] { scan->setFocus(); });
  focus.start(0);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;

  SourceSettings chosen = now;
  if (mode) chosen.mode = local(mode->currentText());
  if (depth) chosen.depth->value = *depth->value();
  if (res) chosen.resolution->value = *res->value();
  if (source) chosen.source = local(source->currentText());
  if (edges[0]) {
    chosen.area->left.value = *edges[0]->value();
    chosen.area->top.value = *edges[1]->value();
    chosen.area->right.value = *edges[2]->value();
    chosen.area->bottom.value = *edges[3]->value();
  }
  return chosen;
}

void QtWindows::runTransfer(int32_t hwnd, bool showProgress, const std::string& title,
                            TransferWatch& watch, Task& task) {
  BusyCursor busy;
  std::atomic<bool> done{false};
  std::unique_ptr<QProgressDialog> dialog;
  QTimer showLater, timer;
  if (showProgress) {
    dialog = std::make_unique<QProgressDialog>(parentFor(hwnd));
    dialog->setObjectName(kProgress);
    dialog->setWindowTitle(q(title));
    dialog->setLabelText(QObject::tr("Scanning..."));
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    // Shown by our own timer once the transfer takes longer than a moment:
    // QProgressDialog's own timing restarts whenever the value is at its
    // minimum, which a busy indicator always is.
    dialog->setMinimumDuration(std::numeric_limits<int>::max());
    dialog->setRange(0, 0);
    QProgressDialog* d = dialog.get();
    showLater.setSingleShot(true);
    QObject::connect(&showLater, &QTimer::timeout, d, [&done, d] {
      if (!done) d->show();
    });
    showLater.start(kProgressDelayMs);
    QObject::connect(d, &QProgressDialog::canceled, d, [&watch, d] {
      watch.cancel();
      d->setLabelText(QObject::tr("Cancelling..."));
    });
    QObject::connect(&timer, &QTimer::timeout, d, [&watch, d] {
      if (d->wasCanceled()) watch.cancel();
      if (watch.cancelRequested()) return;
      const long long expected = watch.linesExpected(), read = watch.linesRead();
      if (expected > 0) {
        d->setRange(0, 1000);
        d->setValue(static_cast<int>(std::min<long long>(1000, read * 1000 / expected)));
      } else {
        // Height unknown (hand scanner): say how much has come in.
        d->setRange(0, 0);
        d->setValue(0);
      }
      d->setLabelText(QObject::tr("Scanning... %1 lines read").arg(read));
    });
    timer.start(kProgressUpdateMs);
  }
  serveWhile(task, done);
}

std::optional<std::string> QtWindows::askSaveFile(int32_t hwnd, SaveKind kind,
                                                  const std::string& title) {
  QFileDialog dialog(parentFor(hwnd), q(title));
  dialog.setObjectName(kSaveDialog);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // Start where relative names land, not in a folder remembered from before
  // that may be gone.
  dialog.setDirectory(QDir::currentPath());
  if (kind == SaveKind::Jpeg) {
    dialog.setNameFilter(QObject::tr("JPEG images (*.jpg *.jpeg)"));
    dialog.setDefaultSuffix("jpg");
  } else {
    dialog.setNameFilter(QObject::tr("BMP images (*.bmp)"));
    dialog.setDefaultSuffix("bmp");
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return QFile::encodeName(dialog.selectedFiles().front()).toStdString();
}

std::vector<uint8_t> QtWindows::takeFromClipboard() {
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  if (!mime) return {};
  QByteArray bmp;
  if (mime->hasFormat(kBmpMime)) {
    bmp = mime->data(kBmpMime);
  } else if (mime->hasImage()) {
    QImage image = qvariant_cast<QImage>(mime->imageData());
    if (image.isNull()) return {};
    if (image.format() != QImage::Format_Mono && image.format() != QImage::Format_Grayscale8)
      image = image.convertToFormat(QImage::Format_RGB888);
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "BMP")) return {};
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(bmp.constData());
  return {bytes, bytes + bmp.size()};
}

}  // namespace

}  // namespace eztw::ui

extern "C" __attribute__((visibility("default"))) eztw::ui::Windows* eztw32_qt_windows(
    int interfaceVersion) {
  if (interfaceVersion != eztw::ui::kInterfaceVersion) {
    std::fprintf(stderr, "libeztw32-qt: built for interface %d, asked for %d\n",
                 eztw::ui::kInterfaceVersion, interfaceVersion);
    return nullptr;
  }
  static eztw::ui::QtWindows windows;
  return &windows;
}
