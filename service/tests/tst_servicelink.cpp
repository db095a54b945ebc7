/*
 * Runs an FsWrapper against a RegisterEmulator and checks it from both ends: the returned codes
 * and parsed values on one side, the emulator's journal on the other. For each test row init
 * starts the fixture in a new temporary directory and cleanup stops it. A test queues faults or
 * scripted answers, issues a command, then compares the requests received, the showLog lines held
 * by a Pane and the messages held in captured. A command blocks its caller but lets events run
 * meanwhile, which the close, destroy and overlap tests rely on. Link threads end some time after
 * a close, so those tests poll linkThreads before they use the port again.
 */
#include <QtTest>

#include "data/coreapiresult.h"
#include "data/modeldata.h"
#include "data/regdata.h"
#include "fr/frbytes.h"
#include "fr/frwrapper.h"
#include "fs/fsfullstatus.h"
#include "tests/frfixture.h"
#include "tests/testsupport.h"

#include <QDir>
#include <QMutex>
#include <QTemporaryDir>
#include <QTimer>

using Fault = RegisterEmulator::Fault;
using Entry = RegisterEmulator::JournalEntry;
using testsupport::hex;

namespace {

// The work mode bit of the registration commit for the automatic mode.
const quint8 AUTO_MODE = 0x04;

// Every message of the test, from any thread: the oracle of what the link logs.
QMutex capturedMutex;
QStringList captured;

// Keeps the text alone, so tests match messages by substring. Messages can come from a link thread
// while the test thread reads the list, hence the lock.
void captureHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QMutexLocker lock(&capturedMutex);
    captured << message;
    Q_UNUSED(type);
    Q_UNUSED(context);
}

// Returns a copy made under the lock, so a caller can filter it while other threads go on
// appending.
QStringList capturedMessages()
{
    QMutexLocker lock(&capturedMutex);
    return captured;
}

void clearCaptured()
{
    QMutexLocker lock(&capturedMutex);
    captured.clear();
}

// What the log pane gets: "out:" and "in:" hex dumps, "text:" lines, in order.
struct Pane
{
    // The lambdas capture this, so entries fills in the Pane that was constructed, not in a copy
    // of it. With the wrapper as context object they run in the wrapper's thread, which is why
    // entries needs no mutex.
    explicit Pane(FsWrapper &fr)
    {
        QObject::connect(&fr, qOverload<bool, QString>(&FsWrapper::showLog), &fr,
                         [this](bool out, const QString &text) {
                             entries
                                 << (out ? QStringLiteral("out:") : QStringLiteral("in:")) + text;
                         });
        QObject::connect(
            &fr, qOverload<QString>(&FsWrapper::showLog), &fr,
            [this](const QString &text) { entries << QStringLiteral("text:") + text; });
    }
    QStringList entries;
};

// Turns a fault text into a value for addFault. The tests use a bare name, a name with a number
// such as "first-byte-delay=500", and one bound to a request code with "@0x133".
Fault fault(const QString &text)
{
    Fault f;
    RegisterEmulator::parseFault(text, f);
    return f;
}

// Builds the fixed layout of 6 + 20 + 32 + 8 = 66 bytes: a fixed head, then serial, name and
// version padded with zeros. The true argument cuts a longer value, so the fields after it keep
// their offsets.
QByteArray modelAnswer(const QByteArray &serial, const QByteArray &name, const QByteArray &version)
{
    return hex("07 00 01 00 00 00") + serial.leftJustified(20, '\0', true)
           + name.leftJustified(32, '\0', true) + version.leftJustified(8, '\0', true);
}

// The raw bytes of one record, as a 0x44 reply carries it.
QByteArray recordBytes(const Tlv &tlv)
{
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    // QDataStream writes big-endian unless told otherwise, so the order must be set before the
    // record is streamed.
    stream.setByteOrder(QDataStream::LittleEndian);
    stream << tlv;
    return out;
}

// The link threads of this process: Qt names a thread after its class.
int linkThreads()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    int n = 0;
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        // The kernel ends comm with a newline, hence trimmed(). A thread that ends between the
        // listing and this open makes the open fail and is not counted. The name has 11
        // characters, within the 15 that Linux keeps.
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "FrApiThread")
            ++n;
    }
    return n;
}

// The direction is seen from the emulator, so these are its replies, in journal order. The code of
// such an entry is the result code, not the request code.
QList<Entry> framesOut(const QList<Entry> &journal)
{
    QList<Entry> out;
    for (const Entry &e : journal) {
        if (e.direction == QLatin1String("out") && e.kind == QLatin1String("frame"))
            out << e;
    }
    return out;
}

} // namespace

