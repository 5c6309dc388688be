// SPDX-License-Identifier: MIT
// Result codes of file writes and file acquisitions as callers see them
// (TWAIN_AcquireToFilename, TWAIN_WriteNativeToFilename, DIB_WriteToBmp,
// DIB_WriteToJpeg): the file codes beside those of the acquisition and the
// save dialog.
#pragma once

#include <cstdint>

#include "safe_file.h"

namespace eztw {

enum FileResult : int32_t {
  kFileOk = 0,
  kAcquireFailed = -1,
  kFileOpenError = -2,
  kBadDib = -3,
  kFileWriteError = -4,
  kSaveCancelled = -10,
};

inline FileResult fileResultOf(FileWrite w) {
  switch (w) {
    case FileWrite::Done:
      return kFileOk;
    case FileWrite::CannotOpen:
      return kFileOpenError;
    case FileWrite::Failed:
      break;
  }
  return kFileWriteError;
}

}  // namespace eztw
