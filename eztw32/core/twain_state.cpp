// SPDX-License-Identifier: MIT
#include "twain_state.h"

#include <initializer_list>

namespace eztw {

namespace {

// States as bits of a set.
constexpr unsigned set(std::initializer_list<int> states) {
  // Bit n stands for state n, so bit 0 stays clear. For example, set({5, 6, 7}) is 32 | 64 | 128 =
  // 224.
  unsigned bits = 0;
  for (const int s : states) bits |= 1u << s;
  return bits;
}
constexpr unsigned kAny = set({1, 2, 3, 4, 5, 6, 7});
constexpr unsigned kSourceOpen = set({4, 5, 6, 7});
constexpr unsigned kEnabled = set({5, 6, 7});

// accepted alone decides accepts(), while from and to decide stepTarget(). A call can therefore be
// accepted in a state it takes no step from: CloseManager is accepted in 5 but steps only from 3.
struct Row {
  Call call;
  const char* name;
  unsigned accepted;  // states the call is accepted in
  unsigned from;      // states its own step starts from
  // Acquire has from 0, so stepTarget returns 0 for it in every state.
  int to;             // where that step goes; 0 for none
};

// One row per call, in the order of Call.
constexpr Row kRows[] = {
    // Loading or opening what is loaded or open already succeeds as it is.
    {Call::LoadManager, "load manager", kAny, set({1}), kStateManagerLoaded},
    {Call::OpenManager, "open manager", kAny, set({2}), kStateManagerOpen},
    {Call::CloseManager, "close manager", set({3, 4, 5, 6, 7}), set({3}), kStateManagerLoaded},
    {Call::UnloadManager, "unload manager", kAny, set({2}), kStateNothing},
    {Call::OpenSource, "open source", set({1, 2, 3}), set({3}), kStateSourceOpen},
    {Call::CloseSource, "close source", kSourceOpen, set({4}), kStateManagerOpen},
    {Call::Enable, "enable", set({4}), set({4}), kStateSourceEnabled},
    {Call::Disable, "disable", kEnabled, kEnabled, kStateSourceOpen},
    {Call::Acquire, "acquire", set({1, 2, 3, 4, 5, 6}), 0, 0},
    {Call::StartTransfer, "start transfer", set({5, 6}), set({5, 6}), kStateTransferring},
    {Call::NextSheet, "next sheet", set({7}), set({7}), kStateTransferReady},
    {Call::PageEnded, "page ended", set({7}), set({7}), kStateSourceEnabled},
    {Call::EndTransfer, "end transfer", set({6, 7}), set({7}), kStateTransferReady},
    {Call::AbortAll, "abort all", kEnabled, kEnabled, kStateSourceEnabled},
    {Call::DriverStopped, "driver stopped", kSourceOpen, kSourceOpen, kStateManagerOpen},
};

// Checks that each row's position equals its Call's value, which row() relies on to index the
// table directly.
constexpr bool inOrder() {
  int i = 0;
  for (const Row& r : kRows)
    if (static_cast<int>(r.call) != i++) return false;
  return true;
}
static_assert(inOrder(), "one row per call, in the order of Call");

const Row& row(Call call) { return kRows[static_cast<int>(call)]; }
bool in(unsigned states, int state) {
  // The range check comes before the shift, so a state outside 1 to 7 is false and never shifts by
  // a negative or oversized amount. For example, in(kEnabled, 6) gives 224 >> 6 = 3, and 3 & 1 =
  // 1, which is true.
  return state >= kStateNothing && state <= kStateTransferring && (states >> state & 1u);
}

}  // namespace

bool accepts(int state, Call call) { return in(row(call).accepted, state); }

// For example, Disable from 6 is in from (5 to 7) and returns 4. EndTransfer from 6 is accepted
// but starts only from 7, so it returns 0.
int stepTarget(int state, Call call) { return in(row(call).from, state) ? row(call).to : 0; }

const char* stateName(int state) {
  // Entry 0 lets the names be indexed by state number, and it also serves every state out of
  // range.
  static constexpr const char* kNames[] = {"?",
                                           "1 (nothing loaded)",
                                           "2 (manager loaded)",
                                           "3 (manager open)",
                                           "4 (source open)",
                                           "5 (source enabled)",
                                           "6 (transfer ready)",
                                           "7 (transferring)"};
  return state >= kStateNothing && state <= kStateTransferring ? kNames[state] : kNames[0];
}

const char* callName(Call call) { return row(call).name; }

}  // namespace eztw