// The service tool's register link against the emulator over a real pseudo-terminal.
class TestServiceLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void modelData_data();
    void modelData();
    void silentRegister();
    void exchange_data();
    void exchange();

    void commandBeforeOpen();
    void openKeepsThePort();
    void commandAfterClose();
    void closeDuringExchange();
    void destroyDuringExchange();
    void overlappingCommands();

    void readRegData();
    void readRegDataFieldsAndFailure();
    void writeSerial_data();
    void writeSerial();
    void emulatorRefusesOtherSerials();
    void writeDt();
    void fullStatusWithError();
    void fullStatusStopsAtFailure_data();
    void fullStatusStopsAtFailure();
    void secretsStayOutOfDumps();

private:
    // Valid only while the fixture holds a wrapper. After fx_.fr.reset(), as in
    // destroyDuringExchange, it must not be called until the fixture has been started again.
    FsWrapper &fr() { return *fx_.fr; }
    RegisterEmulator &emu() { return *fx_.emu; }

    std::unique_ptr<QTemporaryDir> dir_;
    FrFixture fx_;
    QString link_;
};

void TestServiceLink::initTestCase()
{
    testsupport::useCLocale();
    // Installed once for the whole run, so the list outlives a single test and init has to empty
    // it for each row.
    qInstallMessageHandler(captureHandler);
}

void TestServiceLink::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    link_ = QDir(dir_->path()).filePath(QStringLiteral("ttyFR0"));
    const QString error = fx_.start(dir_->path());
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(fr().isOpen());
    // Cleared last, so that messages logged while the fixture starts do not enter the counts of
    // the test.
    clearCaptured();
}

void TestServiceLink::cleanup()
{
    // The port's name lies inside the temporary directory, so the fixture stops before the
    // directory is removed.
    fx_.stop();
    dir_.reset();
}

void TestServiceLink::modelData_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<quint16>("result");
    const QByteArray good = modelAnswer("0123456789", "TEST", "12345");
    // Only the exact length of 66 is accepted. One byte less or more gives 0x1FC, so an overlong
    // answer is not silently cut.
    QTest::newRow("66 bytes") << good << quint16(0);
    QTest::newRow("65 bytes") << good.left(65) << quint16(0x1FC);
    QTest::newRow("67 bytes") << good + '\0' << quint16(0x1FC);
}

void TestServiceLink::modelData()
{
    QFETCH(QByteArray, answer);
    QFETCH(quint16, result);
    fx_.script(0x131, 0, answer);
    ModelData model;
    // A stale value shows that a failed read resets the model: the comparison with a default
    // ModelData below would fail if "old" survived.
    model.setSerial(QStringLiteral("old"));
    QCOMPARE(fr().readModelData(model), fs::RepCode(result));
    if (result != 0) {
        QCOMPARE(model, ModelData());
        return;
    }
    QCOMPARE(model.version(), QStringLiteral("12345"));
    // The name keeps its full 32 characters with the padding, while version and serial come back
    // without theirs. That is why the name is checked by prefix.
    QCOMPARE(model.modelName().size(), 32);
    QVERIFY(model.modelName().startsWith(QStringLiteral("TEST")));
    QCOMPARE(model.serial(), QStringLiteral("0123456789"));
}

void TestServiceLink::silentRegister()
{
    Pane pane(fr());
    // With no reply, the wrapper sends the request once, then the single byte 05, then gives up.
    // Each wait that brings nothing still logs an empty "in:", which makes five entries with the
    // error line. The code returned is 0x1FC although the line shows 01fd.
    emu().addFault(fault(QStringLiteral("no-reply")));
    QString version = QStringLiteral("x");
    QCOMPARE(fr().readFirmwareVersion(version), fs::RepCode(0x1FC));
    QVERIFY(version.isEmpty());

    const QList<QByteArray> sent = fx_.requests(0x133);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(pane.entries.size(), 5);
    // The request frame: 04, length 6, code 0x133, the stamped id, no data, CRC.
    const QString request = pane.entries.at(0);
    QVERIFY2(request.startsWith(QStringLiteral("out:0406003301")), qPrintable(request));
    // Four characters of "out:" plus 22 hex digits for 11 bytes: 1 start byte, 2 of length, 6 of
    // code and id, 2 of CRC. The length field counts only the 6.
    QCOMPARE(request.size(), 4 + 22);
    QCOMPARE(pane.entries.mid(1),
             QStringList({QStringLiteral("in:"), QStringLiteral("out:05"), QStringLiteral("in:"),
                          QStringLiteral("text:Ошибка 01fd")}));
    QVERIFY(capturedMessages().filter(QStringLiteral("FS REP PARSING ERROR")).size() == 1);
}

