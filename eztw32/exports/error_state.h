// SPDX-License-Identifier: MIT
// The codes a host reads after a call: result, condition, last error and
// whether the user closed the source. Session steps return their outcome;
// the export layer records it here.
#pragma once

#include <atomic>
#include <cstdint>

#include "status.h"

namespace eztw {

// The result and condition codes and the last error, as the last call left
// them. Only the export layer writes them: a call's outcome through
// record(), TWAIN_ClearError, and the user-closed flag the workflows raise
// and clear.
struct ErrorState {
  std::atomic<int32_t> result = kRcSuccess;
  std::atomic<int32_t> condition = kCcSuccess;
  std::atomic<int32_t> lastError = kErrNone;
  std::atomic<bool> userClosedSource = false;
  void clear() {
    result = kRcSuccess, condition = kCcSuccess, lastError = kErrNone;
    userClosedSource = false;
  }
};

inline ErrorState& errorState() {
  static ErrorState state;
  return state;
}

// The one place where a call's outcome is recorded: the last error stays
// until another error or TWAIN_ClearError replaces it.
inline void record(const Status& s) {
  ErrorState& e = errorState();
  e.result = s.result;
  e.condition = s.condition;
  if (s.error != kErrNone) e.lastError = s.error;
}

}  // namespace eztw
