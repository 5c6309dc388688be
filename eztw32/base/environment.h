// SPDX-License-Identifier: MIT
// What the library takes from its environment: paths and deadlines.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace eztw {

// A variable that names a program, a file or a folder. Null in a privileged
// process (setuid or setgid, or with gained capabilities): whoever started
// it must not choose what it runs or writes.
const char* pathFromEnvironment(const char* variable);

// SANE's configuration folders in the order SANE searches them:
// $SANE_CONFIG_DIR (a trailing colon appends the defaults), else the
// defaults, the current folder and /etc/sane.d. Joined with colons.
std::string saneConfigPath();
// The parts of a colon-separated list of folders, empty ones included.
std::vector<std::string> splitPath(const std::string& path);

// Deadlines are whole or fractional seconds, clamped to this range.
inline constexpr double kMinTimeoutSeconds = 0.1;
inline constexpr double kMaxTimeoutSeconds = 24 * 60 * 60;

// The seconds a text gives, clamped to the range; nullopt when the text is
// no number, or negative, infinite or not a number.
std::optional<double> parseTimeoutSeconds(std::string_view text);

// The deadline that `variable` sets, or `fallback` when it is unset or
// unusable; an unusable value is logged once for as long as it stays.
double timeoutFromEnvironment(const char* variable, double fallback);

}  // namespace eztw