void TestServiceLink::exchange_data()
{
    QTest::addColumn<QStringList>("faults");
    // A scripted answer of the code given (0: none), with no data for an empty answer.
    QTest::addColumn<quint16>("scripted");
    QTest::addColumn<bool>("emptyAnswer");
    QTest::addColumn<quint16>("result");
    // The number of 05 bytes sent to ask for the reply again. The next column counts the request
    // frames the emulator received, so the two kinds of retry are told apart.
    QTest::addColumn<int>("repeats");
    QTest::addColumn<int>("requests");

    // The lost reply is fetched again with 05, so the request itself reaches the register only
    // once and is not carried out twice.
    QTest::newRow("drop-first") << QStringList{QStringLiteral("drop-first")} << quint16(0) << false
                                << quint16(0) << 1 << 1;
    // The one row where the request is sent a second time: 05 has been used for the dropped reply,
    // and a reply with another id does not count as an answer.
    QTest::newRow("foreign-id") << QStringList{QStringLiteral("drop-first"),
                                               QStringLiteral("foreign-id")}
                                << quint16(0) << false << quint16(0) << 1 << 2;
    QTest::newRow("stray-same") << QStringList{QStringLiteral("stray-same")} << quint16(0) << false
                                << quint16(0) << 0 << 1;
    QTest::newRow("stray-before=1500") << QStringList{QStringLiteral("stray-before=1500")}
                                       << quint16(0) << false << quint16(0) << 1 << 1;
    // A damaged reply is final: no 05 and no second request, just 0x1FC.
    QTest::newRow("bad-crc") << QStringList{QStringLiteral("bad-crc")} << quint16(0) << false
                             << quint16(0x1FC) << 0 << 1;
    // The answer has to be empty here. Its length is then 6, the result code and the id, and
    // taking 6 away gives exactly 0.
    QTest::newRow("length-minus=6") << QStringList{QStringLiteral("length-minus=6")} << quint16(0)
                                    << true << quint16(0x1FC) << 0 << 1;
    QTest::newRow("scripted 0x502")
        << QStringList() << quint16(0x502) << false << quint16(0x502) << 0 << 1;
}

void TestServiceLink::exchange()
{
    QFETCH(QStringList, faults);
    QFETCH(quint16, scripted);
    QFETCH(bool, emptyAnswer);
    QFETCH(quint16, result);
    QFETCH(int, repeats);
    QFETCH(int, requests);

    for (const QString &text : faults)
        emu().addFault(fault(text));
    // Scripted 0 with emptyAnswer set means a successful code without data. Rows with neither are
    // answered by the emulator itself, whose version is the one expected below.
    if (scripted != 0 || emptyAnswer)
        fx_.script(0x133, scripted);
    Pane pane(fr());
    QString version;
    QCOMPARE(fr().readFirmwareVersion(version), fs::RepCode(result));
    if (result == 0)
        QCOMPARE(version, QStringLiteral("2.10.200"));

    QCOMPARE(pane.entries.count(QStringLiteral("out:05")), repeats);
    // A resent request is the identical frame, its id included.
    const QList<Entry> journal = emu().journal();
    QList<Entry> received;
    for (const Entry &e : journal) {
        if (FrFixture::isRequest(e) && e.code == 0x133)
            received << e;
    }
    QCOMPARE(received.size(), requests);
    if (requests == 2) {
        QCOMPARE(received.at(1).id, received.at(0).id);
        QCOMPARE(received.at(1).data, received.at(0).data);
        // The log ends with the resent request and its reply, so the resent frame is the last
        // entry but one. Comparing the hex text covers the whole frame, CRC included.
        QCOMPARE(pane.entries.at(0), pane.entries.at(pane.entries.size() - 2));
    }
    if (QTest::currentDataTag() == QByteArray("length-minus=6")) {
        // The length field reads 0: the frame ends after 5 bytes.
        const QStringList replies = pane.entries.filter(QRegularExpression(QStringLiteral("^in:")));
        QCOMPARE(replies.size(), 1);
        // Three characters of "in:" and ten hex digits for the five bytes.
        QCOMPARE(replies.first().size(), 3 + 10);
    }
    const bool errorLine = pane.entries.contains(QStringLiteral("text:Ошибка 0502"));
    QCOMPARE(errorLine, scripted == 0x502);
}

