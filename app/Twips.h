// Twips, the unit of the window's positions and sizes (1440 to the inch), and screen pixels.
#pragma once

#include <QtGlobal>

namespace velmorix {

inline constexpr int kTwipsPerInch = 1440;

// Positions and sizes in twips and in pixels at dpi dots per inch, rounded to the nearest.
int twipsToPixels(int twips, qreal dpi);
int pixelsToTwips(int pixels, qreal dpi);

} // namespace velmorix
