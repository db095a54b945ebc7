// Where the connection guard's framing finds the end of a request: heads, declared bodies and
// chunked ones, fed whole and a few bytes at a time, the refusals with their statuses, and the
// work done on a body of many small chunks.
#include "workers/httprequestframing.h"

#include <QTest>

namespace {

constexpr qint64 MAX_HEAD = 65536;
constexpr qint64 MAX_BODY = 1048576;

using State = HttpRequestFraming::State;

// Feeds the bytes in pieces of the step (all at once for 0) and gives the last state.
State feed(HttpRequestFraming &framing, const QByteArray &bytes, int step)
{
    if (step <= 0)
        return framing.advance(bytes);
    QByteArray held;
    State state = State::Incomplete;
    for (qsizetype at = 0; at < bytes.size() && state == State::Incomplete; at += step) {
        held += bytes.mid(at, step);
        state = framing.advance(held);
    }
    return state;
}

const QByteArray POST_CHUNKED = "POST /p HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n";

} // namespace

class TestHttpFraming : public QObject
{
    Q_OBJECT

private slots:
    void requests_data();
    void requests();
    void resetForTheNextRequest();
    void manySmallChunksScannedOnce();
};

void TestHttpFraming::requests_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("state");
    QTest::addColumn<qint64>("length"); // Complete: the request's length; Refused: the status

    const QByteArray get = "GET /a HTTP/1.1\r\nHost: h\r\n\r\n";
    QTest::newRow("head only") << get << int(State::Complete) << qint64(get.size());
    QTest::newRow("head and the next")
        << get + "GET /b" << int(State::Complete) << qint64(get.size());
    QTest::newRow("head incomplete")
        << get.left(get.size() - 1) << int(State::Incomplete) << qint64(0);
    const QByteArray post = "POST /p HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello";
    QTest::newRow("declared body") << post + "GET" << int(State::Complete) << qint64(post.size());
    QTest::newRow("declared body short") << post.chopped(1) << int(State::Incomplete) << qint64(0);
    QTest::newRow("length twice, differing")
        << QByteArray("POST / HTTP/1.1\r\nContent-Length: 1\r\ncontent-length: 2\r\n\r\nab")
        << int(State::Refused) << qint64(400);
    QTest::newRow("length not a number")
        << QByteArray("POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n") << int(State::Refused)
        << qint64(400);
    QTest::newRow("declared body too large")
        << QByteArray("POST / HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n") << int(State::Refused)
        << qint64(413);
    QTest::newRow("head too large")
        << QByteArray("GET /") + QByteArray(MAX_HEAD, 'a') << int(State::Refused) << qint64(431);

    const QByteArray chunked =
        POST_CHUNKED + "5;name=x\r\nhello\r\n 3 \r\nabc\r\n0\r\nT: 1\r\n\r\n";
    QTest::newRow("chunked") << chunked + "GET" << int(State::Complete) << qint64(chunked.size());
    QTest::newRow("chunked, no last chunk") << POST_CHUNKED + "5\r\nhello\r\n"
                                            << int(State::Incomplete) << qint64(0);
    QTest::newRow("chunk size not hexadecimal") << POST_CHUNKED + "5x\r\nhello\r\n"
                                                << int(State::Refused) << qint64(400);
    QTest::newRow("chunk size empty") << POST_CHUNKED + "\r\n"
                                      << int(State::Refused) << qint64(400);
    QTest::newRow("chunk size negative") << POST_CHUNKED + "-1\r\n"
                                         << int(State::Refused) << qint64(400);
    // Sizes that would overflow a 64-bit sum are refused as soon as they pass the limit.
    QTest::newRow("chunk size 7fffffffffffffff") << POST_CHUNKED + "1\r\na\r\n7fffffffffffffff\r\n"
                                                 << int(State::Refused) << qint64(413);
    QTest::newRow("chunk size of 40 digits") << POST_CHUNKED + QByteArray(40, 'f') + "\r\n"
                                             << int(State::Refused) << qint64(413);
    QTest::newRow("chunks beyond the body limit")
        << POST_CHUNKED + "80000\r\n" + QByteArray(0x80000, 'a') + "\r\n80001\r\n"
        << int(State::Refused) << qint64(413);
    QTest::newRow("chunk framing beyond its limit")
        << POST_CHUNKED + QByteArray(MAX_HEAD + 2 * MAX_BODY, ' ') << int(State::Refused)
        << qint64(413);
}

void TestHttpFraming::requests()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, state);
    QFETCH(qint64, length);

    // The same answer whole and a byte or seven at a time.
    for (const int step : {0, 1, 7}) {
        if (step == 1 && bytes.size() > 100000)
            continue;
        HttpRequestFraming framing(MAX_HEAD, MAX_BODY);
        QCOMPARE(int(feed(framing, bytes, step)), state);
        if (state == int(State::Complete))
            QCOMPARE(framing.length(), length);
        else if (state == int(State::Refused))
            QCOMPARE(qint64(framing.refusal()), length);
    }
}

void TestHttpFraming::resetForTheNextRequest()
{
    HttpRequestFraming framing(MAX_HEAD, MAX_BODY);
    const QByteArray first = POST_CHUNKED + "1\r\na\r\n0\r\n\r\n";
    const QByteArray second = "GET / HTTP/1.1\r\nExpect: 100-continue\r\n\r\n";
    QByteArray held = first + second;
    QCOMPARE(framing.advance(held), State::Complete);
    QVERIFY(framing.chunked());
    QCOMPARE(framing.length(), qint64(first.size()));
    held.remove(0, framing.length());
    framing.reset();
    QCOMPARE(framing.advance(held), State::Complete);
    QVERIFY(!framing.chunked());
    QVERIFY(framing.expectsContinue());
    QCOMPARE(framing.contentLength(), qint64(-1));
    QCOMPARE(framing.length(), qint64(second.size()));
}

void TestHttpFraming::manySmallChunksScannedOnce()
{
    // 200 000 chunks of one byte, arriving 60 bytes at a time: each byte is looked at a bounded
    // number of times, not once per arrival.
    QByteArray body;
    for (int i = 0; i < 200000; ++i)
        body += "1\r\na\r\n";
    const QByteArray request = POST_CHUNKED + body + "0\r\n\r\n";
    HttpRequestFraming framing(MAX_HEAD, MAX_BODY);
    QCOMPARE(feed(framing, request, 60), State::Complete);
    QCOMPARE(framing.length(), qint64(request.size()));
    QVERIFY2(
        framing.scanned() <= 2 * request.size(),
        qPrintable(
            QStringLiteral("%1 bytes scanned for %2").arg(framing.scanned()).arg(request.size())));
}

QTEST_APPLESS_MAIN(TestHttpFraming)
#include "tst_httpframing.moc"
