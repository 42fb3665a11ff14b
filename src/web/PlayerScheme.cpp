#include "web/PlayerScheme.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <memory>

#include "logic/PlayerService.h"
#include "web/RelayedBody.h"

const char* const kPlayerScheme = "vimbrel-player";

namespace {
// An answer of the service other than a success reaches the page's scripts as a success whose
// type names the status (the engine gives the answers of a scheme no status of their own), so
// the player can hand the movie the status the server gave.
QByteArray StatusType(int status) {
    return "application/x-vimbrel-status-" + QByteArray::number(status);
}

// What of an answer's body waits in the relay at most: the service is read no faster than the
// page takes it.
constexpr qint64 kRelayLimit = 4 << 20;

class TPlayerSchemeRelay : public QWebEngineUrlSchemeHandler {
  public:
    explicit TPlayerSchemeRelay(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {
        network_.setProxy(QNetworkProxy::NoProxy);
        // The service's own answers are followed (a player's frame), nothing else is asked.
        network_.setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    }

    void requestStarted(QWebEngineUrlRequestJob* job) override {
        const QString address = RelayedServiceAddress(job->requestUrl().toString());
        if (address.isEmpty() || job->requestMethod() != "GET") {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        QNetworkRequest request{QUrl(address)};
        request.setRawHeader(kPageOriginHeader, job->initiator().toString().toUtf8());
        QNetworkReply* reply = network_.get(request);
        // The body streams to the page as it comes (a movie or a video is never held whole
        // here), read by the engine for as long as the job lasts.
        connect(job, &QObject::destroyed, reply, [reply] {
            reply->abort();
            reply->deleteLater();
        });
        auto asker = std::make_shared<QPointer<QWebEngineUrlRequestJob>>(job);
        const auto answer = [reply, asker] {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (!*asker || (status >= 300 && status < 400)) {
                return;  // answered, or a redirect that is followed
            }
            if (status == 0) {
                (*asker)->fail(QWebEngineUrlRequestJob::RequestFailed);  // the service is gone
            } else {
                const QByteArray type =
                    status >= 200 && status < 300
                        ? reply->header(QNetworkRequest::ContentTypeHeader).toString().toLatin1()
                        : StatusType(status);
                (*asker)->reply(type.isEmpty() ? QByteArray("application/octet-stream") : type,
                                new TRelayedBody(reply, kRelayLimit, *asker));
            }
            asker->clear();
        };
        connect(reply, &QNetworkReply::metaDataChanged, reply, answer);
        connect(reply, &QNetworkReply::finished, reply, answer);
    }

  private:
    QNetworkAccessManager network_;
};
}  // namespace

void RegisterPlayerScheme() {
    if (!QWebEngineUrlScheme::schemeByName(kPlayerScheme).name().isEmpty()) {
        return;
    }
    QWebEngineUrlScheme scheme(kPlayerScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::HostAndPort);
    scheme.setDefaultPort(80);
    // Asked by pages of any origin (it answers them, with the service's rules); a secure one,
    // so that https pages may ask it too.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void RelayPlayerScheme(QWebEngineProfile* profile) {
    if (!profile->urlSchemeHandler(kPlayerScheme)) {
        profile->installUrlSchemeHandler(kPlayerScheme, new TPlayerSchemeRelay(profile));
    }
}

QString RelayedServiceAddress(const QString& schemeAddress) {
    QUrl url(schemeAddress);
    if (url.scheme() != kPlayerScheme) {
        return QString();
    }
    url.setScheme("http");
    const QString address = url.toString();
    return TPlayerService::Serves(address) && url.userInfo().isEmpty() ? address : QString();
}
