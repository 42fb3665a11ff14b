#pragma once

#include <QByteArray>
#include <QString>

// Whether a host's /crossdomain.xml lets a movie from movieHost read its data: an
// allow-access-from element whose domain is "*", the host itself, or "*.domain" covering it.
// A movie served over http reads an https host's data (dataIsSecure) only where the element
// says secure="false". A policy that cannot be read, or whose site-control permits none, allows
// nothing.
bool PolicyAllows(const QByteArray& policy, const QString& movieHost, bool movieIsSecure,
                  bool dataIsSecure);
