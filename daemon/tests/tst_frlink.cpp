/*
 * Tests the link to the register from single frames up to the port search, mostly against an
 * emulated register running on its own thread behind a pseudo-terminal. Before each data row
 * init() starts a fresh register under the same link name, and cleanup() drops it. A test then
 * injects faults or scripted replies, runs exchanges through the wrapper, and compares both the
 * result and the register's journal of frames and 0x05 bytes. Other tests start the emulator as a
 * program, check its saved state and control commands, or feed chosen clock times to the id
 * generator. The settings file and the lock files outlive a row, so tests that write them also
 * clear them.
 */
#include <QtTest>

#include "cfg/coreconfigstore.h"
#include "emucontrol.h"
#include "emuframe.h"
#include "emustate.h"
#include "fr/frapi.h"
#include "fr/frwrapper.h"
#include "fr/seriallock.h"
#include "registeremulator.h"
#include "tests/testsupport.h"

#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>

#include <memory>

#include <fcntl.h>
#include <unistd.h>

using Fault = RegisterEmulator::Fault;
using Entry = RegisterEmulator::JournalEntry;

namespace {

using testsupport::hex;

// The read limit comes first, in milliseconds. The 1500 ms pauses in the fault table are chosen to
// stay below these 2000 ms.
const FsRwTimeout STATUS_TIMEOUT{2000, 1000};
// How long the journal may take to record what the register read.
constexpr int JOURNAL_WAIT_MS = 10000;

// The limit of a wait for the emulator program, never a measure of its speed.
constexpr int PROGRAM_WAIT_MS = 10000;

// Built from the directory of the test program, so the result does not depend on the working
// directory.
QString emulatorProgramPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../../emulator/tolvaemu");
}

// Every message of the test, for the checks on what the link writes to the log.
QStringList captured;
// Kept so that the handler that was active before the capture can be put back after it.
QtMessageHandler previousHandler = nullptr;

// While it is installed, messages are collected and not passed on to the previous handler, so they
// are not printed.
void captureHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    captured << message;
    Q_UNUSED(type);
    Q_UNUSED(context);
}

// Counts the journal entries of one direction and kind. An empty outcome matches whatever the
// outcome is: after a request and its resend, "in", "frame" gives 2, and with "executed" added it
// gives 1.
int countOf(const QList<Entry> &journal, const QString &direction, const QString &kind,
            const QString &outcome = QString())
{
    int n = 0;
    for (const Entry &e : journal) {
        if (e.direction == direction && e.kind == kind
            && (outcome.isEmpty() || e.outcome == outcome))
            ++n;
    }
    return n;
}

// The default command -1 leaves the fault unscoped, so it strikes whatever command comes next;
// another value limits it to that command code.
Fault fault(Fault::Kind kind, int value = 0, int command = -1)
{
    Fault f;
    f.kind = kind;
    f.value = value;
    f.command = command;
    return f;
}

// A record with two planted secrets, a password and a text, and a name that is not secret. The log
// test searches the dumps for all three. The first byte, 3, is the cashier's number, which the
// state test finds at index 2 of the catalogue.
QByteArray cashierRecord()
{
    QByteArray record(345, '\0');
    record[0] = 3;
    const QByteArray pin = hex("0d f0 ad 0b");
    record.replace(5, 4, pin);
    record.replace(9, 5, "ivanov");
    record.replace(301, 6, "Zq7Kp3");
    return record;
}

} // namespace

// These types are used as table columns, and QFETCH reads them through QVariant, which needs them
// declared as metatypes. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(QList<Fault>)
Q_DECLARE_METATYPE(QList<qint64>)
Q_DECLARE_METATYPE(QList<quint32>)

Q_DECLARE_METATYPE(FrApi::Device)

class TestFrLink : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void status();
    void reopensClosedPort();
    void heldDevice_data();
    void heldDevice();
    void adapterDevices_data();
    void adapterDevices();
    void ptyDevice();
    void faults_data();
    void faults();
    void faultTexts_data();
    void faultTexts();
    void controlCommands();
    void heldReplyGoesWhenFaultsAreCleared();
    void registerGoneDuringExchange();
    void cashiersKeptInState();
    void printJournalFile();
    void missingPort();
    void dataSizeLimit();
    void emulatorCache();
    void prefix_data();
    void prefix();
    void fallbackFromCoreConf();
    void secretsStayOutOfTheLog();
    void storageStatus();
    void searchPort();
    void searchPortWithoutRegister();
    void bringUpAsksAgain_data();
    void bringUpAsksAgain();
    void staleLockContent_data();
    void staleLockContent();
    void emulatorProgram();
    void emulatorRefusesADamagedState_data();
    void emulatorRefusesADamagedState();
    void stateKeepsWholeNumbers_data();
    void stateKeepsWholeNumbers();
    void idsFollowTheClock_data();
    void idsFollowTheClock();

private:
    QTemporaryDir dir_;
    // Held by pointer because some tests destroy the register in the middle and start another
    // under the same name.
    std::unique_ptr<RegisterEmulator> emu_;
    // The name under which the register's pseudo-terminal is reached. It stays the same when a new
    // register takes its place.
    QString link_;
};

void TestFrLink::initTestCase()
{
    testsupport::useCLocale();
    QVERIFY(dir_.isValid());
    // Registered by name so that Qt can carry these types as arguments of queued signals between
    // threads.
    qRegisterMetaType<FsReq>("FsReq");
    qRegisterMetaType<FsRep>("FsRep");
}

void TestFrLink::init()
{
    link_ = dir_.filePath(QStringLiteral("ttyFR0"));
    // A new register for each row, so that faults, scripts, journal and cached replies of one row
    // cannot reach the next.
    emu_ = std::make_unique<RegisterEmulator>();
    QString error;
    QVERIFY2(emu_->startThread(link_, &error), qPrintable(error));
}

void TestFrLink::cleanup()
{
    // Harmless when a test has already dropped the register itself, since resetting an empty
    // pointer does nothing.
    emu_.reset();
}

void TestFrLink::status()
{
    FsWrapper wrapper;
    QVERIFY(wrapper.open(link_));
    FsRep rep;
    QCOMPARE(wrapper.exec(FsReq(0x30), rep, STATUS_TIMEOUT), fs::RepCode(0));
    QCOMPARE(rep.data().size(), 30);
    // The serial number takes 16 characters from offset 10 of the 30-byte status.
    QCOMPARE(rep.data().mid(10, 16), QByteArray("0000000000000001"));
    const QList<Entry> journal = emu_->journal();
    QCOMPARE(countOf(journal, "in", "frame", "executed"), 1);
    QCOMPARE(countOf(journal, "out", "frame"), 1);
    // No 0x05 was read, so the link got its reply at the first attempt and did not ask for a
    // repeat.
    QCOMPARE(countOf(journal, "in", "control"), 0);
    QCOMPARE(journal.first().code, quint16(0x30));
    // The register echoes the id it was given.
    QCOMPARE(journal.last().id, rep.id());
}

void TestFrLink::reopensClosedPort()
{
    FsWrapper wrapper;
    QVERIFY(wrapper.open(link_));
    wrapper.close();
    QVERIFY(!wrapper.isOpen());
    FsRep rep;
    // The call opens the port again by itself, under the name given to the earlier open().
    QCOMPARE(wrapper.exec(FsReq(0x30), rep, STATUS_TIMEOUT), fs::RepCode(0));
    QVERIFY(wrapper.isOpen());
    QCOMPARE(wrapper.exec(FsReq(0x30), rep, STATUS_TIMEOUT), fs::RepCode(0));
    QCOMPARE(countOf(emu_->journal(), "in", "frame", "executed"), 2);
}

void TestFrLink::heldDevice_data()
{
    // What changes after the storage was identified: nothing but a reopen of the port, another
    // register taking the port's name, or a status naming another storage.
    QTest::addColumn<int>("change");
    QTest::addColumn<int>("reached");
    // The port is reopened on the same device, so both status requests after the hold reach the
    // register.
    QTest::newRow("the same device, reopened") << 0 << 2;
    QTest::newRow("another device behind the name") << 1 << 0;
    // The foreign serial number becomes known from the reply itself, so one request gets through
    // before the link counts as lost. With another device behind the name not even one does.
    QTest::newRow("a status of another storage") << 2 << 1;
}

