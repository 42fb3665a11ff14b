#pragma once

#include <QColor>
#include <QImage>
#include <cstdlib>

#include "support/TestSwf.h"

// The share of a picture (sampled every fourth pixel) within tolerance of a movie's colour.
inline double ShareOfColour(const QImage& picture, const SwfColour& c, int tolerance = 20) {
    int near = 0;
    int all = 0;
    for (int y = 0; y < picture.height(); y += 4) {
        for (int x = 0; x < picture.width(); x += 4) {
            const QColor got = picture.pixelColor(x, y);
            const int distance = std::abs(got.red() - c.red) + std::abs(got.green() - c.green) +
                                 std::abs(got.blue() - c.blue);
            near += distance < tolerance ? 1 : 0;
            ++all;
        }
    }
    return all == 0 ? 0.0 : static_cast<double>(near) / all;
}
