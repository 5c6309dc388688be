// SPDX-License-Identifier: MIT
// The table of DIB handles: 32-bit numbers handed to callers. Handles are
// never reused, so a freed handle stays invalid for good.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "dib.h"

namespace eztw {

int32_t storeDib(std::unique_ptr<Dib> dib);  // 0 when dib is null
bool freeDib(int32_t handle);
// Runs fn on the DIB under handle with the table locked: for short work
// that shows no window and runs no event loop. False (fn not run) for an
// unknown handle.
bool withDib(int32_t handle, const std::function<void(Dib&)>& fn);
// The DIB under handle as it is now, for longer work done with no lock held
// (asking for a file name, writing a file, the clipboard); null for an
// unknown handle. Freeing or changing the handle meanwhile leaves it as it
// is: a change goes to a copy of its own.
std::shared_ptr<const Dib> shareDib(int32_t handle);
std::unique_ptr<Dib> copyDib(int32_t handle);
bool replaceDib(int32_t handle, std::unique_ptr<Dib> dib);

}  // namespace eztw
