// A bounded chaos run of the daemon executable against the register emulator, both as child
// processes: a few dozen receipts, each with its own external id, while the daemon is killed
// with SIGKILL at points that a fixed seed picks (before, during and just after the request, at
// the close 0x16 and at its reply), the register is stopped now and then, and line faults come
// through the emulator's control socket. The client repeats every receipt with its external id
// as an integrator does, until the answer is not the start-up refusal. Then what the storage
// signed, what the daemon archived and what the repeats answer are checked against each other.
// After the run the same daemon meets replies of other requests on the line, a close that names
// another document, stop signals while a close is held, a kill inside a document and an archive
// it cannot open; then, each on a daemon of its own, a full disk, a start on a full disk whose
// documents must still reach the operator, a read-only archive or data folder, a shift close
// restored after a kill, repeated cash operations and a stop signal while a shift opening
// renews the storage's keys. Deterministic in its choices; nothing here measures time.

#include "data/cashstatusdata.h"
#include "fakekeysserver.h"
#include "tests/daemonshift.h"
#include "tests/harness/fsfault.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <future>

namespace {

using namespace daemonshift;
using Reply = DaemonFixture::Reply;

constexpr quint32 SEED = 39;
constexpr int RECEIPTS = 30;
// Receipts a test function runs: the safety limit of a function bounds a part, not the run.
constexpr int RECEIPTS_A_PART = 10;
// Generous: bounds a wait, measures nothing.
constexpr int WAIT_MS = 60000;
constexpr int HOLD_MS = 1000;
constexpr int MARK_HOLD_MS = 50;
constexpr int REPEAT_PAUSE_MS = 200;
// The longest pause before a kill during a request, and the register's longest absence.
constexpr int DURING_MS = 400;
constexpr int AWAY_MS = 1500;

// The refusal of a request while the daemon starts, as the README tells integrators.
const QString STARTING = QStringLiteral("SERVIS ESCHE NE ZAPUSCHEN");
// The answer of a request that lost the link to the register.
constexpr int NO_LINK = 0x1FD;
// The plain failure that a request must never get for a document the storage signed.
constexpr int UNSET = 511;
// How long the emulator holds the close's reply while the daemon is told to stop.
constexpr int STOP_HOLD_MS = 3000;

// Journal lines of a stale reply going out and of document data arriving; the daemon's log
// line of an orderly stop under way.
const QString STALE_REPLY = QStringLiteral("fault=stale-reply");
const QString DATA_RECEIVED = QStringLiteral(" in frame code=0x0007 ");
const QString STOPPING = QStringLiteral("STOPPING: no more requests taken");

bool isStartingRefusal(const DaemonFixture::Reply &r)
{
    return r.status == 401 && r.json().value("message").toString() == STARTING;
}

// The 10 bytes of a receipt close's reply: receipt number, document number, fiscal sign.
QString closeReplyHex(quint16 receipt, quint32 number, quint32 sign)
{
    QByteArray data(10, '\0');
    qToLittleEndian<quint16>(receipt, data.data());
    qToLittleEndian<quint32>(number, data.data() + 2);
    qToLittleEndian<quint32>(sign, data.data() + 6);
    return QString::fromLatin1(data.toHex());
}

// Line faults whose recovery needs no long read time-out, and the commands of a receipt they
// may hit (-1 for the next reply of any command).
const QStringList LINE_FAULTS = {QStringLiteral("bad-crc"),       QStringLiteral("split=50"),
                                 QStringLiteral("stray-same"),    QStringLiteral("stray-before=20"),
                                 QStringLiteral("length-plus=1"), QStringLiteral("length-minus=1")};
const QList<int> FAULT_COMMANDS = {0x15, 0x07, 0x16, -1};

// The standard words of the refusal while the data cannot be stored.
const QString INTERNAL_STORAGE = QStringLiteral("Ошибка внутреннего хранилища");
constexpr int INTERNAL_STORAGE_CODE = 63;
// Receipts made once the space is back, and the operator's exchange passes that run on a
// full disk first.
constexpr int OPERATOR_RECEIPTS = 3;
constexpr int FULL_DISK_PASSES = 2;
// The log lines of the operator's exchange asking for a connection (one a pass), and of the
// operator settings' read failing.
const QString OFD_PASS = QStringLiteral("connect true storage connected");
const QString OFD_READ = QStringLiteral("from CURRENT_OFD");
// The journal line of a frame of the command arriving.
QString frameReceived(int command)
{
    return QStringLiteral(" in frame code=0x%1 ").arg(command, 4, 16, QLatin1Char('0'));
}
constexpr int CLOSE_SHIFT = 0x14;
constexpr int CASH_IN = 0x1A3;
// The storage's command that takes the keys server's answer.
constexpr int KEYS_WRITE = 0xD1;
// The pause before each piece of the keys server's answer: the stop signal comes in the first.
constexpr int KEYS_PIECE_MS = 1500;

// The files of the folder and below whose names tell they were moved aside.
QStringList movedAside(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, {QStringLiteral("*.broken-*")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

enum class Kill {
    None,
    BeforeRequest,
    DuringRequest,
    AtClose,
    AtReply,
    AfterAnswer,
    Register
};

// What the client got for one receipt at last.
struct Outcome
{
    bool raw = false;
    int result = -1;
    quint32 number = 0;
    QString fiscalCode;
};

} // namespace

class TestDaemonChaos : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void freshAnswers();
    void receipts_data();
    void receipts();
    void outcomes();

    // After the run, on the same daemon: replies of other requests on the line, a close that
    // names another document, orderly stops while a close is held, a kill inside a document.
    void staleReplyNotTaken_data();
    void staleReplyNotTaken();
    void closeNamingAnotherDocument();
    void stopWhileCloseHeld_data();
    void stopWhileCloseHeld();
    void repeatAfterKillInsideDocument();
    void refusalWhileArchiveUnwritable();

    // Faults of the disk and of requests that are not receipts, each on a daemon of its own
    // with the file-system fault library preloaded.
    void fullDiskKeepsFiles();
    void fullDiskAtStartReachesOperator();
    void archiveReadOnlyAtClose();
    void readOnlyDataFolder();
    void restoredCloseDrawer();
    void cashRepeats_data();
    void cashRepeats();
    void cashRepeatAfterAnother_data();
    void cashRepeatAfterAnother();
    void stopDuringKeysUpdate();

private:
    // Checks that the answer names the storage's document of the number, archived once under
    // the id.
    void checkSigned(const Reply &answer, const QString &id, quint32 number);
    // A fresh daemon on an open shift for one of the fault cases, with the fault library.
    QString startFaultDaemon();
    // Sends the request, holds the reply of the register command and kills the daemon while
    // it waits: the register has done it, the daemon never heard it. False when the command
    // never came.
    bool killWhileHeld(int command, const QByteArray &request);
    // The same for a receipt at its close.
    bool killAtClose(const QString &id);

    // Repeats the receipt until the answer is neither the start-up refusal, nor the lost link
    // (the storage may have signed it), nor the daemon's storage failure, nor a dropped
    // connection.
    Reply settle(const QString &id, bool raw);
    // The request sent on a thread of its own while the kill waits for its moment.
    std::future<QList<Reply>> sendAsync(const QString &id, bool raw);
    void restartDaemon();

    ShiftDaemon shift_;
    DaemonFixture *fx_ = nullptr;
    QRandomGenerator rng_{SEED};
    int startRefusals_ = 0;
    // The keys of fresh answers of both forms, and the first document of the run.
    QStringList externalKeys_;
    QStringList rawKeys_;
    int first_ = 0;
    QMap<QString, Outcome> outcomes_;
    QMap<int, int> kills_;

    QTemporaryDir faultDir_;
    std::unique_ptr<FsFault> fault_;
    ShiftDaemon faultShift_;
    DaemonFixture *faultFx_ = nullptr;
    bool cashDaemon_ = false;
};

void TestDaemonChaos::initTestCase()
{
    const QString error = shift_.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    fx_ = shift_.fx.get();
}

void TestDaemonChaos::init()
{
    // The functions share one daemon: one that a failed function left down (killed, and the
    // function ended before its start) is started again, so that the failure stays its own.
    QVERIFY(fx_);
    QVERIFY2(fx_->restartIfDown(), qPrintable(fx_->error()));
}

void TestDaemonChaos::cleanupTestCase()
{
    shift_.stop();
    faultShift_.stop();
}

QString TestDaemonChaos::startFaultDaemon()
{
    faultShift_.stop();
    faultFx_ = nullptr;
    fault_ = std::make_unique<FsFault>(faultDir_.filePath(QStringLiteral("fsfault")));
    const QString error = faultShift_.start(fault_->daemonEnvironment());
    if (error.isEmpty())
        faultFx_ = faultShift_.fx.get();
    return error;
}

bool TestDaemonChaos::killWhileHeld(int command, const QByteArray &request)
{
    DaemonFixture &fx = *faultFx_;
    const int sent = journalCount(fx, frameReceived(command));
    if (!fx.addEmulatorFault(
            QStringLiteral("first-byte-delay=%1@0x%2").arg(HOLD_MS).arg(command, 0, 16)))
        return false;
    std::future<QList<Reply>> pending =
        std::async(std::launch::async, [&fx, request]() { return fx.raw(request, 1); });
    const bool reached = waitJournalGrows(fx, frameReceived(command), sent, &pending);
    fx.killDaemon();
    pending.wait();
    return reached && fx.clearEmulatorFaults();
}

bool TestDaemonChaos::killAtClose(const QString &id)
{
    return killWhileHeld(
        0x16, faultFx_->requestBytes("POST", receiptPath(id, false),
                                     {{"Content-Type", "application/json"}},
                                     QJsonDocument(receiptBody()).toJson(QJsonDocument::Compact)));
}

Reply TestDaemonChaos::settle(const QString &id, bool raw)
{
    const QDeadlineTimer deadline(WAIT_MS);
    for (;;) {
        const Reply r = fx_->post(receiptPath(id, raw), receiptBody());
        const bool starting = r.status == 401 && r.json().value("message").toString() == STARTING;
        if (starting)
            ++startRefusals_;
        const int result = r.status == 200 ? r.json().value("result").toInt() : -1;
        // The lost link and the daemon's own storage both ask for the repeat.
        const bool repeat = result == NO_LINK || result == INTERNAL_STORAGE_CODE;
        if ((r.status != 0 && !starting && !repeat) || deadline.hasExpired())
            return r;
        QThread::msleep(REPEAT_PAUSE_MS);
    }
}

std::future<QList<Reply>> TestDaemonChaos::sendAsync(const QString &id, bool raw)
{
    const QByteArray bytes =
        fx_->requestBytes("POST", receiptPath(id, raw), {{"Content-Type", "application/json"}},
                          QJsonDocument(receiptBody()).toJson(QJsonDocument::Compact));
    return std::async(std::launch::async, [this, bytes]() { return fx_->raw(bytes, 1); });
}

void TestDaemonChaos::restartDaemon()
{
    // Now and then a stale reply waits for the next daemon's first status request.
    if (rng_.bounded(2) == 0)
        fx_->addEmulatorFault(QStringLiteral("stale-reply@0x30"));
    // Either wait for the link, or repeat at once and meet the start-up refusal.
    const bool wait = rng_.bounded(2) == 0;
    QVERIFY2(wait ? fx_->startDaemon() : fx_->launchDaemon(), qPrintable(fx_->error()));
}

void TestDaemonChaos::freshAnswers()
{
    // Fresh answers of both forms, for the keys every later answer of its form must have.
    const Reply freshExternal = fx_->post(receiptPath("C-FE", false), receiptBody());
    const Reply freshRaw = fx_->post(receiptPath("C-FR", true), receiptBody());
    QCOMPARE(freshExternal.json().value("result").toInt(-1), 0);
    QCOMPARE(freshRaw.json().value("result").toInt(-1), 0);
    externalKeys_ = freshExternal.json().value("document").toObject().keys();
    rawKeys_ = freshRaw.json().value("data").toObject().keys();
    first_ = int(lastDocument(*fx_)) + 1;
}

void TestDaemonChaos::receipts_data()
{
    QTest::addColumn<int>("from");
    for (int from = 0; from < RECEIPTS; from += RECEIPTS_A_PART)
        QTest::addRow("receipts %d-%d", from, from + RECEIPTS_A_PART - 1) << from;
}

void TestDaemonChaos::receipts()
{
    QFETCH(int, from);
    QVERIFY(first_ > 0);
    for (int i = from; i < from + RECEIPTS_A_PART; ++i) {
        const QString id = QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0'));
        const bool raw = rng_.bounded(2) == 0;
        if (rng_.bounded(3) == 0) {
            const QString fault = LINE_FAULTS.at(int(rng_.bounded(int(LINE_FAULTS.size()))));
            const int command = FAULT_COMMANDS.at(int(rng_.bounded(int(FAULT_COMMANDS.size()))));
            QVERIFY(fx_->addEmulatorFault(
                command < 0 ? fault : QStringLiteral("%1@0x%2").arg(fault).arg(command, 0, 16)));
        }
        const int draw = int(rng_.bounded(10));
        const Kill kill = draw >= 6 ? Kill::None : Kill(draw + 1);
        ++kills_[int(kill)];
        const int held = journalCount(*fx_, HELD_REPLY);
        const int closes = journalCount(*fx_, CLOSE_RECEIVED);
        switch (kill) {
        case Kill::None:
            break;
        case Kill::BeforeRequest:
            fx_->killDaemon();
            restartDaemon();
            break;
        case Kill::DuringRequest: {
            std::future<QList<Reply>> pending = sendAsync(id, raw);
            QThread::msleep(rng_.bounded(DURING_MS));
            fx_->killDaemon();
            pending.wait();
            restartDaemon();
            break;
        }
        case Kill::AtClose:
        case Kill::AtReply: {
            const bool atReply = kill == Kill::AtReply;
            QVERIFY(fx_->addEmulatorFault(
                QStringLiteral("first-byte-delay=%1@0x16").arg(atReply ? MARK_HOLD_MS : HOLD_MS)));
            std::future<QList<Reply>> pending = sendAsync(id, raw);
            // A line fault may end the receipt before its close: then no kill comes.
            const bool reached = waitJournalGrows(*fx_, atReply ? HELD_REPLY : CLOSE_RECEIVED,
                                                  atReply ? held : closes, &pending);
            if (reached)
                fx_->killDaemon();
            pending.wait();
            if (!fx_->daemonRunning())
                restartDaemon();
            break;
        }
        case Kill::AfterAnswer:
            settle(id, raw);
            fx_->killDaemon();
            restartDaemon();
            break;
        case Kill::Register: {
            std::future<QList<Reply>> pending = sendAsync(id, raw);
            QThread::msleep(rng_.bounded(DURING_MS));
            fx_->stopEmulator();
            QThread::msleep(AWAY_MS);
            QVERIFY2(fx_->startEmulator(), qPrintable(fx_->error()));
            pending.wait();
            break;
        }
        }

        const Reply answer = settle(id, raw);
        if (answer.status != 200)
            qInfo().noquote() << fx_->logTails().right(12000);
        QVERIFY2(answer.status == 200,
                 qPrintable(QStringLiteral("%1: %2 %3, the daemon %4")
                                .arg(id)
                                .arg(answer.status)
                                .arg(QString::fromUtf8(answer.body),
                                     fx_->daemonRunning() ? "runs" : "does not run")));
        Outcome outcome;
        outcome.raw = raw;
        outcome.result = answer.json().value("result").toInt(-1);
        const QJsonObject document = answer.json().value(raw ? "data" : "document").toObject();
        outcome.number = quint32(document.value("docNumber").toInt());
        outcome.fiscalCode = document.value("fiscalCode").toString();
        outcomes_.insert(id, outcome);
        QVERIFY(fx_->clearEmulatorFaults());
        // The daemon never stays without its register.
        QTRY_COMPARE_WITH_TIMEOUT(
            fx_->get("/api350/v1/cashboxstatus.json", {}, false).json().value("result").toInt(-1),
            0, WAIT_MS);
    }
}

void TestDaemonChaos::outcomes()
{
    QCOMPARE(int(outcomes_.size()), RECEIPTS);
    qInfo().noquote() << "kills by kind:" << kills_ << "start-up refusals met:" << startRefusals_
                      << "failed receipts:"
                      << std::count_if(outcomes_.cbegin(), outcomes_.cend(),
                                       [](const Outcome &o) { return o.result != 0; });

    // No duplicate: each success has a document of its own, signed by the storage with the
    // number and sign it answered.
    QMap<quint32, QString> byNumber;
    for (auto it = outcomes_.cbegin(); it != outcomes_.cend(); ++it) {
        if (it->result != 0)
            continue;
        QVERIFY2(!byNumber.contains(it->number), qPrintable(it.key()));
        byNumber.insert(it->number, it.key());
        QCOMPARE(QString::number(fiscalSignOf(*fx_, it->number)), it->fiscalCode);
    }
    // Every document the storage signed is a success of its own id, archived once.
    int made = 0;
    for (const QJsonValue &value : signedDocuments(*fx_)) {
        const quint32 number = quint32(value.toObject().value("number").toDouble());
        if (int(number) < first_)
            continue;
        ++made;
        QVERIFY2(byNumber.contains(number), qPrintable(QString::number(number)));
        QTRY_COMPARE_WITH_TIMEOUT(watcherState(*fx_, byNumber.value(number)), 4, WAIT_MS);
        QCOMPARE(archiveCount(*fx_, QStringLiteral("fd = %1").arg(number)), 1);
        QCOMPARE(archiveCount(*fx_, QStringLiteral("fd = %1 and externalId = '%2'")
                                        .arg(number)
                                        .arg(byNumber.value(number))),
                 1);
    }
    // Every repeat answers the first number and sign, in its own form.
    for (auto it = byNumber.cbegin(); it != byNumber.cend(); ++it) {
        for (const bool raw : {false, true}) {
            const Reply again = fx_->post(receiptPath(it.value(), raw), receiptBody());
            QCOMPARE(again.json().value("result").toInt(-1), 0);
            const QJsonObject document = again.json().value(raw ? "data" : "document").toObject();
            QCOMPARE(document.keys(), raw ? rawKeys_ : externalKeys_);
            QCOMPARE(quint32(document.value("docNumber").toInt()), it.key());
            QCOMPARE(document.value("fiscalCode").toString(),
                     outcomes_.value(it.value()).fiscalCode);
        }
    }
    // The daemon stayed on its port: a search that had settled elsewhere would have stored
    // that port.
    QCOMPARE(configuredPort(*fx_), fx_->linkPath());
    QCOMPARE(made, int(byNumber.size()));
}

void TestDaemonChaos::checkSigned(const Reply &answer, const QString &id, quint32 number)
{
    QVERIFY2(answer.status == 200, qPrintable(id + QString::fromUtf8(answer.body)));
    QCOMPARE(answer.json().value("result").toInt(-1), 0);
    const QJsonObject document = answer.json().value("document").toObject();
    QCOMPARE(quint32(document.value("docNumber").toInt()), number);
    QVERIFY(fiscalSignOf(*fx_, number) != 0);
    QCOMPARE(document.value("fiscalCode").toString(), QString::number(fiscalSignOf(*fx_, number)));
    QTRY_COMPARE_WITH_TIMEOUT(watcherState(*fx_, id), 4, WAIT_MS);
    QCOMPARE(archiveCount(*fx_, QStringLiteral("fd = %1").arg(number)), 1);
    QCOMPARE(archiveCount(*fx_, QStringLiteral("externalId = '%1'").arg(id)), 1);
    QCOMPARE(
        archiveCount(*fx_, QStringLiteral("fd = %1 and externalId = '%2'").arg(number).arg(id)), 1);
}

void TestDaemonChaos::staleReplyNotTaken_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("ahead");
    for (const int command : {0x16, 0x07}) {
        for (const int ahead : {0, 50, 1500})
            QTest::addRow("at 0x%02x, %d ms ahead", command, ahead) << command << ahead;
    }
}

