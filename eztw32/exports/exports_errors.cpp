// SPDX-License-Identifier: MIT
// Result, condition and last-error codes; the library's error box.
#include "exports.h"
#include "gui.h"
#include "session.h"

using namespace eztw;

// These read errorState directly, without going through guarded.
EZ_API int32_t TWAIN_GetResultCode(void) { return errorState().result; }
EZ_API int32_t TWAIN_GetConditionCode(void) { return errorState().condition; }
EZ_API int32_t TWAIN_UserClosedSource(void) { return errorState().userClosedSource ? 1 : 0; }

EZ_API int32_t TWAIN_ErrorBox(const char* cMessage) {
  return guarded("TWAIN_ErrorBox", 0, [&] {
    // A null message shows as empty text, under the session's application title.
    ui::message(0, cMessage ? cMessage : "", Session::instance().settings.appTitle.get());
    return 1;
  });
}

EZ_API int32_t TWAIN_SuppressErrorMessages(int32_t nYesNo) {
  return exclusive("TWAIN_SuppressErrorMessages", 0, [&] {
    // Any nonzero value turns suppression on. reportFailure checks this flag before it shows a
    // failure box.
    Session::instance().settings.suppressErrors = nYesNo != 0;
    return 1;
  });
}

EZ_API int32_t TWAIN_LastErrorCode(void) { return errorState().lastError; }

EZ_API int32_t TWAIN_ClearError(void) {
  // Clearing goes straight to errorState, outside guarded, and always returns 1.
  errorState().clear();
  return 1;
}
