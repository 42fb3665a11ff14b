/*
 * Shares one movie's byte, file and time limits among its loads. Begin checks the limits and
 * reserves a piece of the remaining bytes for each load; Spend grows that reservation as bytes
 * arrive; End turns what was used into spent bytes. reserved_ plus spent_ never exceeds the byte
 * limit.
 */
#include "logic/LoadBudget.h"

#include <algorithm>

QString TLoadBudget::TooManyBytes() const {
    return QString("more than %1 MB loaded").arg(limits_.bytes >> 20);
}

QString TLoadBudget::Refuse(Ticket& ticket, const QString& why) {
    // Only the first refusal, made while full_ is still false, is marked as the one that reached
    // the limit.
    ticket.limitReached = !full_;
    full_ = true;
    ticket.refused = why;
    return why;
}

TLoadBudget::Ticket TLoadBudget::Begin() {
    Ticket ticket;
    if (files_ >= limits_.files) {
        Refuse(ticket, QString("more than %1 files loaded").arg(limits_.files));
        return ticket;
    }
    if (ms_ >= limits_.movieMs) {
        Refuse(ticket, QString("loads took more than %1 s").arg(limits_.movieMs / 1000));
        return ticket;
    }
    const qint64 left = limits_.bytes - spent_ - reserved_;
    if (left <= 0) {
        Refuse(ticket, TooManyBytes());
        return ticket;
    }
    ticket.number = ++files_;
    // With a 2.5 MB limit, three loads at once reserve 1 MB, 1 MB and 0.5 MB, and a fourth is
    // refused.
    ticket.reserved = std::min(kPiece, left);
    reserved_ += ticket.reserved;
    return ticket;
}

bool TLoadBudget::Spend(Ticket& ticket, qint64 bytes) {
    ticket.used += bytes;
    if (ticket.used <= ticket.reserved) {
        return true;
    }
    const qint64 left = limits_.bytes - spent_ - reserved_;
    const qint64 wanted = ticket.used - ticket.reserved;
    if (wanted > left) {
        // The refused bytes are taken back out of used, so End spends only what was accepted.
        ticket.used -= bytes;
        if (!full_) {
            ticket.limitReached = true;
        }
        full_ = true;
        return false;
    }
    // Grows by at least what is missing and otherwise by a piece, capped at what is left: 1.2 MB
    // used against 1 MB reserved, with 3 MB left, adds 1 MB.
    const qint64 more = std::max(wanted, std::min(kPiece, left));
    ticket.reserved += more;
    reserved_ += more;
    return true;
}

void TLoadBudget::End(Ticket& ticket, qint64 ms) {
    reserved_ -= ticket.reserved;
    spent_ += ticket.used;
    ticket.reserved = ticket.used = 0;  // a second end spends nothing
    ms_ += ms;
}
