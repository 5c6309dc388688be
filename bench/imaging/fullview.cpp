// SPDX-License-Identifier: GPL-2.0-or-later
// One full-size window as the viewer's FullView button opens it, for one
// file, as a whole process run by run.sh; prints the size of the window's
// drawing area (16 x 16 for a file that was refused).
#include <QApplication>
#include <QWidget>
#include <cstdio>

#include "fullview.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s IMAGE\n", argv[0]);
    return 2;
  }
  FullView(QByteArray(argv[1]));
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) std::printf("window %dx%d\n", w->width(), w->height());
  return 0;
}