void TestDaemonChaos::staleReplyNotTaken()
{
    QFETCH(int, command);
    QFETCH(int, ahead);
    const QString id = QStringLiteral("ST%1-%2").arg(command, 0, 16).arg(ahead);
    const quint32 number = lastDocument(*fx_) + 1;
    const int stale = journalCount(*fx_, STALE_REPLY);
    // A reply owed to an earlier client of the line: code 0, another id, a close's numbers.
    QVERIFY(fx_->addEmulatorFault(
        QStringLiteral("stale-reply=%1@0x%2").arg(ahead).arg(command, 0, 16)));
    const Reply answer = fx_->post(receiptPath(id, false), receiptBody());
    QCOMPARE(journalCount(*fx_, STALE_REPLY), stale + 1);
    QCOMPARE(lastDocument(*fx_), number);
    checkSigned(answer, id, number);
    // The repeat answers the same document and signs nothing.
    checkSigned(fx_->post(receiptPath(id, false), receiptBody()), id, number);
    QCOMPARE(lastDocument(*fx_), number);
}

void TestDaemonChaos::closeNamingAnotherDocument()
{
    const QString id = QStringLiteral("WRONGNUM");
    const quint32 last = lastDocument(*fx_);
    // The register answers the close with the previous document's numbers and makes nothing.
    const QJsonObject script{{"cmd", "script"},
                             {"command", "0x16"},
                             {"result", 0},
                             {"data", closeReplyHex(1, last, fiscalSignOf(*fx_, last))},
                             {"once", true}};
    QVERIFY(fx_->emulatorCommand(script).value("ok").toBool());
    const Reply refused = fx_->post(receiptPath(id, false), receiptBody());
    QCOMPARE(refused.status, 200);
    QVERIFY2(refused.json().value("result").toInt(0) != 0, refused.body.constData());
    QVERIFY(!refused.json().contains("document"));
    QCOMPARE(lastDocument(*fx_), last);
    QCOMPARE(archiveCount(*fx_, QStringLiteral("externalId = '%1'").arg(id)), 0);
    // The storage made nothing: the record is gone and the repeat makes the receipt.
    QCOMPARE(watcherState(*fx_, id), -1);
    checkSigned(settle(id, false), id, last + 1);
}

