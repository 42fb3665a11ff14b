/*
 * Decides whether a failed transfer is tried again and how long to wait first. A Retry-After
 * value, as HeaderValue reads it from an answer's head, is tried as whole seconds, then as an HTTP
 * date through HttpDate, and only then is a doubling back-off used; every wait is capped at
 * kMaxRetryWaitMs.
 */
#include "logic/RetryRule.h"

#include <QList>
#include <QLocale>
#include <QTimeZone>
#include <algorithm>

bool IsWorthRetrying(long httpStatus, bool connectionCut) {
    return connectionCut || httpStatus == 429 || httpStatus == 502 || httpStatus == 503 ||
           httpStatus == 504;
}

int RetryWaitMs(int retry, const QByteArray& retryAfter, const QDateTime& now) {
    const QByteArray value = retryAfter.trimmed();
    if (!value.isEmpty()) {
        bool isNumber = false;
        const qint64 seconds = value.toLongLong(&isNumber);
        if (isNumber && seconds >= 0) {
            // A number is read as seconds before any date parse is tried: "45" gives 45000 ms, and
            // "90" is capped to 30000.
            return static_cast<int>(std::min<qint64>(seconds * 1000, kMaxRetryWaitMs));
        }
        const QDateTime at = HttpDate(value);
        if (at.isValid()) {
            // A date already past gives a negative distance, which is clamped to zero, so the
            // retry starts at once.
            const qint64 ms = std::clamp<qint64>(now.msecsTo(at), 0, kMaxRetryWaitMs);
            return static_cast<int>(ms);
        }
    }
    // Retry 1 waits 1000 ms and retry 3 waits 4000 ms; retry 6 would be 32000 and is capped to
    // 30000. A retry of 0 or less counts as the first.
    const int doublings = std::clamp(retry - 1, 0, 15);
    return std::min(1000 << doublings, kMaxRetryWaitMs);
}

QDateTime HttpDate(const QByteArray& value) {
    QDateTime at = QLocale::c().toDateTime(QString::fromLatin1(value.trimmed().left(64)),
                                           "ddd, dd MMM yyyy HH:mm:ss 'GMT'");
    at.setTimeSpec(Qt::UTC);
    return at;
}

QByteArray HeaderValue(const QByteArray& head, const QByteArray& name) {
    const QByteArray wanted = name.toLower() + ':';
    for (const QByteArray& line : head.split('\n')) {
        if (line.toLower().startsWith(wanted)) {
            return line.mid(wanted.size()).trimmed();
        }
    }
    return QByteArray();
}
