// SPDX-License-Identifier: MIT
#include "file_size_signal.h"

#include <pthread.h>

#include <cerrno>
#include <ctime>

namespace eztw {

namespace {

sigset_t fileSizeSignal() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGXFSZ);
  return set;
}

bool fileSizeSignalPending() {
  sigset_t pending;
  return ::sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1;
}

}  // namespace

// The kernel sends SIGXFSZ to the writing thread itself, so blocking it on
// this thread alone is enough, whatever the host's other threads do.
FileSizeSignalHold::FileSizeSignalHold() {
  const sigset_t set = fileSizeSignal();
  ::pthread_sigmask(SIG_BLOCK, &set, &previousMask_);
  pendingBefore_ = fileSizeSignalPending();
}

FileSizeSignalHold::~FileSizeSignalHold() {
  if (!pendingBefore_ && fileSizeSignalPending()) {
    const sigset_t set = fileSizeSignal();
    const struct timespec now = {0, 0};
    while (::sigtimedwait(&set, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

}  // namespace eztw
