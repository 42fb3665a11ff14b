#pragma once

#include <QString>

class QWebEngineProfile;

// The scheme through which a page's own world reaches the player service: a movie playing in
// its page (its scripts and the movie talking to each other) asks for its player, the runtime,
// the movie and its loads at "vimbrel-player://127.0.0.1:port/…", which the program relays to
// the service's "http://127.0.0.1:port/…". Pages from the network may not ask the machine's own
// addresses themselves; through the relay they reach the service's addresses and nothing else.
extern const char* const kPlayerScheme;

// Makes the scheme known to the web engine; before its first profile or page.
void RegisterPlayerScheme();

// Relays the scheme's requests of the profile's pages.
void RelayPlayerScheme(QWebEngineProfile* profile);

// The service's address a relayed address stands for; empty for any other.
QString RelayedServiceAddress(const QString& schemeAddress);
