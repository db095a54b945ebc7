/*
 * Tests at two levels: the bytes and record lists RegistrationRecords builds from a request, and
 * whole operations run by a worker against the emulator. A worker test prepares the harness,
 * adjusts the emulator's state where needed, starts the worker, sends the request with run, and
 * then reads the result, the journal of commands and the emulator's state. State edits come before
 * the worker starts, while failures are scripted once it runs. Clearing the journal drops the
 * commands of the set-up, so later counts belong to the tested request. The harness lives in h_
 * and is discarded after every row.
 */
#include "data/incomingreg.h"
#include "data/modeldata.h"
#include "processing/registrationrecords.h"
#include "tests/harness/workerharness.h"
#include "utils/cp866.h"

#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace CoreApiConst;
using testsupport::hex;
using testsupport::tags;

namespace {

const QString LOGIN = QStringLiteral("olga");
const QString PASSWORD = QStringLiteral("Fx-2093q");
const int PIN = 51738264;

const QString CASHIER = QStringLiteral("Иванова О.П.");
// The number the emulated storage reports, expected both in answers and in the printed preview.
const QString EMULATOR_FS = QStringLiteral("0000000000000001");

// Offsets in the registration commit 0xA3: time (5), owner INN (12), RNM (20), taxes, mode,
// extended mode, OFD INN (12), then the reasons.
constexpr int COMMIT_MODE = 38;
// The tax byte sits at 5 + 12 + 20 = 37 and the mode byte at 38, which puts this one at 39.
constexpr int COMMIT_EXT_MODE = 39;
constexpr int COMMIT_OFD_INN = 40;
// Also the full length of a commit without reasons; with them, four more bytes follow from here.
constexpr int COMMIT_REASONS = 52;
constexpr int INN_SIZE = 12;
// The cashier and password in front of the start commands' own bytes.
constexpr int PREFIX_SIZE = 5;
// The line spacing, alignment, font and style in front of a printed text.
constexpr int PRINT_HEAD_SIZE = 4;

// The sample registration as a request of the given work mode.
IncomingReg sampleRequest(bool offline = false)
{
    IncomingReg reg = testsupport::sampleRegistration();
    reg.setCashier(CASHIER);
    reg.setOfflineMode(offline);
    return reg;
}

// The records a 0x07 frame carried.
Tlv::Stlv recordsOf(const QByteArray &data)
{
    // Read as the value of a structured record of any tag.
    return Tlv::fromBytes(1, data).toStlv();
}

Tlv::Stlv recordsOf(const QList<QByteArray> &frames)
{
    // Records may be spread over several frames. Each frame is parsed on its own, so a record has
    // to fit within one, and joining them in frame order keeps the sending order for the tag
    // comparisons.
    Tlv::Stlv all;
    for (const QByteArray &frame : frames)
        all += recordsOf(frame);
    return all;
}

} // namespace

// Lets a whole request be a data column of regParameters; it has to stand outside the unnamed
// namespace above.
Q_DECLARE_METATYPE(IncomingReg)

// Registration, the registration preview and closing the storage: the bytes and records the
// controller builds, then the operations through the register worker against the emulator.
class TestFiscalization : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void modeBytes_data();
    void modeBytes();
    void regParameters_data();
    void regParameters();
    void commitReasons_data();
    void commitReasons();

    void registration_data();
    void registration();
    void reRegistrationReasons_data();
    void reRegistrationReasons();
    void registrationFailures_data();
    void registrationFailures();
    void rejectedRequestSendsNothing();
    void failedReadBackAnswersFromRequest();
    void preprintTouchesNoStorage();
    void closeFs_data();
    void closeFs();
    void closeFsFailures_data();
    void closeFsFailures();
    void refusals_data();
    void refusals();

private:
    // A harness with the test cashier (every right) before the worker starts.
    bool prepare();
    bool prepareClosable();
    CoreApiResult run(quint32 operation, const QVariantMap &params);

    // Null until prepare() runs, and so null throughout the tests that only call
    // RegistrationRecords.
    std::unique_ptr<WorkerHarness> h_;
};

void TestFiscalization::initTestCase()
{
    testsupport::useCLocale();
}

void TestFiscalization::cleanup()
{
    // Qt Test calls this after every row, including one that left its test early on a failed
    // check, so the next row cannot meet an old worker or emulator.
    h_.reset();
}