void TestServiceLink::commandBeforeOpen()
{
    FsWrapper fresh;
    Pane pane(fresh);
    QVERIFY(!fresh.isOpen());
    std::optional<FsStatus> status;
    QCOMPARE(fresh.getFsStatus(status), fs::RepCode(0x1FC));
    // The command started the link by itself. isOpen speaks of the link and not of the port: it is
    // true here although no port name was set and the command failed.
    QVERIFY(fresh.isOpen());
    QVERIFY(fresh.portName().isEmpty());
    // The port did not open: no request shown, the error line only.
    QCOMPARE(pane.entries, QStringList{QStringLiteral("text:Ошибка 01fd")});
    QVERIFY(capturedMessages().filter(QStringLiteral("FS REP PARSING ERROR")).size() == 1);
}

void TestServiceLink::openKeepsThePort()
{
    // On an open link, open returns true but ignores the new name. The command below reaches the
    // emulator, which shows that the old port is still in use.
    QVERIFY(fr().open(QDir(dir_->path()).filePath(QStringLiteral("ttyOther"))));
    QCOMPARE(fr().portName(), link_);
    std::optional<FsStatus> status;
    QCOMPARE(fr().getFsStatus(status), fs::RepCode(0));
    QCOMPARE(fx_.requests(0x30).size(), 1);

    // After close, open takes the new name.
    fr().close();
    QVERIFY(!fr().isOpen());
    // open succeeds even for a path that does not exist. The failure appears with the first
    // command, and the request count stays at 1 because nothing reached the emulator.
    QVERIFY(fr().open(QStringLiteral("/nonexistent/ttyX")));
    QCOMPARE(fr().portName(), QStringLiteral("/nonexistent/ttyX"));
    QCOMPARE(fr().getFsStatus(status), fs::RepCode(0x1FC));
    QCOMPARE(fx_.requests(0x30).size(), 1);
}

void TestServiceLink::commandAfterClose()
{
    QSignalSpy started(&fr(), &FsWrapper::exchangeStarted);
    QSignalSpy finished(&fr(), &FsWrapper::exchangeFinished);
    std::optional<FsStatus> status;
    QCOMPARE(fr().getFsStatus(status), fs::RepCode(0));
    QCOMPARE(started.size(), 1);
    // The reply comes before the end of the exchange.
    QTRY_COMPARE(finished.size(), 1);

    fr().close();
    QVERIFY(!fr().isOpen());
    // close returns before the link thread has ended, so the count is polled until it reaches 0.
    QTRY_COMPARE(linkThreads(), 0);
    // A command on a closed link starts it again with the remembered port name, so no open is
    // needed.
    QCOMPARE(fr().getFsStatus(status), fs::RepCode(0));
    QVERIFY(fr().isOpen());
    QCOMPARE(fr().portName(), link_);
    QCOMPARE(fx_.requests(0x30).size(), 2);
    // A link a command started raises no busy state: a third command on the opened link
    // shows that no signal of the second exchange came in between.
    fr().close();
    // The old thread lets the port go before the new one opens it.
    QTRY_COMPARE(linkThreads(), 0);
    QVERIFY(fr().open(link_));
    QCOMPARE(fr().getFsStatus(status), fs::RepCode(0));
    QTRY_COMPARE(finished.size(), 2);
    // Three commands ran but only two raised the signals: the first and the third, whose links
    // were started by open.
    QCOMPARE(started.size(), 2);
}

void TestServiceLink::closeDuringExchange()
{
    // The running exchange finishes and its reply still reaches the waiting command.
    emu().addFault(fault(QStringLiteral("first-byte-delay=500")));
    // The handler runs while readFirmwareVersion is still waiting, so close falls inside the
    // exchange. It disconnects itself first, because later exchanges in this test raise the same
    // signal.
    QMetaObject::Connection once = connect(&fr(), &FsWrapper::exchangeStarted, this, [&]() {
        disconnect(once);
        fr().close();
    });
    QString version;
    QCOMPARE(fr().readFirmwareVersion(version), fs::RepCode(0));
    QCOMPARE(version, QStringLiteral("2.10.200"));
    QVERIFY(!fr().isOpen());
    QTRY_COMPARE(linkThreads(), 0);

    // A request the ending thread never took: the wait ends with the thread, 0x1FC. The
    // second command goes out while the first one's exchange holds the link thread.
    QVERIFY(fr().open(link_));
    emu().addFault(fault(QStringLiteral("first-byte-delay=500")));
    // Neither 0 nor 0x1FC, so the check below passes only once the second command has returned.
    fs::RepCode second = 0xFFFF;
    once = connect(&fr(), &FsWrapper::exchangeStarted, this, [&]() {
        disconnect(once);
        // The close is queued rather than called, so it runs while the second command below is
        // already waiting.
        QTimer::singleShot(0, &fr(), [this]() { fr().close(); });
        QString other;
        second = fr().readFirmwareVersion(other);
    });
    QCOMPARE(fr().readFirmwareVersion(version), fs::RepCode(0));
    QTRY_COMPARE(second, fs::RepCode(0x1FC));
    // One request from each half of the test. The second command's request never reached the
    // register.
    QCOMPARE(fx_.requests(0x133).size(), 2);
}

