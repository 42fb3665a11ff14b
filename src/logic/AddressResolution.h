#pragma once

#include <QString>

// A copy with the ASCII letters A to Z lowered and everything else as it is.
QString LowerAscii(QString text);

// Whether the address is an http or https one, the only kinds the program fetches.
bool IsHttpAddress(const QString& address);

// Trims leading and trailing spaces and writes each inner space as "%20"; a text of spaces only
// becomes empty. Other white space is left alone.
QString EncodeSpaces(const QString& text);

// The absolute address of a movie address found in the document at page:
// - "scheme://…" (any scheme, any case) is already absolute;
// - "//host/…" takes the page's scheme;
// - "/…" is joined to the site root (scheme, host and port of the page);
// - "../…" is joined to the page's parent folder (one level, never above the site root);
// - anything else is joined to the page's folder;
// then its dot segments are removed (NormalisedAddress).
QString ResolveMovieAddress(const QString& page, const QString& movie);
// The same for many movies of one page, the page's parts worked out once.
class TMovieAddressResolver {
  public:
    explicit TMovieAddressResolver(const QString& page);
    QString Resolve(const QString& movie) const;

  private:
    QString scheme_;  // "http:"
    QString root_;
    QString directory_;
    QString parent_;
};
// The address with the "." and ".." segments of its path resolved away, as a browser asks for
// it: "http://h/t/a/b/../m.swf" is "http://h/t/a/m.swf". An address without "scheme://" is as it
// is.
QString NormalisedAddress(const QString& address);

// The parts of a page address that relative movie addresses are joined to; each ends in "/".
QString PageDirectory(const QString& page);
QString ParentDirectory(const QString& page);
QString SiteRoot(const QString& page);

// An address as it may be written down (shown, recorded, printed): a password it carries is
// written "***" ("http://user:***@host/"). Everything else stays as it is.
QString ShownAddress(const QString& address);
// The address without the user name and password it carries, as archives name what they hold.
QString AddressWithoutCredentials(const QString& address);
// A request's head without the credentials it carried: its Authorization headers are left out.
QByteArray RequestWithoutCredentials(const QByteArray& request);
