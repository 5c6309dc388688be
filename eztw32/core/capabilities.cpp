// SPDX-License-Identifier: MIT
#include "capabilities.h"

#include <sane/saneopts.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace eztw {

namespace {
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}
// Matching ignores case only on the device's side: the text is lowered, the words are not, so
// every word passed here must already be lowercase; "Color" then matches "color".
bool containsAny(const std::string& s, std::initializer_list<const char*> words) {
  const std::string l = lower(s);
  for (const char* w : words)
    if (l.find(w) != std::string::npos) return true;
  return false;
}
// Returns the device's own spelling of the first matching scan mode, in the device's order, so
// that setText is handed an entry the device lists.
std::optional<std::string> modeEntry(const Device& d, std::initializer_list<const char*> words) {
  for (const auto& m : d.choices(SANE_NAME_SCAN_MODE))
    if (containsAny(m, words)) return m;
  return std::nullopt;
}
bool depthOffered(const Device& d, int depth) {
  const auto list = d.numberChoices(SANE_NAME_BIT_DEPTH);
  return std::find(list.begin(), list.end(), depth) != list.end();
}
}  // namespace

// Colour words are checked before lineart words. A mode that names neither falls back on bit
// depth, so a "Gray" mode at depth 1 reads as kPtBw, and a missing depth reads as kPtGray.
std::optional<int> pixelType(const Device& d) {
  const auto mode = d.text(SANE_NAME_SCAN_MODE);
  if (!mode) return std::nullopt;
  if (containsAny(*mode, {"color", "colour", "rgb"})) return kPtRgb;
  if (containsAny(*mode, {"lineart", "binary", "halftone", "black"})) return kPtBw;
  const auto depth = d.number(SANE_NAME_BIT_DEPTH);
  return depth && *depth == 1 ? kPtBw : kPtGray;
}

bool setPixelType(Device& d, int type) {
  std::optional<std::string> mode;
  switch (type) {
    case kPtBw:
      // Lineart is preferred. Failing that, gray mode at depth 1 stands in, but only if depth 1 is
      // offered; gray mode stays set when it is not.
      if ((mode = modeEntry(d, {"lineart", "binary", "black"})))
        return d.setText(SANE_NAME_SCAN_MODE, *mode) == SANE_STATUS_GOOD;
      if ((mode = modeEntry(d, {"gray", "grey"})) &&
          d.setText(SANE_NAME_SCAN_MODE, *mode) == SANE_STATUS_GOOD && depthOffered(d, 1))
        return d.setNumber(SANE_NAME_BIT_DEPTH, 1) == SANE_STATUS_GOOD;
      return false;
    case kPtGray:
    case kPtRgb: {
      mode = type == kPtGray ? modeEntry(d, {"gray", "grey"})
                             : modeEntry(d, {"color", "colour", "rgb"});
      if (!mode || d.setText(SANE_NAME_SCAN_MODE, *mode) != SANE_STATUS_GOOD) return false;
      const auto depth = d.number(SANE_NAME_BIT_DEPTH);
      // Gray or colour left at 1 bit would read back as kPtBw in pixelType, so depth is raised to
      // 8 when offered. A failure to raise it does not change the result.
      if (depth && *depth == 1 && depthOffered(d, 8)) d.setNumber(SANE_NAME_BIT_DEPTH, 8);
      return true;
    }
  }
  return false;
}

// Bits per pixel: 1 for black and white, the sample depth (8 when the device has no depth option)
// for gray, and three times that for RGB, so 8-bit colour gives 24.
std::optional<int> bitDepth(const Device& d) {
  const auto type = pixelType(d);
  if (!type) return std::nullopt;
  if (*type == kPtBw) return 1;
  const int depth = static_cast<int>(d.number(SANE_NAME_BIT_DEPTH).value_or(8));
  return *type == kPtRgb ? 3 * depth : depth;
}