void TestServiceLink::destroyDuringExchange()
{
    // The fixture's wrapper goes first, so that linkThreads counts only the one made here and the
    // port is free for it. The local fr hides the accessor, which would have nothing to return
    // now.
    fx_.fr.reset();
    QTRY_COMPARE(linkThreads(), 0);
    auto fr = std::make_unique<FsWrapper>();
    QVERIFY(fr->open(link_));
    QCOMPARE(linkThreads(), 1);

    emu().addFault(fault(QStringLiteral("first-byte-delay=1500")));
    fs::RepCode result = 0;
    bool returned = false;
    // The command starts from the event loop, so the wrapper can be destroyed inside its own call.
    // The results go to locals of the test, which outlive it.
    QTimer::singleShot(0, fr.get(), [&]() {
        QString version;
        result = fr->readFirmwareVersion(version);
        returned = true;
    });
    // The register holds its reply while the wrapper goes.
    QObject::connect(fr.get(), &FsWrapper::exchangeStarted, fr.get(),
                     [&]() { QTimer::singleShot(100, [&]() { fr.reset(); }); });
    // The wrapper goes about 100 ms into a 1500 ms delay. The waiting call must still return, with
    // 0x1FC, even though the register did receive the request.
    QTRY_VERIFY_WITH_TIMEOUT(returned, 10000);
    QVERIFY(!fr);
    QCOMPARE(result, fs::RepCode(0x1FC));
    QTRY_COMPARE(linkThreads(), 0);
    QCOMPARE(fx_.requests(0x133).size(), 1);
}

void TestServiceLink::overlappingCommands()
{
    // A link that a command started, as after a close.
    fr().close();
    QTRY_COMPARE(linkThreads(), 0);
    emu().addFault(fault(QStringLiteral("first-byte-delay=500@0x133")));
    QString version;
    ModelData model;
    fs::RepCode modelResult = 0xFFFF;
    // Fires while the first command waits out its 500 ms delay, so the second is issued from
    // inside the first. Both must succeed, and the journal must show 0x133 before 0x131: the
    // second waits its turn.
    QTimer::singleShot(100, &fr(), [&]() { modelResult = fr().readModelData(model); });
    QCOMPARE(fr().readFirmwareVersion(version), fs::RepCode(0));
    QCOMPARE(version, QStringLiteral("2.10.200"));
    QTRY_COMPARE(modelResult, fs::RepCode(0));
    QCOMPARE(model.serial(), QString::fromLatin1(EmuDevice::DEFAULT_SERIAL));
    QCOMPARE(model.version(), QStringLiteral("010"));
    QCOMPARE(fx_.codes(), (QList<quint16>{0x133, 0x131}));
}

void TestServiceLink::readRegData()
{
    const QDateTime dt(QDate(2024, 3, 5), QTime(10, 0));
    QCOMPARE(fx_.registerStorage(dt, 0, AUTO_MODE), fs::RepCode(0));
    // Drops the frames of the registration, so the counts below belong to readRegData alone.
    emu().clearJournal();
    clearCaptured();

    RegData data;
    QCOMPARE(fr().readRegData(1, data), fs::RepCode(0));
    const QList<QByteArray> sent = fx_.requests(0x44);
    QCOMPARE(sent.size(), 31);
    // One request per tag, in the order of FfdTagList: the registration number in one byte, then
    // the tag in two, low byte first. Tag 1041 is 0x0411 and goes out as 01 11 04.
    for (int i = 0; i < sent.size(); ++i)
        QCOMPARE(sent.at(i), hex("01") + frbytes::leBytes(FfdTagList.at(i)));
    int held = 0;
    for (const Entry &e : framesOut(emu().journal()))
        held += e.code == 0 ? 1 : 0;
    // Fewer than 31 good replies means that some tags were answered with an error code, yet the
    // read returned 0. Each record that was there logs one message, as the next line checks.
    QVERIFY(held > 5 && held < 31);
    QCOMPARE(capturedMessages().filter(QStringLiteral("Registration parameter")).size(), held);

    const RegData sample = testsupport::sampleRegistration();
    QCOMPARE(data.ownerInn(), sample.ownerInn());
    QCOMPARE(data.address(), sample.address());
    QCOMPARE(data.regNumber(), sample.regNumber());
    QVERIFY(data.getAutoMode());
    QVERIFY(!data.fsNumber().isEmpty());

    // Number 0: no number byte before the tag.
    emu().clearJournal();
    QCOMPARE(fr().readRegData(0, data), fs::RepCode(0));
    for (const QByteArray &request : fx_.requests(0x44))
        QCOMPARE(request.size(), 2);
}