bool TestFiscalization::prepare()
{
    h_ = std::make_unique<WorkerHarness>();
    if (!h_->prepare(0)) {
        // Printed here because the caller's QVERIFY sees only false and would give no reason.
        qWarning("%s", qPrintable(h_->error()));
        return false;
    }
    // With every permission granted, a refused operation in these tests points to the operation's
    // own checks and not to access rights.
    h_->setCashiers({WorkerHarness::cashier(
        1, LOGIN, PASSWORD, PIN, Cashier::Permissions::fromInt(Cashier::ALL_PERMISSIONS))});
    return true;
}

CoreApiResult TestFiscalization::run(quint32 operation, const QVariantMap &params)
{
    // Adds the test login to every operation. The status query in registration() builds its
    // request itself and goes without one.
    return h_->run(WorkerHarness::request(operation, params, LOGIN, PASSWORD));
}

void TestFiscalization::modeBytes_data()
{
    QTest::addColumn<quint32>("modeWord");
    QTest::addColumn<quint32>("conditions");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("extMode");

    QTest::newRow("none") << 0u << 0u << 0x00 << 0x00;
    // The request's mode word has automatic, offline, encryption from bit 0 up; the byte has
    // them the other way round.
    QTest::newRow("automatic") << 0x01u << 0u << 0x04 << 0x00;
    // The middle bit keeps its place, so only the rows before and after it show the reversal: 0x01
    // becomes 0x04 and 0x04 becomes 0x01.
    QTest::newRow("offline") << 0x02u << 0u << 0x02 << 0x00;
    QTest::newRow("encryption") << 0x04u << 0u << 0x01 << 0x00;
    // The upper five bits of the mode byte come from the conditions word and are picked one by
    // one, since no single shift fits: 0x200 goes to 0x08, but 0x04 goes to 0x10.
    QTest::newRow("services only") << 0u << 0x200u << 0x08 << 0x00;
    QTest::newRow("strict forms") << 0u << 0x04u << 0x10 << 0x00;
    QTest::newRow("internet only") << 0u << 0x20u << 0x20 << 0x00;
    QTest::newRow("catering") << 0u << 0x8000u << 0x40 << 0x00;
    QTest::newRow("wholesale") << 0u << 0x10000u << 0x80 << 0x00;
    QTest::newRow("excisable") << 0u << 0x40u << 0x00 << 0x01;
    QTest::newRow("gambling") << 0u << 0x400u << 0x00 << 0x02;
    QTest::newRow("lottery") << 0u << 0x800u << 0x00 << 0x04;
    // The one condition that depends on the mode word: the printer bit is dropped unless automatic
    // mode is set, as the next row shows.
    QTest::newRow("external printer, not automatic") << 0u << 0x02u << 0x00 << 0x00;
    QTest::newRow("external printer, automatic") << 0x01u << 0x02u << 0x04 << 0x08;
    QTest::newRow("marked goods") << 0u << 0x100u << 0x00 << 0x10;
    QTest::newRow("pawnshop") << 0u << 0x1000u << 0x00 << 0x20;
    QTest::newRow("insurance") << 0u << 0x2000u << 0x00 << 0x40;
    QTest::newRow("vending of marked goods") << 0u << 0x4000u << 0x00 << 0x80;
    // Sets all 17 condition bits, including 0x01, 0x08, 0x10 and 0x80, which have no row of their
    // own. Three mode bits and five conditions fill the first byte, the other eight conditions the
    // second.
    QTest::newRow("everything") << 0x07u << 0x1ffffu << 0xff << 0xff;
}

void TestFiscalization::modeBytes()
{
    QFETCH(quint32, modeWord);
    QFETCH(quint32, conditions);
    QFETCH(int, mode);
    QFETCH(int, extMode);

    IncomingReg reg;
    reg.setFlags(modeWord);
    reg.setExtFlags(conditions);
    // The cast matches the int column, as QCOMPARE wants both sides of one type, and makes a
    // failure print a number instead of a character.
    QCOMPARE(int(RegistrationRecords::modeByte(reg)), mode);
    QCOMPARE(int(RegistrationRecords::extModeByte(reg)), extMode);
}

