/*
 * Runs the Flash movie scan for one browser page. Each document that finishes loading triggers a
 * snapshot request, and that snapshot is scanned in the background together with the movies the
 * network watcher has seen. The counter scans_ numbers every scan, so callbacks from a superseded
 * document are ignored. A main-frame navigation clears scanned_, and after that network movies are
 * reported one by one only when the deep scan is on and the document's scan has ended.
 */
#include "web/LivePageScan.h"

#include <QWebEngineProfile>

#include "web/BrowserPage.h"
#include "web/NetworkMovies.h"
#include "web/ScriptCache.h"

TLivePageScan::TLivePageScan(TBrowserPage* page, QObject* parent)
    : QObject(parent),
      page_(page),
      network_(new TNetworkMovies(page->profile()->cachePath(), this)) {
    connect(page_, &TBrowserPage::ResourceRequested, network_, &TNetworkMovies::Request);
    connect(network_, &TNetworkMovies::NavigationStarted, this, [this] { scanned_ = false; });
    connect(network_, &TNetworkMovies::MovieFound, this, [this](const QString& url) {
        // Before the scan the movie waits for it; afterwards it is a row of its own.
        if (deep_ && scanned_) {
            emit NetworkMovie(url, page_->url().toString(), PageReach());
        }
    });
    connect(page_, &TBrowserPage::DocumentComplete, this, [this](bool loaded) {
        if (loaded) {
            ScanDocument();
        } else {
            ++scans_;  // an earlier document's scan no longer counts
        }
    });
    connect(page_, &TBrowserPage::LoadFailed, this,
            [this](const QString& reason) { emit Failed(reason, false); });
}

TReach TLivePageScan::PageReach() const {
    return page_->FromPrivateAddress() ? TReach::Anywhere : TReach::PublicOnly;
}

void TLivePageScan::SetDeep(bool deep) {
    deep_ = deep;
    network_->SetCacheChecks(deep);
}

void TLivePageScan::ScanDocument() {
    // Every callback compares its captured number against this. For example, if scan 3 is pending
    // and a new document raises scans_ to 4, the result of scan 3 is dropped.
    const int scan = ++scans_;
    page_->RequestSnapshot(
        [this, scan](std::optional<TDocumentSnapshot> snapshot, const QString& error) {
            if (scan != scans_) {
                return;  // a newer document has been loaded meanwhile
            }
            if (!snapshot) {
                emit Failed(error, true);
                return;
            }
            ScanLoadedPageLater(
                this, page_->profile()->cachePath(), std::move(*snapshot), deep_, PageReach(),
                [network = network_] { return network->Movies(); },
                [this, scan](TFoundMovieList found) {
                    // The background scan can outlast the document it was started for.
                    if (scan == scans_) {
                        scanned_ = true;
                        found.SetReach(PageReach());
                        emit Scanned(found);
                    }
                });
        },
        kFrameBudgetMs, deep_);
}
