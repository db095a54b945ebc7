// bench_http: the cost of the HTTP API.
// --ratio N: in one process, the register emulator on a thread, the register worker on its own
//   thread and the daemon's routes on a server bound through the connection guard; N keep-alive
//   GETs of a route against a bare QHttpServer handler that returns the same bytes, with the
//   register frames each request costs.
// --rss: the resident memory of a tolvadaemon process 15 s after it first answers.
// The last two run the daemon executable against the emulator of the daemon fixture.
// --startup K: K starts of tolvadaemon, from the spawn to the first accepted connection and to
//   the first status answer with result 0.
// --storm S: status requests of a cashier at 127.0.0.2 for S seconds, then for S seconds more
//   while 64 connections from 127.0.0.1 ask the version again and again and are opened again as
//   soon as they are closed (those over the address's cap are closed at accept): the cashier's
//   rate against the unloaded one, and the answers of the connections held within the cap.
#include "tests/harness/daemonfixture.h"
#include "tests/harness/workerharness.h"
#include "tests/httptestsupport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTextStream>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using httptest::RawClient;
using httptest::Response;

namespace {

const QString DAEMON = QStringLiteral(TOLVADAEMON_PATH);
const QString SU_PASSWORD = QStringLiteral("Bench-Su-4417");
const QByteArray STATUS_PATH = "/api350/v1/cashboxstatus.json";
const QByteArray VERSION_PATH = "/cashboxversion.json";
// Requests before the measured ones: the first opens the register's port.
const int WARM_UP = 3;
// How long a process may take to come up or to go; a safety limit, not a measure.
const int LIMIT_MS = 60000;
const int RSS_WAIT_S = 15;

struct Stats
{
    double mean = 0;
    double p50 = 0;
    double p99 = 0;
    double min = 0;
    double max = 0;
};

Stats statsOf(std::vector<double> ms)
{
    Stats s;
    if (ms.empty())
        return s;
    std::sort(ms.begin(), ms.end());
    auto at = [&ms](double q) {
        return ms[std::min(ms.size() - 1, size_t(double(ms.size()) * q))];
    };
    double sum = 0;
    for (const double v : ms)
        sum += v;
    s.mean = sum / double(ms.size());
    s.p50 = at(0.50);
    s.p99 = at(0.99);
    s.min = ms.front();
    s.max = ms.back();
    return s;
}

double elapsedMs(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

Cashier superUser()
{
    return WorkerHarness::cashier(Cashier::SUPER_USER_ID, QStringLiteral("su"), SU_PASSWORD, 1,
                                  Cashier::Permissions::fromInt(Cashier::ALL_PERMISSIONS));
}

QByteArray suHeader()
{
    return "Authorization: " + httptest::basic(QStringLiteral("su"), SU_PASSWORD) + "\r\n";
}

// A QHttpServer with nothing of ours, on a thread of its own as the daemon's server has in this
// benchmark: each route answers fixed bytes as JSON.
httptest::HttpServerThread::SetUp bareServer(const QMap<QByteArray, QByteArray> &answers)
{
    return [answers](QHttpServer *server) {
        for (auto it = answers.cbegin(); it != answers.cend(); ++it) {
            const QByteArray body = it.value();
            server->route(QString::fromLatin1(it.key()), [body]() {
                return QHttpServerResponse(QByteArrayLiteral("application/json"), body);
            });
        }
        return quint16(server->listen(QHostAddress::LocalHost, 0));
    };
}

// count GETs of the path on one kept-alive connection; the time of each, and the last body.
bool timeGets(quint16 port, const QByteArray &path, const QByteArray &headers, int count,
              std::vector<double> &ms, QByteArray &body, QString &error)
{
    RawClient client;
    if (!client.connectTo(port)) {
        error = QStringLiteral("no connection to port %1").arg(port);
        return false;
    }
    const QByteArray request = httptest::get(path, headers);
    for (int i = 0; i < count; ++i) {
        QElapsedTimer t;
        t.start();
        client.send(request);
        Response r;
        if (!client.read(r) || r.status != 200) {
            error = QStringLiteral("%1: no answer 200 (%2)")
                        .arg(QString::fromLatin1(path))
                        .arg(r.status);
            return false;
        }
        ms.push_back(elapsedMs(t));
        body = r.body;
    }
    return true;
}

int requestFrames(const QList<RegisterEmulator::JournalEntry> &journal)
{
    int frames = 0;
    for (const RegisterEmulator::JournalEntry &e : journal) {
        if (e.direction == QLatin1String("in") && e.kind == QLatin1String("frame"))
            ++frames;
    }
    return frames;
}

int runRatio(int count)
{
    WorkerHarness h;
    if (!h.prepare(0)) {
        fprintf(stderr, "%s\n", qPrintable(h.error()));
        return 1;
    }
    h.setCashiers({superUser()});
    if (!h.startWorker()) {
        fprintf(stderr, "the register worker did not start\n");
        return 1;
    }
    httptest::HttpServerThread ours;
    if (!ours.startServer()) {
        fprintf(stderr, "the daemon's routes did not listen\n");
        return 1;
    }

    struct Route
    {
        QByteArray path;
        QByteArray headers;
    };
    const QList<Route> routes = {{STATUS_PATH, QByteArray()}, {VERSION_PATH, suHeader()}};
    QMap<QByteArray, QByteArray> answers;
    QString error;
    for (const Route &route : routes) {
        std::vector<double> unused;
        QByteArray body;
        if (!timeGets(ours.port(), route.path, route.headers, WARM_UP, unused, body, error)) {
            fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        answers.insert(route.path, body);
    }
    httptest::HttpServerThread bare(bareServer(answers));
    if (!bare.startServer()) {
        fprintf(stderr, "the bare server did not listen\n");
        return 1;
    }

    QTextStream out(stdout);
    out << QStringLiteral("%1 requests a route, one kept-alive connection; ms per request\n")
               .arg(count);
    out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9\n")
               .arg(QStringLiteral("route"), -30)
               .arg(QStringLiteral("mean"), 8)
               .arg(QStringLiteral("p50"), 8)
               .arg(QStringLiteral("p99"), 8)
               .arg(QStringLiteral("bare mean"), 10)
               .arg(QStringLiteral("bare p50"), 9)
               .arg(QStringLiteral("bare p99"), 9)
               .arg(QStringLiteral("ratio"), 8)
               .arg(QStringLiteral("frames/req"), 10);
    for (const Route &route : routes) {
        std::vector<double> ourMs;
        std::vector<double> bareMs;
        QByteArray body;
        h.clearJournal();
        if (!timeGets(ours.port(), route.path, route.headers, count, ourMs, body, error)) {
            fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        const int frames = requestFrames(h.emu().journal());
        if (!timeGets(bare.port(), route.path, QByteArray(), count, bareMs, body, error)) {
            fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        const Stats o = statsOf(ourMs);
        const Stats b = statsOf(bareMs);
        out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9\n")
                   .arg(QString::fromLatin1(route.path), -30)
                   .arg(o.mean, 8, 'f', 3)
                   .arg(o.p50, 8, 'f', 3)
                   .arg(o.p99, 8, 'f', 3)
                   .arg(b.mean, 10, 'f', 3)
                   .arg(b.p50, 9, 'f', 3)
                   .arg(b.p99, 9, 'f', 3)
                   .arg(b.mean > 0 ? o.mean / b.mean : 0.0, 8, 'f', 1)
                   .arg(double(frames) / count, 10, 'f', 2);
        out.flush();
    }
    QThreadPool::globalInstance()->waitForDone();
    return 0;
}

// A tolvadaemon process of its own against the emulator of the daemon fixture, which makes the
// folders, "api.cfg" (HTTP on 127.0.0.1 at a free port, no discovery), "core.conf" and the
// emulator's state with su. The daemon is spawned here, so that its first accept can be timed.
class DaemonProcess
{
public:
    ~DaemonProcess() { stopDaemon(); }

    bool prepare(QString &error)
    {
        if (fx_.prepare() && fx_.startEmulator())
            return true;
        error = fx_.error();
        return false;
    }

    void startDaemon()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), fx_.dataHome());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), fx_.configHome());
        daemon_.setProcessEnvironment(env);
        daemon_.setStandardOutputFile(QProcess::nullDevice());
        daemon_.setStandardErrorFile(QProcess::nullDevice());
        daemon_.start(DAEMON, {});
    }

