// SPDX-License-Identifier: MIT
// What the exports do, as workflows over the session's steps and the
// windows: opening a source, enabling it with its user interface, native
// transfers with progress, the one-call acquisitions that open what they need
// and leave the state as they found it, source selection and the save
// dialog. The export files (exports_*.cpp) only check arguments, hold the
// session and call these.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dib.h"
#include "file_result.h"
#include "image_file.h"
#include "result.h"
#include "session.h"

namespace eztw {

// Each step returns its failure (kSucceeded when it went through), and a
// success what it still records; the exports hand it to guarded(), which
// records it.
bool uiShown();  // the source's interface shows: not hidden, and a GUI exists
Status enableSource(int32_t hwnd);
// Opens a source by name, or the default one for an empty name.
Status openSource(const char* name);
// The new image's handle.
Result<int32_t> waitForNativeXfer(int32_t hwnd);
// One transfer into the destination; mayContinue lets a feeder start its
// next sheet. Succeeds when the whole page arrived.
PageResult transferPage(int32_t hwnd, const Destination& to, bool mayContinue);
// One-call acquisition: opens and enables what is needed, transfers one
// page into the destination and steps back to the state it found.
PageResult acquireInto(int32_t hwnd, int32_t pixelTypes, const Destination& to);
// The scanned image's handle in the image table.
Result<int32_t> acquireDib(int32_t hwnd, int32_t pixelTypes);
// Value: one of FileResult.
Result<int32_t> acquireToFile(int32_t hwnd, const char* fileName, SaveFormat format);
// Value: 1 when the image is on the clipboard.
Result<int32_t> acquireToClipboard(int32_t hwnd, int32_t pixelTypes);
Status selectSourceInteractive(int32_t hwnd);
Status startSourceList();
Status defaultSourceName(std::string& out);
// Shows the library's error box for a failure unless suppressed.
void reportFailure(int32_t hwnd, const Status& why);
// Writes a DIB in a save format; an empty name asks the user.
int32_t writeDibFile(int32_t hwnd, const Dib& dib, const char* fileName, SaveFormat format);

}  // namespace eztw