bool setBitDepth(Device& d, int bits) {
  const auto type = pixelType(d);
  if (!type) return false;
  // For RGB the caller's bits are per pixel: 24 becomes 8 per sample, while 16 is refused as not a
  // multiple of 3. For gray, 1 switches to black and white instead of setting a depth.
  int perSample = *type == kPtRgb ? bits / 3 : bits;
  if (*type == kPtRgb && bits % 3) return false;
  if (bits == 1) return setPixelType(d, kPtBw);
  if (!depthOffered(d, perSample)) return false;
  return d.setNumber(SANE_NAME_BIT_DEPTH, perSample) == SANE_STATUS_GOOD;
}

std::optional<Area> scanArea(const Device& d) {
  const auto l = d.number(SANE_NAME_SCAN_TL_X), t = d.number(SANE_NAME_SCAN_TL_Y),
             r = d.number(SANE_NAME_SCAN_BR_X), b = d.number(SANE_NAME_SCAN_BR_Y);
  // Only read when all four edges exist and the top-left X option is in millimetres.
  if (!l || !t || !r || !b || !d.isLengthInMm(SANE_NAME_SCAN_TL_X)) return std::nullopt;
  return Area{*l, *t, *r, *b};
}

std::optional<Area> maxScanArea(const Device& d) {
  const auto rx = d.range(SANE_NAME_SCAN_BR_X), ry = d.range(SANE_NAME_SCAN_BR_Y);
  const auto lx = d.range(SANE_NAME_SCAN_TL_X), ly = d.range(SANE_NAME_SCAN_TL_Y);
  if (!rx || !ry || !lx || !ly) return std::nullopt;
  // The widest area the options' ranges allow: the minimum of each top-left edge and the maximum
  // of each bottom-right edge.
  return Area{lx->min, ly->min, rx->max, ry->max};
}

bool setScanArea(Device& d, const Area& a) {
  // A NaN or infinite edge has no fixed-point value for the device.
  for (const double edge : {a.l, a.t, a.r, a.b})
    if (!std::isfinite(edge)) return false;
  const auto max = maxScanArea(d);
  if (!max || a.r <= a.l || a.b <= a.t) return false;
  // Tolerates the rounding of fixed-point range bounds.
  constexpr double eps = 1e-6;
  if (a.l < max->l - eps || a.t < max->t - eps || a.r > max->r + eps || a.b > max->b + eps)
    return false;
  // Order matters for backends that check tl < br on each set.
  bool ok = true;
  // Top-left goes to its minimum first, then bottom-right, then top-left, so that tl < br holds at
  // every step. Moving (0,0,50,50) to (100,100,150,150) by setting TL_X to 100 first would pass
  // BR_X at 50.
  ok &= d.setNumber(SANE_NAME_SCAN_TL_X, max->l) == SANE_STATUS_GOOD;
  ok &= d.setNumber(SANE_NAME_SCAN_TL_Y, max->t) == SANE_STATUS_GOOD;
  ok &= d.setNumber(SANE_NAME_SCAN_BR_X, a.r) == SANE_STATUS_GOOD;
  ok &= d.setNumber(SANE_NAME_SCAN_BR_Y, a.b) == SANE_STATUS_GOOD;
  ok &= d.setNumber(SANE_NAME_SCAN_TL_X, a.l) == SANE_STATUS_GOOD;
  ok &= d.setNumber(SANE_NAME_SCAN_TL_Y, a.t) == SANE_STATUS_GOOD;
  return ok;
}

std::optional<double> mmPerUnit(int units, double dpi) {
  switch (units) {
    case kUnitsInches:
      return 25.4;
    case kUnitsCentimetres:
      return 10.0;
    case kUnitsPicas:
      return 25.4 / 6;
    case kUnitsPoints:
      return 25.4 / 72;
    case kUnitsTwips:
      return 25.4 / 1440;
    case kUnitsPixels:
      // Pixels have a size only at a known positive dpi.
      return dpi > 0 ? 25.4 / dpi : std::optional<double>{};
    case kUnitsMillimetres:
      return 1.0;
  }
  return std::nullopt;
}

double resolution(const Device& d, bool vertical) {
  if (vertical) {
    if (auto y = d.number(SANE_NAME_SCAN_Y_RESOLUTION)) return *y;
  } else if (auto x = d.number(SANE_NAME_SCAN_X_RESOLUTION)) {
    return *x;
  }
  return d.number(SANE_NAME_SCAN_RESOLUTION).value_or(0);
}