void TestDaemonChaos::stopWhileCloseHeld_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestDaemonChaos::stopWhileCloseHeld()
{
    QFETCH(int, signal);
    const QString id = QStringLiteral("STOP%1").arg(signal);
    const QString later = id + QStringLiteral("-LATER");
    const quint32 number = lastDocument(*fx_) + 1;
    const int closes = journalCount(*fx_, CLOSE_RECEIVED);
    const int stopping = int(fx_->daemonLog().count(STOPPING));
    QVERIFY(fx_->addEmulatorFault(QStringLiteral("first-byte-delay=%1@0x16").arg(STOP_HOLD_MS)));
    std::future<QList<Reply>> pending = sendAsync(id, false);
    QVERIFY(waitJournalGrows(*fx_, CLOSE_RECEIVED, closes, &pending));
    // Once the stop is under way, a new request is refused as one to repeat, or finds the
    // daemon gone.
    const QByteArray laterBytes =
        fx_->requestBytes("POST", receiptPath(later, false), {{"Content-Type", "application/json"}},
                          QJsonDocument(receiptBody()).toJson(QJsonDocument::Compact));
    std::future<QList<Reply>> during =
        std::async(std::launch::async, [this, laterBytes, stopping]() {
            const QDeadlineTimer deadline(WAIT_MS);
            while (int(fx_->daemonLog().count(STOPPING)) <= stopping && !deadline.hasExpired())
                QThread::msleep(DaemonFixture::POLL_MS);
            return fx_->raw(laterBytes, 1);
        });
    QCOMPARE(fx_->stopDaemon(signal), 0);
    const QList<Reply> refused = during.get();
    QVERIFY2(refused.isEmpty() || isStartingRefusal(refused.first()),
             refused.isEmpty() ? "" : refused.first().body.constData());

    // The held receipt got its document, or the answer on which it is repeated.
    const QList<Reply> replies = pending.get();
    QCOMPARE(replies.size(), 1);
    const Reply &answer = replies.first();
    QVERIFY2(answer.json().value("result").toInt() != UNSET, answer.body.constData());
    QCOMPARE(lastDocument(*fx_), number);
    if (!isStartingRefusal(answer))
        checkSigned(answer, id, number);

    QVERIFY2(fx_->startDaemon(), qPrintable(fx_->error()));
    checkSigned(settle(id, false), id, number);
    QCOMPARE(lastDocument(*fx_), number);
    // The request refused during the stop was never made; its repeat makes it.
    checkSigned(settle(later, false), later, number + 1);
}

