#pragma once

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QProcess>
#include <QStringList>
#include <QWidget>
#include <cstdlib>
#include <string>

// Tests on a display of their own (tests/support/on-x-display.sh), with keys pressed through the
// X server as a user's are.
inline std::string NoXDisplay() {
    const char* display = std::getenv("VIMBREL_X_DISPLAY");
    if (!display) {
        return "not started by tests/support/on-x-display.sh";
    }
    return std::string(display) == "1" ? std::string() : std::string(display);
}

#define SKIP_WITHOUT_X_DISPLAY()                                                \
    do {                                                                        \
        const std::string none = NoXDisplay();                                  \
        if (!none.empty()) {                                                    \
            GTEST_SKIP() << "no display for real key presses (" << none << ")"; \
        }                                                                       \
    } while (false)

// Presses keys through the X server (XTEST), as xdotool names them ("Tab", "shift+Tab", "F6").
inline void PressKeys(const QStringList& keys) {
    QProcess xdotool;
    xdotool.start("xdotool", QStringList{"key", "--delay", "40"} + keys);
    xdotool.waitForFinished(10000);
}

// What a screen reader hears a control named.
inline QString HeardName(QWidget* widget) {
    QAccessibleInterface* heard = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    return heard ? heard->text(QAccessible::Name) : QString();
}
