// Recovery of the daemon executable against the register emulator, both as child processes:
// real SIGKILLs around the close of a receipt, a stale reply on the line at start, lock files
// that a kill leaves behind, a register away for seconds, and repeats answered in the form they
// ask for.
#include "data/coreapiconst.h"
#include "fakeofdserver.h"
#include "fr/frcommandtypes.h"
#include "fr/seriallock.h"
#include "tests/daemonshift.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTest>

#include <future>
#include <memory>
#include <optional>

namespace {

using namespace daemonshift;
using Reply = DaemonFixture::Reply;

// Generous: bounds a wait, measures nothing.
constexpr int WAIT_MS = 60000;
// Kills at the close and at its reply, each this many times.
constexpr int KILL_ROUNDS = 10;
constexpr int KILL_ATTEMPTS = 5;
// How long the emulator holds the reply of 0x16: long enough to kill while it waits, and a
// short hold that only marks the reply in the journal.
constexpr int HOLD_MS = 1000;
constexpr int MARK_HOLD_MS = 50;
// The register is away this long; it answers again within the bound after its return.
constexpr int AWAY_MS = 8000;
constexpr int BACK_WITHIN_MS = 10000;
// The exchange workers' pass interval: the own storage's waiting documents leave within it
// once its register is back on the path.
constexpr int EXCHANGE_INTERVAL_MS = 10000;

int statusResult(const DaemonFixture &fx)
{
    return fx.get("/api350/v1/cashboxstatus.json", {}, false).json().value("result").toInt(-1);
}

// A process id that ran a moment ago and runs no more.
qint64 deadPid()
{
    QProcess process;
    process.start(QStringLiteral("true"), {});
    const qint64 pid = process.processId();
    process.waitForFinished();
    return pid;
}

bool writeLock(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(content) == content.size();
}

// How long the emulator holds the reply of the close that the test cuts short: far beyond the
// time to start another register and kill this one.
constexpr int CUT_HOLD_MS = 120000;

// The number of documents of the archive file (by registration number) that satisfy the
// condition; 0 when the daemon made no such file.
qint64 archiveDocuments(DaemonFixture &fx, const QString &regNumber, const QString &where)
{
    if (fx.dataFile(regNumber + QStringLiteral(".db")).isEmpty())
        return 0;
    const QList<QVariantList> rows = fx.sqlRows(
        regNumber + QStringLiteral(".db"),
        QStringLiteral("select count(*) from documents d join docsregdata r on d.regdataId = "
                       "r.id where ")
            + where);
    return rows.isEmpty() ? -1 : rows.first().value(0).toLongLong();
}

// What answers on the port while the own register is away.
enum OtherRegister {
    OlderCopy,
    AnotherStorage,
    SameSerialOtherRegistration
};

// How the storage behind the link changes: the own one killed while it holds a close's reply,
// with a bring-up that fails before the other one answers; the other one put behind the link
// while the daemon idles, the next request a receipt, or a status read first; a restart of
// the daemon while the other one answers.
enum SwapRoad {
    FailedBringUpAfterCut,
    SwapWhileIdle,
    StatusReadAfterSwap,
    RestartOnSwapped
};

// The answer of a request while no storage is identified: the lost link, or the log-in that
// precedes a document refused by a register thread that has not started (HTTP 401).
bool isNoLinkAnswer(int result)
{
    constexpr int LOGIN_REFUSED = 0x2000000 | 401;
    return result == int(fs::REP_NO_LINK) || result == LOGIN_REFUSED;
}

// The request frames of a journal but the storage status (0x30).
QStringList framesBeyondStatus(const QStringList &journal)
{
    QStringList frames;
    for (const QString &line : journal.filter(QStringLiteral(" in frame code="))) {
        if (!line.contains(QStringLiteral(" in frame code=0x0030 ")))
            frames << line;
    }
    return frames;
}

// The storage status of a status answer in its default form.
QJsonObject storageOfStatus(const QJsonObject &answer)
{
    return answer.value("status").toObject().value("fs").toObject().value("status").toObject();
}

// The keys of a map, in order.
QStringList keysOf(const QJsonObject &object)
{
    return object.keys();
}

} // namespace

class TestDaemonRecovery : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void killedAtClose_data();
    void killedAtClose();
    void repeatInItsOwnForm();
    void staleReplyAtStart();
    void firstIdsOfTwoStarts();
    void staleLockTakenOver_data();
    void staleLockTakenOver();
    void liveLockRespected();
    void registerAwayAndBack();
    void otherStorageWhileAway_data();
    void otherStorageWhileAway();
    void storageSwapped_data();
    void storageSwapped();
    void otherDeviceWithinTask_data();
    void otherDeviceWithinTask();
    void otherStorageRowWhileOwnAttached();
    void closeLostAfterItsReply();
    void ownQueueSentAfterSwapBack();

private:
    // Sends the receipt and kills the daemon once the emulator signed it and holds its reply,
    // or once that reply went out; the held reply has gone out when it returns. The number the
    // storage gave, 0 on failure. With answered given, a daemon that answered before it could be
    // killed (it can, after the reply, on loaded cores) stores that answer there and gives 0.
    quint32 signAndKill(const QString &id, bool raw, bool atReply = false,
                        std::optional<Reply> *answered = nullptr);
    // Lines of the daemon's logs, over all its runs, that hold the text.
    int logCount(const QString &text) const { return int(fx_->daemonLog().count(text)); }
    // Opens the daemon logged of another port than the emulator's link.
    int otherPortsOpened() const;
    // The answer of a receipt request, checked against the storage's document of the number.
    void checkAnswer(const Reply &reply, bool raw, quint32 number);
    // Posts the receipt again while its answer's result satisfies the condition, within the
    // tests' bound; the last answer.
    Reply postWhile(const QString &id, const std::function<bool(int)> &again);
    // The other registered storage: as an earlier case left it (a storage never goes back
    // to fewer documents), else a new one; false with the fixture's error.
    bool anotherStorageState(EmuState &state)
    {
        if (!anotherStorage_)
            return fx_->otherStorageState(state);
        state = *anotherStorage_;
        return true;
    }
    // A refusal of the code whose message starts with the text.
    static void checkRefusal(const Reply &reply, int code, const QString &text);
    // ... while it is answered with the lost link; until it is answered with result 0.
    Reply postWhileNoLink(const QString &id) { return postWhile(id, isNoLinkAnswer); }
    Reply postUntilMade(const QString &id)
    {
        return postWhile(id, [](int result) { return result != 0; });
    }

    // Requests the route (a receipt when it is the receipt route) while its answer's result
    // satisfies the condition, within the tests' bound; the last answer.
    Reply requestWhile(const QByteArray &path, const std::function<bool(int)> &again);
    // Swaps the other register in for the own one, or back, while no request runs: the one
    // that comes takes the link path, the one that goes is killed (its state kept in its file).
    bool swapToOther(const EmuState &state);
    bool swapToOwn();
    // Starts the other register on the link path refusing its status: no bring-up identifies
    // it, and it is asked nothing but the status.
    bool startOtherRefusingStatus(const EmuState &state)
    {
        return fx_->startOtherEmulator(state)
               && fx_->otherEmulatorCommand(
                         {{"cmd", "script"}, {"command", 0x30}, {"result", 0x02}, {"once", false}})
                      .value("ok")
                      .toBool();
    }

    // The other registered storage of the swap rows, as the last row left it.
    std::optional<EmuState> anotherStorage_;
    ShiftDaemon shift_;
    FakeOfdServer *ofd_ = nullptr;
    DaemonFixture *fx_ = nullptr;
};