void TestFrLink::heldDevice()
{
    QFETCH(int, change);
    QFETCH(int, reached);
    FsWrapper wrapper;
    QVERIFY(wrapper.open(link_));
    std::optional<FsStatus> status;
    QCOMPARE(wrapper.getFsStatus(status), fs::RepCode(0));
    QVERIFY(status);
    // The hold is taken while the port is open on the device that has just been identified, before
    // anything is changed behind the name.
    wrapper.holdDevice();
    wrapper.holdStorage(change == 2 ? QStringLiteral("9999078900054321") : status->serial());
    // The identifying request is already in the journal. Counting starts behind it, so that
    // "reached" covers the requests made after the hold.
    const qsizetype sent = emu_->journal().size();
    std::unique_ptr<RegisterEmulator> other;
    if (change == 1) {
        // The second register takes over the link name while the first keeps running, so the
        // journals of both show where a request went.
        other = std::make_unique<RegisterEmulator>();
        QString error;
        QVERIFY2(other->startThread(link_, &error), qPrintable(error));
    } else {
        // Closing forces the next call to reopen the port, which is when the device behind the
        // name is compared with the held one.
        wrapper.close();
    }

    const bool held = change == 0;
    // The loss is reported as a missing link, even in the row where the register did send a valid
    // status.
    QCOMPARE(wrapper.getFsStatus(status), held ? fs::RepCode(0) : fs::REP_NO_LINK);
    QCOMPARE(wrapper.deviceLost(), !held);
    // Once lost, nothing more goes out, to either register.
    QCOMPARE(wrapper.getFsStatus(status), held ? fs::RepCode(0) : fs::REP_NO_LINK);
    QCOMPARE(countOf(emu_->journal().mid(sent), "in", "frame", "executed"), reached);
    if (other)
        QCOMPARE(countOf(other->journal(), "in", "frame", "executed"), 0);
    // Released, the link asks whatever answers on the name.
    wrapper.releaseDevice();
    QCOMPARE(wrapper.getFsStatus(status), fs::RepCode(0));
    QVERIFY(!wrapper.deviceLost());
}

void TestFrLink::adapterDevices_data()
{
    // Two opens of one name, /dev/ttyUSB0 (character device 188:0) both times, as the system
    // describes the adapter behind it then: serial number, vendor and product.
    QTest::addColumn<FrApi::Device>("first");
    QTest::addColumn<FrApi::Device>("second");
    QTest::addColumn<bool>("same");
    // The device number has the major number above the low 8 bits, so 188 << 8 is 188:0. The
    // pseudo-terminals below are built the same way, 136:3 and 136:4.
    const quint64 number = 188 << 8;
    const QString path = QStringLiteral("/dev/ttyUSB0");
    const FrApi::Device adapter{number, path, QStringLiteral("A6008isP"), 0x0403, 0x6001};
    FrApi::Device otherSerial = adapter;
    otherSerial.serialNumber = QStringLiteral("A9J1K2LM");
    // Adapters without a serial number of their own, of two makers.
    const FrApi::Device plain{number, path, QString(), 0x1a86, 0x7523};
    const FrApi::Device otherMaker{number, path, QString(), 0x067b, 0x2303};
    // The same maker and again no serial number, so the product number alone has to tell the two
    // apart.
    FrApi::Device otherProduct = plain;
    otherProduct.product = 0x5523;
    // A device with no description is compared by number and path, which the last two rows rely
    // on.
    const FrApi::Device pty{(136 << 8) | 3, QStringLiteral("/dev/pts/3")};
    FrApi::Device otherPty = pty;
    otherPty.number = (136 << 8) | 4;
    otherPty.path = QStringLiteral("/dev/pts/4");
    QTest::newRow("the same adapter reopened") << adapter << adapter << true;
    QTest::newRow("another adapter, another serial number") << adapter << otherSerial << false;
    QTest::newRow("another adapter, another vendor and product") << plain << otherMaker << false;
    QTest::newRow("another adapter, another product") << plain << otherProduct << false;
    // A description on one side and none on the other counts as a difference, although name and
    // number agree.
    QTest::newRow("an adapter in place of one without a description")
        << FrApi::Device{number, path} << adapter << false;
    QTest::newRow("a pseudo-terminal reopened") << pty << pty << true;
    QTest::newRow("another pseudo-terminal") << pty << otherPty << false;
}

void TestFrLink::adapterDevices()
{
    QFETCH(FrApi::Device, first);
    QFETCH(FrApi::Device, second);
    QFETCH(bool, same);
    QCOMPARE(first == second, same);
    QCOMPARE(first != second, !same);
    // Behind one name both times: only what the system tells tells them apart.
    QCOMPARE(first.sameFile(second), first.path == second.path && first.number == second.number);
}

void TestFrLink::ptyDevice()
{
    // The emulator's pseudo-terminal: a device file and nothing more, the same at each open.
    FrApi link(link_);
    QVERIFY(link.open());
    const FrApi::Device first = link.device();
    QVERIFY(!first.isNull());
    QVERIFY(first.serialNumber.isEmpty());
    QVERIFY(!first.vendor);
    QVERIFY(!first.product);
    link.close();
    QVERIFY(link.open());
    // Closing and reopening must not change the identity, or a held device would seem lost after
    // each reopen.
    QCOMPARE(link.device(), first);
    QVERIFY(link.namedDevice().sameFile(first));
    link.close();

    FsWrapper wrapper;
    QVERIFY(wrapper.open(link_));
    std::optional<FsStatus> status;
    QCOMPARE(wrapper.getFsStatus(status), fs::RepCode(0));
    wrapper.holdDevice();
    QVERIFY(!wrapper.nameLeadsElsewhere());

    // Another register takes the name: told from the file system, nothing sent to it.
    RegisterEmulator other;
    QString error;
    QVERIFY2(other.startThread(link_, &error), qPrintable(error));
    // The link is closed at this point: namedDevice() looks up where the name leads now and needs
    // no open port.
    QVERIFY(!link.namedDevice().sameFile(first));
    QVERIFY(wrapper.nameLeadsElsewhere());
    // Finding out that the name leads elsewhere must not cost a request: the newcomer's journal
    // holds no frame.
    QCOMPARE(countOf(other.journal(), "in", "frame"), 0);
    // Gone, the register leaves the name leading nowhere: not another device.
    other.stop();
    // Checked just when the name no longer resolves, since a name that still leads to some device
    // is another case.
    if (link.namedDevice().isNull())
        QVERIFY(!wrapper.nameLeadsElsewhere());
}

// The last three columns are what the register's journal must show: 0x05 bytes read, request
// frames read, and requests executed. A request served from the cache counts as read but not as
// executed.
void TestFrLink::faults_data()
{
    QTest::addColumn<QList<Fault>>("faults");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("repeats");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("executed");

    // The link runs into its read time-out and sends one 0x05, which brings the lost reply. The
    // request itself is not sent again.
    QTest::newRow("first reply dropped")
        << QList<Fault>{fault(Fault::DropFirstReply)} << 0x30 << 0 << 1 << 1 << 1;
    // The reply to the 0x05 carries a wrong id, so the link sends the same frame once more. The
    // register answers from its cache: two requests, one execution.
    QTest::newRow("foreign id after 0x05")
        << QList<Fault>{fault(Fault::DropFirstReply), fault(Fault::ForeignId)} << 0x30 << 0 << 1
        << 2 << 1;
    // Pauses well inside and well beyond the 100 ms gap that ends a frame, so that a late
    // thread on a busy machine does not move them across it; the long pause ends at the 0x05.
    QTest::newRow("split by 20 ms")
        << QList<Fault>{fault(Fault::Split, 20)} << 0x30 << 0 << 0 << 1 << 1;
    QTest::newRow("split by 1500 ms")
        << QList<Fault>{fault(Fault::Split, 1500)} << 0x30 << 0 << 1 << 1 << 1;
    QTest::newRow("stray bytes in the same write")
        << QList<Fault>{fault(Fault::StraySameWrite)} << 0x30 << 0 << 0 << 1 << 1;
    QTest::newRow("stray bytes sent earlier")
        << QList<Fault>{fault(Fault::StrayBefore, 1500)} << 0x30 << 0 << 1 << 1 << 1;
    // A complete frame with a wrong CRC ends the exchange at once with 0x5FD, with neither a 0x05
    // nor a resend.
    QTest::newRow("bad CRC on 0x30")
        << QList<Fault>{fault(Fault::BadCrc)} << 0x30 << 0x5FD << 0 << 1 << 1;
    QTest::newRow("bad CRC on 0x06")
        << QList<Fault>{fault(Fault::BadCrc)} << 0x06 << 0x5FD << 0 << 1 << 1;
    // A length below 6 cannot even cover the code and the id (2 + 4 bytes). It is reported as a
    // missing reply, 0x1FD, and not as a damaged one.
    QTest::newRow("length below 6")
        << QList<Fault>{fault(Fault::LengthBelowSix)} << 0x30 << 0x1FD << 0 << 1 << 1;
    // The frame is taken to end 3 bytes early, so the wrong bytes are read as its CRC and the
    // result is 0x5FD.
    QTest::newRow("length too small")
        << QList<Fault>{fault(Fault::LengthMinus, 3)} << 0x30 << 0x5FD << 0 << 1 << 1;
    // The link waits for 3 bytes that never come, then sends a 0x05 and gets the reply with its
    // proper length. Too long a length is thus recovered, too short a one is not.
    QTest::newRow("length too large")
        << QList<Fault>{fault(Fault::LengthPlus, 3)} << 0x30 << 0 << 1 << 1 << 1;
    QTest::newRow("first byte late")
        << QList<Fault>{fault(Fault::FirstByteDelay, 300)} << 0x30 << 0 << 0 << 1 << 1;
    // The 0x05 is not answered either, and the link gives up after this one repeat.
    QTest::newRow("no reply") << QList<Fault>{fault(Fault::NoReply)} << 0x30 << 0x1FD << 1 << 1
                              << 1;
    // A refusal is an ordinary reply: the register's 0x501 reaches the caller, and the request
    // counts as executed.
    QTest::newRow("unknown command") << QList<Fault>{} << 0x77 << 0x501 << 0 << 1 << 1;
    QTest::newRow("no reply to this command")
        << QList<Fault>{fault(Fault::NoReply, 0, 0x30)} << 0x30 << 0x1FD << 1 << 1 << 1;
    // The fault waits for the command 0x31, so the status request passes untouched.
    QTest::newRow("no reply to another command")
        << QList<Fault>{fault(Fault::NoReply, 0, 0x31)} << 0x30 << 0 << 0 << 1 << 1;
    QTest::newRow("dropped reply of this command")
        << QList<Fault>{fault(Fault::DropFirstReply, 0, 0x30)} << 0x30 << 0 << 1 << 1 << 1;
    // A reply of another request on the line before the real one is dropped: the real one is
    // read within the same time-out, nothing is asked again.
    QTest::newRow("stale reply right before the reply")
        << QList<Fault>{fault(Fault::StaleReply)} << 0x30 << 0 << 0 << 1 << 1;
    QTest::newRow("stale reply 50 ms before the reply")
        << QList<Fault>{fault(Fault::StaleReply, 50)} << 0x30 << 0 << 0 << 1 << 1;
    // The real reply comes 1500 ms later, still within the 2000 ms read limit, so dropping the
    // stale frame needs no 0x05.
    QTest::newRow("stale reply 1500 ms before the reply")
        << QList<Fault>{fault(Fault::StaleReply, 1500)} << 0x30 << 0 << 0 << 1 << 1;
}

