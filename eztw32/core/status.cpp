// SPDX-License-Identifier: MIT
#include "status.h"

#include <iterator>

#include "sane_api.h"

namespace eztw {

Status translateSaneStatus(SANE_Status status) {
  // kSaneDriverStopped is the library's own status rather than one of SANE's, so it is tested
  // before the switch. It maps to an operation error with its own last-error code,
  // kErrDriverStopped.
  if (status == kSaneDriverStopped) return {kRcFailure, kCcOperationError, kErrDriverStopped};
  switch (status) {
    case SANE_STATUS_GOOD:
    // SANE_STATUS_EOF is the normal end of a read, so it counts as success just like
    // SANE_STATUS_GOOD.
    case SANE_STATUS_EOF:
      return {kRcSuccess, kCcSuccess, kErrNone};
    case SANE_STATUS_CANCELLED:
      // A cancel returns kRcCancel with a success condition, so callers tell it from a failure by
      // the result code alone.
      return {kRcCancel, kCcSuccess, kErrCancelled};
    case SANE_STATUS_UNSUPPORTED:
      return {kRcFailure, kCcCapUnsupported, kErrUnsupported};
    case SANE_STATUS_DEVICE_BUSY:
      return {kRcFailure, kCcCheckDeviceOnline, kErrBusy};
    case SANE_STATUS_INVAL:
      return {kRcFailure, kCcBadValue, kErrBadValue};
    case SANE_STATUS_JAMMED:
      return {kRcFailure, kCcPaperJam, kErrJammed};
    case SANE_STATUS_NO_DOCS:
      return {kRcFailure, kCcNoMedia, kErrNoDocs};
    case SANE_STATUS_COVER_OPEN:
      return {kRcFailure, kCcInterlock, kErrCoverOpen};
    case SANE_STATUS_IO_ERROR:
      return {kRcFailure, kCcOperationError, kErrIo};
    case SANE_STATUS_NO_MEM:
      return {kRcFailure, kCcLowMemory, kErrNoMemory};
    case SANE_STATUS_ACCESS_DENIED:
      return {kRcFailure, kCcDenied, kErrAccessDenied};
  }
  // Any status not listed above, including values a backend adds beyond SANE's set, becomes a
  // general failure with kErrInternal.
  return {kRcFailure, kCcBummer, kErrInternal};
}

// Maps each last-error code to its message. kErrInternal has no case of its own, and neither does
// any code outside the enum, so both fall through to "internal error".
const char* lastErrorText(int32_t code) {
  switch (code) {
    case kErrNone:
      return "no error";
    case kErrCancelled:
      return "cancelled by the user";
    case kErrNoSource:
      return "no scanner available, or it could not be opened";
    case kErrSequence:
      return "not allowed in the current state";
    case kErrBusy:
      return "the scanner is busy";
    case kErrJammed:
      return "the document feeder is jammed";
    case kErrNoDocs:
      return "the document feeder is out of documents";
    case kErrCoverOpen:
      return "the scanner cover is open";
    case kErrIo:
      return "error communicating with the scanner";
    case kErrNoMemory:
      return "out of memory";
    case kErrAccessDenied:
      return "access to the scanner was denied";
    case kErrUnsupported:
      return "the scanner does not support this";
    case kErrBadValue:
      return "invalid argument";
    case kErrBadHandle:
      return "invalid image handle";
    case kErrFile:
      return "file error";
    case kErrFileFormat:
      return "the image file's format or compression is not supported";
    case kErrDriverStopped:
      return "the scanner driver stopped unexpectedly";
    case kErrShortPage:
      return "the page ended early";
    case kErrNoImage:
      return "the clipboard holds no image";
  }
  return "internal error";
}

}  // namespace eztw