void TestDaemonRecovery::initTestCase()
{
    const QString error = shift_.start();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    fx_ = shift_.fx.get();
    ofd_ = shift_.ofd.get();
}

void TestDaemonRecovery::init()
{
    // The functions share one daemon: one that a failed function left down (killed, and the
    // function ended before its start) is started again, so that the failure stays its own.
    QVERIFY(fx_);
    QVERIFY2(fx_->restartIfDown(), qPrintable(fx_->error()));
}

void TestDaemonRecovery::cleanupTestCase()
{
    shift_.stop();
}

quint32 TestDaemonRecovery::signAndKill(const QString &id, bool raw, bool atReply,
                                        std::optional<Reply> *answered)
{
    const quint32 before = lastDocument(*fx_);
    const int closes = journalCount(*fx_, CLOSE_RECEIVED);
    const int held = journalCount(*fx_, HELD_REPLY);
    if (!fx_->addEmulatorFault(
            QStringLiteral("first-byte-delay=%1@0x16").arg(atReply ? MARK_HOLD_MS : HOLD_MS)))
        return 0;
    const QByteArray bytes =
        fx_->requestBytes("POST", receiptPath(id, raw), {{"Content-Type", "application/json"}},
                          QJsonDocument(receiptBody()).toJson(QJsonDocument::Compact));
    std::future<QList<Reply>> pending =
        std::async(std::launch::async, [this, bytes]() { return fx_->raw(bytes, 1); });
    // At the close the storage has signed and the reply waits; at its reply the daemon is
    // somewhere between the reply and the archive.
    if (!waitJournalGrows(*fx_, atReply ? HELD_REPLY : CLOSE_RECEIVED, atReply ? held : closes,
                          &pending)) {
        if (answered && pending.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready)
            *answered = pending.get().value(0);
        return 0;
    }
    fx_->killDaemon();
    pending.wait();
    // The held reply goes out to a port nobody reads; only then does the register listen again.
    if (!waitJournalGrows(*fx_, HELD_REPLY, held) || lastDocument(*fx_) != before + 1)
        return 0;
    return before + 1;
}

int TestDaemonRecovery::otherPortsOpened() const
{
    int count = 0;
    for (const QString &line : fx_->daemonLog().split(QLatin1Char('\n'))) {
        if (line.contains(QStringLiteral("Register port ")) && !line.contains(fx_->linkPath()))
            ++count;
    }
    return count;
}

void TestDaemonRecovery::checkAnswer(const Reply &reply, bool raw, quint32 number)
{
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.json().value("result").toInt(-1), 0);
    const QJsonObject document = reply.json().value(raw ? "data" : "document").toObject();
    QCOMPARE(quint32(document.value("docNumber").toInt()), number);
    QVERIFY(fiscalSignOf(*fx_, number) != 0);
    QCOMPARE(document.value("fiscalCode").toString().toUInt(), fiscalSignOf(*fx_, number));
}

Reply TestDaemonRecovery::requestWhile(const QByteArray &path,
                                       const std::function<bool(int)> &again)
{
    const bool receipt = path.startsWith("/api350/v1/receipt.json");
    Reply reply;
    const QDeadlineTimer deadline(WAIT_MS);
    do {
        reply = receipt ? fx_->post(path, receiptBody()) : fx_->get(path);
    } while (again(reply.json().value("result").toInt(-1)) && !deadline.hasExpired());
    return reply;
}

bool TestDaemonRecovery::swapToOther(const EmuState &state)
{
    if (!fx_->startOtherEmulator(state))
        return false;
    fx_->killEmulator();
    return true;
}

bool TestDaemonRecovery::swapToOwn()
{
    if (!fx_->startEmulator())
        return false;
    fx_->killOtherEmulator();
    return true;
}

Reply TestDaemonRecovery::postWhile(const QString &id, const std::function<bool(int)> &again)
{
    return requestWhile(receiptPath(id, false), again);
}

void TestDaemonRecovery::checkRefusal(const Reply &reply, int code, const QString &text)
{
    QCOMPARE(reply.json().value("result").toInt(-1), code);
    QVERIFY2(reply.json().value("message").toString().startsWith(text),
             qPrintable(reply.json().value("message").toString()));
    QVERIFY(!reply.json().contains("document"));
}

void TestDaemonRecovery::killedAtClose_data()
{
    QTest::addColumn<bool>("atReply");
    QTest::newRow("at 0x16") << false;
    QTest::newRow("at its reply") << true;
}

void TestDaemonRecovery::killedAtClose()
{
    QFETCH(bool, atReply);
    const int first = int(lastDocument(*fx_)) + 1;
    int answeredFirst = 0;
    for (int round = 0; round < KILL_ROUNDS; ++round) {
        QString id;
        quint32 number = 0;
        // A round whose daemon answered before the kill made an ordinary receipt: it is checked
        // as one, and the round is tried again with another id.
        for (int attempt = 0; number == 0 && attempt < KILL_ATTEMPTS; ++attempt) {
            id = QStringLiteral("%1%2N%3").arg(atReply ? "KR" : "KC").arg(round).arg(attempt);
            std::optional<Reply> answered;
            number = signAndKill(id, false, atReply, &answered);
            if (number != 0 || !answered)
                break;
            checkAnswer(*answered, false, lastDocument(*fx_));
            ++answeredFirst;
        }
        QVERIFY2(number != 0, qPrintable(QStringLiteral("round %1: no kill within the reply's "
                                                        "window in %2 attempts")
                                             .arg(round)
                                             .arg(KILL_ATTEMPTS)));

        QVERIFY2(fx_->startDaemon(), qPrintable(fx_->error()));
        // The start completed the row: the document is archived once and its row is done.
        QTRY_COMPARE_WITH_TIMEOUT(watcherState(*fx_, id), 4, WAIT_MS);
        QCOMPARE(archiveCount(*fx_, QStringLiteral("fd = %1").arg(number)), 1);
        QCOMPARE(archiveCount(*fx_, QStringLiteral("externalId = '%1'").arg(id)), 1);
        checkAnswer(fx_->post(receiptPath(id, false), receiptBody()), false, number);
        QCOMPARE(lastDocument(*fx_), number);
    }
    // Every document the storage signed meanwhile is in the archive once.
    int made = 0;
    for (const QJsonValue &value : signedDocuments(*fx_)) {
        const int fd = value.toObject().value("number").toInt();
        if (fd < first)
            continue;
        ++made;
        QCOMPARE(archiveCount(*fx_, QStringLiteral("fd = %1").arg(fd)), 1);
    }
    QCOMPARE(made, KILL_ROUNDS + answeredFirst);
}