// The text has the form name, then optionally =value, @command and :persistent. Without a command
// the result is -1 and without a value 0. In rows with ok false the remaining columns are fillers
// that the test does not read.
void TestFrLink::faultTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("persistent");
    QTest::newRow("plain") << "no-reply" << true << int(Fault::NoReply) << 0 << -1 << false;
    QTest::newRow("value") << "split=50" << true << int(Fault::Split) << 50 << -1 << false;
    QTest::newRow("scoped") << "first-byte-delay=5000@0x16" << true << int(Fault::FirstByteDelay)
                            << 5000 << 0x16 << false;
    QTest::newRow("scoped, persistent") << "first-byte-delay=3000@0xD5:persistent" << true
                                        << int(Fault::FirstByteDelay) << 3000 << 0xD5 << true;
    // The command may be decimal as well as hexadecimal: 48 is 0x30.
    QTest::newRow("scoped, decimal")
        << "bad-crc@48" << true << int(Fault::BadCrc) << 0 << 48 << false;
    QTest::newRow("scope not a number") << "no-reply@x" << false << 0 << 0 << 0 << false;
    // 0x10000 needs 17 bits and command codes have 16, so the text is refused and not cut to 0.
    QTest::newRow("scope too large") << "no-reply@0x10000" << false << 0 << 0 << 0 << false;
    QTest::newRow("scope empty") << "no-reply@" << false << 0 << 0 << 0 << false;
    QTest::newRow("unknown name") << "slow@0x30" << false << 0 << 0 << 0 << false;
    QTest::newRow("stale reply") << "stale-reply@0x30" << true << int(Fault::StaleReply) << 0
                                 << 0x30 << false;
    QTest::newRow("held reply") << "hold=20000@0x36" << true << int(Fault::Held) << 20000 << 0x36
                                << false;
}

void TestFrLink::faultTexts()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    Fault f;
    QCOMPARE(RegisterEmulator::parseFault(text, f), ok);
    // After a refusal the content of the fault is not looked at, so nothing is promised about it.
    if (!ok)
        return;
    QFETCH(int, kind);
    QFETCH(int, value);
    QFETCH(int, command);
    QFETCH(bool, persistent);
    QCOMPARE(int(f.kind), kind);
    QCOMPARE(f.value, value);
    QCOMPARE(f.command, command);
    QCOMPARE(f.persistent, persistent);
}

void TestFrLink::controlCommands()
{
    // Parses the text and applies it straight to the register, without the channel that would
    // normally bring the command.
    const auto run = [this](const QByteArray &json) {
        return EmuControl::apply(*emu_, QJsonDocument::fromJson(json).object());
    };
    QCOMPARE(run(R"({"cmd": "ping"})"), QJsonObject({{"ok", true}}));
    QCOMPARE(run(R"({"cmd": "launch"})").value("ok"), QJsonValue(false));
    QCOMPARE(run(R"({"cmd": "addFault", "fault": "slow"})").value("ok"), QJsonValue(false));
    QCOMPARE(run(R"({"cmd": "script", "command": "0x10000"})").value("ok"), QJsonValue(false));

    // A scripted reply and a fault of another command: 0x30 gets the script, untouched.
    QVERIFY(run(R"({"cmd": "script", "command": "0x30", "result": "0x235", "once": true})")
                .value("ok")
                .toBool());
    QVERIFY(run(R"({"cmd": "addFault", "fault": "no-reply@0x31"})").value("ok").toBool());
    FsWrapper wrapper;
    QVERIFY(wrapper.open(link_));
    FsRep rep;
    QCOMPARE(int(wrapper.exec(FsReq(0x30), rep, STATUS_TIMEOUT)), 0x235);
    QCOMPARE(wrapper.exec(FsReq(0x30), rep, STATUS_TIMEOUT), fs::RepCode(0));
    QVERIFY(run(R"({"cmd": "clearFaults"})").value("ok").toBool());
    // The result may be a JSON number as well as a text. This script is removed before any request
    // meets it, so the next status call succeeds.
    QVERIFY(run(R"({"cmd": "script", "command": "0x30", "result": 1})").value("ok").toBool());
    QVERIFY(run(R"({"cmd": "clearScript", "command": "0x30"})").value("ok").toBool());
    QCOMPARE(wrapper.exec(FsReq(0x30), rep, STATUS_TIMEOUT), fs::RepCode(0));

    // State keys merged at every depth: the rest of the storage stays as it was.
    const QJsonObject before = run(R"({"cmd": "state"})").value("state").toObject();
    // The cashier numbered "3" appears at index 2 of catalogue 1, because numbers start at 1 and
    // indexes at 0.
    const QJsonObject after =
        run(R"({"cmd": "state", "set": {"warnings": 4, "cashiers": {"3": "03aabb"}}})")
            .value("state")
            .toObject();
    QCOMPARE(after.value("warnings").toInt(), 4);
    QCOMPARE(after.value("storage"), before.value("storage"));
    QCOMPARE(emu_->state().warnings, quint8(4));
    QCOMPARE(emu_->device().catalogues.value(1).at(2), hex("03 aa bb"));
    QCOMPARE(run(R"({"cmd": "state", "set": 7})").value("ok"), QJsonValue(false));
    // A number outside its type's range is refused, the state unchanged.
    const QJsonObject refused = run(R"({"cmd": "state", "set": {"lastDocument": -1}})");
    QCOMPARE(refused.value("ok"), QJsonValue(false));
    QCOMPARE(refused.value("error").toString(),
             QStringLiteral("lastDocument: -1 is outside 0..4294967295"));
    // The whole state is compared, to show that a refused change leaves no part of itself behind.
    QCOMPARE(emu_->state().toJson(), after);
}