void TestFiscalization::regParameters_data()
{
    QTest::addColumn<IncomingReg>("reg");
    QTest::addColumn<QList<quint16>>("expected");

    // The order is part of the expectation, since the tags are compared as a list.
    const QList<quint16> online{1009, 1013, 1021, 1046, 1060, 1117, 1048, 1187, 1188, 1189};
    QTest::newRow("online") << sampleRequest() << online;
    // Offline mode drops 1046, 1060 and 1117 and leaves the order of the rest alone.
    QTest::newRow("offline") << sampleRequest(true)
                             << QList<quint16>{1009, 1013, 1021, 1048, 1187, 1188, 1189};

    // A valid INN adds 1203 directly after the cashier's 1021.
    IncomingReg withInn = sampleRequest();
    withInn.setCashierInn(QStringLiteral("500100732259"));
    QTest::newRow("cashier with INN")
        << withInn
        << QList<quint16>{1009, 1013, 1021, 1203, 1046, 1060, 1117, 1048, 1187, 1188, 1189};
    // Only the last digit differs from the valid INN above, which breaks its check digit. The
    // record is left out and the list is otherwise the same; the request is not rejected for it.
    IncomingReg badInn = sampleRequest();
    badInn.setCashierInn(QStringLiteral("500100732250"));
    QTest::newRow("cashier with a wrong INN") << badInn << online;

    // An empty cashier name does not remove 1021 here, and the box number is ignored because the
    // mode is not automatic.
    IncomingReg manualNoCashier = sampleRequest();
    manualNoCashier.setCashier(QString());
    manualNoCashier.setBoxId(QStringLiteral("A-17"));
    QTest::newRow("not automatic, no cashier, a box") << manualNoCashier << online;

    // In automatic mode 1036 takes the place of 1021, and 1203 is absent even though the INN is
    // valid.
    IncomingReg automatic = sampleRequest();
    automatic.setAutoMode(true);
    automatic.setCashier(QString());
    automatic.setCashierInn(QStringLiteral("500100732259"));
    automatic.setBoxId(QStringLiteral("A-17"));
    QTest::newRow("automatic, no cashier, a box")
        << automatic << QList<quint16>{1009, 1013, 1036, 1046, 1060, 1117, 1048, 1187, 1188, 1189};

    // The two additional records go to the very end, behind 1189.
    IncomingReg additional = sampleRequest(true);
    additional.setAdditionalParam(QStringLiteral("доп"));
    additional.setAdditionalParamData(hex("01 02"));
    QTest::newRow("additional parameter")
        << additional << QList<quint16>{1009, 1013, 1021, 1048, 1187, 1188, 1189, 1274, 1275};
}

void TestFiscalization::regParameters()
{
    QFETCH(IncomingReg, reg);
    QFETCH(QList<quint16>, expected);

    ModelData model;
    model.setSerial(QStringLiteral("0000000000123456"));
    model.setVersion(QStringLiteral("010"));
    const Tlv::Stlv list = RegistrationRecords::parameters(reg, model);
    QCOMPARE(tags(list), expected);
    // A raw record is tag, length and value, with the numbers low byte first: f5 03 is 0x03f5, or
    // 1013, and 10 00 is 16, the length of the serial. Index 1 holds 1013 in every row.
    QCOMPARE(list.at(1).toRawData(), hex("f5 03 10 00") + "0000000000123456");
    // The position moves with the row, 8 when online and 5 when offline, so it is looked up; 1189
    // directly follows 1188 in each list.
    const int version = expected.indexOf(1188);
    QCOMPARE(list.at(version).toRawData(), hex("a4 04 03 00 30 31 30"));
    // Tag 1189 with a single value byte, 4, the code this test program uses for format 1.2.
    QCOMPARE(list.at(version + 1).toRawData(), hex("a5 04 01 00 04"));
}

void TestFiscalization::commitReasons_data()
{
    QTest::addColumn<quint32>("reasons");
    QTest::addColumn<int>("currentFfd");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<quint32>("expected");

    // Without reasons the result is an empty optional, not a word of zero, so the commit can leave
    // the field out altogether.
    QTest::newRow("registration") << 0u << 2 << false << 0u;
    QTest::newRow("new storage, other format") << 0x01u << 2 << true << 0x01u;
    QTest::newRow("address, format 1.2") << 0x08u << 4 << true << 0x08u;
    // With the storage at another format, 0x40 and 0x200000 join the address reason: 0x08 + 0x40 +
    // 0x200000 = 0x200048.
    QTest::newRow("address, other format") << 0x08u << 2 << true << 0x200048u;
    // Nothing is added once bit 0x01, the new storage, is among the reasons, even though the
    // format differs.
    QTest::newRow("new storage and address, other format") << 0x09u << 2 << true << 0x09u;
}

