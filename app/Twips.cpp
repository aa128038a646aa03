// Conversion between twips and pixels.
#include "app/Twips.h"

#include <cmath>

namespace velmorix {

int twipsToPixels(int twips, qreal dpi)
{
    return static_cast<int>(std::lround(twips * dpi / kTwipsPerInch));
}

int pixelsToTwips(int pixels, qreal dpi)
{
    return static_cast<int>(std::lround(pixels * kTwipsPerInch / dpi));
}

} // namespace velmorix
