// SPDX-License-Identifier: MIT
// A value together with the failure that produced it. Calls return their
// error with their result instead of recording it on the side; the export
// layer records it in one place (see guarded() in exports.h), so no path
// can return a failure and forget to say why.
#pragma once

#include <optional>
#include <utility>

#include "status.h"

namespace eztw {

inline constexpr Status kSucceeded{kRcSuccess, kCcSuccess, kErrNone};

// Failures that are not SANE's, by kind.
inline constexpr Status kBadHandleFailure{kRcFailure, kCcBadValue, kErrBadHandle};
inline constexpr Status kBadValueFailure{kRcFailure, kCcBadValue, kErrBadValue};
inline constexpr Status kFileFailure{kRcFailure, kCcFileWriteError, kErrFile};
inline constexpr Status kUnsupportedFailure{kRcFailure, kCcCapUnsupported, kErrUnsupported};
inline constexpr Status kSequenceFailure{kRcFailure, kCcSeqError, kErrSequence};
inline constexpr Status kNoSourceFailure{kRcFailure, kCcNoDs, kErrNoSource};
// The device search or the engine ended with the driver.
inline constexpr Status kDriverStoppedFailure{kRcFailure, kCcOperationError, kErrDriverStopped};
inline constexpr Status kNoImageFailure{kRcFailure, kCcBummer, kErrNoImage};
inline constexpr Status kCancelledByUser{kRcCancel, kCcSuccess, kErrCancelled};
inline constexpr Status kInternalFailure{kRcFailure, kCcBummer, kErrInternal};
inline constexpr Status kNoMemoryFailure{kRcFailure, kCcLowMemory, kErrNoMemory};
// Not a failure: a list has no more entries.
inline constexpr Status kEndOfList{kRcEndOfList, kCcSuccess, kErrNone};

inline constexpr bool failed(const Status& s) { return s.error != kErrNone; }

template <typename T>
struct Result {
  T value{};
  Status failure = kSucceeded;
  // What a success still records, when it records anything: a call that
  // reached a device clears the result and condition codes, and a page that
  // arrived while the next sheet jammed says so.
  std::optional<Status> onSuccess;

  bool ok() const { return failure.error == kErrNone; }
  static Result of(T v) { return {std::move(v), kSucceeded, std::nullopt}; }
  static Result failed(T v, const Status& why) { return {std::move(v), why, std::nullopt}; }
  static Result noting(T v, const Status& said) { return {std::move(v), kSucceeded, said}; }
};

}  // namespace eztw