void TestDaemonRecovery::repeatInItsOwnForm()
{
    // Fresh answers of both forms.
    const Reply external = fx_->post(receiptPath("FE", false), receiptBody());
    const Reply raw = fx_->post(receiptPath("FR", true), receiptBody());
    QCOMPARE(external.json().value("result").toInt(-1), 0);
    QCOMPARE(raw.json().value("result").toInt(-1), 0);
    const QJsonObject externalDoc = external.json().value("document").toObject();
    const QJsonObject rawDoc = raw.json().value("data").toObject();
    const quint32 externalNumber = quint32(externalDoc.value("docNumber").toInt());
    const quint32 rawNumber = quint32(rawDoc.value("docNumber").toInt());

    // Repeats without a restart: the same form gives the first answer, the other form the
    // same document in that form.
    QCOMPARE(fx_->post(receiptPath("FE", false), receiptBody()).json(), external.json());
    const Reply externalAsRaw = fx_->post(receiptPath("FE", true), receiptBody());
    QCOMPARE(keysOf(externalAsRaw.json()), keysOf(raw.json()));
    QCOMPARE(keysOf(externalAsRaw.json().value("data").toObject()), keysOf(rawDoc));
    checkAnswer(externalAsRaw, true, externalNumber);
    const Reply rawAsExternal = fx_->post(receiptPath("FR", false), receiptBody());
    QCOMPARE(keysOf(rawAsExternal.json()), keysOf(external.json()));
    QCOMPARE(keysOf(rawAsExternal.json().value("document").toObject()), keysOf(externalDoc));
    checkAnswer(rawAsExternal, false, rawNumber);

    // A receipt whose daemon was killed after the storage signed it: the restore rebuilds it,
    // and each repeat still has the keys of a fresh answer of its form.
    const quint32 number = signAndKill(QStringLiteral("FK"), false);
    QVERIFY(number != 0);
    QVERIFY2(fx_->startDaemon(), qPrintable(fx_->error()));
    const Reply again = fx_->post(receiptPath("FK", false), receiptBody());
    QCOMPARE(keysOf(again.json()), keysOf(external.json()));
    QCOMPARE(keysOf(again.json().value("document").toObject()), keysOf(externalDoc));
    checkAnswer(again, false, number);
    const Reply againRaw = fx_->post(receiptPath("FK", true), receiptBody());
    QCOMPARE(keysOf(againRaw.json()), keysOf(raw.json()));
    QCOMPARE(keysOf(againRaw.json().value("data").toObject()), keysOf(rawDoc));
    checkAnswer(againRaw, true, number);
    QCOMPARE(lastDocument(*fx_), number);
    QCOMPARE(archiveCount(*fx_, QStringLiteral("externalId = 'FK'")), 1);
}

void TestDaemonRecovery::staleReplyAtStart()
{
    fx_->killDaemon();
    const int stale = journalCount(*fx_, QStringLiteral("fault=stale-reply"));
    const int dropped = logCount(QStringLiteral("Reply of another request dropped"));
    const int otherPorts = otherPortsOpened();
    // The first status request of the next daemon meets a reply meant for its predecessor.
    QVERIFY(fx_->addEmulatorFault(QStringLiteral("stale-reply@0x30")));
    QVERIFY2(fx_->startDaemon(), qPrintable(fx_->error()));
    QCOMPARE(journalCount(*fx_, QStringLiteral("fault=stale-reply")), stale + 1);
    // The link dropped it and read the status reply that followed.
    QCOMPARE(logCount(QStringLiteral("Reply of another request dropped")), dropped + 1);
    // Asked again on the same port: no other port was opened, and the configured one stays.
    QCOMPARE(otherPortsOpened(), otherPorts);
    QCOMPARE(configuredPort(*fx_), fx_->linkPath());
    QCOMPARE(statusResult(*fx_), 0);
}

void TestDaemonRecovery::firstIdsOfTwoStarts()
{
    // Each start of the daemon stamps its first frame with the clock, not with an id counted
    // from 1 again: a reply left on the line by one run never carries an id of the next.
    QList<quint32> firstIds;
    for (int run = 0; run < 2; ++run) {
        fx_->killDaemon();
        const qsizetype before = fx_->journal().size();
        const quint32 launched = quint32(QDateTime::currentMSecsSinceEpoch());
        QVERIFY2(fx_->startDaemon(), qPrintable(fx_->error()));
        const quint32 ready = quint32(QDateTime::currentMSecsSinceEpoch());
        const QStringList journal = fx_->journal().mid(before);
        const QStringList frames = journal.filter(QStringLiteral(" in frame code="));
        QVERIFY2(!frames.isEmpty(), "the daemon sent no frame");
        const QRegularExpression idField(QStringLiteral(" id=0x([0-9a-f]{8}) "));
        const QRegularExpressionMatch match = idField.match(frames.first());
        QVERIFY2(match.hasMatch(), qPrintable(frames.first()));
        const quint32 id = match.captured(1).toUInt(nullptr, 16);
        QVERIFY2(quint32(id - launched) <= quint32(ready - launched),
                 qPrintable(QStringLiteral("first id %1 outside the clock's %2..%3")
                                .arg(id)
                                .arg(launched)
                                .arg(ready)));
        firstIds << id;
    }
    QVERIFY(firstIds.at(0) != firstIds.at(1));
}

void TestDaemonRecovery::staleLockTakenOver_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("dead process") << QByteArray::number(deadPid()) + "\ntolvadaemon\n"
                                         + QSysInfo::machineHostName().toLocal8Bit() + "\n";
}

void TestDaemonRecovery::staleLockTakenOver()
{
    QFETCH(QByteArray, content);
    fx_->killDaemon();
    // The lock of the emulator's link, never one of a real port of the machine.
    const QString lock = SerialLock::lockFilePath(fx_->linkPath());
    QVERIFY(!lock.isEmpty());
    QVERIFY(writeLock(lock, content));
    QVERIFY2(fx_->startDaemon(), qPrintable(fx_->error()));
    QCOMPARE(statusResult(*fx_), 0);
    QCOMPARE(configuredPort(*fx_), fx_->linkPath());
}

void TestDaemonRecovery::liveLockRespected()
{
    fx_->killDaemon();
    const QString lock = SerialLock::lockFilePath(fx_->linkPath());
    QVERIFY(!lock.isEmpty());
    // A lock of this test process, which runs: it is the port's owner's, not the daemon's.
    const QByteArray content =
        QByteArray::number(QCoreApplication::applicationPid()) + '\n'
        + QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLocal8Bit() + '\n'
        + QSysInfo::machineHostName().toLocal8Bit() + '\n';
    QVERIFY(writeLock(lock, content));
    const QString refusal = QStringLiteral("Permission error while locking the device");
    const int refused = logCount(refusal);
    QVERIFY2(fx_->launchDaemon(), qPrintable(fx_->error()));
    QTRY_VERIFY_WITH_TIMEOUT(logCount(refusal) > refused, WAIT_MS);
    QFile file(lock);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), content);
    file.close();
    QVERIFY(statusResult(*fx_) != 0);

    // Its owner lets go: the link comes up.
    QVERIFY(QFile::remove(lock));
    QVERIFY2(fx_->waitUntilReady(), qPrintable(fx_->error()));
}