void TestServiceLink::readRegDataFieldsAndFailure()
{
    const QDateTime dt(QDate(2024, 3, 5), QTime(10, 0));
    QCOMPARE(fx_.registerStorage(dt, 0, AUTO_MODE), fs::RepCode(0));
    RegData data;

    // The storage number trimmed (tag 1041, the twelfth), the address kept with its blanks.
    fx_.script(0x44, 0, recordBytes(Tlv::fromString(1041, QStringLiteral("  9999078900001234  "))),
               11);
    QCOMPARE(fr().readRegData(1, data), fs::RepCode(0));
    QCOMPARE(data.fsNumber(), QStringLiteral("9999078900001234"));
    // The last argument of script is the number of 0x44 requests answered normally first: 2 puts
    // this answer on the third request, just as 11 put the one above on the twelfth.
    fx_.script(0x44, 0, recordBytes(Tlv::fromString(1009, QStringLiteral("  ул. Тверская  "))), 2);
    QCOMPARE(fr().readRegData(1, data), fs::RepCode(0));
    QCOMPARE(data.address(), QStringLiteral("  ул. Тверская  "));

    // 1001 = 2 clears the automatic mode.
    QVERIFY(data.getAutoMode());
    // Without a count the script applies to the very next 0x44 request. The mode was on after the
    // previous read, so only this record can have cleared it.
    fx_.script(0x44, 0, recordBytes(Tlv::fromUInt8(1001, 2)));
    QCOMPARE(fr().readRegData(1, data), fs::RepCode(0));
    QVERIFY(!data.getAutoMode());

    // A failure at the tenth tag: its code after nine answers, the record untouched.
    const RegData before = data;
    emu().clearJournal();
    fx_.script(0x44, 0x502, QByteArray(), 9);
    // Nine tags were read well before the failure, so readRegData must not write into the caller's
    // record until the whole read has succeeded.
    QCOMPARE(fr().readRegData(1, data), fs::RepCode(0x502));
    QCOMPARE(fx_.requests(0x44).size(), 10);
    QCOMPARE(data, before);
}

void TestServiceLink::writeSerial_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<quint16>("result");
    // Empty means the serial must be refused before anything is sent.
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("ten digits between blanks")
        << QStringLiteral(" 0123456789 ") << quint16(0) << QByteArray("0123456789");
    QTest::newRow("21 digits") << QString(21, QLatin1Char('1')) << quint16(0x116) << QByteArray();
    QTest::newRow("zero") << QStringLiteral("0") << quint16(0x116) << QByteArray();
    QTest::newRow("letter") << QStringLiteral("12a") << quint16(0x116) << QByteArray();
    // Twenty digits is an allowed length, as the last row shows, so this one is refused for its
    // value, which is above the largest unsigned 64-bit number, 18446744073709551615.
    QTest::newRow("twenty nines") << QString(20, QLatin1Char('9')) << quint16(0x116)
                                  << QByteArray();
    // The value is 1, but the leading zeros are sent as typed: the serial travels as text, not as
    // a number.
    QTest::newRow("nineteen zeros and a one") << QString(19, QLatin1Char('0')) + QLatin1Char('1')
                                              << quint16(0) << QByteArray("00000000000000000001");
}