void TestFiscalization::commitReasons()
{
    QFETCH(quint32, reasons);
    QFETCH(int, currentFfd);
    QFETCH(bool, sent);
    QFETCH(quint32, expected);

    IncomingReg reg;
    reg.setReasons(QFlags<fdf::Reason>::fromInt(reasons));
    const std::optional<quint32> word = RegistrationRecords::commitReasons(reg, quint8(currentFfd));
    QCOMPARE(word.has_value(), sent);
    // Read only when a value is expected, because dereferencing an empty optional is undefined.
    if (sent)
        QCOMPARE(*word, expected);
}

void TestFiscalization::registration_data()
{
    QTest::addColumn<bool>("offline");

    QTest::newRow("online") << false;
    QTest::newRow("offline") << true;
}

void TestFiscalization::registration()
{
    QFETCH(bool, offline);

    QVERIFY(prepare());
    QVERIFY(h_->startWorker());
    const IncomingReg reg = sampleRequest(offline);
    const CoreApiResult result = run(OpFiscalize, reg.toMap());
    QVERIFY(!h_->timedOut());
    QCOMPARE(int(result.result()), 0);
    QCOMPARE(result.descr(), QString());

    // Registration kind 0, format 1.2, printed.
    QCOMPARE(h_->requests(0xA2), QList<QByteArray>{hex("01 98 76 15 03 00 04 01")});
    const Tlv::Stlv records = recordsOf(h_->requests(0x07));
    const QList<quint16> sent = tags(records);
    // Ties the records actually sent to the mode: these are the tags regParameters expects to be
    // missing offline.
    QCOMPARE(sent.contains(1046), !offline);
    QCOMPARE(sent.contains(1060), !offline);
    QCOMPARE(sent.contains(1117), !offline);
    QVERIFY(sent.contains(1189));
    QCOMPARE(records.at(sent.indexOf(1189)).toRawData(), hex("a5 04 01 00 04"));

    const QList<QByteArray> commits = h_->requests(0xA3);
    QCOMPARE(commits.size(), 1);
    const QByteArray commit = commits.first();
    // A registration carries no reasons.
    QCOMPARE(commit.size(), COMMIT_REASONS);
    // Text fields have a fixed width and are filled up with spaces: ten digits take 12 bytes here,
    // and the sixteen of the next field take 20.
    QCOMPARE(commit.mid(5, INN_SIZE), QByteArray("1234567894  "));
    QCOMPARE(commit.mid(17, 20), QByteArray("0000000001034770    "));
    QCOMPARE(int(quint8(commit.at(COMMIT_MODE))), offline ? 0x02 : 0x00);
    QCOMPARE(int(quint8(commit.at(COMMIT_EXT_MODE))), 0);
    // Offline, this field holds twelve zero digits instead of being left blank.
    QCOMPARE(commit.mid(COMMIT_OFD_INN, INN_SIZE),
             offline ? QByteArray("000000000000") : QByteArray("7704211201  "));

    // The answer is the document read back from the storage.
    const QVariantMap data = result.data();
    QCOMPARE(data.value("type").toInt(), 1);
    QCOMPARE(data.value("docNumber").toUInt(), 1u);
    QVERIFY(data.value("fiscalCode").toUInt() != 0);
    QCOMPARE(data.value("fsNumber").toString(), EMULATOR_FS);
    // The number was committed padded to 20 characters, so the padding is cut before it is
    // compared with the request.
    QCOMPARE(data.value("regNumber").toString().trimmed(), reg.regNumber());
    QCOMPARE(data.value("address").toString(), reg.address());
    QCOMPARE((data.value("flags").toUInt() & IncomingReg::OfflineMode) != 0, offline);

    // The register now stands registered, in the requested mode.
    const CoreApiResult status = h_->run(WorkerHarness::request(OpGetStatus));
    QCOMPARE(int(status.result()), 0);
    QCOMPARE(InternalObjectSorage::getRegData().getOfflineMode(), offline);
    QCOMPARE(InternalObjectSorage::getRegData().regNumber().trimmed(), reg.regNumber());
    // Exactly one such line is expected, so reading the document's records a second time would
    // fail here.
    QCOMPARE(h_->log()
                 .matching(QRegularExpression(QStringLiteral("^TLV READING FINISHED \\d+$")))
                 .size(),
             1);
    // Neither the password nor the PIN, in decimal or as the command bytes, reaches the log.
    for (const QString &line : h_->log().all()) {
        // The offending line is given as the message, since the loop would not otherwise show
        // which one matched.
        QVERIFY2(!line.contains(PASSWORD), qPrintable(line));
        QVERIFY2(!line.contains(QString::number(PIN)), qPrintable(line));
        // The PIN as the command carries it, low byte first. Hex text can use either case, so the
        // search ignores it.
        QVERIFY2(!line.contains(QStringLiteral("98761503"), Qt::CaseInsensitive), qPrintable(line));
    }
}

