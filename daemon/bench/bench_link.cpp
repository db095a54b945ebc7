// bench_link: the cost of one register exchange through FsWrapper::exec against the emulator,
// at zero delay and paced at 115200 baud, next to its floor, the serial line time. It also
// gives the shares of the port reopen and of the hex dumps in an exchange. The last row is the
// refresh of the whole storage summary: 13 exchanges.
#include "fr/frapi.h"
#include "fr/frwrapper.h"
#include "fs/fsfullstatus.h"
#include "registeremulator.h"
#include "utils/loghelpers.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const FsRwTimeout STATUS_TIMEOUT{2000, 1000};
const FsRwTimeout BLOCK_TIMEOUT{60000, 1000};
const int BLOCK_SIZE = 1024;
// 10 bits a byte at 115200 baud.
const double MS_PER_BYTE = 10.0 * 1000.0 / 115200.0;

void quietHandler(QtMsgType, const QMessageLogContext &, const QString &) {}

struct Stats
{
    double mean = 0;
    double p95 = 0;
};

Stats statsOf(std::vector<double> samples)
{
    Stats s;
    if (samples.empty())
        return s;
    std::sort(samples.begin(), samples.end());
    double sum = 0;
    for (double v : samples)
        sum += v;
    s.mean = sum / double(samples.size());
    const size_t index = std::min(samples.size() - 1, size_t(double(samples.size()) * 0.95));
    s.p95 = samples[index];
    return s;
}

double elapsedMs(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

std::vector<double> timeExchanges(FsWrapper &wrapper, const FsReq &req, const FsRwTimeout &timeout,
                                  int count, bool *ok)
{
    std::vector<double> samples;
    FsRep rep;
    for (int i = 0; i < count; ++i) {
        QElapsedTimer t;
        t.start();
        if (wrapper.exec(req, rep, timeout) != 0)
            *ok = false;
        samples.push_back(elapsedMs(t));
    }
    return samples;
}

// The mean time of closing and opening the port again, as every exchange does.
double reopenMs(const QString &port, int count)
{
    FrApi api(port);
    if (!api.open())
        return 0;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < count; ++i) {
        api.close();
        api.open();
    }
    return elapsedMs(t) / count;
}

// The mean time of the two dumps of an exchange (request and reply).
double dumpsMs(const QByteArray &request, const QByteArray &reply, int count)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < count; ++i) {
        qWarning().noquote() << "REQUEST" << logbinary(request, "UTF-8");
        qWarning().noquote() << "REPLY" << logbinary(reply, "UTF-8") << "true";
    }
    return elapsedMs(t) / count;
}

// One refresh of an empty summary on a fiscal storage, online, with marked goods.
bool refreshOnce(FsWrapper &wrapper)
{
    FsFullStatus status;
    return wrapper.getFullFsStatus(status, fs::RegFlags(), RegistrationFlags1290(0x100)) == 0
           && status.error() == 0;
}

std::vector<double> timeRefreshes(FsWrapper &wrapper, int count, bool *ok)
{
    std::vector<double> samples;
    for (int i = 0; i < count; ++i) {
        QElapsedTimer t;
        t.start();
        if (!refreshOnce(wrapper))
            *ok = false;
        samples.push_back(elapsedMs(t));
    }
    return samples;
}

// The frames of the journal: how many exchanges, their bytes on the line, and the time of their
// dumps.
struct Exchanges
{
    int count = 0;
    int bytes = 0;
    double dumpsMs = 0;
};

