#include "web/PlayerScheme.h"

#include <QBuffer>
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

const char* const kPlayerScheme = "vimbrel-player";

namespace {
// An answer of the service other than a success reaches the page's scripts as a success whose
// type names the status (the engine gives the answers of a scheme no status of their own), so
// the player can hand the movie the status the server gave.
QByteArray StatusType(int status) {
    return "application/x-vimbrel-status-" + QByteArray::number(status);
}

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
        connect(job, &QObject::destroyed, reply, &QNetworkReply::abort);
        QPointer<QWebEngineUrlRequestJob> asker(job);
        connect(reply, &QNetworkReply::finished, reply, [reply, asker] {
            reply->deleteLater();
            if (!asker) {
                return;
            }
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status == 0) {
                asker->fail(QWebEngineUrlRequestJob::RequestFailed);  // the service is gone
                return;
            }
            QByteArray type =
                status >= 200 && status < 300
                    ? reply->header(QNetworkRequest::ContentTypeHeader).toString().toLatin1()
                    : StatusType(status);
            auto* body = new QBuffer(asker);
            body->setData(reply->readAll());
            body->open(QIODevice::ReadOnly);
            asker->reply(type.isEmpty() ? QByteArray("application/octet-stream") : type, body);
        });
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
