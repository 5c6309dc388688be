// SPDX-License-Identifier: GPL-2.0-or-later
// The command line: the program takes no arguments of its own beyond the two
// every desktop program answers, --help and --version, and Qt's own options.
// All of it is read before the toolkit starts, so that it answers the same
// with or without a display.
#ifndef SORRELBY_COMMANDLINE_H
#define SORRELBY_COMMANDLINE_H

#include <string>
#include <vector>

namespace sorrelby {

struct CommandLine {
  enum class Action { Run, Help, Version, Unknown };
  Action action = Action::Run;
  // What to print: the usage or version text on standard output, or the
  // complaint about an unknown argument on standard error.
  std::string text;
  // Values of Qt's -platform and -display options, empty when not given.
  std::string platform;
  std::string display;
};

// Reads the arguments after the program's name. --help (-h) and --version
// win wherever they stand; Qt's own options (with their values) are passed
// over; otherwise the first other argument is unknown.
CommandLine readCommandLine(const std::vector<std::string>& args);

// The environment that decides whether a window can be shown.
struct DisplayEnvironment {
  std::string qpaPlatform;     // QT_QPA_PLATFORM
  std::string x11Display;      // DISPLAY
  std::string waylandDisplay;  // WAYLAND_DISPLAY
};

DisplayEnvironment currentDisplayEnvironment();

// Empty when the platform Qt will use can show windows; otherwise the one
// line to print before ending with status 1.
std::string missingDisplay(const CommandLine& line, const DisplayEnvironment& env);

// The line printed when a display is named but cannot be opened.
std::string unreachableDisplay(const CommandLine& line, const DisplayEnvironment& env);

}  // namespace sorrelby

#endif
