// bench_receipt: the wall time of one receipt through the register worker (queue, checks,
// controller, link) against the emulator, at zero delay and paced at 115200 baud, for receipts
// of 1, 10 and 50 items. Its floor is the serial line time of the receipt's frames, taken from
// the emulator's journal; the daemon's own cost is the zero-delay time and the paced time minus
// the line time.
#include "fr/frmsg.h"
#include "tests/harness/workerharness.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QThreadPool>

#include <cstdio>

namespace {

const QString LOGIN = QStringLiteral("bench");
const QString PASSWORD = QStringLiteral("Bench-7731");
// 10 bits a byte at 115200 baud.
const double MS_PER_BYTE = 10.0 * 1000.0 / 115200.0;
const int SIZES[] = {1, 10, 50};

QVariantMap receiptParams(int items)
{
    QVariantList operations;
    for (int i = 0; i < items; ++i) {
        operations << QVariantMap{{"name", QStringLiteral("Товар %1").arg(i + 1)},
                                  {"price", "1.00"},
                                  {"quantity", "1"},
                                  {"vatRate", 1},
                                  {"type", 1},
                                  {"paymentType", 4}};
    }
    const QString total = QStringLiteral("%1.00").arg(items);
    return {{"paymentAttr", 1},
            {"tax", 1},
            {"cashier", QStringLiteral("Иванов")},
            {"operations", operations},
            {"cash", total}};
}

// The line time of the frames in the journal: request and reply bytes.
double lineMs(const QList<RegisterEmulator::JournalEntry> &journal)
{
    qint64 bytes = 0;
    for (const RegisterEmulator::JournalEntry &e : journal) {
        if (e.kind == QLatin1String("frame"))
            bytes += e.data.size() + FsMsg::FRAME_OVERHEAD;
    }
    return double(bytes) * MS_PER_BYTE;
}

struct Row
{
    double wallMs = 0;
    double lineMs = 0;
};

// Runs count receipts of the size on a fresh register and gives the means per receipt.
bool measure(int items, int count, bool paced, Row &row, QString &error)
{
    WorkerHarness h;
    if (!h.prepare(0)) {
        error = h.error();
        return false;
    }
    h.setCashiers({WorkerHarness::cashier(
        1, LOGIN, PASSWORD, 1, Cashier::Permissions::fromInt(Cashier::ALL_PERMISSIONS))});
    if (!h.registerAndOpenCycle() || !h.startWorker()) {
        error = h.error();
        return false;
    }
    h.run(WorkerHarness::request(CoreApiConst::OpGetModelData));
    h.emu().setPace(paced);
    const QVariantMap params = receiptParams(items);
    double wall = 0;
    double line = 0;
    for (int i = 0; i < count; ++i) {
        h.clearJournal();
        QElapsedTimer timer;
        timer.start();
        const CoreApiResult result =
            h.run(WorkerHarness::request(CoreApiConst::OpReceipt, params, LOGIN, PASSWORD));
        wall += double(timer.nsecsElapsed()) / 1e6;
        if (result.result() != CoreApiConst::Ok) {
            error = QStringLiteral("receipt of %1 items: %2 %3")
                        .arg(items)
                        .arg(int(result.result()))
                        .arg(result.descr());
            return false;
        }
        line += lineMs(h.emu().journal());
    }
    QThreadPool::globalInstance()->waitForDone();
    row.wallMs = wall / count;
    row.lineMs = line / count;
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Receipts through the register worker against the emulator."));
    parser.addHelpOption();
    const QCommandLineOption countOption(QStringLiteral("count"),
                                         QStringLiteral("Receipts per size at zero delay."),
                                         QStringLiteral("N"), QStringLiteral("20"));
    const QCommandLineOption pacedOption(QStringLiteral("paced-count"),
                                         QStringLiteral("Receipts per size at line speed."),
                                         QStringLiteral("N"), QStringLiteral("5"));
    parser.addOption(countOption);
    parser.addOption(pacedOption);
    parser.process(app);
    const int count = qMax(1, parser.value(countOption).toInt());
    const int pacedCount = qMax(1, parser.value(pacedOption).toInt());

    QTextStream out(stdout);
    out << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
               .arg(QStringLiteral("items"), 5)
               .arg(QStringLiteral("zero ms"), 9)
               .arg(QStringLiteral("paced ms"), 9)
               .arg(QStringLiteral("line ms"), 9)
               .arg(QStringLiteral("own ms"), 9)
               .arg(QStringLiteral("own/line"), 9);
    for (const int items : SIZES) {
        Row zero;
        Row paced;
        QString error;
        if (!measure(items, count, false, zero, error)
            || !measure(items, pacedCount, true, paced, error)) {
            fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        // The daemon's share of a paced receipt: what the line does not explain.
        const double own = paced.wallMs - paced.lineMs;
        out << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                   .arg(items, 5)
                   .arg(zero.wallMs, 9, 'f', 2)
                   .arg(paced.wallMs, 9, 'f', 2)
                   .arg(paced.lineMs, 9, 'f', 2)
                   .arg(own, 9, 'f', 2)
                   .arg(paced.lineMs > 0 ? own / paced.lineMs : 0.0, 9, 'f', 2);
        out.flush();
    }
    return 0;
}
