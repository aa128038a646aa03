// Draws the window icon pixel by pixel from the classic 16-colour palette.
#include "app/WindowIcon.h"

#include <cmath>

namespace velmorix {

namespace {

enum Colour : uint {
    Black = 0,
    Maroon = 1,
    Navy = 4,
    Teal = 6,
    Silver = 7,
    Grey = 8,
    Aqua = 14,
    White = 15,
    Clear = 13, // magenta, the transparent entry
};

QList<QRgb> palette16()
{
    return {qRgb(0, 0, 0),       qRgb(128, 0, 0),       qRgb(0, 128, 0),   qRgb(128, 128, 0),
            qRgb(0, 0, 128),     qRgb(128, 0, 128),     qRgb(0, 128, 128), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(255, 0, 0),       qRgb(0, 255, 0),   qRgb(255, 255, 0),
            qRgb(0, 0, 255),     qRgba(255, 0, 255, 0), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

void drawPage(QImage &img)
{
    const int left = 3, top = 1, right = 21, bottom = 28, fold = 6;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            const int cornerX = x - (right - fold);
            const int cornerY = y - top;
            if (cornerX > cornerY)
                continue; // cut corner
            const bool edge = x == left || x == right || y == top || y == bottom || cornerX == cornerY;
            img.setPixel(x, y, edge ? Black : White);
        }
    }
    // the folded-over corner
    for (int y = top + 1; y <= top + fold; ++y)
        for (int x = right - fold; x < right - fold + (y - top); ++x)
            img.setPixel(x, y, y == top + fold || x == right - fold ? Black : Silver);
    // lines of text
    for (int y = 10; y <= 25; y += 3)
        for (int x = left + 3; x <= right - 3; ++x)
            img.setPixel(x, y, Grey);
}

void drawMagnifier(QImage &img)
{
    const double cx = 18.5, cy = 15.5;
    // the handle, a thick stroke going down to the right
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const double t = ((x - cx) + (y - cy)) / 2.0; // position along the diagonal
            const double off = std::abs((x - cx) - (y - cy)) / std::sqrt(2.0);
            if (t > 4.5 && t < 10.0 && off <= 1.8)
                img.setPixel(x, y, off > 1.0 ? Black : (t < 6.5 ? Grey : Maroon));
        }
    }
    // the rim and the lens
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const double r = std::hypot(x - cx, y - cy);
            if (r <= 5.2)
                img.setPixel(x, y, (x - cx) + (y - cy) < -4.0 && r > 2.5 ? White : Aqua);
            else if (r <= 6.4)
                img.setPixel(x, y, Navy);
            else if (r <= 7.4)
                img.setPixel(x, y, (x < cx && y < cy) ? Teal : Black);
        }
    }
}

} // namespace

QImage windowIconImage()
{
    QImage img(32, 32, QImage::Format_Indexed8);
    img.setColorTable(palette16());
    img.fill(Clear);
    drawPage(img);
    drawMagnifier(img);
    return img;
}

} // namespace velmorix
