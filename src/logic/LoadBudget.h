#pragma once

#include <QString>

#include "logic/LoadJournal.h"

// What one movie's loads may still spend. Bytes are reserved before a load starts, a piece at a
// time, so that loads running at once can never pass the limit together: a load that finds
// nothing left to reserve is refused before it asks anything of its server.
class TLoadBudget {
  public:
    static constexpr qint64 kPiece = 1024 * 1024;  // reserved at a load's start, and as it grows

    // One load's share.
    struct Ticket {
        int number = 0;  // its place among the movie's loads; 0 when it was refused
        QString refused;
        bool limitReached = false;  // the first load refused for a limit
        qint64 reserved = 0;
        qint64 used = 0;
    };

    explicit TLoadBudget(TLoadLimits limits) : limits_(limits) {}
    const TLoadLimits& Limits() const { return limits_; }

    // A load about to start.
    Ticket Begin();
    // Bytes the load received; false when they would pass what the movie may spend (the load
    // stops there, refused).
    bool Spend(Ticket& ticket, qint64 bytes);
    // The load ended after ms.
    void End(Ticket& ticket, qint64 ms);
    // Why a load refused midway was, in words.
    QString TooManyBytes() const;

  private:
    QString Refuse(Ticket& ticket, const QString& why);

    const TLoadLimits limits_;
    int files_ = 0;
    qint64 spent_ = 0;     // by loads that ended
    qint64 reserved_ = 0;  // by loads under way
    qint64 ms_ = 0;
    bool full_ = false;
};
