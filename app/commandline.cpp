// SPDX-License-Identifier: GPL-2.0-or-later
#include "commandline.h"

#include <array>
#include <cstdlib>
#include <string_view>

namespace sorrelby {

namespace {

constexpr const char* kUsage =
    "Usage: sorrelby [--help] [--version]\n"
    "\n"
    "Sorrelby, the sample program of the Quillmere scanning library: select a\n"
    "scanner, acquire an image into memory, into MYTEST.JPG or MYTEST.BMP in the\n"
    "current folder or by way of the clipboard, and browse image files.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Qt's own options (-platform, -display, -style, ...) are accepted as well.\n";

// Qt's own options as QGuiApplication, QApplication and the xcb platform
// take them out of argv; each may also be written with two dashes.
struct QtOption {
  std::string_view name;  // without dashes
  bool takesValue;        // the next argument, or after "=" where Qt allows it
};
constexpr std::array kQtOptions{
    QtOption{"platform", true},        QtOption{"platformpluginpath", true},
    QtOption{"platformtheme", true},   QtOption{"plugin", true},
    QtOption{"qwindowgeometry", true}, QtOption{"geometry", true},
    QtOption{"qwindowtitle", true},    QtOption{"title", true},
    QtOption{"qwindowicon", true},     QtOption{"icon", true},
    QtOption{"qmljsdebugger", true},   QtOption{"session", true},
    QtOption{"display", true},         QtOption{"name", true},
    QtOption{"style", true},           QtOption{"stylesheet", true},
    QtOption{"reverse", false},        QtOption{"testability", false},
    QtOption{"widgetcount", false},    QtOption{"sync", false},
    QtOption{"nograb", false},         QtOption{"dograb", false},
};

// The option's name without its one or two leading dashes and without an
// "=value" part; empty for an argument that is no option.
std::string_view optionName(std::string_view arg) {
  if (arg.size() < 2 || arg[0] != '-') return {};
  arg.remove_prefix(arg[1] == '-' ? 2 : 1);
  return arg.substr(0, arg.find('='));
}

const QtOption* findQtOption(std::string_view name) {
  for (const QtOption& option : kQtOptions)
    if (option.name == name) return &option;
  return nullptr;
}

std::string envValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Whether one platform name (as in QT_QPA_PLATFORM's ";" list, with ":" and
// its plugin arguments allowed after it) needs a display server, and whether
// the one it needs is named.
enum class Need { None, Available, Missing };
Need platformNeed(std::string_view platform, const CommandLine& line,
                  const DisplayEnvironment& env) {
  platform = platform.substr(0, platform.find(':'));
  const bool x11 = !line.display.empty() || !env.x11Display.empty();
  const bool wayland = !env.waylandDisplay.empty();
  if (platform.empty()) return x11 || wayland ? Need::Available : Need::Missing;
  if (startsWith(platform, "xcb")) return x11 ? Need::Available : Need::Missing;
  if (startsWith(platform, "wayland")) return wayland ? Need::Available : Need::Missing;
  return Need::None;  // offscreen, minimal, vnc, eglfs, linuxfb, ...
}

}  // namespace

CommandLine readCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  const std::string* unknown = nullptr;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      line.action = CommandLine::Action::Help;
      line.text = kUsage;
      return line;
    }
    if (arg == "--version") {
      line.action = CommandLine::Action::Version;
      line.text = std::string("sorrelby ") + SORRELBY_VERSION + "\n";
      return line;
    }
    const std::string_view name = optionName(arg);
    const QtOption* option = findQtOption(name);
    if (!option) {
      if (!unknown) unknown = &arg;
      continue;
    }
    if (!option->takesValue) continue;
    std::string value;
    if (const std::size_t equals = arg.find('='); equals != std::string::npos)
      value = arg.substr(equals + 1);
    else if (i + 1 < args.size())
      value = args[++i];
    if (name == "platform") line.platform = value;
    if (name == "display") line.display = value;
  }
  if (unknown) {
    const std::string what =
        !unknown->empty() && (*unknown)[0] == '-' ? "unknown option" : "unexpected argument";
    line.action = CommandLine::Action::Unknown;
    line.text =
        "sorrelby: " + what + " '" + *unknown + "'\nTry 'sorrelby --help' for more information.\n";
  }
  return line;
}

DisplayEnvironment currentDisplayEnvironment() {
  return {envValue("QT_QPA_PLATFORM"), envValue("DISPLAY"), envValue("WAYLAND_DISPLAY")};
}

std::string missingDisplay(const CommandLine& line, const DisplayEnvironment& env) {
  // -platform wins over QT_QPA_PLATFORM; a list is tried in order, so the
  // first platform that can work is enough.
  std::string_view platforms = line.platform.empty() ? env.qpaPlatform : line.platform;
  bool missing = true;
  do {
    const std::size_t end = platforms.find(';');
    if (platformNeed(platforms.substr(0, end), line, env) != Need::Missing) missing = false;
    platforms = end == std::string_view::npos ? std::string_view{} : platforms.substr(end + 1);
  } while (missing && !platforms.empty());
  if (!missing) return {};
  return "sorrelby: no display to show windows on: neither DISPLAY nor WAYLAND_DISPLAY is set\n";
}

std::string unreachableDisplay(const CommandLine& line, const DisplayEnvironment& env) {
  std::string named;
  if (!line.display.empty())
    named = "-display " + line.display;
  else if (!env.x11Display.empty())
    named = "DISPLAY=" + env.x11Display;
  if (!env.waylandDisplay.empty())
    named += (named.empty() ? "" : ", ") + std::string("WAYLAND_DISPLAY=") + env.waylandDisplay;
  return "sorrelby: cannot open the display (" +
         (named.empty() ? std::string("none named") : named) +
         "): set DISPLAY or WAYLAND_DISPLAY to a running display server\n";
}

}  // namespace sorrelby