    // Milliseconds from since until the port accepts a connection; -1 past the limit.
    double waitAccept(const QElapsedTimer &since)
    {
        while (since.elapsed() < LIMIT_MS && daemon_.state() != QProcess::NotRunning) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, fx_.port());
            if (socket.waitForConnected(1000))
                return elapsedMs(since);
            QThread::msleep(1);
        }
        return -1;
    }

    // Milliseconds from since until the status route answers result 0; -1 past the limit.
    double waitStatus(const QElapsedTimer &since)
    {
        while (since.elapsed() < LIMIT_MS && daemon_.state() != QProcess::NotRunning) {
            const Response r = RawClient::request(fx_.port(), httptest::get(STATUS_PATH));
            const QJsonObject o = QJsonDocument::fromJson(r.body).object();
            if (r.status == 200 && o.value(QStringLiteral("result")).toInt(-1) == 0)
                return elapsedMs(since);
            QThread::msleep(5);
        }
        return -1;
    }

    void stopDaemon()
    {
        if (daemon_.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(daemon_.processId()), SIGTERM);
        if (!daemon_.waitForFinished(LIMIT_MS)) {
            daemon_.kill();
            daemon_.waitForFinished(LIMIT_MS);
        }
    }

    // A field of /proc/<pid>/status in kB ("VmRSS", "VmHWM"); -1 when not found.
    qint64 statusKb(const QByteArray &field) const
    {
        QFile file(QStringLiteral("/proc/%1/status").arg(daemon_.processId()));
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.startsWith(field + ':'))
                return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
        }
        return -1;
    }

    quint16 port() const { return fx_.port(); }

