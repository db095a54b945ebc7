// The connection guard. First its framing: the bytes of one connection, arriving in pieces of a
// size the first byte picks, are cut into requests one after another (head, declared body,
// chunked body) until they run out or one is refused. Then its hand-over: the same bytes, in
// pieces of the same size, go over loopback to the guard in front of a real HTTP server, which
// must start only requests the guard hands on, one a hand-over, in the order of the bytes and
// with the bodies the framing found; and the guard must make no move outside its table of stages.
#include "fuzzsupport.h"

#include "tests/handoverserver.h"
#include "workers/httprequestframing.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

// The requests the framing finds in the stream, in order: each declared body, or nothing for a
// chunked one.
QList<std::optional<QByteArray>> frame(const QByteArray &stream, int step, qint64 maxHead,
                                       qint64 maxBody)
{
    QList<std::optional<QByteArray>> requests;
    HttpRequestFraming framing(maxHead, maxBody);
    QByteArray held;
    for (qsizetype at = 0; at < stream.size();) {
        held += stream.mid(at, step);
        at += step;
        for (;;) {
            const HttpRequestFraming::State state = framing.advance(held);
            if (state == HttpRequestFraming::State::Refused) {
                const int status = framing.refusal();
                if (status != 400 && status != 413 && status != 431)
                    std::abort();
                return requests;
            }
            if (state == HttpRequestFraming::State::Incomplete)
                break;
            if (framing.length() <= 0 || framing.length() > held.size())
                std::abort();
            if (framing.chunked())
                requests.append(std::nullopt);
            else
                requests.append(
                    held.mid(framing.headLength(), qMax<qint64>(framing.contentLength(), 0)));
            held.remove(0, framing.length());
            framing.reset();
        }
    }
    // Each byte is looked at a bounded number of times.
    if (framing.scanned() > 6 * (stream.size() + 16))
        std::abort();
    return requests;
}

struct Rig
{
    // Made after the fuzz set-up's handler, which takes every other message.
    StageFaultWatch stageFaults;
    HandOverServer server;
    quint16 port = 0;
    HttpConnectionGuard *guard = nullptr;
};

Rig &rig()
{
    static Rig *rig = [] {
        auto *made = new Rig;
        made->port = made->server.listenGuarded();
        made->guard = qobject_cast<HttpConnectionGuard *>(made->server.servers().value(0));
        if (!made->port || !made->guard)
            std::abort();
        return made;
    }();
    return *rig;
}

void handOver(const QByteArray &stream, int step)
{
    Rig &r = rig();
    const QList<std::optional<QByteArray>> framed = frame(
        stream, step, HttpConnectionGuard::MAX_REQUEST_HEAD, HttpConnectionGuard::MAX_REQUEST_BODY);
    r.server.clear();
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, r.port);
    if (!client.waitForConnected(5000))
        std::abort();
    // Each piece goes out as it is written, not gathered for the acknowledgement.
    client.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    for (qsizetype at = 0; at < stream.size(); at += step) {
        client.write(stream.mid(at, step));
        client.flush();
        QCoreApplication::processEvents();
    }
    // Until every framed request is served, or the guard ends the connection.
    const QDeadlineTimer deadline(2000);
    while (r.server.served().size() < framed.size()
           && client.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        client.readAll();
    }
    client.abort();
    const QDeadlineTimer gone(5000);
    while (r.guard->connectionCount() > 0 && !gone.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (r.guard->connectionCount() > 0)
        std::abort();
    QCoreApplication::processEvents();

    const QList<HandOverServer::Served> &served = r.server.served();
    if (r.server.unguarded() != 0 || served.size() > framed.size())
        std::abort();
    for (qsizetype i = 0; i < served.size(); ++i) {
        if ((i > 0 && served.at(i).handOver <= served.at(i - 1).handOver)
            || (framed.at(i) && served.at(i).body != *framed.at(i)))
            std::abort();
    }
    const QStringList faults = r.stageFaults.take();
    if (!faults.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(faults.join(QLatin1Char('\n'))));
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::setUp();
    const QByteArray input = fuzz::bytes(data, size);
    const int step = 1 + fuzz::selector(input) % 64;
    const QByteArray stream = fuzz::rest(input);

    // Small limits, so that the fuzzer reaches them.
    frame(stream, step, 512, 1024);
    handOver(stream, step);
    return 0;
}
