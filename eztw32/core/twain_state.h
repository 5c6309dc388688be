// SPDX-License-Identifier: MIT
// The TWAIN states and the calls that move between them, as one table: which
// states a call is accepted in, and which step it takes. Session::moveTo is
// the one place that applies a step; the diagram is in session.h.
#pragma once

#include <cstdint>

namespace eztw {

enum TwainState : int {
  kStateNothing = 1,
  kStateManagerLoaded = 2,
  kStateManagerOpen = 3,
  kStateSourceOpen = 4,
  kStateSourceEnabled = 5,
  kStateTransferReady = 6,
  kStateTransferring = 7,
};

enum class Call {
  LoadManager,
  OpenManager,
  CloseManager,
  UnloadManager,
  OpenSource,
  CloseSource,
  Enable,
  Disable,
  Acquire,        // a one-call acquisition: opens what it needs, steps back
  StartTransfer,  // a page is read
  NextSheet,      // the page is in and a feeder's next sheet has started
  PageEnded,      // the page is in, or failed, and nothing is pending
  EndTransfer,
  AbortAll,
  DriverStopped,  // the engine ended with the driver: the device is gone
};

// Whether the call is accepted in the state: refused calls fail with a
// sequence error and change nothing. A call accepted above the state its
// step starts from steps down first (closing the manager closes the source).
bool accepts(int state, Call call);
// The state the call's own step goes to from state; 0 when it takes no
// step from there.
int stepTarget(int state, Call call);

const char* stateName(int state);
const char* callName(Call call);

}  // namespace eztw
