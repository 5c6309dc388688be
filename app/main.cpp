// SPDX-License-Identifier: GPL-2.0-or-later
// Sorrelby: the sample program of the Quillmere wrapper library.
#include <QApplication>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commandline.h"
#include "messages.h"
#include "sorrelby.h"

namespace {

// The status of a command line that could not be used, as command-line tools
// report misuse.
constexpr int kUsageError = 2;
// The status when there is nothing to show the program on.
constexpr int kNoDisplay = 1;

std::vector<std::string> arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

// While the toolkit starts, a display that is named but does not answer makes
// Qt end the process with a fatal message and several lines of advice; we
// end with one line of our own instead. Other messages of the start are held
// back and passed on once the start has succeeded.
struct HeldMessage {
  QtMsgType type;
  QByteArray category;
  QString text;
};
QList<HeldMessage>* heldMessages = nullptr;
std::string* unreachableLine = nullptr;

void startupMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    std::fputs(unreachableLine->c_str(), stderr);
    std::_Exit(kNoDisplay);
  }
  heldMessages->append({type, context.category, text});
}

}  // namespace

int main(int argc, char** argv) {
  using Action = sorrelby::CommandLine::Action;
  // The whole command line is answered before any window system is needed.
  const sorrelby::CommandLine line = sorrelby::readCommandLine(arguments(argc, argv));
  switch (line.action) {
    case Action::Help:
    case Action::Version:
      std::fputs(line.text.c_str(), stdout);
      return 0;
    case Action::Unknown:
      std::fputs(line.text.c_str(), stderr);
      return kUsageError;
    case Action::Run:
      break;
  }
  const sorrelby::DisplayEnvironment env = sorrelby::currentDisplayEnvironment();
  if (const std::string missing = sorrelby::missingDisplay(line, env); !missing.empty()) {
    std::fputs(missing.c_str(), stderr);
    return kNoDisplay;
  }

  QList<HeldMessage> held;
  std::string unreachable = sorrelby::unreachableDisplay(line, env);
  heldMessages = &held;
  unreachableLine = &unreachable;
  const QtMessageHandler previous = qInstallMessageHandler(startupMessageHandler);
  QApplication app(argc, argv);  // takes Qt's own options out of argv
  qInstallMessageHandler(previous);
  for (const HeldMessage& message : held) {
    const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
    qt_message_output(message.type, context, message.text);
  }
  held.clear();

  sorrelby::installMessageSink({});
  AppSys();
  Main();
  return 0;
}