void TestDaemonRecovery::registerAwayAndBack()
{
    QCOMPARE(statusResult(*fx_), 0);
    const quint32 number = lastDocument(*fx_) + 1;
    fx_->stopEmulator();
    // A receipt while the register is away finds the link lost; the status then tells it.
    const QDeadlineTimer away(AWAY_MS);
    const Reply lost = fx_->post(receiptPath("AWAY", false), receiptBody());
    QVERIFY(lost.json().value("result").toInt(0) != 0);
    bool lossSeen = false;
    while (!away.hasExpired()) {
        lossSeen = lossSeen || statusResult(*fx_) != 0;
        QThread::msleep(DaemonFixture::POLL_MS * 10);
    }
    QVERIFY(lossSeen);
    QVERIFY2(fx_->startEmulator(), qPrintable(fx_->error()));
    QTRY_COMPARE_WITH_TIMEOUT(statusResult(*fx_), 0, BACK_WITHIN_MS);
    QCOMPARE(configuredPort(*fx_), fx_->linkPath());
    // The shift goes on: a receipt is made on the returned register, the one away was not.
    checkAnswer(fx_->post(receiptPath("BACK", false), receiptBody()), false, number);
}

void TestDaemonRecovery::otherStorageWhileAway_data()
{
    // The register that takes the port's name while the own one is away: a copy of the own
    // storage as it is two receipts before the close that is cut short, another registered
    // storage, or one of the own storage's serial with another registration and two documents.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("refusedCode");
    QTest::addColumn<QString>("refusalLine");
    QTest::addColumn<QString>("refusalText");
    const QString behind = QStringLiteral("STORAGE BEHIND ITS OWN DOCUMENTS");
    const QString behindText = QStringLiteral("Состояние ФН");
    QTest::newRow("the same storage two documents behind")
        << int(OlderCopy) << int(CoreApiConst::ErrFsExchange) << behind << behindText;
    QTest::newRow("another storage and registration")
        << int(AnotherStorage) << int(CoreApiConst::ErrHasNotPrintedDocument)
        << QStringLiteral("DOCUMENT OF ANOTHER STORAGE")
        << QStringLiteral("Незавершенный документ сделан на другом ФН");
    QTest::newRow("the same serial with another registration")
        << int(SameSerialOtherRegistration) << int(CoreApiConst::ErrFsExchange) << behind
        << behindText;
}