void TestFrLink::heldReplyGoesWhenFaultsAreCleared()
{
    // The register keeps its reply while the fault stands, however long that is, and sends it
    // once the faults are cleared: the command is executed once and answered normally.
    Fault held;
    QVERIFY(RegisterEmulator::parseFault(QStringLiteral("hold=60000@0x30"), held));
    emu_->addFault(held);
    // Starts at -1 and becomes -2 when the port does not open, so that neither case can pass for
    // an answer of the register.
    fs::RepCode code = fs::RepCode(-1);
    // The exchange blocks until the reply comes, so it needs its own thread while the test watches
    // and frees the register.
    std::unique_ptr<QThread> client(QThread::create([this, &code] {
        FsWrapper wrapper;
        FsRep rep;
        // The long read limit keeps the client waiting through the hold. With a short one it would
        // send a 0x05, and the journal would no longer show a single plain exchange.
        code = wrapper.open(link_) ? wrapper.exec(FsReq(0x30), rep, FsRwTimeout{60000, 1000})
                                   : fs::RepCode(-2);
    }));
    client->start();
    // Cleared only once the register holds its reply: cleared as soon as the request is in,
    // the fault could go before the reply took it.
    const QDeadlineTimer holdDeadline(JOURNAL_WAIT_MS);
    while (!emu_->holdingReply() && !holdDeadline.hasExpired())
        QThread::msleep(5);
    // Noted here and checked after the thread has ended: a failing check returns from the test,
    // which would destroy a thread still running and the variable it writes to.
    const bool asked = emu_->holdingReply();
    const int answers = countOf(emu_->journal(), "out", "frame");
    emu_->clearFaults();
    // The client's result may be read only after this wait, as the other thread writes it.
    QVERIFY(client->wait(QDeadlineTimer(120000)));
    QVERIFY2(asked, "the register never held its reply");
    // No reply had gone out before the faults were cleared, so it was the clearing that released
    // it.
    QCOMPARE(answers, 0);
    QCOMPARE(code, fs::RepCode(0));
    const QList<Entry> journal = emu_->journal();
    QCOMPARE(countOf(journal, "in", "frame", "executed"), 1);
    QCOMPARE(countOf(journal, "out", "frame"), 1);
    for (const Entry &e : journal) {
        if (e.direction == QLatin1String("out"))
            QCOMPARE(e.fault, QStringLiteral("hold"));
    }
}

void TestFrLink::registerGoneDuringExchange()
{
    // The register takes the request and goes away before it answers (its line is gone, as when
    // a USB adapter is pulled): the exchange ends as one without a reply, long before its read
    // time-out, and the next exchange reaches the register once it is back.
    constexpr quint32 LONG_READ_MS = 120000;
    Fault silent;
    QVERIFY(RegisterEmulator::parseFault(QStringLiteral("no-reply@0x30"), silent));
    emu_->addFault(silent);
    fs::RepCode code = fs::RepCode(-1);
    std::unique_ptr<QThread> client(QThread::create([this, &code] {
        FsWrapper wrapper;
        FsRep rep;
        code = wrapper.open(link_) ? wrapper.exec(FsReq(0x30), rep, FsRwTimeout{LONG_READ_MS, 1000})
                                   : fs::RepCode(-2);
    }));
    client->start();
    // A withheld reply is still recorded as an outgoing frame. Waiting for that entry makes sure
    // the register has taken the request before it is removed.
    const bool withheld = emu_->waitForJournal(
        [](const QList<Entry> &journal) { return countOf(journal, "out", "frame") > 0; },
        JOURNAL_WAIT_MS);
    // Destroying the register closes its side of the line while the client is still reading.
    emu_.reset();
    // Half of one read time-out: the exchange would take two of them (the read and the repeat's).
    const bool ended = client->wait(QDeadlineTimer(LONG_READ_MS / 2));
    // When the limit was missed the thread still has to end before its object is destroyed. The
    // failure is reported after that.
    if (!ended)
        client->wait();
    QVERIFY2(withheld, "the register never took the request");
    QVERIFY2(ended, "the exchange waited for a register that had gone");
    QCOMPARE(code, fs::RepCode(0x1FD));

    // The new register takes the same name, and a new wrapper must be able to talk to it.
    emu_ = std::make_unique<RegisterEmulator>();
    QString error;
    QVERIFY2(emu_->startThread(link_, &error), qPrintable(error));
    FsWrapper wrapper;
    FsRep rep;
    QVERIFY(wrapper.open(link_));
    QCOMPARE(wrapper.exec(FsReq(0x30), rep, STATUS_TIMEOUT), fs::RepCode(0));
}

void TestFrLink::cashiersKeptInState()
{
    // A seeded record and one the client writes both come back in the next run.
    const QString statePath = dir_.filePath(QStringLiteral("cashiers.json"));
    // The directory is shared by the whole run, so a file left there earlier could be mistaken for
    // the result.
    QFile::remove(statePath);
    EmuState seed;
    // The name is padded with zeros to the 9 bytes it replaces, so the fields behind it keep their
    // offsets.
    seed.cashiers.insert(
        20, EmuDevice::cashierRecord(20).replace(13, 9, QByteArray("su").leftJustified(9, '\0')));
    QVERIFY(seed.save(statePath));
    // From here on the register works from this file: it takes over the seeded cashier and saves
    // changes to it.
    emu_->setStateFile(statePath);
    FsWrapper wrapper;
    QVERIFY(wrapper.open(link_));
    QByteArray record;
    QCOMPARE(wrapper.readDirectory(1, 20, record), fs::RepCode(0));
    QCOMPARE(record.mid(13, 3), QByteArray("su\0", 3));
    QCOMPARE(wrapper.writeDirectory(1, cashierRecord()), fs::RepCode(0));
    wrapper.close();

    // This register is never started, it just loads the file. The first one is still alive, so the
    // written record must have been saved at the time of the write and not at shutdown.
    RegisterEmulator next;
    next.setStateFile(statePath);
    QCOMPARE(next.device().catalogues.value(1).at(19).mid(13, 3), QByteArray("su\0", 3));
    QCOMPARE(next.device().catalogues.value(1).at(2), cashierRecord());
}

void TestFrLink::faults()
{
    QFETCH(QList<Fault>, faults);
    QFETCH(int, command);
    QFETCH(int, result);
    QFETCH(int, repeats);
    QFETCH(int, requests);
    QFETCH(int, executed);

    // The cancel 0x06 answers success with no data: it has no decoder.
    RegisterEmulator::Scripted cancel;
    // Scripted before the faults are added, so that the row with command 0x06 tests a damaged
    // reply to a command that would otherwise succeed.
    emu_->setScripted(0x06, cancel);
    // The order matters: a row with two faults expects the first to strike the reply and the
    // second the repeat.
    for (const Fault &f : faults)
        emu_->addFault(f);

    FsWrapper wrapper;
    QVERIFY(wrapper.open(link_));
    FsRep rep;
    QCOMPARE(int(wrapper.exec(FsReq(quint16(command)), rep, STATUS_TIMEOUT)), result);
    // A 0x05 that the register reads only after its reply went out is recorded later.
    QVERIFY2(emu_->waitForJournal(
                 [&](const QList<Entry> &journal) {
                     // The wait accepts more than the expected counts, and the exact comparison
                     // follows below. Too many entries therefore show up as a wrong count and not
                     // as a time-out.
                     return countOf(journal, "in", "control") >= repeats
                            && countOf(journal, "in", "frame") >= requests;
                 },
                 JOURNAL_WAIT_MS),
             qPrintable(QStringLiteral("the journal holds not %1 0x05 and %2 requests after %3 ms")
                            .arg(repeats)
                            .arg(requests)
                            .arg(JOURNAL_WAIT_MS)));
    const QList<Entry> journal = emu_->journal();
    QCOMPARE(countOf(journal, "in", "control"), repeats);
    QCOMPARE(countOf(journal, "in", "frame"), requests);
    QCOMPARE(countOf(journal, "in", "frame", "executed"), executed);
    // Just the row with the foreign id resends its request. An equal id is what lets the register
    // recognise the frame and answer from its cache.
    if (requests == 2) {
        // The resend is the same frame, id included.
        QList<Entry> in;
        for (const Entry &e : journal) {
            if (e.direction == "in" && e.kind == "frame")
                in << e;
        }
        QCOMPARE(in.at(1).id, in.at(0).id);
        QCOMPARE(in.at(1).outcome, QStringLiteral("cached"));
    }
    if (result == 0 && command == 0x30)
        QCOMPARE(rep.data().size(), 30);
}

void TestFrLink::printJournalFile()
{
    const QString path = dir_.filePath(QStringLiteral("print.txt"));
    // A file from an earlier run would add its own lines to the text compared at the end.
    QFile::remove(path);
    QVERIFY(emu_->setPrintJournalFile(path));
    FsWrapper wrapper;
    QVERIFY(wrapper.open(link_));
    FsRep rep;
    // Each of these commands adds one line "cut", and the second must not overwrite the first.
    QCOMPARE(wrapper.exec(FsReq(0x1C5), rep, STATUS_TIMEOUT), fs::RepCode(0));
    QCOMPARE(wrapper.exec(FsReq(0x1C5), rep, STATUS_TIMEOUT), fs::RepCode(0));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("cut\ncut\n"));
}

void TestFrLink::missingPort()
{
    FsWrapper wrapper;
    QVERIFY(!wrapper.open(dir_.filePath(QStringLiteral("absent/tty"))));
    FsRep rep;
    QCOMPARE(wrapper.exec(FsReq(0x30), rep, STATUS_TIMEOUT), fs::RepCode(0x1FD));
    // The wrapper reports the missing port through its return value and leaves 0x7F in the reply.
    // The lower layer below returns false and puts 0x1FD into the reply itself.
    QCOMPARE(rep.repCode(), fs::RepCode(0x7F));
    QVERIFY(emu_->journal().isEmpty());

    FrApi api(dir_.filePath(QStringLiteral("absent/tty")));
    QVERIFY(!api.exec(FsReq(0x30), 2000, 1000, rep));
    QCOMPARE(rep.repCode(), fs::RepCode(0x1FD));
}

