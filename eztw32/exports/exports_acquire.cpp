// SPDX-License-Identifier: MIT
// Acquisition, save format and file transfer.
#include "dib_table.h"
#include "exports.h"
#include "gui.h"
#include "image_file.h"
#include "session.h"
#include "workflows.h"

using namespace eztw;

namespace {
Session& session() { return Session::instance(); }
SaveFormat formatFromName(const char* name) {
  std::string s = name ? name : "";
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto dot = s.rfind('.');
  const std::string ext = dot == std::string::npos ? "" : s.substr(dot + 1);
  return ext == "jpg" || ext == "jpeg" || ext == "jpe" || ext == "jfif" ? kSaveJfif : kSaveBmp;
}
}  // namespace

EZ_API int32_t TWAIN_SetSaveFormat(int32_t nFF) {
  return exclusive("TWAIN_SetSaveFormat", 0, [&] {
    if (nFF != kSaveBmp && nFF != kSaveJfif)  // BMP and JFIF are written
      return Reply::failed(0, kBadValueFailure);
    session().settings.saveFormat = static_cast<SaveFormat>(nFF);
    return Reply::of(1);
  });
}

EZ_API int32_t TWAIN_GetSaveFormat(void) { return session().settings.saveFormat; }

EZ_API int32_t TWAIN_Acquire(int32_t nHwnd) {
  return exclusive("TWAIN_Acquire", 0, [&] { return acquireDib(nHwnd, 0); });
}

EZ_API int32_t TWAIN_AcquireMemory(int32_t nHwnd) {
  return exclusive("TWAIN_AcquireMemory", 0, [&] { return acquireDib(nHwnd, 0); });
}

EZ_API int32_t TWAIN_AcquireNative(int32_t nHwnd, int32_t nPixTypes) {
  return exclusive("TWAIN_AcquireNative", 0, [&] { return acquireDib(nHwnd, nPixTypes); });
}

EZ_API int32_t TWAIN_AcquireToClipboard(int32_t nHwnd, int32_t nPixTypes) {
  return exclusive("TWAIN_AcquireToClipboard", 0,
                   [&] { return acquireToClipboard(nHwnd, nPixTypes); });
}

EZ_API int32_t TWAIN_WriteNativeToFilename(int32_t hDib, const char* cFilename) {
  // The image is shared out of the table, so that no lock is held while the
  // file is written or the save dialog runs its event loop.
  auto write = [&]() -> Reply {
    const auto dib = shareDib(hDib);
    if (!dib) return Reply::failed(kBadDib, kBadHandleFailure);
    const SaveFormat format =
        cFilename && *cFilename ? formatFromName(cFilename) : session().settings.saveFormat.load();
    return fileReply(writeDibFile(0, *dib, cFilename, format));
  };
  // Asking for the name is a call inside the library like an acquisition:
  // a call re-entering from the dialog's event loop that would change the
  // session is refused. Refused itself, it opens no file (-2, last error 3).
  if (cFilename && !*cFilename)
    return exclusive("TWAIN_WriteNativeToFilename", kFileOpenError, write);
  return guarded("TWAIN_WriteNativeToFilename", kBadDib, write);
}

EZ_API int32_t TWAIN_LoadNativeFromFilename(const char* cFilename) {
  return guarded("TWAIN_LoadNativeFromFilename", 0, [&] { return loadDibFile(cFilename); });
}

EZ_API int32_t TWAIN_FreeNative(int32_t hDib) {
  return guarded("TWAIN_FreeNative", 0, [&] {
    return freeDib(hDib) ? Reply::of(1) : Reply::failed(0, kBadHandleFailure);
  });
}

EZ_API int32_t TWAIN_AcquireToFilename(int32_t nHwnd, const char* cFilename) {
  return exclusive("TWAIN_AcquireToFilename", kAcquireFailed,
                   [&] { return acquireToFile(nHwnd, cFilename, session().settings.saveFormat); });
}

EZ_API int32_t TWAIN_AcquireFile(int32_t nHwnd, int32_t nFF, const char* cFilename) {
  return exclusive("TWAIN_AcquireFile", 0, [&] {
    if (nFF != kSaveBmp && nFF != kSaveJfif) return Reply::failed(0, kBadValueFailure);
    Reply written = acquireToFile(nHwnd, cFilename, static_cast<SaveFormat>(nFF));
    written.value = written.value == kFileOk ? 1 : 0;
    return written;
  });
}

EZ_API int32_t TWAIN_SetJpegQuality(int32_t nQ) {
  return exclusive("TWAIN_SetJpegQuality", 0, [&] {
    if (nQ < 1 || nQ > 100) return Reply::failed(0, kBadValueFailure);
    session().settings.jpegQuality = nQ;
    return Reply::of(nQ);
  });
}

EZ_API int32_t TWAIN_GetJpegQuality(void) { return session().settings.jpegQuality; }
EZ_API int32_t TWAIN_GetMultiTransfer(void) { return session().settings.multiTransfer ? 1 : 0; }

EZ_API int32_t TWAIN_SetMultiTransfer(int32_t nYes) {
  return exclusive("TWAIN_SetMultiTransfer", 0, [&] {
    session().settings.multiTransfer = nYes != 0;
    return 1;
  });
}

// SANE devices hand over pixels only; files are written by this library.
EZ_API int32_t TWAIN_SupportsFileXfer(void) { return 0; }

EZ_API int32_t TWAIN_DisableParent(int32_t nYes) {
  return exclusive("TWAIN_DisableParent", 0, [&] {
    session().settings.disableParent = nYes != 0;
    return 1;
  });
}

EZ_API int32_t TWAIN_GetDisableParent(void) { return session().settings.disableParent ? 1 : 0; }

EZ_API int32_t TWAIN_SetHideUI(int32_t nYesNo) {
  return exclusive("TWAIN_SetHideUI", 0, [&] {
    session().settings.hideUI = nYesNo != 0;
    return 1;
  });
}

EZ_API int32_t TWAIN_GetHideUI(void) { return session().settings.hideUI ? 1 : 0; }
