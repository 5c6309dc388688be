// SPDX-License-Identifier: GPL-2.0-or-later
// The JPEG decoder of the imaging layer: libjpeg under the same bounds as the
// scanning library's own loader, at the smallest scale that covers the need,
// abandoned as soon as the caller no longer wants the picture.
#ifndef SORRELBY_IMAGING_JPEG_P_H
#define SORRELBY_IMAGING_JPEG_P_H

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <functional>

#include "streaming_p.h"

class QFile;

namespace imaging {

// Scans a file may hold; real progressive files have about ten, while each
// scan costs a pass over the whole frame.
inline constexpr int kMaxJpegScans = 500;

struct JpegImage {
  QImage image;  // RGB32, or Grayscale8 for grey files; null when refused
  QSize full;    // the frame's own size, once the header was read
};

// Decodes `file` (read from its start) at 1/8, 1/4, 1/2 or full scale: the
// smallest that still covers what `need` asks for the frame's size (all of
// it when it gives an invalid size). A progressive file read at 1/8 is read
// from its DC scans alone. Refused, with a null image: unreadable headers,
// more than kMaxJpegScans scans, a frame whose decoding would take more
// memory than the scanning library allows, and a decode `cancelled` stopped
// (asked between scans and between rows).
JpegImage readJpeg(QFile& file, const std::function<QSize(QSize)>& need,
                   const Cancelled& cancelled);

// The DC coefficients of the progressive JPEG `jpeg` rewritten as a
// sequential file whose blocks have no AC coefficients: decoded at 1/8 it
// gives exactly the pixels of the original at 1/8, reading only as much
// as the preview shows. Empty for anything else, for frames with a
// component that uses more than its DC at 1/8 (subsampled chroma), and for scans it cannot
// follow (damaged data), which are left to libjpeg.
QByteArray jpegDcAsSequential(const uchar* jpeg, size_t size);

// The progressive JPEG `jpeg` without the AC scans of components that use
// only their DC coefficients at 1/8; decoded at 1/8 without block
// smoothing it gives exactly the pixels of the original at 1/8. Empty for
// other files.
QByteArray jpegWithoutUnusedAc(const uchar* jpeg, size_t size);

}  // namespace imaging

#endif