void TestFrLink::dataSizeLimit()
{
    FsWrapper wrapper;
    QVERIFY(wrapper.open(link_));
    FsRep rep;
    // A frame of this size takes time to pass the line and be read, hence a read limit far above
    // that of a status request.
    const FsRwTimeout timeout{60000, 1000};
    // The 16-bit length field also counts the code and the id, 6 bytes. 65530 + 6 = 65536 does not
    // fit, so the link refuses with 0x1FB and sends nothing, while 65529 + 6 = 65535 just fits.
    QCOMPARE(wrapper.exec(FsReq(0x07, QByteArray(65530, 'd')), rep, timeout), fs::RepCode(0x1FB));
    QVERIFY(emu_->journal().isEmpty());
    // The largest frame arrives whole; the storage refuses records without an open document.
    QCOMPARE(wrapper.exec(FsReq(0x07, QByteArray(65529, 'd')), rep, timeout), fs::RepCode(0x502));
    const QList<Entry> journal = emu_->journal();
    QCOMPARE(countOf(journal, "in", "frame", "executed"), 1);
    QCOMPARE(journal.first().data.size(), 65529);
}

void TestFrLink::emulatorCache()
{
    // Opened directly and not through the wrapper, because the test has to send frames with a
    // chosen id and a 0x05 at will. O_NOCTTY keeps the terminal from becoming the controlling one
    // of the test.
    const int fd = ::open(QFile::encodeName(emu_->slavePath()).constData(), O_RDWR | O_NOCTTY);
    QVERIFY(fd >= 0);
    const auto send = [fd](const QByteArray &frame) {
        QCOMPARE(::write(fd, frame.constData(), size_t(frame.size())), ssize_t(frame.size()));
    };
    // Waits for the total number of replies so far. Each frame is sent after the previous answer,
    // so the journal order is fixed.
    const auto replies = [this](int count) {
        return QTest::qWaitFor([&] { return countOf(emu_->journal(), "out", "frame") >= count; },
                               10000);
    };
    // The golden frame of the status request, then the same frame again: one execution.
    send(hex("04 06 00 30 00 04 03 02 01 9B 7B"));
    QVERIFY(replies(1));
    send(hex("04 06 00 30 00 04 03 02 01 9B 7B"));
    QVERIFY(replies(2));
    // Another request under the same id executes (a code the emulator does not serve).
    send(EmuFrame::encode(0x99, 0x01020304u, QByteArray()));
    QVERIFY(replies(3));
    // A lone 0x05 repeats the last reply.
    send(QByteArray(1, '\x05'));
    QVERIFY(replies(4));
    ::close(fd);

    const QList<Entry> journal = emu_->journal();
    QCOMPARE(countOf(journal, "in", "frame", "executed"), 2);
    // The second, identical frame is answered from the cache. The 0x99 request has the same id but
    // another code, so the id alone does not make a request a repeat.
    QCOMPARE(countOf(journal, "in", "frame", "cached"), 1);
    QCOMPARE(countOf(journal, "out", "frame", "repeated"), 1);
    QList<Entry> out;
    for (const Entry &e : journal) {
        if (e.direction == "out")
            out << e;
    }
    QCOMPARE(out.at(0).id, 0x01020304u);
    QCOMPARE(out.at(2).code, quint16(0x501));
    // The 0x05 repeats the latest reply, that of the unknown command, and not the status before
    // it.
    QCOMPARE(out.at(3).code, quint16(0x501));
}

// A prefix is the cashier byte followed by the password in four bytes, low byte first. The last
// three columns give it as stored, with the fallback resolved, and in the form for command 0x104.
void TestFrLink::prefix_data()
{
    QTest::addColumn<int>("cashierNumber");
    QTest::addColumn<int>("storedPassword");
    QTest::addColumn<int>("cashier");
    QTest::addColumn<quint32>("password");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("resolved");
    QTest::addColumn<QByteArray>("clock");

    // Cashier 255 without a password gets the fallback password in the resolved form, while the
    // stored form keeps the zeros.
    QTest::newRow("cashier 255, no password")
        << 255 << 0 << 255 << 0x5A1C7E03u << hex("ff 00 00 00 00") << hex("ff 03 7e 1c 5a")
        << hex("ff 03 7e 1c 5a");
    // The fallback belongs to cashier 255 alone, so 254 keeps its zero password. For 0x104 the
    // prefix switches to 255 with the fallback.
    QTest::newRow("cashier 254, no password") << 254 << 0 << 254 << 0u << hex("fe 00 00 00 00")
                                              << hex("fe 00 00 00 00") << hex("ff 03 7e 1c 5a");
    QTest::newRow("stored password") << 7 << 0x11223344 << 7 << 0x11223344u << hex("07 44 33 22 11")
                                     << hex("07 44 33 22 11") << hex("07 44 33 22 11");
    QTest::newRow("cashier 255 with password")
        << 255 << 0x01020304 << 255 << 0x01020304u << hex("ff 04 03 02 01") << hex("ff 04 03 02 01")
        << hex("ff 04 03 02 01");
    // Cashier 0 means none and reads back as -1. It is stored as 00 and resolved to ff with the
    // given password, but 0x104 ignores that password and takes the fallback.
    QTest::newRow("cashier 0") << 0 << 0x01020304 << -1 << 0x01020304u << hex("00 04 03 02 01")
                               << hex("ff 04 03 02 01") << hex("ff 03 7e 1c 5a");
}

void TestFrLink::prefix()
{
    QFETCH(int, cashierNumber);
    QFETCH(int, storedPassword);
    QFETCH(int, cashier);
    QFETCH(quint32, password);
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, resolved);
    QFETCH(QByteArray, clock);

    FsWrapper wrapper;
    wrapper.setCashier(cashierNumber);
    wrapper.setPassword(storedPassword);
    QCOMPARE(wrapper.cashier(), cashier);
    QCOMPARE(wrapper.password(), password);
    // The command code decides which form is used: 0x15 and 0x101 take the stored one, 0x40, 0x105
    // and 0x106 the resolved one, 0x104 its own. The status request has no prefix.
    QCOMPARE(wrapper.cashierPrefix(0x15), stored);
    QCOMPARE(wrapper.cashierPrefix(0x101), stored);
    QCOMPARE(wrapper.cashierPrefix(0x40), resolved);
    QCOMPARE(wrapper.cashierPrefix(0x105), resolved);
    QCOMPARE(wrapper.cashierPrefix(0x106), resolved);
    QCOMPARE(wrapper.cashierPrefix(0x104), clock);
    QVERIFY(wrapper.cashierPrefix(0x30).isEmpty());

    // The resolved form goes out as it is.
    QVERIFY(wrapper.open(link_));
    FsRep rep;
    // The result is ignored on purpose: what counts is which five bytes the register received
    // first.
    wrapper.exec(FsReq(0x40, resolved + hex("01 00 00 00")), rep, STATUS_TIMEOUT);
    QCOMPARE(emu_->journal().first().data.left(5), resolved);
}

void TestFrLink::fallbackFromCoreConf()
{
    const QString path = CoreConfigStore::filePath();
    QFile::remove(path);
    {
        // The block ends the life of the settings object, which writes its values to the file
        // before the wrapper looks for them.
        QSettings settings(path, QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("CORE"));
        settings.setValue(QStringLiteral("fallbackAccessPassword"), QStringLiteral("1A2B3C4D"));
    }
    FsWrapper wrapper;
    wrapper.setCashier(255);
    QCOMPARE(wrapper.password(), 0x1A2B3C4Du);
    {
        QSettings settings(path, QSettings::IniFormat);
        // The text is not a hexadecimal number, so the built-in fallback applies, as if nothing
        // had been set.
        settings.setValue(QStringLiteral("CORE/fallbackAccessPassword"), QStringLiteral("zz"));
    }
    FsWrapper other;
    other.setCashier(255);
    QCOMPARE(other.password(), 0x5A1C7E03u);
    // Must not stay behind: the log test and the prefix table expect the built-in fallback
    // password.
    QFile::remove(path);
}