void TestDaemonChaos::repeatAfterKillInsideDocument()
{
    const QString id = QStringLiteral("KILLDOC");
    const quint32 number = lastDocument(*fx_) + 1;
    const int data = journalCount(*fx_, DATA_RECEIVED);
    const int held = journalCount(*fx_, HELD_REPLY);
    QVERIFY(fx_->addEmulatorFault(QStringLiteral("first-byte-delay=%1@0x07").arg(HOLD_MS)));
    std::future<QList<Reply>> pending = sendAsync(id, false);
    // The document is open in the storage, its data taken, its reply held: the daemon dies.
    QVERIFY(waitJournalGrows(*fx_, DATA_RECEIVED, data, &pending));
    fx_->killDaemon();
    pending.wait();
    QVERIFY(waitJournalGrows(*fx_, HELD_REPLY, held));
    QCOMPARE(lastDocument(*fx_), number - 1);

    QVERIFY2(fx_->startDaemon(), qPrintable(fx_->error()));
    // The start finds the document left open and cancels it: the first repeat makes the
    // receipt once.
    QCOMPARE(emulatorState(*fx_).value("archive").toObject().value("openType").toInt(), 0);
    QCOMPARE(lastDocument(*fx_), number - 1);
    checkSigned(fx_->post(receiptPath(id, false), receiptBody()), id, number);
    QCOMPARE(lastDocument(*fx_), number);
}