void TestServiceLink::writeSerial()
{
    QFETCH(QString, serial);
    QFETCH(quint16, result);
    QFETCH(QByteArray, sent);
    fr().setCashier(20);
    fr().setPassword(58);
    QCOMPARE(fr().writeSerial(serial), fs::RepCode(result));
    const QList<QByteArray> requests = fx_.requests(0x13F);
    if (sent.isEmpty()) {
        QVERIFY(requests.isEmpty());
        QVERIFY(fx_.codes().isEmpty());
        return;
    }
    // Cashier 20 is 14 in hex and takes one byte. Password 58 is 3A and takes four, low byte
    // first. The serial follows trimmed and without padding.
    QCOMPARE(requests, QList<QByteArray>{hex("14 3A 00 00 00") + sent});
    ModelData model;
    QCOMPARE(fr().readModelData(model), fs::RepCode(0));
    QCOMPARE(model.serial(), QString::fromLatin1(sent));
    // The emulator's state keeps the model record with the new serial.
    QCOMPARE(emu().state().model.mid(6, 20), sent.leftJustified(20, '\0'));
}

void TestServiceLink::emulatorRefusesOtherSerials()
{
    const QByteArray before = emu().device().model;
    // Sent through exec because writeSerial would stop such values itself, and here it is the
    // emulator's own check that is tested: a letter, no data, 21 digits.
    for (const QByteArray &data : {QByteArray("12a"), QByteArray(), QByteArray(21, '1')}) {
        FsRep rep;
        QCOMPARE(
            fr().exec(FsReq(0x13F, hex("14 3A 00 00 00") + data), rep, FsRwTimeout{2000, 1000}),
            fs::RepCode(0x502));
    }
    QCOMPARE(emu().device().model, before);
}

void TestServiceLink::writeDt()
{
    fr().setCashier(0);
    fr().setPassword(7);
    // The local time is encoded as if it were UTC, so the bytes do not depend on the time zone of
    // the machine. They follow the cashier byte 00 and the password 07 00 00 00.
    const QDateTime clock(QDate(2024, 3, 5), QTime(14, 7), Qt::LocalTime);
    QCOMPARE(fr().writeDt(clock), fs::RepCode(0));
    // 2024-03-05 14:07:00 as the register's wall clock: 0x65E72704 seconds.
    QCOMPARE(fx_.requests(0x104), QList<QByteArray>{hex("00 07 00 00 00 04 27 e7 65")});
}

void TestServiceLink::fullStatusWithError()
{
    fx_.script(0x3D, 0x128);
    FsFullStatus status;
    QCOMPARE(fr().getFullFsStatus(status, fs::RegFlags(), RegistrationFlags1290()),
             fs::RepCode(0x128));
    QCOMPARE(status.error(), 0x128);
    // What was read before the failing 0x3D stays in the status: serial, version and release are
    // filled, and only the memory resource is missing.
    QVERIFY(status.hasStatus());
    QVERIFY(!status.serial().isEmpty());
    QVERIFY(!status.version().isEmpty());
    QVERIFY(!status.release().isEmpty());
    QVERIFY(!status.hasMemResource());

    const QStringList html = status.toHtml();
    const QString text = CoreApiResult::errorText(CoreApiConst::ErrorCode(0x128));
    QCOMPARE(text, QStringLiteral("Ошибка №0128"));
    QCOMPARE(html.last(), QStringLiteral("</tbody></table><hr>"));
    // The error row comes just before the line that closes the table, hence the last entry but
    // one.
    QCOMPARE(
        html.at(html.size() - 2),
        QStringLiteral("<tr><td><font color=\"red\">Ошибка получения статуса:</font></td>"
                       "<td align=\"right\"><font color=\"red\">Ошибка №0128</font></td></tr>"));
}

void TestServiceLink::fullStatusStopsAtFailure_data()
{
    QTest::addColumn<quint16>("failing");
    QTest::addColumn<quint16>("result");
    QTest::addColumn<QList<quint16>>("codes");
    // A fresh status of a fiscal storage for marked goods reads all of these, in this order.
    const QList<quint16> all = {0x31, 0x3A, 0x30,  0x32, 0x3B, 0x33, 0x3F,
                                0x3D, 0x10, 0x100, 0x20, 0x44, 0xBA};
    // Includes the failing code itself, since that request is still sent: upTo(0x33) gives 31, 3A,
    // 30, 32, 3B, 33.
    const auto upTo = [&all](quint16 code) { return all.mid(0, all.indexOf(code) + 1); };
    QTest::newRow("0x33 version") << quint16(0x33) << quint16(0x235) << upTo(0x33);
    QTest::newRow("0x3F release") << quint16(0x3F) << quint16(0x235) << upTo(0x3F);
    QTest::newRow("0x100 shift dates") << quint16(0x100) << quint16(0x235) << upTo(0x100);
    QTest::newRow("0x44 register serial") << quint16(0x44) << quint16(0x235) << upTo(0x44);
    QTest::newRow("0x20 exchange state") << quint16(0x20) << quint16(0x128) << upTo(0x20);
    QTest::newRow("0xBA notifications") << quint16(0xBA) << quint16(0x235) << all;
    // The days of the lifetime are optional: their failure leaves -1 and stops nothing.
    QTest::newRow("0x3B days") << quint16(0x3B) << quint16(0) << all;
}