void TestFrLink::secretsStayOutOfTheLog()
{
    const QByteArray record = cashierRecord();
    RegisterEmulator::Scripted readReply;
    readReply.data = record;
    // Kept for repeated use, as the lost replies below may make a request arrive more than once.
    readReply.once = false;
    emu_->setScripted(0x101, readReply);
    RegisterEmulator::Scripted ok;
    ok.once = false;
    emu_->setScripted(0x102, ok);
    emu_->setScripted(0x40, ok);
    // The first replies are lost, so that every dump path runs: repeat and resend as well.
    emu_->addFault(fault(Fault::DropFirstReply));
    emu_->addFault(fault(Fault::ForeignId));

    // Emptied before the handler goes in, so that the checks look at this capture alone.
    captured.clear();
    previousHandler = qInstallMessageHandler(captureHandler);
    {
        // The wrapper lives inside the block, so what it logs while it closes is captured too.
        FsWrapper wrapper;
        wrapper.setCashier(255);
        QVERIFY(wrapper.open(link_));
        FsRep rep;
        QCOMPARE(wrapper.exec(FsReq(0x40, wrapper.cashierPrefix(0x40) + hex("01 00 00 00")), rep,
                              STATUS_TIMEOUT),
                 fs::RepCode(0));
        wrapper.setCashier(1);
        // The same number that is planted in the record, so one search covers the password in the
        // prefix and the one in the record.
        wrapper.setPassword(0x0BADF00D);
        QCOMPARE(wrapper.exec(FsReq(0x101, wrapper.cashierPrefix(0x101) + hex("01 00")), rep,
                              STATUS_TIMEOUT),
                 fs::RepCode(0));
        // Masking concerns the log alone: the caller gets the record with its real bytes.
        QCOMPARE(rep.data(), record);
        QCOMPARE(wrapper.exec(FsReq(0x102, wrapper.cashierPrefix(0x102) + hex("01") + record), rep,
                              STATUS_TIMEOUT),
                 fs::RepCode(0));
    }
    qInstallMessageHandler(previousHandler);

    const QString rows = testsupport::joinedHexRows(captured);
    // Shows that frames were dumped at all. On an empty log the checks for missing secrets below
    // would pass without proving anything.
    QVERIFY(rows.contains(QStringLiteral("04 06 00")) || rows.contains(QStringLiteral("04 0a 00")));
    QVERIFY(!rows.contains(QStringLiteral("03 7e 1c 5a")));
    QVERIFY(!rows.contains(QStringLiteral("0d f0 ad 0b")));
    QVERIFY(!captured.join(QLatin1Char('\n')).contains(QStringLiteral("Zq7Kp3")));
    // The cashier's name is no secret and stays in the dump.
    QVERIFY(captured.join(QLatin1Char('\n')).contains(QStringLiteral("ivanov")));

    // The register got the real values.
    const QList<Entry> journal = emu_->journal();
    // Skips the cashier byte: the four bytes behind it are the fallback password, which was sent
    // unmasked.
    QCOMPARE(journal.first().data.mid(1, 4), hex("03 7e 1c 5a"));
    bool sawRecord = false;
    for (const Entry &e : journal) {
        // The record starts at offset 6, after the 5-byte prefix and the catalogue number.
        if (e.direction == "in" && e.code == 0x102)
            sawRecord = e.data.mid(6) == record;
    }
    QVERIFY(sawRecord);
}

void TestFrLink::storageStatus()
{
    FsWrapper wrapper;
    std::optional<FsStatus> status;
    // A closed link sends nothing.
    QVERIFY(!wrapper.hasFs());
    QVERIFY(wrapper.open(link_));
    QCOMPARE(wrapper.getFsStatus(status), fs::RepCode(0));
    QVERIFY(status.has_value());
    QCOMPARE(status->phase(), quint8(1));
    QCOMPARE(status->serial(), QStringLiteral("0000000000000001"));
    QVERIFY(wrapper.hasFs());

    // A blank serial number is no storage.
    EmuState blank = emu_->state();
    blank.serial = QString();
    emu_->setState(blank);
    // The reply itself is well formed, but the call rejects a status without a serial number and
    // clears the value left from the previous call.
    QCOMPARE(wrapper.getFsStatus(status), fs::RepCode(0x5FD));
    QVERIFY(!status.has_value());
    QVERIFY(!wrapper.hasFs());

    // The register's own error is passed on.
    RegisterEmulator::Scripted refused;
    refused.result = 0x502;
    emu_->setScripted(0x30, refused);
    QCOMPARE(wrapper.getFsStatus(status), fs::RepCode(0x502));
    // Two calls with a good status, two with the blank serial number and one refused. The hasFs()
    // before the port was opened adds none.
    QCOMPARE(countOf(emu_->journal(), "in", "frame"), 5);
}

namespace {

// A pseudo-terminal nobody answers on.
struct SilentPty
{
    // When a step fails the name stays empty, which the search test checks before it uses the
    // port.
    SilentPty()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
            slave = QString::fromLocal8Bit(::ptsname(master));
    }
    ~SilentPty()
    {
        if (master >= 0)
            ::close(master);
    }
    // Held open for as long as the object lives, since the slave's name is usable just while the
    // master exists. -1 means that nothing has to be closed.
    int master = -1;
    QString slave;
};

// Reads the settings file afresh, so it shows what was really written and not what a wrapper
// remembers.
QString storedPortName()
{
    QSettings settings(CoreConfigStore::filePath(), QSettings::IniFormat);
    return settings.value(QStringLiteral("CORE/defaultFrPortName")).toString();
}

} // namespace

