#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <atomic>
#include <thread>

#include "TestUtil.h"
#include "support/PageServer.h"
#include "web/RelayedBody.h"

// A big answer relayed to a page: while the engine takes nothing, little of it waits in the
// program; read on another thread, as the engine reads, every byte arrives in order, and the
// end is the answer's end.
TEST(RelayedBody, HoldsLittleAndLosesNothingOfABigAnswer) {
    std::string big(40 * 1024 * 1024, '\0');
    for (size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>((i * 7919) >> 8);
    }
    PageServer server;
    server.Add("/big", big, "application/octet-stream");
    QNetworkAccessManager network;
    QNetworkReply* reply =
        network.get(QNetworkRequest(QUrl(QString("http://127.0.0.1:%1/big").arg(server.Port()))));
    constexpr qint64 kLimit = 1 << 20;
    TRelayedBody body(reply, kLimit, nullptr);

    QTest::qWait(1500);  // long enough for the whole answer to have come, were it all taken
    EXPECT_GT(body.Waiting(), 0);
    EXPECT_LE(body.Waiting(), 3 * kLimit);

    std::atomic<bool> done{false};
    QByteArray got;
    std::thread engine([&] {
        char piece[64 * 1024];
        while (!body.atEnd()) {
            const qint64 read = body.read(piece, sizeof piece);
            if (read > 0) {
                got.append(piece, static_cast<int>(read));
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        done = true;
    });
    const bool ended = WaitUntil([&] { return done.load(); }, 60000);
    if (!ended) {
        reply->abort();
    }
    engine.join();
    ASSERT_TRUE(ended);
    EXPECT_EQ(got.size(), static_cast<qsizetype>(big.size()));
    EXPECT_TRUE(got == QByteArray::fromStdString(big));
    delete reply;
}