void TestFiscalization::reRegistrationReasons_data()
{
    QTest::addColumn<quint32>("reasons");
    QTest::addColumn<int>("storageFfd");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("sentReasons");

    QTest::newRow("address, storage at 1.2") << 0x08u << 4 << 2 << hex("08 00 00 00");
    // The same address change as above, but with the storage at 1.05 the word becomes 0x200048,
    // sent low byte first as 48 00 20 00.
    QTest::newRow("address, storage at 1.05") << 0x08u << 2 << 2 << hex("48 00 20 00");
    // A new storage is sent as kind 1, the address change alone as kind 2.
    QTest::newRow("new storage, storage at 1.05") << 0x01u << 2 << 1 << hex("01 00 00 00");
}

void TestFiscalization::reRegistrationReasons()
{
    QFETCH(quint32, reasons);
    QFETCH(int, storageFfd);
    QFETCH(int, kind);
    QFETCH(QByteArray, sentReasons);

    QVERIFY(prepare());
    QVERIFY2(h_->registerStorage(), qPrintable(h_->error()));
    // This is a copy, so the changed format takes effect only through setState, and that has to
    // happen before the worker starts.
    EmuState state = h_->emu().state();
    state.storage.ffdCurrent = quint8(storageFfd);
    h_->emu().setState(state);
    QVERIFY(h_->startWorker());
    // registerStorage has made a registration of its own, whose start and commit would otherwise
    // be counted below.
    h_->clearJournal();

    IncomingReg reg = sampleRequest();
    reg.setReasons(QFlags<fdf::Reason>::fromInt(reasons));
    const CoreApiResult result = run(OpFiscalize, reg.toMap());
    QCOMPARE(int(result.result()), 0);

    const QList<QByteArray> starts = h_->requests(0xA2);
    QCOMPARE(starts.size(), 1);
    // The kind is the first byte behind the cashier and password prefix.
    QCOMPARE(int(starts.first().at(PREFIX_SIZE)), kind);
    const QList<QByteArray> commits = h_->requests(0xA3);
    QCOMPARE(commits.size(), 1);
    // Takes everything to the end of the frame, so the comparison also fixes the length of the
    // word at four bytes.
    QCOMPARE(commits.first().mid(COMMIT_REASONS), sentReasons);
    // A repeated registration is document type 11, while the first one in registration() is type
    // 1.
    QCOMPARE(result.data().value("type").toInt(), 11);
    QCOMPARE(result.data().value("docNumber").toUInt(), 2u);
}

void TestFiscalization::registrationFailures_data()
{
    QTest::addColumn<quint16>("failing");
    QTest::addColumn<bool>("cancelled");

    // Nothing is open when the start fails; once it is, every failure cancels it.
    QTest::newRow("start refused") << quint16(0xA2) << false;
    QTest::newRow("records refused") << quint16(0x07) << true;
    QTest::newRow("commit refused") << quint16(0xA3) << true;
}

