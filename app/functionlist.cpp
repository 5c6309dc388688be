// SPDX-License-Identifier: GPL-2.0-or-later
#include "functionlist.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QWidget>

#include <memory>

#include "geometry.h"
#include "messages.h"

namespace {

// The list window ends its viewer's loop when it is closed from its frame or
// with Escape.
class ListWindow : public QWidget {
 public:
  explicit ListWindow(QEventLoop& loop) : loop_(loop) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    loop_.quit();
    QWidget::closeEvent(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
      close();
    else
      QWidget::keyPressEvent(event);
  }

 private:
  QEventLoop& loop_;
};

std::string readWhole(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

bool isBlank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

int desktopHeight() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().height() : 0;
}

}  // namespace

namespace sorrelby {

namespace {

// Narrow and wide glyphs of the lists' own characters: every string here has
// the same number of characters, so an even font gives every one the same
// advance.
constexpr const char* kWidthProbes[] = {"iiii", "WWWW", "....", "MMMM", "1111", "____", "    "};

bool evenWidth(const QFont& font) {
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(QString::fromLatin1(kWidthProbes[0]));
  for (const char* probe : kWidthProbes)
    if (metrics.horizontalAdvance(QString::fromLatin1(probe)) != width) return false;
  return width > 0;
}

// Common monospaced families, tried after the system's fixed font.
constexpr const char* kMonospacedFamilies[] = {
    "DejaVu Sans Mono", "Noto Sans Mono", "Liberation Mono", "Noto Mono",
    "Ubuntu Mono",      "FreeMono",       "Courier New",     "monospace"};

}  // namespace

QFont evenWidthFont(const QList<QFont>& candidates) {
  for (const QFont& font : candidates)
    if (evenWidth(font)) return font;
  return candidates.isEmpty() ? QFont() : candidates.front();
}

QFont functionListFont() {
  QList<QFont> candidates{QFontDatabase::systemFont(QFontDatabase::FixedFont)};
  const int size = candidates.front().pointSize();
  for (const char* family : kMonospacedFamilies) {
    QFont font(QString::fromLatin1(family));
    font.setStyleHint(QFont::TypeWriter);
    if (size > 0) font.setPointSize(size);
    candidates << font;
  }
  return evenWidthFont(candidates);
}

QString functionListPath(const std::string& cXFile) {
  const QString name = QString::fromLocal8Bit(cXFile);
  if (name.isEmpty() || name.contains(QLatin1Char('/')) || QFileInfo::exists(name)) return name;
  const QString shipped = QDir(QCoreApplication::applicationDirPath()).filePath(name);
  return QFileInfo::exists(shipped) ? shipped : name;
}

}  // namespace sorrelby

void showfunctionlist(const std::string& cXFile, const std::string& cTitle) {
  std::string cText = readWhole(sorrelby::functionListPath(cXFile));
  if (isBlank(cText)) {
    sorrelby::message("Dateifehler");
    return;
  }

  constexpr int kWidth = 700, kHeight = 450;
  QEventLoop loop;
  auto window = std::make_unique<ListWindow>(loop);
  window->setObjectName(QStringLiteral("functionListWindow"));
  window->setGeometry(geometry::placeInParent(50, 50, kWidth, kHeight, desktopHeight()));
  window->setWindowTitle(QString::fromLocal8Bit(cTitle));
  window->show();
  window->activateWindow();

  auto* edit = new QPlainTextEdit(window.get());
  edit->setObjectName(QStringLiteral("functionListText"));
  edit->setLineWrapMode(QPlainTextEdit::NoWrap);
  // The lists line up their columns with blanks.
  edit->setFont(sorrelby::functionListFont());
  edit->setGeometry(geometry::placeInParent(50, 50, 550, 350, kHeight));
  edit->setPlainText(QString::fromLocal8Bit(cText));
  edit->show();

  loop.exec();

  // The text goes back into memory only; the file is never written.
  cText = edit->toPlainText().toLocal8Bit().toStdString();
}