void TestDaemonRecovery::otherStorageWhileAway()
{
    QFETCH(int, kind);
    QFETCH(int, refusedCode);
    QFETCH(QString, refusalLine);
    QFETCH(QString, refusalText);
    QTRY_COMPARE_WITH_TIMEOUT(statusResult(*fx_), 0, WAIT_MS);
    const QString tag = QStringLiteral("O%1").arg(kind);
    const QString ownRegistration = registrationNumber();
    const QString otherRegistration = testsupport::otherRegistration().regNumber();

    EmuState otherState;
    if (kind == OlderCopy) {
        otherState = EmuState::fromJson(emulatorState(*fx_));
        for (int i = 1; i <= 2; ++i) {
            const quint32 next = lastDocument(*fx_) + 1;
            checkAnswer(fx_->post(receiptPath(tag + QString::number(i), false), receiptBody()),
                        false, next);
        }
    } else {
        QVERIFY2(anotherStorageState(otherState), qPrintable(fx_->error()));
        if (kind == SameSerialOtherRegistration)
            otherState.serial = EmuState::fromJson(emulatorState(*fx_)).serial;
    }
    const quint32 otherLast = otherState.lastDocument;
    const bool another = kind == AnotherStorage;
    // Whatever the end of the case, the own register is the one on the link for the next, and
    // another storage is kept as this case left it.
    struct OwnBack
    {
        DaemonFixture *fx;
        std::optional<EmuState> *kept;
        ~OwnBack()
        {
            fx->stopOtherEmulator();
            fx->startEmulator();
            if (kept)
                *kept = EmuState::load(
                    QDir(fx->otherEmulatorDir()).filePath(QStringLiteral("state.json")));
        }
    } ownBack{fx_, another ? &anotherStorage_ : nullptr};

    // The own storage signs the close and holds its reply; another register takes the link
    // path, and the own one goes away before its reply.
    const QString id = tag + QStringLiteral("X");
    const quint32 number = lastDocument(*fx_) + 1;
    QVERIFY(fx_->addEmulatorFault(QStringLiteral("hold=%1@0x16").arg(CUT_HOLD_MS)));
    const QByteArray bytes =
        fx_->requestBytes("POST", receiptPath(id, false), {{"Content-Type", "application/json"}},
                          QJsonDocument(receiptBody()).toJson(QJsonDocument::Compact));
    std::future<QList<Reply>> pending =
        std::async(std::launch::async, [this, bytes]() { return fx_->raw(bytes, 1); });
    const QDeadlineTimer signing(WAIT_MS);
    while (lastDocument(*fx_) != number && !signing.hasExpired()
           && pending.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QThread::msleep(DaemonFixture::POLL_MS);
    QVERIFY2(lastDocument(*fx_) == number, "the own storage did not sign the close");
    QVERIFY2(fx_->startOtherEmulator(otherState), qPrintable(fx_->error()));
    // The window: the daemon still waits for the held reply when its register goes.
    QVERIFY2(pending.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready,
             "the daemon answered the close before its register went away");
    fx_->killEmulator();
    const Reply cut = pending.get().value(0);
    QCOMPARE(cut.json().value("result").toInt(-1), int(fs::REP_NO_LINK));

    // The other register answers on the port: the repeat gets no answer of that storage. A new
    // receipt is made there when it is another registered storage (the row refuses only its
    // own id), and refused on a storage that passes for an older state of the own one.
    const int refusalsBefore = logCount(refusalLine);
    const QString made = tag + QStringLiteral("Y");
    for (const QString &request : {id, made}) {
        const Reply answer = postWhileNoLink(request);
        if (another && request == made) {
            QVERIFY2(answer.json().value("result").toInt(-1) == 0, answer.body.constData());
            const QJsonObject document = answer.json().value("document").toObject();
            QCOMPARE(quint32(document.value("docNumber").toInt()), otherLast + 1);
            if (document.contains("regNumber"))
                QCOMPARE(document.value("regNumber").toString(), otherRegistration);
            continue;
        }
        checkRefusal(answer, refusedCode, refusalText);
    }
    QVERIFY(logCount(refusalLine) > refusalsBefore);
    const EmuState otherAfter =
        EmuState::fromJson(fx_->otherEmulatorCommand({{"cmd", "state"}}).value("state").toObject());
    QCOMPARE(otherAfter.lastDocument, otherLast + (another ? 1 : 0));
    QCOMPARE(fx_->otherJournal().filter(CLOSE_RECEIVED).size(), another ? 1 : 0);

    // The own register comes back: the repeat is answered with the document it signed, with
    // its own registration, and no second one is made.
    fx_->stopOtherEmulator();
    QVERIFY2(fx_->startEmulator(), qPrintable(fx_->error()));
    const Reply repeat = postUntilMade(id);
    checkAnswer(repeat, false, number);
    const QJsonObject document = repeat.json().value("document").toObject();
    if (document.contains("regNumber"))
        QCOMPARE(document.value("regNumber").toString(), ownRegistration);
    QCOMPARE(lastDocument(*fx_), number);
    QCOMPARE(archiveCount(*fx_, QStringLiteral("externalId = '%1'").arg(id)), 1);
    QCOMPARE(archiveCount(*fx_, QStringLiteral("externalId = '%1'").arg(made)), 0);
    if (another) {
        // The other storage's document answers as its own, never with this registration.
        const Reply elsewhere = fx_->post(receiptPath(made, false), receiptBody());
        QCOMPARE(elsewhere.json().value("result").toInt(-1), int(CoreApiConst::ErrNoRequestedData));
        QCOMPARE(elsewhere.json().value("message").toString(),
                 QStringLiteral("Документ сделан на другом ФН (%1)").arg(otherState.serial));
    }

    // The shift goes on on the own storage, into its own archive.
    const QString next = tag + QStringLiteral("Z");
    checkAnswer(fx_->post(receiptPath(next, false), receiptBody()), false, number + 1);
    QCOMPARE(
        archiveDocuments(*fx_, ownRegistration, QStringLiteral("d.externalId = '%1'").arg(next)),
        1);
    QCOMPARE(archiveDocuments(*fx_, ownRegistration,
                              QStringLiteral("r.regNumber <> '%1'").arg(ownRegistration)),
             0);
    QCOMPARE(archiveDocuments(*fx_, otherRegistration,
                              QStringLiteral("d.externalId like '%1%'").arg(tag)),
             another ? 1 : 0);
    QCOMPARE(archiveDocuments(*fx_, otherRegistration,
                              QStringLiteral("r.regNumber <> '%1'").arg(otherRegistration)),
             0);
    const Reply copy = fx_->get("/api350/v1/doccopy.json?externalid=" + next.toLatin1());
    QCOMPARE(copy.json().value("result").toInt(-1), 0);
}

void TestDaemonRecovery::storageSwapped_data()
{
    QTest::addColumn<int>("road");
    QTest::addColumn<int>("kind");
    const struct
    {
        SwapRoad road;
        const char *name;
    } roads[] = {{FailedBringUpAfterCut, "cut at the close, bring-up failed"},
                 {SwapWhileIdle, "swapped while idle"},
                 {StatusReadAfterSwap, "swapped, status read"},
                 {RestartOnSwapped, "restarted on it"}};
    for (const auto &road : roads) {
        QTest::addRow("%s: another storage", road.name) << int(road.road) << int(AnotherStorage);
        QTest::addRow("%s: own serial, older state", road.name) << int(road.road) << int(OlderCopy);
    }
}

void TestDaemonRecovery::storageSwapped()
{
    QFETCH(int, road);
    QFETCH(int, kind);
    QTRY_COMPARE_WITH_TIMEOUT(statusResult(*fx_), 0, WAIT_MS);
    const QString tag = QStringLiteral("W%1%2").arg(road).arg(kind);
    const bool another = kind == AnotherStorage;
    const QString ownRegistration = registrationNumber();
    const QString otherRegistration =
        another ? testsupport::otherRegistration().regNumber() : ownRegistration;

    // The other register: another registered storage, or a copy of the own one two documents
    // behind.
    EmuState otherState;
    if (another) {
        QVERIFY2(anotherStorageState(otherState), qPrintable(fx_->error()));
    } else {
        otherState = EmuState::fromJson(emulatorState(*fx_));
        for (int i = 1; i <= 2; ++i) {
            const quint32 next = lastDocument(*fx_) + 1;
            checkAnswer(fx_->post(receiptPath(tag + QString::number(i), false), receiptBody()),
                        false, next);
        }
    }
    const quint32 otherLast = otherState.lastDocument;
    const int refusedCode =
        another ? int(CoreApiConst::ErrHasNotPrintedDocument) : int(CoreApiConst::ErrFsExchange);
    const QString refusalText = another
                                    ? QStringLiteral("Незавершенный документ сделан на другом ФН")
                                    : QStringLiteral("Состояние ФН");
    // Whatever the end of the case, the own register is on the link, the daemon running.
    struct OwnBack
    {
        DaemonFixture *fx;
        std::optional<EmuState> *kept;
        ~OwnBack()
        {
            if (fx->emulatorRunning()) {
                fx->killOtherEmulator();
            } else {
                fx->stopOtherEmulator();
                fx->startEmulator();
            }
            if (kept)
                *kept = EmuState::load(
                    QDir(fx->otherEmulatorDir()).filePath(QStringLiteral("state.json")));
            if (!fx->daemonRunning())
                fx->startDaemon();
        }
    } ownBack{fx_, another ? &anotherStorage_ : nullptr};

    quint32 own = lastDocument(*fx_);
    const QString cut = tag + QStringLiteral("X");
    const QString swapped = tag + QStringLiteral("Y");
    if (road == FailedBringUpAfterCut) {
        // The own storage signs the close and holds its reply; the other register takes the
        // link path refusing its status, and the own one goes away before its reply.
        QVERIFY(fx_->addEmulatorFault(QStringLiteral("hold=%1@0x16").arg(CUT_HOLD_MS)));
        const QByteArray bytes = fx_->requestBytes(
            "POST", receiptPath(cut, false), {{"Content-Type", "application/json"}},
            QJsonDocument(receiptBody()).toJson(QJsonDocument::Compact));
        std::future<QList<Reply>> pending =
            std::async(std::launch::async, [this, bytes]() { return fx_->raw(bytes, 1); });
        const QDeadlineTimer signing(WAIT_MS);
        while (lastDocument(*fx_) != own + 1 && !signing.hasExpired()
               && pending.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QThread::msleep(DaemonFixture::POLL_MS);
        QVERIFY2(lastDocument(*fx_) == own + 1, "the own storage did not sign the close");
        ++own;
        QVERIFY2(startOtherRefusingStatus(otherState), qPrintable(fx_->error()));
        QVERIFY2(pending.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready,
                 "the daemon answered the close before its register went away");
        fx_->killEmulator();
        QCOMPARE(pending.get().value(0).json().value("result").toInt(-1), int(fs::REP_NO_LINK));

        // The bring-up fails while the other storage refuses its status: the repeat gets the
        // lost link, its row stays, and nothing but the status is asked of that storage.
        const Reply during = fx_->post(receiptPath(cut, false), receiptBody());
        QVERIFY2(isNoLinkAnswer(during.json().value("result").toInt(-1)), during.body.constData());
        const int row = watcherState(*fx_, cut);
        QVERIFY2(row >= 0 && row < 4, qPrintable(QString::number(row)));
        QCOMPARE(framesBeyondStatus(fx_->otherJournal()), QStringList());

        // Its status answers: the storage is told for what it is, and the repeat refused.
        QVERIFY(fx_->otherEmulatorCommand({{"cmd", "clearScript"}}).value("ok").toBool());
        checkRefusal(postWhileNoLink(cut), refusedCode, refusalText);

        // The own register back: the repeat is answered with the document it signed.
        fx_->stopOtherEmulator();
        QVERIFY2(fx_->startEmulator(), qPrintable(fx_->error()));
        checkAnswer(postUntilMade(cut), false, own);
    } else {
        // The other register takes the link path while no request runs: the own one is gone
        // before the next request, and the daemon never saw the link go.
        if (road == RestartOnSwapped)
            QCOMPARE(fx_->stopDaemon(), 0);
        QVERIFY2(fx_->startOtherEmulator(otherState), qPrintable(fx_->error()));
        fx_->killEmulator();
        if (road == RestartOnSwapped)
            QVERIFY2(fx_->startDaemon(), qPrintable(fx_->error()));
        if (road == StatusReadAfterSwap) {
            const Reply status = fx_->get("/api350/v1/cashboxstatus.json", {}, false);
            const QJsonObject storage = storageOfStatus(status.json());
            QVERIFY2(storage.value("serial").toString() == otherState.serial, status.body);
            QCOMPARE(quint32(storage.value("lastFd").toInt()), otherLast);
        }

        // A receipt: made on the other storage with its own registration, or refused on the
        // older copy.
        const Reply made = fx_->post(receiptPath(swapped, false), receiptBody());
        const QJsonObject otherNow = fx_->otherEmulatorCommand({{"cmd", "state"}});
        if (another) {
            QVERIFY2(made.json().value("result").toInt(-1) == 0, made.body.constData());
            const QJsonObject document = made.json().value("document").toObject();
            QCOMPARE(quint32(document.value("docNumber").toInt()), otherLast + 1);
            if (document.contains("regNumber"))
                QCOMPARE(document.value("regNumber").toString(), otherRegistration);
            QCOMPARE(EmuState::fromJson(otherNow.value("state").toObject()).lastDocument,
                     otherLast + 1);
        } else {
            checkRefusal(made, refusedCode, refusalText);
            QCOMPARE(EmuState::fromJson(otherNow.value("state").toObject()).lastDocument,
                     otherLast);
            QCOMPARE(framesBeyondStatus(fx_->otherJournal()).filter(CLOSE_RECEIVED).size(), 0);
        }

        // The own register back the same way: the repeat names the storage that made it, or
        // is made now on the own one.
        QVERIFY2(fx_->startEmulator(), qPrintable(fx_->error()));
        fx_->killOtherEmulator();
        const Reply again = postWhileNoLink(swapped);
        if (another) {
            QCOMPARE(again.json().value("result").toInt(-1), int(CoreApiConst::ErrNoRequestedData));
            QCOMPARE(again.json().value("message").toString(),
                     QStringLiteral("Документ сделан на другом ФН (%1)").arg(otherState.serial));
            QCOMPARE(lastDocument(*fx_), own);
        } else {
            checkAnswer(again, false, ++own);
        }
    }

    // The shift goes on on the own storage, into its own archive, and each archive holds only
    // its own registration's documents, each id once.
    const QString next = tag + QStringLiteral("Z");
    checkAnswer(fx_->post(receiptPath(next, false), receiptBody()), false, own + 1);
    const Reply again = fx_->post(receiptPath(next, false), receiptBody());
    checkAnswer(again, false, own + 1);
    if (again.json().value("document").toObject().contains("regNumber"))
        QCOMPARE(again.json().value("document").toObject().value("regNumber").toString(),
                 ownRegistration);
    QCOMPARE(lastDocument(*fx_), own + 1);
    QCOMPARE(archiveDocuments(*fx_, ownRegistration,
                              QStringLiteral("r.regNumber <> '%1'").arg(ownRegistration)),
             0);
    QCOMPARE(archiveDocuments(*fx_, otherRegistration,
                              QStringLiteral("r.regNumber <> '%1'").arg(otherRegistration)),
             0);
    for (const QString &id : {cut, swapped, next}) {
        const QString where = QStringLiteral("d.externalId = '%1'").arg(id);
        qint64 count = archiveDocuments(*fx_, ownRegistration, where);
        if (another)
            count += archiveDocuments(*fx_, otherRegistration, where);
        QVERIFY2(count <= 1, qPrintable(id));
    }
    QCOMPARE(
        archiveDocuments(*fx_, ownRegistration, QStringLiteral("d.externalId = '%1'").arg(next)),
        1);
}

void TestDaemonRecovery::otherDeviceWithinTask_data()
{
    // The request, and the command of it whose reply the own register holds while the other
    // one takes the link path: the first after the check of the storage that has a long time-out.
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("held");
    QTest::newRow("receipt") << QStringLiteral("receipt.json") << 0x15;
    QTest::newRow("shift close") << QStringLiteral("cycleclose.json") << 0x13;
    QTest::newRow("X-report") << QStringLiteral("xreport.json") << 0x36;
}

void TestDaemonRecovery::otherDeviceWithinTask()
{
    QFETCH(QString, route);
    QFETCH(int, held);
    QTRY_COMPARE_WITH_TIMEOUT(statusResult(*fx_), 0, WAIT_MS);
    const bool receipt = route == QLatin1String("receipt.json");
    const QString id = QStringLiteral("D%1").arg(held, 0, 16);
    const QByteArray path = "/api350/v1/" + route.toLatin1() + "?externalid=" + id.toLatin1();
    EmuState otherState;
    QVERIFY2(anotherStorageState(otherState), qPrintable(fx_->error()));
    const quint32 own = lastDocument(*fx_);
    // Whatever the end of the case, the own register is on the link, the shift open.
    struct OwnBack
    {
        DaemonFixture *fx;
        ~OwnBack()
        {
            fx->clearEmulatorFaults();
            if (fx->emulatorRunning())
                fx->killEmulator();
            fx->stopOtherEmulator();
            fx->startEmulator();
        }
    } ownBack{fx_};

    // The own register takes the command and holds its reply; the other one takes the link
    // path meanwhile, refusing its status so that no bring-up identifies it; then the reply
    // goes out on the own register's line.
    const QString heldFrame = QStringLiteral(" in frame code=0x%1 ").arg(held, 4, 16, QChar('0'));
    const int frames = journalCount(*fx_, heldFrame);
    QVERIFY(fx_->addEmulatorFault(QStringLiteral("hold=%1@%2").arg(CUT_HOLD_MS).arg(held)));
    const QByteArray bytes =
        receipt ? fx_->requestBytes("POST", path, {{"Content-Type", "application/json"}},
                                    QJsonDocument(receiptBody()).toJson(QJsonDocument::Compact))
                : fx_->requestBytes("GET", path);
    std::future<QList<Reply>> pending =
        std::async(std::launch::async, [this, bytes]() { return fx_->raw(bytes, 1); });
    QVERIFY2(waitJournalGrows(*fx_, heldFrame, frames, &pending),
             "the own register did not take the command");
    QVERIFY2(startOtherRefusingStatus(otherState), qPrintable(fx_->error()));
    QVERIFY2(pending.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready,
             "the daemon answered before the other register took the link path");
    QVERIFY(fx_->clearEmulatorFaults());
    const Reply cut = pending.get().value(0);

    // The task ends with the lost link: nothing of it reached the other register, and no answer
    // carries what that one holds.
    QVERIFY2(isNoLinkAnswer(cut.json().value("result").toInt(-1)), cut.body.constData());
    QVERIFY(!cut.json().contains("document"));
    QVERIFY(!cut.json().contains("data"));
    QVERIFY(fx_->journal().filter(heldFrame).last().contains(QStringLiteral(" executed")));
    QCOMPARE(framesBeyondStatus(fx_->otherJournal()), QStringList());
    const EmuState otherAfter =
        EmuState::fromJson(fx_->otherEmulatorCommand({{"cmd", "state"}}).value("state").toObject());
    QCOMPARE(otherAfter.lastDocument, otherState.lastDocument);
    QCOMPARE(otherAfter.cycleOpen, otherState.cycleOpen);

    // The own register back: the request is made there once.
    fx_->killEmulator();
    fx_->stopOtherEmulator();
    QVERIFY2(fx_->startEmulator(), qPrintable(fx_->error()));
    const Reply again = requestWhile(path, [](int result) { return result != 0; });
    QVERIFY2(again.json().value("result").toInt(-1) == 0, again.body.constData());
    const QJsonObject document = again.json().value("document").toObject();
    if (document.contains("regNumber"))
        QCOMPARE(document.value("regNumber").toString(), registrationNumber());
    if (route == QLatin1String("xreport.json")) {
        QCOMPARE(lastDocument(*fx_), own);
        return;
    }
    checkAnswer(again, false, own + 1);
    QCOMPARE(lastDocument(*fx_), own + 1);
    QCOMPARE(archiveCount(*fx_, QStringLiteral("externalId = '%1'").arg(id)), 1);
    if (!receipt) {
        QVERIFY(!EmuState::fromJson(emulatorState(*fx_)).cycleOpen);
        QCOMPARE(fx_->get("/api350/v1/cycleopen.json").json().value("result").toInt(-1), 0);
    }
}

void TestDaemonRecovery::otherStorageRowWhileOwnAttached()
{
    QTRY_COMPARE_WITH_TIMEOUT(statusResult(*fx_), 0, WAIT_MS);
    // An answered receipt of the own storage.
    const quint32 first = lastDocument(*fx_) + 1;
    checkAnswer(fx_->post(receiptPath("B1", false), receiptBody()), false, first);
    EmuState otherState;
    QVERIFY2(anotherStorageState(otherState), qPrintable(fx_->error()));
    const quint32 otherNumber = otherState.lastDocument + 1;
    struct OwnBack
    {
        DaemonFixture *fx;
        std::optional<EmuState> *kept;
        ~OwnBack()
        {
            if (!fx->emulatorRunning())
                fx->startEmulator();
            fx->killOtherEmulator();
            *kept =
                EmuState::load(QDir(fx->otherEmulatorDir()).filePath(QStringLiteral("state.json")));
        }
    } ownBack{fx_, &anotherStorage_};

    // The other storage signs a receipt and is gone before its reply: its row stays unfinished.
    QVERIFY2(swapToOther(otherState), qPrintable(fx_->error()));
    QVERIFY(fx_->otherEmulatorCommand({{"cmd", "addFault"},
                                       {"fault", QStringLiteral("hold=%1@0x16").arg(CUT_HOLD_MS)}})
                .value("ok")
                .toBool());
    const QByteArray bytes =
        fx_->requestBytes("POST", receiptPath("BX", false), {{"Content-Type", "application/json"}},
                          QJsonDocument(receiptBody()).toJson(QJsonDocument::Compact));
    std::future<QList<Reply>> pending =
        std::async(std::launch::async, [this, bytes]() { return fx_->raw(bytes, 1); });
    const auto otherLast = [this]() {
        return EmuState::fromJson(
                   fx_->otherEmulatorCommand({{"cmd", "state"}}).value("state").toObject())
            .lastDocument;
    };
    const QDeadlineTimer signing(WAIT_MS);
    while (otherLast() != otherNumber && !signing.hasExpired()
           && pending.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QThread::msleep(DaemonFixture::POLL_MS);
    QVERIFY2(otherLast() == otherNumber, "the other storage did not sign the receipt");
    QVERIFY2(pending.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready,
             "the daemon answered the close before the other register went away");
    QVERIFY2(swapToOwn(), qPrintable(fx_->error()));
    QCOMPARE(pending.get().value(0).json().value("result").toInt(-1), int(fs::REP_NO_LINK));
    const EmuState otherSigned =
        EmuState::load(QDir(fx_->otherEmulatorDir()).filePath(QStringLiteral("state.json")));
    QCOMPARE(otherSigned.lastDocument, otherNumber);

    // The own storage attached: a new receipt is made on it, the earlier one answered, and only
    // the row's own id is refused while its storage is away.
    checkAnswer(postWhileNoLink("BN"), false, first + 1);
    checkAnswer(fx_->post(receiptPath("B1", false), receiptBody()), false, first);
    checkRefusal(fx_->post(receiptPath("BX", false), receiptBody()),
                 int(CoreApiConst::ErrHasNotPrintedDocument),
                 QStringLiteral("Незавершенный документ сделан на другом ФН (%1). Подключите "
                                "этот ФН")
                     .arg(otherState.serial));
    const int row = watcherState(*fx_, "BX");
    QVERIFY2(row >= 0 && row < 4, qPrintable(QString::number(row)));
    QCOMPARE(lastDocument(*fx_), first + 1);

    // Its storage back: the row settles there, and its repeat gets that storage's document.
    QVERIFY2(swapToOther(otherSigned), qPrintable(fx_->error()));
    const Reply settled = postWhileNoLink("BX");
    QVERIFY2(settled.json().value("result").toInt(-1) == 0, settled.body.constData());
    const QJsonObject document = settled.json().value("document").toObject();
    QCOMPARE(quint32(document.value("docNumber").toInt()), otherNumber);
    if (document.contains("regNumber"))
        QCOMPARE(document.value("regNumber").toString(),
                 testsupport::otherRegistration().regNumber());
    QCOMPARE(watcherState(*fx_, "BX"), 4);
    QCOMPARE(otherLast(), otherNumber);
    QVERIFY2(swapToOwn(), qPrintable(fx_->error()));
    QCOMPARE(archiveDocuments(*fx_, testsupport::otherRegistration().regNumber(),
                              QStringLiteral("d.externalId = 'BX'")),
             1);
    QCOMPARE(archiveCount(*fx_, QStringLiteral("externalId = 'BX'")), 0);
    QCOMPARE(archiveCount(*fx_, QStringLiteral("externalId = 'BN'")), 1);
}

void TestDaemonRecovery::closeLostAfterItsReply()
{
    QTRY_COMPARE_WITH_TIMEOUT(statusResult(*fx_), 0, WAIT_MS);
    // A shift of its own: two receipts and a cash in.
    QCOMPARE(fx_->get("/api350/v1/cycleclose.json").json().value("result").toInt(-1), 0);
    QCOMPARE(fx_->get("/api350/v1/cycleopen.json").json().value("result").toInt(-1), 0);
    for (const QString &id : {QStringLiteral("C1"), QStringLiteral("C2")})
        QCOMPARE(fx_->post(receiptPath(id, false), receiptBody()).json().value("result").toInt(-1),
                 0);
    QCOMPARE(fx_->get("/api350/v1/introduction.json?cash=25003").json().value("result").toInt(-1),
             0);
    struct ShiftBack
    {
        DaemonFixture *fx;
        ~ShiftBack()
        {
            fx->clearEmulatorFaults();
            fx->startEmulator();
            if (EmuState::fromJson(emulatorState(*fx)).cycleOpen)
                return;
            const QDeadlineTimer deadline(WAIT_MS);
            while (fx->get("/api350/v1/cycleopen.json").json().value("result").toInt(-1) != 0
                   && !deadline.hasExpired())
                QThread::msleep(DaemonFixture::POLL_MS);
        }
    } shiftBack{fx_};

    // The register is lost right after the close's reply: the read of the document it made is
    // never answered.
    const QString readBack = QStringLiteral(" in frame code=0x0045 ");
    const int reads = journalCount(*fx_, readBack);
    const quint32 number = lastDocument(*fx_) + 1;
    QVERIFY(fx_->addEmulatorFault(QStringLiteral("hold=%1@0x45").arg(CUT_HOLD_MS)));
    const QByteArray path = "/api350/v1/cycleclose.json?externalid=CX";
    std::future<QList<Reply>> pending = std::async(
        std::launch::async, [this, path]() { return fx_->raw(fx_->requestBytes("GET", path), 1); });
    QVERIFY2(waitJournalGrows(*fx_, readBack, reads, &pending),
             "the daemon answered before it read the document back");
    QCOMPARE(lastDocument(*fx_), number);
    fx_->killEmulator();
    const Reply lost = pending.get().value(0);
    QCOMPARE(lost.json().value("result").toInt(-1), int(fs::REP_NO_LINK));
    QVERIFY2(!lost.json().contains("document"), lost.body.constData());

    // Back on the same storage: the repeat and the archive copy carry the storage's figures.
    QVERIFY2(fx_->startEmulator(), qPrintable(fx_->error()));
    const Reply repeat = requestWhile(path, [](int result) { return result != 0; });
    QVERIFY2(repeat.json().value("result").toInt(-1) == 0, repeat.body.constData());
    const CashStatusData drawer = drawerOf(*fx_);
    QVERIFY(drawer.cash().value() > 0);
    const Reply copy = fx_->get("/api350/v1/doccopy.json?externalid=CX");
    QVERIFY2(copy.json().value("result").toInt(-1) == 0, copy.body.constData());
    for (const Reply &answer : {repeat, copy}) {
        const QJsonObject document = answer.json().value("document").toObject();
        QCOMPARE(quint32(document.value("docNumber").toInt()), number);
        QCOMPARE(document.value("receiptsCount").toInt(-1), 2);
        QCOMPARE(document.value("cashStatus").toObject(),
                 QJsonObject::fromVariantMap(drawer.toExtMap()));
    }
    QCOMPARE(lastDocument(*fx_), number);
    QCOMPARE(archiveCount(*fx_, QStringLiteral("externalId = 'CX'")), 1);
}

void TestDaemonRecovery::ownQueueSentAfterSwapBack()
{
    QTRY_COMPARE_WITH_TIMEOUT(statusResult(*fx_), 0, WAIT_MS);
    const auto ownQueue = [this]() {
        return emulatorState(*fx_).value("storage").toObject().value("ofdQueue").toArray().size();
    };
    // Whatever the end of the case, the own register is on the link and the operator answers.
    struct OwnBack
    {
        DaemonFixture *fx;
        FakeOfdServer *ofd;
        std::optional<EmuState> *kept;
        ~OwnBack()
        {
            ofd->setMode(FakeSessionServer::EMode::Answer);
            if (!fx->emulatorRunning())
                fx->startEmulator();
            fx->killOtherEmulator();
            *kept =
                EmuState::load(QDir(fx->otherEmulatorDir()).filePath(QStringLiteral("state.json")));
        }
    } ownBack{fx_, ofd_, &anotherStorage_};

    // The operator away while two receipts are made: both wait in the own storage.
    ofd_->setMode(FakeSessionServer::EMode::Refused);
    for (const char *id : {"Q1", "Q2"}) {
        const quint32 next = lastDocument(*fx_) + 1;
        checkAnswer(fx_->post(receiptPath(id, false), receiptBody()), false, next);
    }
    QVERIFY(ownQueue() >= 2);
    const QString ownSerial = EmuState::fromJson(emulatorState(*fx_)).serial;

    // The path pointed at another register, whose storage has nothing for the operator: the
    // idle daemon takes it up by itself, no request coming.
    EmuState otherState;
    QVERIFY2(anotherStorageState(otherState), qPrintable(fx_->error()));
    otherState.storage.ofdQueue.clear();
    const QString otherSeen = QStringLiteral("STORAGE %1 REG").arg(otherState.serial);
    const int seenBefore = logCount(otherSeen);
    QVERIFY2(swapToOther(otherState), qPrintable(fx_->error()));
    const QDeadlineTimer taken(WAIT_MS);
    while (logCount(otherSeen) == seenBefore && !taken.hasExpired())
        QThread::msleep(DaemonFixture::POLL_MS);
    QVERIFY2(logCount(otherSeen) > seenBefore, "the idle daemon did not take up the other storage");

    // The operator answers again, and the path is pointed back at the own register: with no
    // request, the own queue is empty within one exchange interval of its return.
    ofd_->setMode(FakeSessionServer::EMode::Answer);
    const qsizetype sentBefore = ofd_->requests().size();
    QVERIFY2(swapToOwn(), qPrintable(fx_->error()));
    QElapsedTimer back;
    back.start();
    const QDeadlineTimer interval(EXCHANGE_INTERVAL_MS);
    while (ownQueue() != 0 && !interval.hasExpired())
        QThread::msleep(DaemonFixture::POLL_MS);
    QVERIFY2(ownQueue() == 0, qPrintable(QStringLiteral("%1 documents still waiting %2 ms after "
                                                        "the own register came back")
                                             .arg(ownQueue())
                                             .arg(back.elapsed())));
    // Each went under the own storage's number.
    const QList<FakeSessionServer::Request> sent = ofd_->requests().mid(sentBefore);
    QVERIFY(sent.size() >= 2);
    for (const FakeSessionServer::Request &request : sent)
        QCOMPARE(request.fsNumber, ownSerial);
}

QTEST_GUILESS_MAIN(TestDaemonRecovery)
#include "tst_daemonrecovery.moc"