void TestFrLink::searchPort()
{
    QFile::remove(CoreConfigStore::filePath());
    SilentPty silent;
    QVERIFY(!silent.slave.isEmpty());
    const QString missing = dir_.filePath(QStringLiteral("absent/tty"));
    FsWrapper wrapper;
    // The register comes last, so the search has to get past a port that cannot be opened and one
    // that opens but never answers.
    wrapper.setPortLister([&] { return QStringList{missing, silent.slave, link_}; });
    QString found = QStringLiteral("stale");
    QVERIFY(wrapper.searchPort(found));
    QCOMPARE(found, link_);
    // The search reports and stores the name but leaves the port closed; opening it is up to the
    // caller.
    QVERIFY(!wrapper.isOpen());
    QCOMPARE(storedPortName(), link_);
    QCOMPARE(countOf(emu_->journal(), "in", "frame", "executed"), 1);
    // The settings file can hold the fallback password, so neither the group nor others may read
    // it.
    QCOMPARE(QFile::permissions(CoreConfigStore::filePath())
                 & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
}

void TestFrLink::searchPortWithoutRegister()
{
    QFile::remove(CoreConfigStore::filePath());
    {
        // The block lets the store finish before the file's bytes are read for the later
        // comparison.
        CoreConfigStore store;
        store.setDefaultFrPortName(QStringLiteral("ttyS7"));
    }
    const QByteArray before = [] {
        QFile f(CoreConfigStore::filePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    SilentPty silent;
    FsWrapper wrapper;
    QVERIFY(wrapper.open(link_));
    // The working register is left out of the list, so the search cannot succeed although the
    // wrapper has it open.
    wrapper.setPortLister([&] {
        return QStringList{dir_.filePath(QStringLiteral("absent/tty")), silent.slave};
    });
    QString found = QStringLiteral("stale");
    QVERIFY(!wrapper.searchPort(found));
    QVERIFY(found.isEmpty());
    // The link keeps the port it had: the next command goes there, not to the last port tried.
    QCOMPARE(wrapper.portName(), link_);
    std::optional<FsStatus> status;
    QCOMPARE(wrapper.getFsStatus(status), fs::REP_OK);
    QFile f(CoreConfigStore::filePath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Compared byte for byte: a failed search must not rewrite the file, not even with the same
    // values.
    QCOMPARE(f.readAll(), before);
    QCOMPARE(storedPortName(), QStringLiteral("ttyS7"));

    // No ports at all.
    wrapper.setPortLister([] { return QStringList(); });
    // An empty list is a plain failure, the same as a list where no port answers.
    QVERIFY(!wrapper.searchPort(found));
}

void TestFrLink::bringUpAsksAgain_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<quint16>("code");
    // Status requests that one bring-up sends.
    QTest::addColumn<int>("requests");
    // A reply meant for an earlier client of the line comes before the status reply: the link
    // drops it and the first request is answered.
    QTest::newRow("stale reply") << QStringLiteral("stale-reply@0x30") << quint16(0) << 1;
    // The refusal strikes once. The first status request fails, the second succeeds, and the
    // storage is found with 2 requests.
    QTest::newRow("wrong code") << QString() << quint16(0x501) << 2;
}

void TestFrLink::bringUpAsksAgain()
{
    QFETCH(QString, fault);
    QFETCH(quint16, code);
    QFETCH(int, requests);
    if (!fault.isEmpty()) {
        Fault f;
        QVERIFY(RegisterEmulator::parseFault(fault, f));
        emu_->addFault(f);
    } else {
        RegisterEmulator::Scripted refusal;
        refusal.result = code;
        refusal.once = true;
        emu_->setScripted(0x30, refusal);
    }
    FsWrapper wrapper;
    QVERIFY(wrapper.open(link_));
    QVERIFY(wrapper.hasFsAfterDrain());
    QCOMPARE(countOf(emu_->journal(), "in", "frame", "executed"), requests);
    // With one request there is no second attempt to take away, so the rest of the test has
    // nothing to show for this row.
    if (requests == 1)
        return;

    // Without the second request the port counts as one without a storage.
    emu_->clearJournal();
    if (!fault.isEmpty()) {
        Fault f;
        QVERIFY(RegisterEmulator::parseFault(fault, f));
        emu_->addFault(f);
    } else {
        RegisterEmulator::Scripted refusal;
        refusal.result = code;
        refusal.once = true;
        emu_->setScripted(0x30, refusal);
    }
    // The argument limits the attempts to one. The same single refusal that was overcome above now
    // decides the outcome.
    QVERIFY(!wrapper.hasFsAfterDrain(1));
    QCOMPARE(countOf(emu_->journal(), "in", "frame", "executed"), 1);
}

// The content is the process id, then optionally the program's and the host's name, each on its
// own line. A lock counts as stale when it is empty or its process has ended on this machine; in
// doubt it is respected.
void TestFrLink::staleLockContent_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("stale");
    const QByteArray host = QSysInfo::machineHostName().toLocal8Bit();
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    // Taken before the wait, because QProcess reports 0 once the process has finished. After the
    // wait the id belongs to a process that has ended.
    const QByteArray dead = QByteArray::number(ended.processId());
    ended.waitForFinished();
    const QByteArray alive = QByteArray::number(QCoreApplication::applicationPid());
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("blank") << QByteArray(" \n") << true;
    QTest::newRow("dead process") << dead + "\ntolvadaemon\n" + host + "\n" << true;
    QTest::newRow("dead process, pid only") << dead << true;
    QTest::newRow("running process") << alive + "\ntst_frlink\n" + host + "\n" << false;
    // The process id says nothing about a process on another machine, so the lock is kept although
    // no such process runs here.
    QTest::newRow("another host") << dead + "\ntolvadaemon\nother-host-of-the-net\n" << false;
    // Content that is no valid process id cannot be judged and is respected, unlike an empty or
    // blank file.
    QTest::newRow("not a pid") << QByteArray("lock\n") << false;
    QTest::newRow("pid 0") << QByteArray("0\n") << false;
}

void TestFrLink::staleLockContent()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, stale);
    QCOMPARE(SerialLock::isStaleContent(content), stale);

    // On the emulator's link only, never on a real port of the machine.
    const QString path = SerialLock::lockFilePath(link_);
    // The whole path goes into the name, with each slash as an underscore: /tmp/x/ttyFR0 gives
    // LCK.._tmp_x_ttyFR0.
    QVERIFY(path.endsWith(QStringLiteral("/LCK..") + QString(link_).replace('/', '_')));
    QFile lock(path);
    QVERIFY(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
    lock.write(content);
    lock.close();
    // A stale lock is taken over when the port opens; any other keeps the port closed.
    FrApi api(link_);
    // The same verdict as above, now seen in the effect: the port opens just when the lock is
    // stale.
    QCOMPARE(api.open(), stale);
    api.close();
    // A stale lock was replaced by the link's own, which close() removed. A lock of someone else
    // must still be there.
    QCOMPARE(QFile::exists(path), !stale);
    // All rows and tests share the link name, so a lock left here would keep the port closed for
    // the next ones.
    QFile::remove(path);
}

void TestFrLink::emulatorProgram()
{
    emu_.reset();
    const QString program = emulatorProgramPath();
    QVERIFY2(QFileInfo::exists(program), qPrintable(program));
    const QString journal = dir_.filePath(QStringLiteral("journal.txt"));
    const QString link = dir_.filePath(QStringLiteral("ttyFR9"));
    QProcess child;
    child.start(program, {QStringLiteral("--link"), link, QStringLiteral("--journal"), journal,
                          QStringLiteral("--state"), dir_.filePath(QStringLiteral("state.json"))});
    QVERIFY(child.waitForStarted());
    // The program runs on its own time. Its symbolic link appearing is the sign that the port can
    // be opened.
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo(link).isSymLink(); }, 10000));

    FsWrapper wrapper;
    QVERIFY(wrapper.open(link));
    FsRep rep;
    QCOMPARE(wrapper.exec(FsReq(0x30), rep, STATUS_TIMEOUT), fs::RepCode(0));
    QCOMPARE(rep.data().mid(10, 16), QByteArray("0000000000000001"));
    wrapper.close();

    // A polite request to end, so that the program can remove its link and finish the journal. The
    // checks below look at both.
    child.terminate();
    QVERIFY(child.waitForFinished(10000));
    QCOMPARE(child.exitCode(), 0);
    QVERIFY(!QFileInfo(link).isSymLink());
    QFile file(journal);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString lines = QString::fromUtf8(file.readAll());
    QVERIFY(lines.contains(QStringLiteral("in frame code=0x0030")));
    QVERIFY(lines.contains(QStringLiteral("executed")));
}

void TestFrLink::emulatorRefusesADamagedState_data()
{
    // A change of the text of a registered state, and what the message says of it.
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("message");
    // Takes away the last two characters. The class [\s\S] also matches a line break, which a
    // plain dot would not.
    QTest::newRow("cut short") << QStringLiteral("[\\s\\S]{2}\\z") << QString()
                               << QStringLiteral("not JSON at line");
    QTest::newRow("doubled comma") << QStringLiteral(",\n") << QStringLiteral(",,\n")
                                   << QStringLiteral("not JSON at line 3, column");
    QTest::newRow("lastDocument -1")
        << QStringLiteral("\"lastDocument\": \\d+") << QStringLiteral("\"lastDocument\": -1")
        << QStringLiteral("(lastDocument: -1 is outside 0..4294967295)");
    QTest::newRow("lastDocument 1e20")
        << QStringLiteral("\"lastDocument\": \\d+") << QStringLiteral("\"lastDocument\": 1e20")
        << QStringLiteral("(lastDocument: 1e+20 is outside 0..4294967295)");
    // Puts the digits it found between quotes, so the value stays the same and just its type is
    // wrong.
    QTest::newRow("a text for a number")
        << QStringLiteral("\"phase\": (\\d+)") << QStringLiteral("\"phase\": \"\\1\"")
        << QStringLiteral("(phase: a text where a number belongs)");
    // 4294967296 is 2^32, one more than a 32-bit number can hold.
    QTest::newRow("a document's number past 32 bits")
        << QStringLiteral("\"number\": 1,") << QStringLiteral("\"number\": 4294967296,")
        << QStringLiteral("(archive.documents[0].number: 4294967296 is outside 0..4294967295)");
    QTest::newRow("a storage count past 8 bits")
        << QStringLiteral("\"regsLeft\": \\d+") << QStringLiteral("\"regsLeft\": 256")
        << QStringLiteral("(storage.regsLeft: 256 is outside 0..255)");
    // A damaged name reads as a member missing and another unknown: never as the default.
    QTest::newRow("a damaged member name")
        << QStringLiteral("\"archive\":") << QStringLiteral("\"archivf\":")
        << QStringLiteral("(archivf: a member the emulator does not know)");
    QTest::newRow("a damaged name of a number")
        << QStringLiteral("\"lastDocument\":") << QStringLiteral("\"lastDocumenu\":")
        << QStringLiteral("(lastDocumenu: a member the emulator does not know)");
    QTest::newRow("a damaged name in a document")
        << QStringLiteral("\"fiscalSign\":") << QStringLiteral("\"fiscalSigm\":")
        << QStringLiteral("(archive.documents[0].fiscalSigm: a member the emulator does not know)");
    QTest::newRow("a byte text with no hex digit")
        << QStringLiteral("\"body\": \"[0-9a-f]") << QStringLiteral("\"body\": \"g")
        << QStringLiteral(".body: \"g\" is no hexadecimal digit)");
    // Drops the first digit and leaves an odd number of them, which cannot be split into bytes.
    QTest::newRow("a byte text with a digit lost")
        << QStringLiteral("\"body\": \"[0-9a-f]") << QStringLiteral("\"body\": \"")
        << QStringLiteral(".body: an odd number of hexadecimal digits)");
    // The group keeps everything up to the first digit of the record, and the digit itself is
    // dropped. The message is checked up to the member's name, as the key behind it is left open
    // here.
    QTest::newRow("a counters record with a digit lost")
        << QStringLiteral("(\"counters\": \\{\\s*\"\\d+\": \")[0-9a-f]") << QStringLiteral("\\1")
        << QStringLiteral("(storage.counters.");
}