Exchanges exchangesOf(const QList<RegisterEmulator::JournalEntry> &journal, int dumpCount)
{
    Exchanges x;
    QByteArray request;
    for (const RegisterEmulator::JournalEntry &e : journal) {
        if (e.kind != QLatin1String("frame"))
            continue;
        x.bytes += int(e.data.size()) + FsMsg::FRAME_OVERHEAD;
        if (e.direction == QLatin1String("in")) {
            ++x.count;
            request = FsReq(e.code, e.data).toRawData();
        } else {
            x.dumpsMs += dumpsMs(request, FsRep().toRawData() + e.data, dumpCount);
        }
    }
    return x;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Times register exchanges."));
    parser.addHelpOption();
    const QCommandLineOption countOption(QStringLiteral("count"),
                                         QStringLiteral("Exchanges at zero delay (default 200)."),
                                         QStringLiteral("N"), QStringLiteral("200"));
    const QCommandLineOption pacedOption(QStringLiteral("paced-count"),
                                         QStringLiteral("Exchanges when paced (default 30)."),
                                         QStringLiteral("N"), QStringLiteral("30"));
    parser.addOptions({countOption, pacedOption});
    parser.process(app);
    const int count = qMax(1, parser.value(countOption).toInt());
    const int pacedCount = qMax(1, parser.value(pacedOption).toInt());

    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ttyFR0"));
    RegisterEmulator emu;
    RegisterEmulator::Scripted blockOk;
    blockOk.once = false;
    emu.setScripted(0x07, blockOk);
    EmuState state = emu.state();
    state.phase = 3;
    EmuRegistration registration;
    registration.docNumber = 1;
    registration.records = QByteArray::fromHex("f5031000") + QByteArray("0000000000123456");
    state.archive.registrations.append(registration);
    emu.setState(state);
    QString error;
    if (!emu.startThread(link, &error)) {
        std::fprintf(stderr, "bench_link: %s\n", qPrintable(error));
        return 1;
    }
    qInstallMessageHandler(quietHandler);

    struct Case
    {
        const char *name;
        FsReq req;
        FsRwTimeout timeout;
        int replyData;
    };
    const Case cases[] = {
        {"0x30 status", FsReq(0x30), STATUS_TIMEOUT, 30},
        {"0x07 1024-byte block", FsReq(0x07, QByteArray(BLOCK_SIZE, '\x11')), BLOCK_TIMEOUT, 0},
    };

    // Measured before the wrapper holds the port: a second open of it would fail.
    const double reopen = reopenMs(link, count);
    FsWrapper wrapper;
    if (!wrapper.open(link)) {
        std::fprintf(stderr, "bench_link: cannot open %s\n", qPrintable(link));
        return 1;
    }

    QTextStream out(stdout);
    out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9\n")
               .arg(QStringLiteral("exchange"), -22)
               .arg(QStringLiteral("mode"), -6)
               .arg(QStringLiteral("mean ms"), 9)
               .arg(QStringLiteral("p95 ms"), 9)
               .arg(QStringLiteral("line ms"), 9)
               .arg(QStringLiteral("over ms"), 9)
               .arg(QStringLiteral("over %"), 8)
               .arg(QStringLiteral("reopen %"), 9)
               .arg(QStringLiteral("dumps %"), 8);
    // One row: the shares of reopen and dumps against the mean, the overhead against the line
    // time. At zero delay no time goes to the line: all of it is our own.
    const auto printRow = [&out](const QString &name, bool paced, const Stats &s, double line,
                                 double reopenMs, double dumps) {
        const double over = paced ? s.mean - line : s.mean;
        out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9\n")
                   .arg(name, -22)
                   .arg(paced ? QStringLiteral("paced") : QStringLiteral("zero"), -6)
                   .arg(s.mean, 9, 'f', 3)
                   .arg(s.p95, 9, 'f', 3)
                   .arg(line, 9, 'f', 2)
                   .arg(over, 9, 'f', 3)
                   .arg(100.0 * over / line, 8, 'f', 1)
                   .arg(100.0 * reopenMs / s.mean, 9, 'f', 1)
                   .arg(100.0 * dumps / s.mean, 8, 'f', 1);
        out.flush();
    };
    bool ok = true;
    for (const bool paced : {false, true}) {
        emu.setPace(paced);
        for (const Case &c : cases) {
            const int bytes =
                c.req.data().size() + FsMsg::FRAME_OVERHEAD + c.replyData + FsMsg::FRAME_OVERHEAD;
            const double line = bytes * MS_PER_BYTE;
            const Stats s =
                statsOf(timeExchanges(wrapper, c.req, c.timeout, paced ? pacedCount : count, &ok));
            const QByteArray replyFrame = FsRep().toRawData() + QByteArray(c.replyData, '\0');
            const double dumps = dumpsMs(c.req.toRawData(), replyFrame, count);
            printRow(QLatin1String(c.name), paced, s, line, reopen, dumps);
        }
        emu.clearJournal();
        ok = refreshOnce(wrapper) && ok;
        const Exchanges x = exchangesOf(emu.journal(), count);
        const double line = x.bytes * MS_PER_BYTE;
        const Stats s = statsOf(timeRefreshes(wrapper, paced ? pacedCount : count, &ok));
        printRow(QStringLiteral("refresh %1 x, %2 B").arg(x.count).arg(x.bytes), paced, s, line,
                 reopen * x.count, x.dumpsMs);
    }
    out << QStringLiteral("line time: bytes x 10 / 115200 s; over %: the overhead against it; "
                          "reopen and dumps: their shares of the mean exchange\n");
    if (!ok)
        out << QStringLiteral("some exchanges failed\n");
    emu.stop();
    return ok ? 0 : 1;
}
