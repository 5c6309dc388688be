// SPDX-License-Identifier: MIT
#pragma once

#include <signal.h>

namespace eztw {

// While alive, a write of this thread past the process's file size limit
// (RLIMIT_FSIZE) fails with EFBIG instead of raising SIGXFSZ, whose default
// action would end the host. The signal such a write raises meanwhile is
// taken back before the thread's mask is restored, so the host never sees
// it later; one that was already pending is left alone.
class FileSizeSignalHold {
 public:
  FileSizeSignalHold();
  ~FileSizeSignalHold();
  FileSizeSignalHold(const FileSizeSignalHold&) = delete;
  FileSizeSignalHold& operator=(const FileSizeSignalHold&) = delete;

 private:
  sigset_t previousMask_;
  bool pendingBefore_ = false;
};

}  // namespace eztw
