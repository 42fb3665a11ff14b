#pragma once

#include <QByteArray>

class QWidget;

// When a movie's first frame has been drawn, after its player starts it.
constexpr int kFirstFrameMs = 700;

// What a player shows, as PNG: the middle square of it (a movie's logo), or all of it (a
// screenshot).
QByteArray LogoPng(QWidget* player);
QByteArray ScreenshotPng(QWidget* player);
