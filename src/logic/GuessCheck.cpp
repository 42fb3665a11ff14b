/*
 * Checks the deep scan's guessed movie addresses by fetching only the first few bytes of each, and
 * drops guesses that serve no Flash movie. GuessFailure makes one short, guarded GET through a
 * sink that keeps the status and stops as soon as three body bytes are in. WithoutFailedGuesses
 * picks unfetched guesses and shares them among up to kAtOnce threads through an atomic counter;
 * each thread writes only its own guesses' slots.
 */
#include "logic/GuessCheck.h"

#include <QSet>
#include <atomic>
#include <thread>
#include <vector>

#include "logic/HttpClient.h"
#include "logic/PageScan.h"
#include "platform/UrlCache.h"

namespace {
constexpr int kConnectMs = 5000;
constexpr int kTransferMs = 8000;
constexpr int kAtOnce = 4;

// Keeps the status and the first bytes of the body, then stops the transfer.
class FirstBytes : public THttpSink {
  public:
    bool Head(const THttpHead& head) override {
        status = head.status;
        // Refusing a non-2xx body ends the transfer at its head, so only the status is left to
        // report.
        return status >= 200 && status < 300;
    }
    bool Body(const char* data, size_t size) override {
        bytes.append(data, static_cast<qsizetype>(std::min<size_t>(size, 8)));
        // Stops once at least three bytes are held: a 1-byte chunk then a 100-byte one leaves 1 +
        // 8 = 9 bytes.
        return bytes.size() < 3;
    }
    long status = 0;
    QByteArray bytes;
};
}  // namespace

QString GuessFailure(const QString& address, TReach reach) {
    TConnectionGuard guard(reach == TReach::Anywhere);
    TFetchRequest request;
    request.url = address;
    request.guard = &guard;
    request.connectTimeoutMs = kConnectMs;
    request.timeoutMs = kTransferMs;
    request.redirects = 5;
    FirstBytes sink;
    THttpClient client;
    const TTransferEnd end = client.Get(request, sink);
    if (!end.blocked.isEmpty()) {
        return end.blocked;
    }
    // A status of 0 means no answer came, so the transfer's error decides below.
    if (sink.status != 0 && (sink.status < 200 || sink.status >= 300)) {
        return QString("HTTP %1").arg(sink.status);
    }
    if (sink.bytes.size() >= 3) {
        return HasMovieSignature(sink.bytes) ? QString() : QString("not a Flash movie");
    }
    // A whole transfer (code 0) with fewer than three bytes, or an error without words, counts as
    // no movie.
    return end.code == 0 || end.error.isEmpty() ? QString("not a Flash movie") : end.error;
}

TFoundMovieList WithoutFailedGuesses(const TFoundMovieList& found, const QStringList& network) {
    const QSet<QString> fetched(network.begin(), network.end());
    const std::vector<TFoundMovie>& movies = found.Movies();
    std::vector<size_t> guesses;
    for (size_t i = 0; i < movies.size() && guesses.size() < kMostGuessesChecked; ++i) {
        if (movies[i].source == TMovieSource::DeepScan && !fetched.contains(movies[i].address)) {
            guesses.push_back(i);
        }
    }
    // char rather than bool, since std::vector<bool> packs bits and the workers' writes to
    // different elements would then touch shared bytes.
    std::vector<char> failed(movies.size(), 0);
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    // No more threads than guesses: two guesses start two workers.
    for (int w = 0; w < kAtOnce && static_cast<size_t>(w) < guesses.size(); ++w) {
        workers.emplace_back([&] {
            // The atomic increment hands each index to exactly one worker; a worker ends once the
            // counter passes the last guess.
            for (size_t k = next++; k < guesses.size(); k = next++) {
                const TFoundMovie& movie = movies[guesses[k]];
                failed[guesses[k]] = GuessFailure(movie.address, movie.reach).isEmpty() ? 0 : 1;
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    TFoundMovieList kept;
    kept.scriptsUnread = found.scriptsUnread;
    // Non-guesses and guesses beyond the checked ones keep failed at 0, so they stay, in their
    // order.
    for (size_t i = 0; i < movies.size(); ++i) {
        if (!failed[i]) {
            kept.Add(movies[i]);
        }
    }
    return kept;
}
