// SPDX-License-Identifier: MIT
// DIB handles and operations. An unknown, zero or freed handle gives the
// failure value (0, or -1 where 0 is a valid answer) and records the error.
#include "dib_table.h"
#include "exports.h"
#include "gui.h"
#include "image_file.h"
#include "session.h"

using namespace eztw;

namespace {
// The failure value for calls whose valid answers include 0, such as a colour-table component or a
// palette write.
constexpr int32_t kBad = -1;

// Runs fn on the DIB under h; an unknown handle gives fallback and its error.
template <typename Fn>
int32_t onDib(const char* name, int32_t h, int32_t fallback, Fn&& fn) {
  return guarded(name, fallback, [&] {
    // The reply starts as a bad-handle failure carrying fallback. If withDib never runs the
    // callback, this is the value the call returns.
    Reply r = Reply::failed(fallback, kBadHandleFailure);
    withDib(h, [&](Dib& d) {
      // The callbacks return either a Reply or a plain int32_t (DIB_Width returns d.width()).
      // Wrapping fn in a callable with no arguments lets replyOf turn either kind into a Reply.
      auto body = [&] { return fn(d); };
      r = replyOf(body);
    });
    return r;
  });
}

// Used when the handle is valid but an argument or the DIB's own state rules the request out.
Reply badValue(int32_t fallback) { return Reply::failed(fallback, kBadValueFailure); }

// which picks the component: 0 is red, 1 is green, and any other value is blue. An index that
// paletteEntry rejects gives -1 with a bad-value error. For example, index 300 on a 256-entry
// palette fails this way.
int32_t colourComponent(const char* name, int32_t h, int32_t index, int which) {
  return onDib(name, h, kBad, [&](Dib& d) -> Reply {
    Rgb c;
    if (!d.paletteEntry(index, c)) return badValue(kBad);
    return Reply::of(which == 0 ? c.r : (which == 1 ? c.g : c.b));
  });
}

int32_t writeFile(const char* name, int32_t h, const char* file, FileFormat f) {
  // A null file name fails with kFileOpenError (-2) before the handle is even looked up.
  if (!file) return guarded(name, kFileOpenError, [] { return fileReply(kFileOpenError); });
  // An unknown handle gives kBadDib (-3). A write result maps through fileResultOf: Done gives 0,
  // CannotOpen gives -2, and Failed gives -4.
  return onDib(name, h, kBadDib, [&](Dib& d) {
    return fileReply(
        fileResultOf(writeImageFile(d, file, f, Session::instance().settings.jpegQuality)));
  });
}
}  // namespace

EZ_API int32_t DIB_SetResolution(int32_t hDib, int32_t xdpi, int32_t ydpi) {
  return onDib("DIB_SetResolution", hDib, 0, [&](Dib& d) {
    // Each value must lie in 0..1000000. For example, 300,300 is stored and returns 1, while -1 or
    // 2000000 returns 0 and leaves the DIB unchanged.
    if (xdpi < 0 || ydpi < 0 || xdpi > 1000000 || ydpi > 1000000) return badValue(0);
    d.setDpi(xdpi, ydpi);
    return Reply::of(1);
  });
}

EZ_API int32_t DIB_XResolution(int32_t hDib) {
  return onDib("DIB_XResolution", hDib, 0, [](Dib& d) { return d.xDpi(); });
}
EZ_API int32_t DIB_YResolution(int32_t hDib) {
  return onDib("DIB_YResolution", hDib, 0, [](Dib& d) { return d.yDpi(); });
}
EZ_API int32_t DIB_Depth(int32_t hDib) {
  return onDib("DIB_Depth", hDib, 0, [](Dib& d) { return d.depth(); });
}
EZ_API int32_t DIB_Width(int32_t hDib) {
  return onDib("DIB_Width", hDib, 0, [](Dib& d) { return d.width(); });
}
EZ_API int32_t DIB_Height(int32_t hDib) {
  return onDib("DIB_Height", hDib, 0, [](Dib& d) { return d.height(); });
}
EZ_API int32_t DIB_RowBytes(int32_t hDib) {
  // rowBytes is narrowed to int32_t so that it fits the callback's Reply or int32_t result.
  return onDib("DIB_RowBytes", hDib, 0, [](Dib& d) { return static_cast<int32_t>(d.rowBytes()); });
}

EZ_API int32_t DIB_SetColorCount(int32_t hDib, int32_t nNoc) {
  return onDib("DIB_SetColorCount", hDib, 0,
               [&](Dib& d) { return d.setColorCount(nNoc) ? Reply::of(1) : badValue(0); });
}

EZ_API int32_t DIB_ColorCount(int32_t hDib) {
  return onDib("DIB_ColorCount", hDib, 0, [](Dib& d) { return d.colorCount(); });
}

EZ_API int32_t DIB_Allocate(int32_t nDepth, int32_t nWidth, int32_t nHeight) {
  return guarded("DIB_Allocate", 0, [&] {
    // Dib::create can return null, as the self test checks. Either that or a table with no room
    // leaves storeDib returning 0, and both are reported as a bad value.
    const int32_t h = storeDib(Dib::create(nDepth, nWidth, nHeight));
    return h ? Reply::of(h) : badValue(0);
  });
}

