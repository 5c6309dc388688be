// SPDX-License-Identifier: GPL-2.0-or-later
#include "bitmap.h"

#include <QFile>
#include <QImageReader>
#include <QList>
#include <algorithm>

#include "imagefile_p.h"
#include "jpeg_p.h"
#include "streaming_p.h"

namespace imaging {

namespace {

bool isBitmapFormat(const QByteArray& format) {
  return format == "bmp" || format == "gif" || format == "jpeg" || format == "png";
}

bool covers(QSize have, QSize fit) {
  return have.width() >= fit.width() && have.height() >= fit.height();
}

}  // namespace

void Bitmap::clear() {
  name_.clear();
  size_ = QSize();
  image_ = QImage();
}

// Clears first, so any failed path below leaves the bitmap empty; a JPEG signature is checked
// before Qt's reader is made, so JPEGs never reach it.
bool Bitmap::load(const QByteArray& name, const Need& need, Reduction reduction,
                  const Cancelled& cancelled) {
  clear();
  QFile file;
  if (!openRegularFile(name, file)) return false;
  // JPEGs go through libjpeg under the scanning library's bounds.
  if (file.peek(2) == QByteArray("\xFF\xD8", 2)) {
    JpegImage jpeg = readJpeg(file, need, cancelled);
    if (jpeg.image.isNull()) return false;
    name_ = name;
    size_ = jpeg.full;
    image_ = std::move(jpeg.image);
    return true;
  }
  QImageReader reader(&file);
  reader.setAllocationLimit(kAllocationLimitMB);
  // The content decides the format; the name only chose the bitmap path.
  if (!isBitmapFormat(reader.format())) return false;
  QSize full = reader.size();
  // Qt reports no size for top-down BMPs.
  const QSize bmpSize = reader.format() == "bmp" ? streamableBmpSize(file) : QSize();
  if (bmpSize.isValid()) full = bmpSize;
  // The product is taken in 64 bits, so a huge header cannot overflow before it is refused.
  if (full.isValid() && qint64(full.width()) * full.height() > kMaxImagePixels) return false;
  const QSize fit = (need && full.isValid()) ? need(full) : QSize();
  // Only a strictly smaller fit counts: for a 4000x3000 image, a need of 800x600 reduces, but
  // 4000x3000 or 5000x600 does not.
  const bool smaller = fit.isValid() && !fit.isEmpty() && fit.width() <= full.width() &&
                       fit.height() <= full.height() && fit != full;
  if (reduction == Reduction::Exact && smaller && (reader.format() == "png" || bmpSize.isValid())) {
    // The reader has already consumed the header, so the reduced readers need the file rewound.
    if (!file.seek(0)) return false;
    QImage image = reader.format() == "png" ? readPngReduced(file, fit, cancelled)
                                            : readBmpReduced(file, fit, cancelled);
    if (image.isNull()) return false;
    name_ = name;
    size_ = full;
    image_ = std::move(image);
    return true;
  }
  QImage image;
  if (!reader.read(&image) || image.isNull()) return false;
  name_ = name;
  // When the header gave no size, the decoded size stands in for the full one.
  size_ = full.isValid() ? full : image.size();
  image_ = std::move(image);
  return true;
}

bool Bitmap::hasPixelsFor(QSize fit) const {
  if (image_.size() == size_) return true;
  if (!fit.isValid()) return false;
  // A fit larger than the image is cut to its size first, so it never asks for more than the file
  // has.
  return covers(image_.size(), fit.boundedTo(size_));
}

const QImage& Bitmap::pixels(QSize fit) {
  if (image_.isNull() || hasPixelsFor(fit)) return image_;
  Bitmap again;
  // The copy is kept only if it is the same image and gives more pixels; otherwise what is at hand
  // stays.
  if (again.load(name_, [fit](QSize) { return fit; }) && again.size_ == size_ &&
      again.image_.width() > image_.width())
    image_ = std::move(again.image_);
  return image_;
}

}  // namespace imaging