void TestFiscalization::registrationFailures()
{
    QFETCH(quint16, failing);
    QFETCH(bool, cancelled);

    QVERIFY(prepare());
    QVERIFY(h_->startWorker());
    // The emulator answers the chosen command with 0x512, and the operation has to return that
    // code unchanged.
    h_->fixture().script(failing, 0x512);
    const CoreApiResult result = run(OpFiscalize, sampleRequest().toMap());
    QCOMPARE(int(result.result()), 0x512);
    QVERIFY(result.data().isEmpty());
    // 0x06 is the cancel command. It must go out once when a document was opened and not at all
    // when the start itself failed.
    QCOMPARE(h_->requests(0x06).size(), cancelled ? 1 : 0);
    QCOMPARE(h_->emu().state().lastDocument, 0u);
    // The registration data is reached statically and not through the harness, so a failed attempt
    // must not leave its request there.
    QVERIFY(!InternalObjectSorage::getRegData().isValid());
}

void TestFiscalization::rejectedRequestSendsNothing()
{
    QVERIFY(prepare());
    QVERIFY(h_->startWorker());
    IncomingReg reg = sampleRequest();
    // The sample's number with the last digit changed from 0 to 1, which is enough to make it fail
    // the check.
    reg.setRegNumber(QStringLiteral("0000000001034771"));
    // The preview applies the same check as the registration, with the same code and text.
    for (const quint32 operation : {OpFiscalize, OpPrintPreRegReport}) {
        h_->clearJournal();
        const CoreApiResult result = run(operation, reg.toMap());
        QCOMPARE(int(result.result()), int(ErrBadRegNumber));
        QCOMPARE(result.descr(), QStringLiteral("Некорректный РНМ"));
        // Start, records and printing: the request has to be turned down before it reaches the
        // storage or the printer.
        for (const quint16 code : {0xA2, 0x07, 0x1C3})
            QVERIFY2(h_->requests(code).isEmpty(), qPrintable(QString::number(code, 16)));
    }
}

void TestFiscalization::failedReadBackAnswersFromRequest()
{
    QVERIFY(prepare());
    QVERIFY(h_->startWorker());
    // Fails the read that follows a successful commit, so the document exists but cannot be
    // fetched for the answer.
    h_->fixture().script(0x45, 0x502);
    const IncomingReg reg = sampleRequest();
    const CoreApiResult result = run(OpFiscalize, reg.toMap());

    // The registration stands; the answer carries the read's code and the request's data.
    QCOMPARE(int(result.result()), 0x502);
    QCOMPARE(h_->emu().state().lastDocument, 1u);
    // Cancelling would be wrong here, because the document is already committed and no longer
    // open.
    QCOMPARE(h_->requests(0x06).size(), 0);
    const QVariantMap data = result.data();
    QCOMPARE(data.value("type").toInt(), 1);
    QCOMPARE(data.value("docNumber").toUInt(), 1u);
    // The request cannot supply this value; it is compared with the emulator's archive to show
    // that the committed document's own sign is returned.
    QCOMPARE(data.value("fiscalCode").toUInt(),
             h_->emu().state().archive.documents.value(1).fiscalSign);
    QVERIFY(data.value("dt").toDateTime().isValid());
    QCOMPARE(data.value("fsNumber").toString(), EMULATOR_FS);
    QCOMPARE(data.value("ownerName").toString(), reg.ownerName());
    QCOMPARE(data.value("cashier").toString(), CASHIER);
    QCOMPARE(data.value("registeredWith").toString(), testsupport::sampleRegistration().serial());
    // Three separate fields carry format code 4, and each must be filled without the document
    // having been read.
    QCOMPARE(data.value("fsFfd").toInt(), 4);
    QCOMPARE(data.value("cashboxFfd").toInt(), 4);
    QCOMPARE(data.value("ffd").toInt(), 4);
    QCOMPARE(data.value("registeredWithVersion").toString(), QStringLiteral("010"));
}

