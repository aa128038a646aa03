// The window's own icon: a magnifier over a page, 32 x 32 pixels in 16 colours.
#pragma once

#include <QImage>

namespace velmorix {

// An 8-bit indexed image with a 16-entry palette; the palette's magenta entry is transparent.
QImage windowIconImage();

} // namespace velmorix
