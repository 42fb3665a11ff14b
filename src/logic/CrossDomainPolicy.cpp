#include "logic/CrossDomainPolicy.h"

#include <QUrl>
#include <QXmlStreamReader>

namespace {
bool DomainCovers(const QString& pattern, const QString& host) {
    const QString domain = pattern.trimmed().toLower();
    if (domain == "*") {
        return true;
    }
    if (domain.startsWith("*.")) {
        const QString parent = domain.mid(2);
        return host == parent || host.endsWith("." + parent);
    }
    return !domain.isEmpty() && host == domain;
}
}  // namespace

bool PolicyAllows(const QByteArray& policy, const QString& movieHost, bool movieIsSecure,
                  bool dataIsSecure) {
    const QString host = movieHost.toLower();
    QXmlStreamReader xml(policy);
    bool inPolicy = false;
    bool allowed = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        const QStringView name = xml.name();
        if (!inPolicy) {
            if (name != u"cross-domain-policy") {
                return false;
            }
            inPolicy = true;
        } else if (name == u"site-control" &&
                   xml.attributes().value("permitted-cross-domain-policies") == u"none") {
            return false;
        } else if (name == u"allow-access-from" &&
                   DomainCovers(xml.attributes().value("domain").toString(), host)) {
            allowed = allowed || !dataIsSecure || movieIsSecure ||
                      xml.attributes().value("secure") == u"false";
        }
    }
    return allowed && !xml.hasError();
}
