// SPDX-License-Identifier: MIT
// What a scan source is, from the name its driver gives it ("Flatbed",
// "ADF Duplex", "Automatic Document Feeder", "Transparency Unit", ...):
// the one reading of source names for every capability and for the
// decision whether a next sheet is started.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace eztw {

struct SourceKind {
  bool feeder = false;        // sheets come from a feeder, one- or two-sided
  bool duplex = false;        // both sides of each sheet (always a feeder)
  bool transparency = false;  // film or slides, lit through the original
  bool flatbed() const { return !feeder && !transparency; }
};

SourceKind classifySource(std::string_view name);

// What a caller asks the source option for.
enum class SourceRole {
  Feeder,        // a feeder, the one-sided one where there are both
  Duplex,        // the two-sided feeder
  OneSided,      // leaving duplex: the one-sided feeder, else the flatbed
  Transparency,  // the transparency unit
  Flatbed,       // the glass: none of the others
};

// The first of the device's source entries that plays the role.
std::optional<std::string> pickSource(const std::vector<std::string>& entries, SourceRole role);

}  // namespace eztw