void TestDaemonChaos::refusalWhileArchiveUnwritable()
{
    const QString archive = fx_->dataFile(registrationNumber() + QStringLiteral(".db"));
    QVERIFY(!archive.isEmpty());
    const QString aside = archive + QStringLiteral(".aside");
    const quint32 number = lastDocument(*fx_) + 1;
    // A folder in the archive's place: the archive can be neither opened nor written.
    QVERIFY(QFile::rename(archive, aside));
    QVERIFY(QDir().mkdir(archive));

    // The storage signs the receipt; only its archive copy is missing.
    const Reply made = fx_->post(receiptPath(QStringLiteral("NOARCH"), false), receiptBody());
    QCOMPARE(made.json().value("result").toInt(-1), 0);
    QCOMPARE(quint32(made.json().value("document").toObject().value("docNumber").toInt()), number);
    QCOMPARE(watcherState(*fx_, QStringLiteral("NOARCH")), 2);
    // The next one is refused for the archive, not for an unprinted document.
    const Reply refused = fx_->post(receiptPath(QStringLiteral("NOARCH2"), false), receiptBody());
    QCOMPARE(refused.json().value("result").toInt(-1), 63);
    QCOMPARE(refused.json().value("message").toString(),
             QStringLiteral("Ошибка внутреннего хранилища"));
    QCOMPARE(lastDocument(*fx_), number);

    // The archive back: the first document is archived, the refused one made. The daemon
    // tries the archive again on its own: the folder and the file change places at once, so
    // it never finds the path free and makes a new archive there.
    QVERIFY2(::renameat2(AT_FDCWD, QFile::encodeName(aside).constData(), AT_FDCWD,
                         QFile::encodeName(archive).constData(), RENAME_EXCHANGE)
                 == 0,
             strerror(errno));
    QVERIFY(QDir().rmdir(aside));
    checkSigned(settle(QStringLiteral("NOARCH2"), false), QStringLiteral("NOARCH2"), number + 1);
    checkSigned(fx_->post(receiptPath(QStringLiteral("NOARCH"), false), receiptBody()),
                QStringLiteral("NOARCH"), number);
}

void TestDaemonChaos::fullDiskKeepsFiles()
{
    const QString error = startFaultDaemon();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    DaemonFixture &fx = *faultFx_;
    const Reply first = fx.post(receiptPath("D1", false), receiptBody());
    QCOMPARE(first.json().value("result").toInt(-1), 0);
    const quint32 number = lastDocument(fx);
    const QJsonObject ofd = fx.get("/api350/v1/loadofdcfg.json").json();
    QCOMPARE(ofd.value("result").toInt(-1), 0);

    // An orderly stop leaves no companion files: the next start must write to read at all.
    fx.stopDaemon();
    QVERIFY(fault_->noSpace({fx.dataDir()}));
    QVERIFY2(fx.startDaemon(), qPrintable(fx.error()));
    QCOMPARE(movedAside(fx.dataDir()), QStringList());
    const Reply refused = fx.post(receiptPath("D2", false), receiptBody());
    QCOMPARE(refused.status, 200);
    QCOMPARE(refused.json(),
             QJsonObject({{"message", INTERNAL_STORAGE}, {"result", INTERNAL_STORAGE_CODE}}));
    QCOMPARE(lastDocument(fx), number);
    // Nor are the operator settings read: the storage error, not blank settings.
    QCOMPARE(fx.get("/api350/v1/loadofdcfg.json").json().value("result").toInt(-1),
             INTERNAL_STORAGE_CODE);

    // Space is back: the same files serve, without a restart.
    QVERIFY(fault_->clear());
    const Reply made = fx.post(receiptPath("D2", false), receiptBody());
    QCOMPARE(made.json().value("result").toInt(-1), 0);
    QCOMPARE(quint32(made.json().value("document").toObject().value("docNumber").toInt()),
             number + 1);
    QCOMPARE(movedAside(fx.dataDir()), QStringList());
    QCOMPARE(archiveCount(fx, QStringLiteral("fd = %1 and externalId = 'D1'").arg(number)), 1);
    QTRY_COMPARE_WITH_TIMEOUT(watcherState(fx, "D2"), 4, WAIT_MS);
    QCOMPARE(archiveCount(fx, QStringLiteral("fd = %1 and externalId = 'D2'").arg(number + 1)), 1);
    const Reply copy = fx.get("/api350/v1/doccopy.json?externalid=D1");
    QCOMPARE(copy.json().value("result").toInt(-1), 0);
    QCOMPARE(quint32(copy.json().value("document").toObject().value("docNumber").toInt()), number);
    QCOMPARE(fx.get("/api350/v1/loadofdcfg.json").json(), ofd);
}

