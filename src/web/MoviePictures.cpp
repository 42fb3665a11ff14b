/*
 * Grabs what a widget currently draws and encodes it as PNG bytes, either the whole image or its
 * centred square.
 */
#include "web/MoviePictures.h"

#include <QBuffer>
#include <QImage>
#include <QWidget>
#include <algorithm>

namespace {
QByteArray Png(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}
}  // namespace

QByteArray LogoPng(QWidget* player) {
    const QImage image = player->grab().toImage();
    const int side = std::min(image.width(), image.height());
    // For a 550×400 grab, side is 400 and the crop starts at x 75, y 0.
    return Png(image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side));
}

QByteArray ScreenshotPng(QWidget* player) {
    return Png(player->grab().toImage());
}