// A state file that holds no state of the emulator stops it at its start with a message naming
// the file and what is wrong, the file as it was and no link made: it is never taken for a
// fresh storage that the next change would write over it.
void TestFrLink::emulatorRefusesADamagedState()
{
    QFETCH(QString, pattern);
    QFETCH(QString, replacement);
    QFETCH(QString, message);
    emu_.reset();
    const QString path = dir_.filePath(QStringLiteral("damaged.json"));
    QFile::remove(path);
    // A state with archived documents, so that the patterns for documents, counters and storage
    // have something to match.
    QVERIFY(EmuState::archiveFixture().save(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString valid = QString::fromUtf8(file.readAll());
    file.close();
    // Works on a copy, since replace() changes the string it is called on and the valid text is
    // needed for the next check.
    const QByteArray damaged =
        QString(valid).replace(QRegularExpression(pattern), replacement).toUtf8();
    // Guards the table itself: a pattern that matches nothing would leave a valid file, and the
    // row would test nothing.
    QVERIFY(damaged != valid.toUtf8());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(damaged), qint64(damaged.size()));
    file.close();

    const QString link = dir_.filePath(QStringLiteral("ttyFR8"));
    QProcess child;
    child.start(emulatorProgramPath(), {QStringLiteral("--link"), link, QStringLiteral("--state"),
                                        path, QStringLiteral("--journal"), QStringLiteral("-")});
    // The program has to end by itself. When started with a valid state it would go on serving its
    // link.
    QVERIFY2(child.waitForFinished(PROGRAM_WAIT_MS), "the emulator did not stop");
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 1);
    const QString printed = QString::fromUtf8(child.readAllStandardError());
    QVERIFY2(printed.startsWith(QStringLiteral("tolvaemu: the state file %1 ").arg(path)),
             qPrintable(printed));
    QVERIFY2(printed.contains(message), qPrintable(printed));
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file keeps its damaged bytes, so that whoever repairs it finds all that was there.
    QCOMPARE(file.readAll(), damaged);
}

void TestFrLink::stateKeepsWholeNumbers_data()
{
    QTest::addColumn<qint64>("offset");
    // The first whole number that a double cannot hold: 9007199254740993 would come back as
    // 9007199254740992.
    QTest::newRow("2^53 + 1") << (qint64(1) << 53) + 1;
    // As a double this rounds up to 2^63, one more than the type can hold, so it would be refused
    // when read.
    QTest::newRow("2^63 - 1") << std::numeric_limits<qint64>::max();
    QTest::newRow("-2^63") << std::numeric_limits<qint64>::min();
}

// A 64-bit value of the state is written as the integer it is: as a double it came back as
// another number, or one outside its range that refused every later change of the state.
void TestFrLink::stateKeepsWholeNumbers()
{
    QFETCH(qint64, offset);
    const QString path = dir_.filePath(QStringLiteral("offset.json"));
    EmuState state = EmuState::archiveFixture();
    state.clockOffset = offset;
    QVERIFY(state.save(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Looks at the text of the file, because a loader could hide a value written in floating-point
    // form by rounding it back.
    QVERIFY(file.readAll().contains(QByteArray("\"clockOffset\": ") + QByteArray::number(offset)));
    QString error;
    QCOMPARE(EmuState::load(path, &error).clockOffset, offset);
    QCOMPARE(error, QString());

    // Through the control commands: set, then another change of the state is taken and keeps it.
    const auto set = [this](const QJsonObject &values) {
        return EmuControl::apply(*emu_,
                                 QJsonObject{{QStringLiteral("cmd"), QStringLiteral("state")},
                                             {QStringLiteral("set"), values}});
    };
    QCOMPARE(set({{QStringLiteral("clockOffset"), QJsonValue(offset)}}).value("ok"),
             QJsonValue(true));
    // Changes another member on purpose: the offset has to survive the merge that this change goes
    // through.
    const QJsonObject changed = set({{QStringLiteral("warnings"), 2}});
    QCOMPARE(changed.value("ok"), QJsonValue(true));
    QCOMPARE(emu_->state().clockOffset, offset);
    QCOMPARE(emu_->state().warnings, quint8(2));
    // A member of a name the state has not is refused there too, the state as it was.
    const QJsonObject refused = set({{QStringLiteral("clockOfset"), 1}});
    QCOMPARE(refused.value("ok"), QJsonValue(false));
    QCOMPARE(refused.value("error").toString(),
             QStringLiteral("clockOfset: a member the emulator does not know"));
    QCOMPARE(emu_->state().clockOffset, offset);
}

// An id is the low 32 bits of the time in milliseconds, moved on by one where that would repeat
// the last id. The rows give clock readings and the ids expected for them.
void TestFrLink::idsFollowTheClock_data()
{
    QTest::addColumn<QList<qint64>>("clock");
    QTest::addColumn<QList<quint32>>("ids");
    // Times of this era: the bits above the low 32 are those of a clock of 2026.
    constexpr qint64 ERA = qint64(0x19B) << 32;
    constexpr qint64 HIGH = ERA + 0x80000000LL;
    QTest::newRow("low bits above 2^31") << QList<qint64>{HIGH + 1000, HIGH + 1001, HIGH + 5000}
                                         << QList<quint32>{0x800003E8u, 0x800003E9u, 0x80001388u};
    // 20000 is 0x4E20. The repeats take 0x4E21 and 0x4E22, so the reading 20001 finds its own id
    // used and gets 0x4E23. By 20007 the clock has overtaken the ids, and 0x4E27 is its own value
    // again.
    QTest::newRow("one millisecond, three requests")
        << QList<qint64>{HIGH + 20000, HIGH + 20000, HIGH + 20000, HIGH + 20001, HIGH + 20007}
        << QList<quint32>{0x80004E20u, 0x80004E21u, 0x80004E22u, 0x80004E23u, 0x80004E27u};
    // The repeated 0xFFFFFFFF is followed by 0, which counts as the next id and not as a step
    // back. Three milliseconds after the wrap the clock gives 3.
    QTest::newRow("wraps at 2^32") << QList<qint64>{ERA + 0xFFFFFFFELL, ERA + 0xFFFFFFFFLL,
                                                    ERA + 0xFFFFFFFFLL, ERA + 0x100000000LL + 3}
                                   << QList<quint32>{0xFFFFFFFEu, 0xFFFFFFFFu, 0u, 3u};
    QTest::newRow("low bits below 2^31") << QList<qint64>{ERA + 0x10000000LL, ERA + 0x10000000LL}
                                         << QList<quint32>{0x10000000u, 0x10000001u};
    // The clock is 10 ms behind the last id. That is taken for the lead of a burst, so the id goes
    // on from the last one: 0x15F90, then 0x15F91.
    QTest::newRow("clock set back within a burst's lead")
        << QList<qint64>{HIGH + 90000, HIGH + 89990} << QList<quint32>{0x80015F90u, 0x80015F91u};
    // The clock is 60000 ms behind, too far for a burst, so the ids follow it back: 160000 is
    // 0x27100 and 100000 is 0x186A0.
    QTest::newRow("clock set back by a minute")
        << QList<qint64>{HIGH + 160000, HIGH + 100000} << QList<quint32>{0x80027100u, 0x800186A0u};
}

void TestFrLink::idsFollowTheClock()
{
    QFETCH(QList<qint64>, clock);
    QFETCH(QList<quint32>, ids);
    QCOMPARE(clock.size(), ids.size());
    // An id given a little before the row's first time, so that the row starts from an id of
    // the clock whatever the rows before left.
    FsReq(0x30).generateId(clock.first() - 2 * FsMsg::MAX_ID_LEAD_MS);
    // Kept as the predecessor of the row's first id, so that the check for repeats in the loop
    // covers that one as well.
    quint32 previous = FsReq(0x30).generateId(clock.first() - FsMsg::MAX_ID_LEAD_MS - 1);
    for (int i = 0; i < clock.size(); ++i) {
        // A new request each time, as the last id is shared by all requests and not kept in one
        // object.
        FsReq req(0x30);
        const quint32 id = req.generateId(clock.at(i));
        QCOMPARE(req.id(), id);
        QVERIFY2(id != previous, qPrintable(QStringLiteral("id %1 repeats").arg(i)));
        QCOMPARE(id, ids.at(i));
        previous = id;
    }
    // Back on the real clock, the ids are the clock's again.
    const quint32 before = quint32(QDateTime::currentMSecsSinceEpoch());
    const quint32 id = FsReq(0x30).generateId();
    const quint32 after = quint32(QDateTime::currentMSecsSinceEpoch());
    // The unsigned differences stay right when the low 32 bits wrap between the readings: with
    // before 0xFFFFFFFF, id 0 and after 1 this compares 1 with 2.
    QVERIFY2(quint32(id - before) <= quint32(after - before),
             qPrintable(QStringLiteral("%1 outside %2..%3").arg(id).arg(before).arg(after)));
}

// A core application provides the event loop and the program directory used above; no display is
// needed.
QTEST_GUILESS_MAIN(TestFrLink)
#include "tst_frlink.moc"