void TestFiscalization::preprintTouchesNoStorage()
{
    QVERIFY(prepare());
    QVERIFY2(h_->registerStorage(), qPrintable(h_->error()));
    QVERIFY(h_->startWorker());
    h_->clearJournal();

    IncomingReg reg = sampleRequest();
    reg.setReason(fdf::AddressChange, true);
    CoreTransaction task =
        WorkerHarness::request(OpPrintPreRegReport, reg.toMap(), LOGIN, PASSWORD);
    const CoreApiResult result = h_->run(task);
    QCOMPARE(int(result.result()), 0);
    // The answer repeats the request unchanged, as no document exists to take data from.
    QCOMPARE(result.data(), reg.toMap());

    QStringList printed;
    // The text starts behind the four bytes of layout settings and is encoded in code page 866.
    for (const QByteArray &frame : h_->requests(0x1C3))
        printed << cp866::decode(frame.mid(PRINT_HEAD_SIZE));
    const QString text = printed.join(QLatin1Char('\n'));
    QVERIFY2(text.contains(QStringLiteral("(Предварительная печать)")), qPrintable(text));
    // One registration made so far: the next document is number 2.
    QVERIFY2(text.endsWith(QStringLiteral("ФД 2\tФН ") + EMULATOR_FS), qPrintable(text));
    QCOMPARE(h_->requests(0x1C5).size(), 1);
    // Cancel is on the list too: nothing was opened, so nothing may be cancelled.
    for (const quint16 code : {0xA2, 0x07, 0xA3, 0x06})
        QVERIFY2(h_->requests(code).isEmpty(), qPrintable(QString::number(code, 16)));
    // The preview printed number 2 without using it up.
    QCOMPARE(h_->emu().state().lastDocument, 1u);
}

// A registered storage whose every document the operator has.
bool TestFiscalization::prepareClosable()
{
    if (!prepare() || !h_->registerStorage()) {
        // The harness pointer is checked before its error text is read, so a missing harness
        // prints an empty line instead of crashing.
        qWarning("%s", h_ ? qPrintable(h_->error()) : "");
        return false;
    }
    EmuState state = h_->emu().state();
    // Registering put a document of its own into the queue. Left there, it would have the closing
    // refused with code 32, as the first row of refusals shows.
    state.storage.ofdQueue.clear();
    h_->emu().setState(state);
    return h_->startWorker();
}

void TestFiscalization::closeFs_data()
{
    QTest::addColumn<bool>("readBackFails");

    QTest::newRow("read back") << false;
    QTest::newRow("read-back fails") << true;
}

void TestFiscalization::closeFs()
{
    QFETCH(bool, readBackFails);

    QVERIFY(prepareClosable());
    if (readBackFails)
        h_->fixture().script(0x45, 0x502);
    h_->clearJournal();

    const CoreApiResult result =
        run(OpCloseFs, {{"cashier", CASHIER}, {"additionalParam", QStringLiteral("конец")}});
    // A failed read-back changes the result code, although the storage is closed in both rows.
    QCOMPARE(int(result.result()), readBackFails ? 0x502 : 0);

    const QList<QByteArray> starts = h_->requests(0x04);
    QCOMPARE(starts.size(), 1);
    // Compares the rest of the frame, so 01 must be the only byte behind the prefix.
    QCOMPARE(starts.first().mid(PREFIX_SIZE), hex("01"));
    const QList<quint16> sent = tags(recordsOf(h_->requests(0x07)));
    QCOMPARE(sent, (QList<quint16>{1282, 1021, 1048, 1009, 1187}));
    const QList<QByteArray> commits = h_->requests(0x05);
    QCOMPARE(commits.size(), 1);
    // Five bytes of time come first, as in the registration commit, and then the number padded to
    // 20 characters.
    QCOMPARE(commits.first().mid(5), QByteArray("0000000001034770    "));
    QVERIFY(h_->requests(0x06).isEmpty());
    // 7 is the phase after closing; closeFsFailures expects 3, the phase of a storage still in
    // use.
    QCOMPARE(h_->emu().state().phase, quint8(7));

    // Either way the answer is the whole report, from the storage or from the request.
    const QVariantMap data = result.data();
    QCOMPARE(data.value("type").toInt(), 6);
    // The registration made in prepareClosable is document 1, so the closing report is number 2.
    QCOMPARE(data.value("docNumber").toUInt(), 2u);
    QCOMPARE(data.value("fiscalCode").toUInt(),
             h_->emu().state().archive.documents.value(2).fiscalSign);
    QVERIFY(data.value("dt").toDateTime().isValid());
    QCOMPARE(data.value("fsNumber").toString(), EMULATOR_FS);
    QCOMPARE(data.value("cashier").toString(), CASHIER);
    QCOMPARE(data.value("additionalParam").toString(), QStringLiteral("конец"));
    QCOMPARE(data.value("regNumber").toString().trimmed(), QStringLiteral("0000000001034770"));
}