bool setResolution(Device& d, double dpi, int which) {
  // Written as !(dpi > 0) so that NaN is refused too.
  if (!(dpi > 0)) return false;
  // Within the device's bounds, the nearest value it allows: drivers offer
  // a list (75, 150, 300, 600) or a range with a step.
  auto setOne = [&](const char* name) {
    const auto r = d.range(name);
    // Out of range is refused, not clamped.
    if (r && (dpi < r->min || dpi > r->max)) return false;
    double value = dpi;
    const auto list = d.numberChoices(name);
    if (!list.empty()) {
      value = list.front();
      for (double c : list)
        if (std::abs(c - dpi) < std::abs(value - dpi)) value = c;
    } else if (r && r->quant > 0) {
      // Snapped to the step from min and capped at max: min 50, quant 25 and 310 dpi give
      // round(10.4) = 10 steps, so 300.
      value = std::min(r->max, r->min + std::round((dpi - r->min) / r->quant) * r->quant);
    }
    return d.setNumber(name, value) == SANE_STATUS_GOOD;
  };
  // which selects 0 for both axes, 1 for X and any other value for Y. Without separate options,
  // every value of which sets the shared resolution.
  const bool separate =
      d.settable(SANE_NAME_SCAN_X_RESOLUTION) && d.settable(SANE_NAME_SCAN_Y_RESOLUTION);
  if (separate && which != 0)
    return setOne(which == 1 ? SANE_NAME_SCAN_X_RESOLUTION : SANE_NAME_SCAN_Y_RESOLUTION);
  bool ok = setOne(SANE_NAME_SCAN_RESOLUTION);
  if (separate && which == 0)
    ok = setOne(SANE_NAME_SCAN_X_RESOLUTION) && setOne(SANE_NAME_SCAN_Y_RESOLUTION);
  return ok;
}

bool setScaled(Device& d, const char* option, double value, double from, double to) {
  const auto r = d.range(option);
  if (!r || !d.settable(option) || value < from || value > to) return false;
  // Linear map from [from, to] onto the option's range: -100..100 onto 0..255 takes 0 to 127.5.
  const double v = r->min + (value - from) * (r->max - r->min) / (to - from);
  return d.setNumber(option, v) == SANE_STATUS_GOOD;
}

std::optional<double> getScaled(const Device& d, const char* option, double from, double to) {
  const auto r = d.range(option);
  const auto v = d.number(option);
  // Needs a non-empty range, which also keeps the division finite.
  if (!r || !v || r->max <= r->min) return std::nullopt;
  return from + (*v - r->min) * (to - from) / (r->max - r->min);
}

std::optional<std::string> sourceEntry(const Device& d, SourceRole role) {
  return pickSource(d.choices(SANE_NAME_SCAN_SOURCE), role);
}

namespace {
bool sameArea(const Area& a, const Area& b) {
  constexpr double eps = 1e-3;  // millimetres; fixed-point values round
  return std::abs(a.l - b.l) < eps && std::abs(a.t - b.t) < eps && std::abs(a.r - b.r) < eps &&
         std::abs(a.b - b.b) < eps;
}
}  // namespace

// Drivers may set the whole area of the new source when the source changes
// (airscan does); an area the caller narrowed is kept where it fits.
bool selectSourceEntry(Device& d, SourceRole role) {
  const auto e = sourceEntry(d, role);
  if (!e) return false;
  // Both are read before the source changes, because a driver may reset the area with it.
  const auto before = scanArea(d);
  const auto whole = maxScanArea(d);
  if (d.setText(SANE_NAME_SCAN_SOURCE, *e) != SANE_STATUS_GOOD) return false;
  // The old area is restored only if the caller had narrowed it and the driver then moved it; a
  // failed restore still counts as a successful source change.
  if (before && whole && !sameArea(*before, *whole)) {
    const auto now = scanArea(d);
    if (now && !sameArea(*now, *before)) setScanArea(d, *before);
  }
  return true;
}

std::optional<SourceKind> currentSource(const Device& d) {
  const auto s = d.text(SANE_NAME_SCAN_SOURCE);
  if (!s) return std::nullopt;
  return classifySource(*s);
}

}  // namespace eztw
