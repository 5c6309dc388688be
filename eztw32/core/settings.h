// SPDX-License-Identifier: MIT
// What the library takes from outside its callers: the environment (paths
// and deadlines), and the user's chosen default source, kept between runs in
// a file under the XDG config folder ($XDG_CONFIG_HOME/eztw32/default-source)
// holding the SANE device name and, on a second line, its readable source
// name, so the source opens again without a device search.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace eztw {

// A variable that names a program, a file or a folder. Null in a privileged
// process (setuid or setgid, or with gained capabilities): whoever started
// it must not choose what it runs or writes.
const char* pathFromEnvironment(const char* variable);

// Deadlines are whole or fractional seconds, clamped to this range.
inline constexpr double kMinTimeoutSeconds = 0.1;
inline constexpr double kMaxTimeoutSeconds = 24 * 60 * 60;

// The seconds a text gives, clamped to the range; nullopt when the text is
// no number, or negative, infinite or not a number.
std::optional<double> parseTimeoutSeconds(std::string_view text);

// The deadline that `variable` sets, or `fallback` when it is unset or
// unusable; an unusable value is logged once for as long as it stays.
double timeoutFromEnvironment(const char* variable, double fallback);

struct RememberedSource {
  std::string deviceName;
  std::string sourceName;  // may be empty in files written by older versions
};

RememberedSource loadDefaultSource();
void saveDefaultSource(const std::string& deviceName, const std::string& sourceName);

}  // namespace eztw