void TestFiscalization::closeFsFailures_data()
{
    QTest::addColumn<quint16>("failing");
    QTest::addColumn<bool>("cancelled");

    QTest::newRow("start refused") << quint16(0x04) << false;
    QTest::newRow("records refused") << quint16(0x07) << true;
    QTest::newRow("commit refused") << quint16(0x05) << true;
}

void TestFiscalization::closeFsFailures()
{
    QFETCH(quint16, failing);
    QFETCH(bool, cancelled);

    QVERIFY(prepareClosable());
    h_->fixture().script(failing, 0x512);
    const CoreApiResult result = run(OpCloseFs, {{"cashier", CASHIER}});
    QCOMPARE(int(result.result()), 0x512);
    QVERIFY(result.data().isEmpty());
    QCOMPARE(h_->requests(0x06).size(), cancelled ? 1 : 0);
    // A failure at any of the three steps has to leave the storage in use, with the registration
    // still its last document.
    QCOMPARE(h_->emu().state().phase, quint8(3));
    QCOMPARE(h_->emu().state().lastDocument, 1u);
}

void TestFiscalization::refusals_data()
{
    QTest::addColumn<bool>("registered");
    QTest::addColumn<bool>("cycleOpen");
    QTest::addColumn<bool>("queued");
    QTest::addColumn<uint>("operation");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("descr");

    const QString closeFirst = QStringLiteral("Перед перерегистрации ККТ необходимо закрыть смену");
    const QString unsent = QStringLiteral("В ФН есть неотправленные документы");
    // Each row breaks one condition. This one keeps the queue, while the rows with an open shift
    // have it cleared, so codes 32 and 24 cannot be confused.
    QTest::newRow("close, messages wait")
        << true << false << true << uint(OpCloseFs) << 32 << unsent;
    // An unregistered storage has an empty queue, so only the missing registration can be the
    // cause of code 23.
    QTest::newRow("close, not fiscalised") << false << false << false << uint(OpCloseFs) << 23
                                           << QStringLiteral("ККТ не фискализирована");
    QTest::newRow("close, shift open")
        << true << true << false << uint(OpCloseFs) << 24 << closeFirst;
    // Registration and preview are refused with the same code and text as closing while a shift is
    // open.
    QTest::newRow("registration, shift open")
        << true << true << false << uint(OpFiscalize) << 24 << closeFirst;
    QTest::newRow("preview, shift open")
        << true << true << false << uint(OpPrintPreRegReport) << 24 << closeFirst;
}

void TestFiscalization::refusals()
{
    QFETCH(bool, registered);
    QFETCH(bool, cycleOpen);
    QFETCH(bool, queued);
    QFETCH(uint, operation);
    QFETCH(int, code);
    QFETCH(QString, descr);

    QVERIFY(prepare());
    if (cycleOpen)
        QVERIFY2(h_->registerAndOpenCycle(), qPrintable(h_->error()));
    else if (registered)
        QVERIFY2(h_->registerStorage(), qPrintable(h_->error()));
    // Every document made joins the operator's queue; no exchange worker runs to empty it.
    EmuState state = h_->emu().state();
    // Checks the premise before the queue is touched: without a waiting document the first row
    // would prove nothing.
    QCOMPARE(state.storage.ofdQueue.isEmpty(), !registered);
    if (!queued)
        state.storage.ofdQueue.clear();
    h_->emu().setState(state);
    QVERIFY(h_->startWorker());
    h_->clearJournal();

    IncomingReg reg = sampleRequest();
    // On a registered storage the request has to describe a re-registration, so it is given a
    // reason; otherwise the flag stays off.
    reg.setReason(fdf::AddressChange, registered);
    // The same map is sent for closing, although its fields are those of a registration request.
    const CoreApiResult result = run(operation, reg.toMap());
    QCOMPARE(int(result.result()), code);
    QCOMPARE(result.descr(), descr);
    QVERIFY(result.data().isEmpty());
    // 0xA2 and 0x04 are the two start commands, so a refusal must come before any document is
    // opened, filled or printed.
    for (const quint16 sent : {0xA2, 0x04, 0x07, 0x1C3})
        QVERIFY2(h_->requests(sent).isEmpty(), qPrintable(QString::number(sent, 16)));
}

QTEST_GUILESS_MAIN(TestFiscalization)

#include "tst_fiscalization.moc"