private:
    DaemonFixture fx_;
    QProcess daemon_;
};

// Prepares the processes and starts the daemon until its status answers.
bool startAnswering(DaemonProcess &p)
{
    QString error;
    if (!p.prepare(error)) {
        fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    QElapsedTimer t;
    t.start();
    p.startDaemon();
    if (p.waitStatus(t) < 0) {
        fprintf(stderr, "tolvadaemon did not answer\n");
        return false;
    }
    return true;
}

int runRss()
{
    DaemonProcess p;
    if (!startAnswering(p))
        return 1;
    QThread::sleep(RSS_WAIT_S);
    QTextStream out(stdout);
    out << QStringLiteral("tolvadaemon %1 s after its first answer\n").arg(RSS_WAIT_S);
    out << QStringLiteral("%1 %2\n")
               .arg(QStringLiteral("VmRSS kB"), 10)
               .arg(QStringLiteral("VmHWM kB"), 10);
    out << QStringLiteral("%1 %2\n").arg(p.statusKb("VmRSS"), 10).arg(p.statusKb("VmHWM"), 10);
    return 0;
}

int runStartup(int count)
{
    // A first start makes the databases; the measured starts find them, as a daemon usually does.
    DaemonProcess p;
    if (!startAnswering(p))
        return 1;
    p.stopDaemon();
    std::vector<double> accept;
    std::vector<double> status;
    for (int i = 0; i < count; ++i) {
        QElapsedTimer t;
        t.start();
        p.startDaemon();
        const double a = p.waitAccept(t);
        const double s = a < 0 ? -1 : p.waitStatus(t);
        p.stopDaemon();
        if (a < 0 || s < 0) {
            fprintf(stderr, "start %d: tolvadaemon did not answer\n", i + 1);
            return 1;
        }
        accept.push_back(a);
        status.push_back(s);
    }
    const Stats a = statsOf(accept);
    const Stats s = statsOf(status);
    QTextStream out(stdout);
    out << QStringLiteral("%1 starts of tolvadaemon, ms from the spawn\n").arg(count);
    out << QStringLiteral("%1 %2 %3 %4\n")
               .arg(QStringLiteral("to"), -22)
               .arg(QStringLiteral("min"), 9)
               .arg(QStringLiteral("median"), 9)
               .arg(QStringLiteral("max"), 9);
    const QList<QPair<QString, Stats>> rows = {{QStringLiteral("first accept"), a},
                                               {QStringLiteral("status with result 0"), s}};
    for (const auto &row : rows) {
        out << QStringLiteral("%1 %2 %3 %4\n")
                   .arg(row.first, -22)
                   .arg(row.second.min, 9, 'f', 1)
                   .arg(row.second.p50, 9, 'f', 1)
                   .arg(row.second.max, 9, 'f', 1);
    }
    return 0;
}

// The first whole answer of the buffer, by its "Content-Length", taken off; false while none is.
bool takeAnswer(QByteArray &buffer)
{
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return false;
    const qsizetype at = buffer.indexOf("Content-Length: ");
    qint64 length = 0;
    if (at >= 0 && at < headEnd)
        length = buffer.mid(at + 16, buffer.indexOf("\r\n", at) - at - 16).toLongLong();
    if (buffer.size() < headEnd + 4 + length)
        return false;
    buffer.remove(0, headEnd + 4 + length);
    return true;
}

// 64 connections from 127.0.0.1 that each send the request again as soon as its answer has
// come, and are opened again at once when they are closed, until stop.
void storm(quint16 port, const std::atomic<bool> &stop, std::atomic<qint64> &answers,
           std::atomic<qint64> &opened)
{
    struct Slot
    {
        int fd = -1;
        bool connected = false;
        QByteArray in;
    };
    const QByteArray request = httptest::get("/coreversion.json");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<Slot> places(64);
    const auto open = [&](Slot &slot) {
        if (slot.fd >= 0)
            ::close(slot.fd);
        slot.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        slot.connected = false;
        slot.in.clear();
        ::connect(slot.fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
        ++opened;
    };
    for (Slot &slot : places)
        open(slot);
    std::vector<pollfd> fds(places.size());
    char buffer[65536];
    while (!stop) {
        for (size_t i = 0; i < places.size(); ++i)
            fds[i] = {places[i].fd, short(places[i].connected ? POLLIN : POLLOUT), 0};
        if (::poll(fds.data(), nfds_t(fds.size()), 100) <= 0)
            continue;
        for (size_t i = 0; i < places.size(); ++i) {
            Slot &slot = places[i];
            if (fds[i].revents == 0)
                continue;
            if (!slot.connected) {
                int error = 0;
                socklen_t size = sizeof error;
                ::getsockopt(slot.fd, SOL_SOCKET, SO_ERROR, &error, &size);
                if (error != 0 || (fds[i].revents & (POLLERR | POLLHUP))) {
                    open(slot);
                    continue;
                }
                slot.connected = true;
                ::send(slot.fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
                continue;
            }
            const ssize_t got = ::recv(slot.fd, buffer, sizeof buffer, 0);
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            if (got <= 0) {
                open(slot);
                continue;
            }
            slot.in.append(buffer, got);
            while (takeAnswer(slot.in)) {
                ++answers;
                ::send(slot.fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
            }
        }
    }
    for (Slot &slot : places)
        ::close(slot.fd);
}

// Status answers with result 0 to a cashier at 127.0.0.2, one after another on one connection
// (again on a new one should it close), for ms.
qint64 cashierStatuses(quint16 port, int ms)
{
    const QByteArray request = httptest::get(STATUS_PATH);
    qint64 answered = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        RawClient client;
        client.socket().bind(QHostAddress(QStringLiteral("127.0.0.2")));
        if (!client.connectTo(port))
            continue;
        while (clock.elapsed() < ms) {
            client.send(request);
            Response r;
            if (!client.read(r))
                break;
            if (r.status == 200
                && QJsonDocument::fromJson(r.body)
                           .object()
                           .value(QStringLiteral("result"))
                           .toInt(-1)
                       == 0)
                ++answered;
        }
    }
    return answered;
}

int runStorm(int seconds)
{
    DaemonProcess p;
    if (!startAnswering(p))
        return 1;
    const int ms = seconds * 1000;
    const double unloaded = double(cashierStatuses(p.port(), ms)) / seconds;
    std::atomic<bool> stop{false};
    std::atomic<qint64> answers{0};
    std::atomic<qint64> opened{0};
    QThread *stormer = QThread::create([&]() { storm(p.port(), stop, answers, opened); });
    stormer->start();
    const double loaded = double(cashierStatuses(p.port(), ms)) / seconds;
    stop = true;
    stormer->wait();
    delete stormer;
    QTextStream out(stdout);
    out << QStringLiteral("a cashier's status answers a second, %1 s each, beside 64 connections "
                          "of one address opened again as soon as closed\n")
               .arg(seconds);
    out << QStringLiteral("%1 %2 %3 %4 %5\n")
               .arg(QStringLiteral("unloaded"), 10)
               .arg(QStringLiteral("storm"), 10)
               .arg(QStringLiteral("ratio"), 7)
               .arg(QStringLiteral("held/s"), 10)
               .arg(QStringLiteral("opened/s"), 10);
    out << QStringLiteral("%1 %2 %3 %4 %5\n")
               .arg(unloaded, 10, 'f', 1)
               .arg(loaded, 10, 'f', 1)
               .arg(unloaded > 0 ? loaded / unloaded : 0, 7, 'f', 2)
               .arg(double(answers) / seconds, 10, 'f', 1)
               .arg(double(opened) / seconds, 10, 'f', 0);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The HTTP API against a bare handler, the daemon's memory and start-up."));
    parser.addHelpOption();
    const QCommandLineOption ratio(QStringLiteral("ratio"),
                                   QStringLiteral("N requests a route against a bare handler."),
                                   QStringLiteral("N"));
    const QCommandLineOption rss(QStringLiteral("rss"),
                                 QStringLiteral("The daemon's memory after its first answer."));
    const QCommandLineOption startup(
        QStringLiteral("startup"), QStringLiteral("K starts of the daemon."), QStringLiteral("K"));
    const QCommandLineOption stormOption(
        QStringLiteral("storm"),
        QStringLiteral("S seconds of a cashier's statuses, then as many beside a reconnect storm."),
        QStringLiteral("S"));
    parser.addOptions({ratio, rss, startup, stormOption});
    parser.process(app);
    if (!parser.isSet(ratio) && !parser.isSet(rss) && !parser.isSet(startup)
        && !parser.isSet(stormOption)) {
        parser.showHelp(2);
    }
    int status = 0;
    if (status == 0 && parser.isSet(ratio))
        status = runRatio(qMax(1, parser.value(ratio).toInt()));
    if (status == 0 && parser.isSet(rss))
        status = runRss();
    if (status == 0 && parser.isSet(startup))
        status = runStartup(qMax(1, parser.value(startup).toInt()));
    if (status == 0 && parser.isSet(stormOption))
        status = runStorm(qMax(1, parser.value(stormOption).toInt()));
    return status;
}