void TestDaemonChaos::fullDiskAtStartReachesOperator()
{
    const QString error = startFaultDaemon();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    DaemonFixture &fx = *faultFx_;
    FakeOfdServer &ofd = *faultShift_.ofd;

    // A document the operator cannot take yet waits in the storage.
    ofd.setMode(FakeSessionServer::EMode::Refused);
    const Reply waiting = fx.post(receiptPath("OP-WAIT", false), receiptBody());
    QVERIFY2(waiting.json().value("result").toInt(-1) == 0, waiting.body.constData());

    // A daemon started while the disk is full cannot read the operator settings when its link
    // comes up. Its log lies on a disk of its own here, to be read.
    fx.stopDaemon();
    QStringList full;
    for (const QString &name :
         QDir(fx.dataDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (name != QLatin1String("logs"))
            full << fx.dataDir() + QLatin1Char('/') + name;
    }
    QVERIFY(fault_->noSpace(full));
    const int passesBefore = int(fx.daemonLog().count(OFD_PASS));
    const int failuresBefore = int(fx.daemonLog().count(OFD_READ));
    QVERIFY2(fx.startDaemon(), qPrintable(fx.error()));
    const qint64 pid = fx.daemonPid();

    // Every pass while the disk stays full tries the settings again; the failure is logged
    // once.
    const QDeadlineTimer passes(WAIT_MS);
    while (int(fx.daemonLog().count(OFD_PASS)) < passesBefore + FULL_DISK_PASSES
           && !passes.hasExpired())
        QThread::msleep(DaemonFixture::POLL_MS);
    const QString log = fx.daemonLog();
    QVERIFY2(int(log.count(OFD_PASS)) >= passesBefore + FULL_DISK_PASSES,
             "the operator's exchange made no passes while the disk was full");
    QCOMPARE(int(log.count(OFD_READ)), failuresBefore + 1);

    // Space is back: the documents reach the operator with no restart and no settings
    // request.
    ofd.setMode(FakeSessionServer::EMode::Answer);
    QVERIFY(fault_->clear());
    const quint32 first = lastDocument(fx) + 1;
    for (int i = 0; i < OPERATOR_RECEIPTS; ++i) {
        const Reply made =
            fx.post(receiptPath(QStringLiteral("OP%1").arg(i), false), receiptBody());
        QVERIFY2(made.json().value("result").toInt(-1) == 0, made.body.constData());
    }
    QCOMPARE(lastDocument(fx), first + OPERATOR_RECEIPTS - 1);
    const auto queue = [&fx]() {
        return emulatorState(fx).value("storage").toObject().value("ofdQueue").toArray();
    };
    const QDeadlineTimer deadline(WAIT_MS);
    while (!queue().isEmpty() && !deadline.hasExpired())
        QThread::msleep(DaemonFixture::POLL_MS);
    QVERIFY2(
        queue().isEmpty(),
        qPrintable(QStringLiteral("%1 documents never reached the operator").arg(queue().size())));
    QCOMPARE(int(ofd.requests().size()), OPERATOR_RECEIPTS + 1);
    QVERIFY(ofd.allValid());
    QCOMPARE(fx.daemonPid(), pid);

    // The settings served are the saved operator's.
    const QJsonObject loaded = fx.get("/api350/v1/loadofdcfg.json").json();
    QCOMPARE(loaded.value("result").toInt(-1), 0);
    const QJsonObject settings = loaded.value("ofd").toObject();
    QCOMPARE(settings.value("addr").toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(settings.value("port").toInt(), int(ofd.port()));
    QCOMPARE(settings.value("inn").toString(), testsupport::sampleRegistration().ofdInn());
}

void TestDaemonChaos::archiveReadOnlyAtClose()
{
    const QString error = startFaultDaemon();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    DaemonFixture &fx = *faultFx_;
    const QString archiveFolder = QFileInfo(fx.dataFile(registrationNumber() + ".db")).path();
    QVERIFY(!archiveFolder.isEmpty());
    QVERIFY(killAtClose("A1"));
    const quint32 number = lastDocument(fx);
    QVERIFY(fault_->readOnly({archiveFolder}));
    QVERIFY2(fx.startDaemon(), qPrintable(fx.error()));

    // The repeat answers the signed document; its row stays open while the archive cannot
    // take the document.
    const Reply answered = fx.post(receiptPath("A1", false), receiptBody());
    QCOMPARE(answered.json().value("result").toInt(-1), 0);
    const QJsonObject document = answered.json().value("document").toObject();
    QCOMPARE(quint32(document.value("docNumber").toInt()), number);
    QCOMPARE(document.value("fiscalCode").toString(), QString::number(fiscalSignOf(fx, number)));
    QCOMPARE(archiveCount(fx, QStringLiteral("fd = %1").arg(number)), 0);
    QCOMPARE(watcherState(fx, "A1"), 2);
    QCOMPARE(fx.get("/api350/v1/cashboxstatus.json", {}, false).json().value("result").toInt(-1),
             0);
    QCOMPARE(watcherState(fx, "A1"), 2);

    // Writable again: the next request's restore archives it, once.
    QVERIFY(fault_->clear());
    QTRY_COMPARE_WITH_TIMEOUT(
        (fx.get("/api350/v1/cashboxstatus.json", {}, false), watcherState(fx, "A1")), 4, WAIT_MS);
    QCOMPARE(archiveCount(fx, QStringLiteral("fd = %1 and externalId = 'A1'").arg(number)), 1);
    const Reply again = fx.post(receiptPath("A1", false), receiptBody());
    QCOMPARE(again.json().value("document").toObject(), document);
    QCOMPARE(archiveCount(fx, QStringLiteral("fd = %1").arg(number)), 1);
    QCOMPARE(lastDocument(fx), number);
}

void TestDaemonChaos::readOnlyDataFolder()
{
    const QString error = startFaultDaemon();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    DaemonFixture &fx = *faultFx_;
    QVERIFY(killAtClose("R1"));
    const quint32 number = lastDocument(fx);
    const QString sign = QString::number(fiscalSignOf(fx, number));
    QVERIFY(fault_->readOnly({fx.dataDir()}));
    QVERIFY2(fx.startDaemon(), qPrintable(fx.error()));

    // The restored receipt answers its signed document or the refusal its repeat is for; a
    // new one is refused; neither is a success without its number and sign.
    const Reply repeated = fx.post(receiptPath("R1", false), receiptBody());
    QCOMPARE(repeated.status, 200);
    if (repeated.json().value("result").toInt(-1) == 0) {
        const QJsonObject document = repeated.json().value("document").toObject();
        QCOMPARE(quint32(document.value("docNumber").toInt()), number);
        QCOMPARE(document.value("fiscalCode").toString(), sign);
    } else {
        QCOMPARE(repeated.json(),
                 QJsonObject({{"message", INTERNAL_STORAGE}, {"result", INTERNAL_STORAGE_CODE}}));
    }
    // Every document refused meanwhile, new or repeated, is refused as one the daemon cannot
    // store, never as one left unprinted: printing it could not settle it either.
    const QList<QPair<QByteArray, QByteArray>> documents = {
        {"POST", receiptPath("R2", false)},
        {"POST", receiptPath("R3", true)},
        {"POST", receiptPath("R2", false)},
        {"POST", receiptPath("R1", true)},
        {"GET", "/api350/v1/cycleclose.json?externalid=RC"},
        {"GET", "/api350/v1/calcreport.json?externalid=RS"},
        {"GET", "/api350/v1/introduction.json?cash=100&externalid=RI"},
        {"GET", "/api350/v1/payout.json?cash=100"},
        {"POST", receiptPath("R4", false)},
    };
    QStringList otherRefusals;
    for (const auto &[method, path] : documents) {
        const Reply r = method == "POST" ? fx.post(path, receiptBody()) : fx.get(path);
        const int result = r.status == 200 ? r.json().value("result").toInt(-1) : -1;
        // The repeat of the receipt the storage signed may answer its document.
        if (path.contains("externalid=R1&") && result == 0)
            continue;
        if (result != INTERNAL_STORAGE_CODE)
            otherRefusals << QStringLiteral("%1 %2: %3 %4")
                                 .arg(QString::fromLatin1(method), QString::fromLatin1(path))
                                 .arg(r.status)
                                 .arg(QString::fromUtf8(r.body));
    }
    QVERIFY2(otherRefusals.isEmpty(), qPrintable(otherRefusals.join(QLatin1Char('\n'))));
    QCOMPARE(lastDocument(fx), number);

    QVERIFY(fault_->clear());
    const Reply restored = fx.post(receiptPath("R1", false), receiptBody());
    QCOMPARE(restored.json().value("result").toInt(-1), 0);
    QCOMPARE(quint32(restored.json().value("document").toObject().value("docNumber").toInt()),
             number);
    QCOMPARE(restored.json().value("document").toObject().value("fiscalCode").toString(), sign);
    QTRY_COMPARE_WITH_TIMEOUT(watcherState(fx, "R1"), 4, WAIT_MS);
    QCOMPARE(archiveCount(fx, QStringLiteral("fd = %1 and externalId = 'R1'").arg(number)), 1);
    QCOMPARE(lastDocument(fx), number);
}

void TestDaemonChaos::restoredCloseDrawer()
{
    const QString error = startFaultDaemon();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    DaemonFixture &fx = *faultFx_;
    QCOMPARE(fx.get("/api350/v1/introduction.json?cash=4321").json().value("result").toInt(-1), 0);
    QCOMPARE(fx.post(receiptPath("S0", false), receiptBody()).json().value("result").toInt(-1), 0);

    // The close reaches the storage; the daemon dies before it hears the reply.
    QVERIFY(killWhileHeld(CLOSE_SHIFT,
                          fx.requestBytes("GET", "/api350/v1/cycleclose.json?externalid=S1")));
    const quint32 number = lastDocument(fx);
    QVERIFY2(fx.startDaemon(), qPrintable(fx.error()));

    const Reply restored = fx.get("/api350/v1/cycleclose.json?externalid=S1");
    QCOMPARE(restored.json().value("result").toInt(-1), 0);
    const QJsonObject document = restored.json().value("document").toObject();
    QCOMPARE(quint32(document.value("docNumber").toInt()), number);
    const CashStatusData drawer = drawerOf(fx);
    QVERIFY(drawer.cash().value() > 0);
    QCOMPARE(document.value("cashStatus").toObject(),
             QJsonObject::fromVariantMap(drawer.toExtMap()));
    QCOMPARE(lastDocument(fx), number);
}

void TestDaemonChaos::cashRepeats_data()
{
    QTest::addColumn<QByteArray>("route");
    QTest::addColumn<bool>("killed");
    QTest::newRow("introduction twice") << QByteArray("introduction") << false;
    QTest::newRow("payout twice") << QByteArray("payout") << false;
    QTest::newRow("introduction killed at its reply") << QByteArray("introduction") << true;
}

void TestDaemonChaos::cashRepeats()
{
    QFETCH(QByteArray, route);
    QFETCH(bool, killed);
    // One daemon for the rows, on a shift of its own.
    if (!cashDaemon_) {
        cashDaemon_ = true;
        const QString error = startFaultDaemon();
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    DaemonFixture &fx = *faultFx_;
    const bool in = route == "introduction";
    const QByteArray id = "K-" + route + (killed ? "-killed" : "");
    const QByteArray path = "/api350/v1/" + route + ".json?cash=1500&externalid=" + id;
    if (!in)
        QCOMPARE(fx.get("/api350/v1/introduction.json?cash=100000").json(),
                 QJsonObject({{"result", 0}}));
    const CashStatusData before = drawerOf(fx);
    const int command = in ? CASH_IN : CASH_IN + 1;
    const int sent = journalCount(fx, frameReceived(command));

    if (killed) {
        QVERIFY(killWhileHeld(command, fx.requestBytes("GET", path)));
        QVERIFY2(fx.startDaemon(), qPrintable(fx.error()));
    }
    for (int i = 0; i < 2; ++i) {
        const Reply r = fx.get(path);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.json(), QJsonObject({{"result", 0}}));
    }
    const CashStatusData after = drawerOf(fx);
    QCOMPARE(journalCount(fx, frameReceived(command)), sent + 1);
    if (in) {
        QCOMPARE(int(after.totalIntroductions()), int(before.totalIntroductions()) + 1);
        QCOMPARE(after.cash().value(), before.cash().value() + 1500);
    } else {
        QCOMPARE(int(after.totalPayouts()), int(before.totalPayouts()) + 1);
        QCOMPARE(after.cash().value(), before.cash().value() - 1500);
    }

    // The same id for another sum is no repeat: refused, nothing sent.
    const Reply other = fx.get("/api350/v1/" + route + ".json?cash=1&externalid=" + id);
    QCOMPARE(other.json().value("result").toInt(-1), 64);
    QCOMPARE(journalCount(fx, frameReceived(command)), sent + 1);
    // Without an external id every request is an operation of its own.
    for (int i = 0; i < 2; ++i)
        QCOMPARE(fx.get("/api350/v1/" + route + ".json?cash=1").json(),
                 QJsonObject({{"result", 0}}));
    QCOMPARE(journalCount(fx, frameReceived(command)), sent + 3);
}

void TestDaemonChaos::cashRepeatAfterAnother_data()
{
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<QByteArray>("between");
    QTest::addColumn<bool>("told");
    // Another cash-in moves the count the repeat reads: whether the lost one was made cannot
    // be told any more. A payout moves another count.
    QTest::newRow("a cash-in without id")
        << QByteArray("K-lost-1") << QByteArray("introduction.json?cash=7") << false;
    QTest::newRow("a cash-in of another id")
        << QByteArray("K-lost-2") << QByteArray("introduction.json?cash=7&externalid=K-other")
        << false;
    QTest::newRow("a payout") << QByteArray("K-lost-3") << QByteArray("payout.json?cash=7") << true;
}

void TestDaemonChaos::cashRepeatAfterAnother()
{
    QFETCH(QByteArray, id);
    QFETCH(QByteArray, between);
    QFETCH(bool, told);
    if (!cashDaemon_) {
        cashDaemon_ = true;
        const QString error = startFaultDaemon();
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    DaemonFixture &fx = *faultFx_;
    const QByteArray path = "/api350/v1/introduction.json?cash=1500&externalid=" + id;
    const CashStatusData before = drawerOf(fx);
    QVERIFY(killWhileHeld(CASH_IN, fx.requestBytes("GET", path)));
    QVERIFY2(fx.startDaemon(), qPrintable(fx.error()));
    QCOMPARE(fx.get("/api350/v1/" + between).json(), QJsonObject({{"result", 0}}));
    const int sent = journalCount(fx, frameReceived(CASH_IN));

    // Twice: the record stays as it is, and nothing goes to the register.
    for (int i = 0; i < 2; ++i) {
        const Reply r = fx.get(path);
        if (told)
            QCOMPARE(r.json(), QJsonObject({{"result", 0}}));
        else
            QVERIFY2(isStartingRefusal(r), r.body.constData());
    }
    QCOMPARE(journalCount(fx, frameReceived(CASH_IN)), sent);
    const CashStatusData after = drawerOf(fx);
    const bool cashInBetween = between.startsWith("introduction");
    QCOMPARE(int(after.totalIntroductions()),
             int(before.totalIntroductions()) + 1 + (cashInBetween ? 1 : 0));
    QCOMPARE(after.cash().value(), before.cash().value() + 1500 + (cashInBetween ? 7 : -7));
}

void TestDaemonChaos::stopDuringKeysUpdate()
{
    // A shift opening waits for the keys server in an event loop of the register thread; the
    // stop signal must let that wait run to its end.
    FakeKeysServer keys;
    QVERIFY(keys.start());
    keys.setMode(FakeSessionServer::EMode::Segments);
    keys.setSegmentDelay(KEYS_PIECE_MS);
    keys.setAnswerBody(FakeKeysServer::KEYS_ANSWER);
    cashDaemon_ = false;
    const QString error = startFaultDaemon();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    DaemonFixture &fx = *faultFx_;
    QCOMPARE(fx.get("/api350/v1/cycleclose.json").json().value("result").toInt(-1), 0);
    // The storage asks for new keys at the server on loopback.
    const QJsonObject due{{"keysStatus", 1},
                          {"keysAddress", QStringLiteral("127.0.0.1:%1").arg(keys.port())}};
    QVERIFY(fx.emulatorCommand({{"cmd", "state"}, {"set", QJsonObject{{"storage", due}}}})
                .value("ok")
                .toBool());
    const int writes = journalCount(fx, frameReceived(KEYS_WRITE));
    const quint32 number = lastDocument(fx) + 1;

    const QByteArray open = fx.requestBytes("GET", "/api350/v1/cycleopen.json?externalid=KEYS");
    std::future<QList<Reply>> pending =
        std::async(std::launch::async, [&fx, open]() { return fx.raw(open, 1); });
    const QDeadlineTimer deadline(WAIT_MS);
    while (keys.requests().isEmpty() && !deadline.hasExpired()
           && pending.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QThread::msleep(DaemonFixture::POLL_MS / 10);
    QVERIFY2(!keys.requests().isEmpty(), "the keys server got no request");
    QCOMPARE(fx.stopDaemon(SIGTERM), 0);

    // The keys server's answer reached the storage, and the shift opened once.
    QCOMPARE(journalCount(fx, frameReceived(KEYS_WRITE)), writes + 1);
    QCOMPARE(keys.requests().size(), 1);
    QCOMPARE(lastDocument(fx), number);
    const QList<Reply> replies = pending.get();
    QCOMPARE(replies.size(), 1);
    const Reply &answer = replies.first();
    QVERIFY2(answer.json().value("result").toInt() != UNSET, answer.body.constData());
    if (!isStartingRefusal(answer)) {
        QCOMPARE(answer.json().value("result").toInt(-1), 0);
        QCOMPARE(quint32(answer.json().value("document").toObject().value("docNumber").toInt()),
                 number);
    }
}

QTEST_GUILESS_MAIN(TestDaemonChaos)
#include "tst_daemonchaos.moc"