void TestServiceLink::fullStatusStopsAtFailure()
{
    QFETCH(quint16, failing);
    QFETCH(quint16, result);
    QFETCH(QList<quint16>, codes);
    EmuState state = emu().state();
    state.phase = 3;
    // One registration whose records hold the register serial (tag 1013).
    EmuRegistration registration;
    registration.docNumber = 1;
    // Tag 1013 is 0x03F5, stored as f5 03, then the length 16 as 10 00, then the sixteen digits.
    registration.records = hex("f5 03 10 00") + QByteArray("0000000000123456");
    state.archive.registrations.append(registration);
    emu().setState(state);
    // The row that expects 0 still needs a failing answer, so it borrows 0x235.
    fx_.script(failing, result == 0 ? 0x235 : result);
    emu().clearJournal();

    FsFullStatus status;
    QCOMPARE(fr().getFullFsStatus(status, fs::RegFlags(), RegistrationFlags1290(0x100)),
             fs::RepCode(result));
    QCOMPARE(status.error(), int(result));
    QCOMPARE(fx_.codes(), codes);
    // The status tab's rendering of a failed read ends with the red error row.
    const QStringList html = status.toHtml();
    const bool redRow =
        html.join(QLatin1Char('\n'))
            .contains(QStringLiteral("<font color=\"red\">Ошибка получения статуса:</font>"));
    QCOMPARE(redRow, result != 0);
    if (result == 0)
        QCOMPARE(status.lifeTime().expiredDays(), -1);
}

void TestServiceLink::secretsStayOutOfDumps()
{
    Pane pane(fr());
    fr().setCashier(3);
    fr().setPassword(12345678);
    // The record carries two values that must be masked, four bytes at offset 5 and six characters
    // at offset 301. The name at offset 13 is not among the patterns searched for.
    QByteArray record(345, '\0');
    record[0] = 3;
    record.replace(5, 4, hex("0d f0 ad 0b"));
    record.replace(13, 6, "ivanov");
    record.replace(301, 6, "Zq7Kp3");
    QCOMPARE(fr().writeDirectory(1, record), fs::RepCode(0));
    QByteArray read;
    QCOMPARE(fr().readDirectory(1, 3, read), fs::RepCode(0));
    QCOMPARE(read, record);

    const QString rows = testsupport::joinedHexRows(capturedMessages());
    // Without this check the searches below would also pass if nothing had been dumped at all.
    QVERIFY(!rows.isEmpty());
    const QString pane_ = pane.entries.join(QLatin1Char('\n'));
    // The password in its four little-endian bytes, then the two values from the record. The
    // message rows are searched with spaces between the bytes; the pane has none, so they are
    // removed there.
    for (const char *secret : {"4e 61 bc 00", "0d f0 ad 0b", "5a 71 37 4b 70 33"}) {
        const QString spaced = QString::fromLatin1(secret);
        QVERIFY2(!rows.contains(spaced), secret);
        QVERIFY2(!pane_.contains(QString(spaced).remove(QLatin1Char(' '))), secret);
    }
    QVERIFY(!capturedMessages().join(QLatin1Char('\n')).contains(QStringLiteral("Zq7Kp3")));
    QVERIFY(!pane_.contains(QStringLiteral("Zq7Kp3")));
    // The lengths stay: the request shown is as long as the one the register got.
    const QList<QByteArray> written = fx_.requests(0x102);
    QCOMPARE(written.size(), 1);
    // Eleven bytes of frame around the data and two hex digits per byte, after "out:". Masking
    // therefore has to replace bytes one for one and may not drop any.
    QCOMPARE(pane.entries.at(0).size(), 4 + 2 * (written.first().size() + 11));

    // The register got the real bytes.
    QVERIFY(written.first().startsWith(hex("03 4e 61 bc 00 01")));
    QVERIFY(written.first().contains(hex("0d f0 ad 0b")));
    QVERIFY(written.first().contains("Zq7Kp3"));
}

// The guiless main provides a QCoreApplication, whose event loop the timers and queued signals
// need, without a display. The moc include follows because the Q_OBJECT class is declared in this
// source and not in a header.
QTEST_GUILESS_MAIN(TestServiceLink)
#include "tst_servicelink.moc"