EZ_API int32_t DIB_Free(int32_t hDib) {
  return guarded("DIB_Free", 0, [&] {
    // An unknown or already freed handle makes freeDib return false, so freeing the same handle a
    // second time gives 0.
    return freeDib(hDib) ? Reply::of(1) : Reply::failed(0, kBadHandleFailure);
  });
}

// DIBs are never locked into place here; unlocking a valid handle succeeds.
EZ_API int32_t DIB_Unlock(int32_t hDib) {
  return onDib("DIB_Unlock", hDib, 0, [](Dib&) { return 1; });
}

EZ_API int32_t DIB_Copy(int32_t hDib) {
  return guarded("DIB_Copy", 0, [&] {
    // Whatever makes storeDib return 0 here is reported as a bad handle.
    const int32_t h = storeDib(copyDib(hDib));
    return h ? Reply::of(h) : Reply::failed(0, kBadHandleFailure);
  });
}

EZ_API int32_t DIB_SetGrayColor(int32_t hDib) {
  // A grey palette is set only where the DIB has a colour table, that is, at a depth of 8 bits or
  // less.
  return onDib("DIB_SetGrayColor", hDib, 0, [](Dib& d) {
    if (d.depth() > 8) return badValue(0);  // no colour table to set
    d.setGreyPalette();
    return Reply::of(1);
  });
}

EZ_API int32_t DIB_SetColorTableRGB(int32_t hDib, int32_t nindex, int32_t nRed, int32_t nGreen,
                                    int32_t nBlue) {
  return onDib("DIB_SetColorTableRGB", hDib, kBad, [&](Dib& d) {
    auto ok = [](int32_t v) { return v >= 0 && v <= 255; };
    // Each component is checked against 0..255 before it is narrowed to uint8_t. Without the
    // check, 256 would wrap silently to 0.
    if (!ok(nRed) || !ok(nGreen) || !ok(nBlue)) return badValue(kBad);
    // An index that setPaletteEntry rejects also gives -1 with a bad-value error.
    return d.setPaletteEntry(nindex, {static_cast<uint8_t>(nRed), static_cast<uint8_t>(nGreen),
                                      static_cast<uint8_t>(nBlue)})
               ? Reply::of(1)
               : badValue(kBad);
  });
}

EZ_API int32_t DIB_ColorTableR(int32_t hDib, int32_t nindex) {
  return colourComponent("DIB_ColorTableR", hDib, nindex, 0);
}
EZ_API int32_t DIB_ColorTableG(int32_t hDib, int32_t nindex) {
  return colourComponent("DIB_ColorTableG", hDib, nindex, 1);
}
EZ_API int32_t DIB_ColorTableB(int32_t hDib, int32_t nindex) {
  return colourComponent("DIB_ColorTableB", hDib, nindex, 2);
}

EZ_API int32_t DIB_SwapRedBlue(int32_t hDib) {
  return onDib("DIB_SwapRedBlue", hDib, 0, [](Dib& d) {
    // For any valid handle the call reports 1, since swapRedBlue gives no result to check.
    d.swapRedBlue();
    return 1;
  });
}

EZ_API int32_t DIB_PutOnClipboard(int32_t hDib) {
  return guarded("DIB_PutOnClipboard", 0, [&] {
    // The clipboard belongs to the window system: no table lock while it runs.
    const auto dib = shareDib(hDib);
    // A null share means the handle names no DIB. A clipboard that refuses the image is reported
    // as an internal failure instead.
    if (!dib) return Reply::failed(0, kBadHandleFailure);
    return ui::putOnClipboard(*dib) ? Reply::of(1) : Reply::failed(0, kInternalFailure);
  });
}

EZ_API int32_t DIB_GetFromClipboard(void) {
  return guarded("DIB_GetFromClipboard", 0, [] {
    // A 0 handle, whether from an empty clipboard or from storeDib, is reported as no image.
    const int32_t h = storeDib(ui::takeFromClipboard());
    return h ? Reply::of(h) : Reply::failed(0, kNoImageFailure);
  });
}

EZ_API int32_t DIB_WriteToBmp(int32_t hDib, const char* cFilename) {
  return writeFile("DIB_WriteToBmp", hDib, cFilename, FileFormat::Bmp);
}

EZ_API int32_t DIB_WriteToJpeg(int32_t hDib, const char* cFilename) {
  return writeFile("DIB_WriteToJpeg", hDib, cFilename, FileFormat::Jpeg);
}

namespace eztw {
// Unlike the exported calls, this one records distinct last errors. A decoder that reports
// ImageError::Unsupported gives kErrFileFormat; any other load or store failure gives kErrFile.
// Both carry the bad-value condition.
Reply loadDibFile(const char* path) {
  auto loaded = loadImageFile(path);
  const int32_t h = storeDib(std::move(loaded.dib));
  if (h) return Reply::of(h);
  const bool unsupported = loaded.error == ImageError::Unsupported;
  return Reply::failed(0, {kRcFailure, kCcBadValue, unsupported ? kErrFileFormat : kErrFile});
}
}  // namespace eztw

EZ_API int32_t DIB_LoadFromFilename(const char* cFilename) {
  return guarded("DIB_LoadFromFilename", 0, [&] { return loadDibFile(cFilename); });
}
