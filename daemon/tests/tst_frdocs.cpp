/*
 * Runs fiscal documents through the register wrapper against the emulated register and its
 * storage, checking result codes, request bytes and the state left behind. A document goes through
 * start, records sent in blocks, then a commit that returns its numbers and sign, or a cancel; the
 * storage phase and the open shift decide which start is taken. init() sets cashier and password
 * for the prefixes, and registerAndOpenCycle() brings the storage to phase 3 with shift 1 open.
 * Reply layouts are tested with scripted replies, which need no open document; totals are read
 * back from counters, report records and saved state files.
 */
#include <QtTest>

#include "data/cashstatusdata.h"
#include "data/regnumber.h"
#include "emucounters.h"
#include "fr/frwrapper.h"
#include "fs/cyclestatus.h"
#include "fs/fscounters.h"
#include "fs/fslifetime.h"
#include "fs/fstotalcounters.h"
#include "tests/frfixture.h"
#include "tests/testsupport.h"
#include "utils/inn.h"

using testsupport::hex;

namespace {

QStringList captured;

void captureHandler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    captured << message;
}

// Requests carry a document time as five bytes, year minus 2000, month, day, hour and minute: 26,
// 3, 1, 10, 15 gives the line below. Seconds have no place in them, so this constant has none.
const QDateTime DOC_DT(QDate(2026, 3, 1), QTime(10, 15), Qt::LocalTime);
const char DOC_DT_HEX[] = "1a 03 01 0a 0f";
// Four different bytes make the byte order visible: the requests below must carry 01 02 03 04
// after the cashier byte.
const quint32 PASSWORD = 0x04030201;

// A record whose raw form is size bytes long.
Tlv recordOfSize(quint16 tag, int size)
{
    return Tlv::fromBytes(tag, QByteArray(size - Tlv::HEAD_SIZE, 'r'));
}

// The totals records (1194, 1157) among a document's records, each with its parsed form.
QList<QPair<Tlv, FsTotalCounters>> totalsIn(const Tlv::Stlv &records)
{
    QList<QPair<Tlv, FsTotalCounters>> out;
    for (const Tlv &tlv : records) {
        FsTotalCounters totals;
        // parseTlv() answers false for a record that holds no totals, which is the filter here.
        // The raw record is kept beside the parsed form because callers check its tag and nested
        // bytes too.
        if (totals.parseTlv(tlv))
            out.append({tlv, totals});
    }
    return out;
}

// The data tables pass these as int, and startDocument() turns them back into a call; a new value
// needs a case there, or it falls to the default and starts a storage close.
enum Start {
    Registration,
    ReRegistration,
    CycleOpen,
    CycleClose,
    Receipt,
    Correction,
    CalcReport,
    FsClose
};

} // namespace

class TestFrDocs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void registrationStartRequest();
    void registrationCommitRequest_data();
    void registrationCommitRequest();
    void receiptStartFlag_data();
    void receiptStartFlag();
    void startLogHidesPassword();
    void blocks_data();
    void blocks();
    void blocksStopAtRejection();
    void receiptCommitReplySize_data();
    void receiptCommitReplySize();
    void receiptTotalTooLarge();
    void documentSequence();
    void shortCommitReplies();
    void phases_data();
    void phases();
    void withoutOpenDocument();
    void cleanStorage();
    void countersFollowDocuments();
    void storageTotalsOnReports_data();
    void storageTotalsOnReports();
    void shiftTimes();
    void receiptReadBackWithCommit_data();
    void receiptReadBackWithCommit();
    void correctionPaymentsInTotals();
    void registrationsCounted();

private:
    // Registers the emulated storage and opens a shift: phase 3, shift 1.
    void registerAndOpenCycle();
    fs::RepCode startDocument(int start);

    QTemporaryDir dir_;
    FrFixture fx_;
};

void TestFrDocs::initTestCase()
{
    testsupport::useCLocale();
    QVERIFY(dir_.isValid());
}

void TestFrDocs::init()
{
    const QString error = fx_.start(dir_.path());
    QVERIFY2(error.isEmpty(), qPrintable(error));
    fx_.fr->setCashier(3);
    fx_.fr->setPassword(int(PASSWORD));
}

void TestFrDocs::cleanup()
{
    fx_.stop();
}

void TestFrDocs::registerAndOpenCycle()
{
    // Registration becomes document 1 and the shift opening document 2, the numbers on which later
    // checks count. A failed QCOMPARE here leaves only this helper, not the test that called it.
    QCOMPARE(fx_.registerAndOpenCycle(DOC_DT), fs::RepCode(0));
    QCOMPARE(fx_.emu->state().phase, quint8(3));
    // The journal is emptied so that requests() in a test finds only what the test itself sent,
    // not the commands of this preparation.
    fx_.emu->clearJournal();
}

fs::RepCode TestFrDocs::startDocument(int start)
{
    switch (start) {
    case Registration:
        return fx_.fr->registrationStart(0, 4, false);
    case ReRegistration:
        return fx_.fr->registrationStart(2, 4, false);
    case CycleOpen:
        return fx_.fr->cycleOpenStart(DOC_DT, false);
    case CycleClose:
        return fx_.fr->cycleCloseStart(DOC_DT, false);
    case Receipt:
        return fx_.fr->receiptStart(DOC_DT, false, false);
    case Correction:
        return fx_.fr->correctionStart(DOC_DT, false, false);
    case CalcReport:
        return fx_.fr->calcReportStart(DOC_DT, false);
    default:
        return fx_.fr->fsCloseStart(false);
    }
}

void TestFrDocs::registrationStartRequest()
{
    QCOMPARE(fx_.fr->registrationStart(0, 4, true), fs::RepCode(0));
    QCOMPARE(fx_.requests(0xA2), QList<QByteArray>{hex("03 01 02 03 04 00 04 01")});
}

void TestFrDocs::registrationCommitRequest_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("withReasons");
    QTest::addColumn<QByteArray>("ofdInn");
    // Bit 0x02 of the mode decides: with it, in 0x02 and 0x03, the wrapper sends twelve zeros
    // although it was given an INN; with 0x01 alone the INN is sent, padded with blanks to twelve.
    QTest::newRow("offline, no reasons") << 0x02 << false << QByteArray("000000000000");
    QTest::newRow("offline, reasons") << 0x03 << true << QByteArray("000000000000");
    QTest::newRow("online") << 0x01 << false << QByteArray("7704211201  ");
}

void TestFrDocs::registrationCommitRequest()
{
    QFETCH(int, mode);
    QFETCH(bool, withReasons);
    QFETCH(QByteArray, ofdInn);
    const RegData reg = testsupport::sampleRegistration();
    QCOMPARE(fx_.fr->registrationStart(0, 4, false), fs::RepCode(0));
    qint32 number = -1;
    quint32 sign = 1;
    std::optional<quint32> reasons;
    // An unset optional must leave the field out altogether, not send zeros, so the request is 52
    // bytes: 5 for the time, 12 and 20 for the padded owner INN and registration number, 3 single
    // bytes and 12 more. With reasons 0x104 the four bytes 04 01 00 00 follow, making 56.
    if (withReasons)
        reasons = 0x00000104;
    QCOMPARE(fx_.fr->registrationCommit(DOC_DT, Inn(reg.ownerInn()),
                                        RegNumber(reg.regNumber(), reg.serial(), reg.ownerInn()),
                                        0x21, quint8(mode), 0x05, Inn(reg.ofdInn()), number, sign,
                                        reasons),
             fs::RepCode(0));
    const QList<QByteArray> sent = fx_.requests(0xA3);
    QCOMPARE(sent.size(), 1);
    QByteArray expected = hex(DOC_DT_HEX) + "1234567894  " + "0000000001034770    ";
    expected += QByteArray(1, char(0x21)) + char(mode) + char(0x05) + ofdInn;
    if (withReasons)
        expected += hex("04 01 00 00");
    QCOMPARE(sent.first(), expected);
    QCOMPARE(sent.first().size(), withReasons ? 56 : 52);
    QCOMPARE(number, 1);
    // On a fresh storage the registration is document 1, so the returned sign can be compared with
    // the one the emulator archived under that number.
    QCOMPARE(sign, fx_.emu->state().archive.documents.value(1).fiscalSign);
}

void TestFrDocs::receiptStartFlag_data()
{
    QTest::addColumn<bool>("print");
    QTest::addColumn<bool>("second");
    QTest::addColumn<QByteArray>("flag");
    QTest::newRow("no print") << false << false << hex("00");
    QTest::newRow("print") << true << false << hex("01");
    // The two flags are not added as separate bits: the second one alone gives 03, the same as
    // both together, so print makes no difference once it is set.
    QTest::newRow("second flag") << false << true << hex("03");
    QTest::newRow("print and second flag") << true << true << hex("03");
}

void TestFrDocs::receiptStartFlag()
{
    QFETCH(bool, print);
    QFETCH(bool, second);
    QFETCH(QByteArray, flag);
    // No shift is open here, so both starts fail with 0x502. That is enough for this test, because
    // a refused request is in the journal all the same and only its bytes matter.
    QCOMPARE(fx_.fr->receiptStart(DOC_DT, print, second), fs::RepCode(0x502));
    QCOMPARE(fx_.fr->correctionStart(DOC_DT, print, second), fs::RepCode(0x502));
    const QByteArray expected = hex("03 01 02 03 04") + hex(DOC_DT_HEX) + flag;
    QCOMPARE(fx_.requests(0x15), QList<QByteArray>{expected});
    QCOMPARE(fx_.requests(0x17), QList<QByteArray>{expected});
}

void TestFrDocs::startLogHidesPassword()
{
    fx_.fr->setPassword(int(0x5A1C7E03));
    captured.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureHandler);
    fx_.fr->receiptStart(DOC_DT, true, false);
    fx_.fr->correctionStart(DOC_DT, true, false);
    qInstallMessageHandler(previous);
    const QString log = captured.join(QLatin1Char('\n'));
    // The logged request keeps its cashier byte and time, with zeros in the place of the password.
    // The last check proves that only the log copy is masked and the request sent still carries
    // the password.
    QVERIFY(log.contains(QStringLiteral("03 00 00 00 00 1a 03 01")));
    QVERIFY2(!log.contains(QStringLiteral("03 7e 1c 5a")), "the password reached the log");
    QCOMPARE(fx_.requests(0x15).first().mid(1, 4), hex("03 7e 1c 5a"));
}

void TestFrDocs::blocks_data()
{
    QTest::addColumn<QList<int>>("records");
    QTest::addColumn<QList<int>>("blocks");
    // Records are joined in order until the next one would take the block past 1024 bytes, and a
    // record is not split: 600 + 500 would be 1100, so they go apart, while 3 x 300 makes one
    // block of 900.
    QTest::newRow("600 and 500") << QList<int>{600, 500} << QList<int>{600, 500};
    QTest::newRow("3 x 300") << QList<int>{300, 300, 300} << QList<int>{900};
    QTest::newRow("1500 first") << QList<int>{1500, 100} << QList<int>{1500, 100};
    // 1000 + 24 is exactly 1024 and still fits; the 4-byte record, a bare head, opens the next
    // block.
    QTest::newRow("exactly 1024") << QList<int>{1000, 24, 4} << QList<int>{1024, 4};
    // A record above the limit goes alone. The 10 bytes waiting before it must be sent first, or
    // the order of the records would change.
    QTest::newRow("large in the middle") << QList<int>{10, 2000, 10} << QList<int>{10, 2000, 10};
    QTest::newRow("none") << QList<int>{} << QList<int>{};
}

void TestFrDocs::blocks()
{
    QFETCH(QList<int>, records);
    QFETCH(QList<int>, blocks);
    registerAndOpenCycle();
    QCOMPARE(fx_.fr->receiptStart(DOC_DT, false, false), fs::RepCode(0));
    Tlv::Stlv list;
    QByteArray raw;
    for (int i = 0; i < records.size(); ++i) {
        list << recordOfSize(quint16(1100 + i), records.at(i));
        raw += list.last().toRawData();
    }
    QCOMPARE(fx_.fr->sendDocumentStlv(list), fs::RepCode(0));
    const QList<QByteArray> sent = fx_.requests(0x07);
    QList<int> sizes;
    for (const QByteArray &block : sent)
        sizes << int(block.size());
    QCOMPARE(sizes, blocks);
    // Joined blocks equal the records one after another, so the cutting adds no bytes, loses none
    // and keeps the order; the next check shows that the storage put them together the same way.
    QCOMPARE(sent.join(), raw);
    QCOMPARE(fx_.emu->state().archive.openRecords, raw);
    // The storage status shows the open receipt and whether it holds records.
    std::optional<FsStatus> status;
    QCOMPARE(fx_.fr->getFsStatus(status), fs::RepCode(0));
    QVERIFY(status.has_value());
    QCOMPARE(status->currentDoc(), quint8(3));
    QCOMPARE(status->hasDocData(), !records.isEmpty());
}

void TestFrDocs::blocksStopAtRejection()
{
    registerAndOpenCycle();
    QCOMPARE(fx_.fr->receiptStart(DOC_DT, false, false), fs::RepCode(0));
    fx_.script(0x07, 0x50B, hex("eb 03"));
    // Two records of 600 do not fit one block, so the list needs three requests. The first is
    // answered with 0x50B, and a count of one request shows that the rest were held back.
    const Tlv::Stlv list{recordOfSize(1030, 600), recordOfSize(1031, 600), recordOfSize(1032, 600)};
    QCOMPARE(fx_.fr->sendDocumentStlv(list), fs::RepCode(0x50B));
    QCOMPARE(fx_.requests(0x07).size(), 1);
    QCOMPARE(fx_.fr->cancelDocument(), fs::RepCode(0));
    QCOMPARE(fx_.emu->state().archive.openType, quint8(0));
}

void TestFrDocs::receiptCommitReplySize_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<quint16>("result");
    // A receipt commit reply has to be exactly ten bytes: two for the receipt number, four for the
    // document number, four for the sign. One byte less or more gives 0x5FF.
    QTest::newRow("9 bytes") << hex("01 00 02 00 00 00 03 00 00") << quint16(0x5FF);
    QTest::newRow("11 bytes") << hex("01 00 02 00 00 00 03 00 00 00 00") << quint16(0x5FF);
    QTest::newRow("10 bytes") << hex("01 00 02 00 00 00 03 00 00 00") << quint16(0);
}

void TestFrDocs::receiptCommitReplySize()
{
    QFETCH(QByteArray, reply);
    QFETCH(quint16, result);
    fx_.script(0x16, 0, reply);
    // The 9s are there to be overwritten: a good reply gives 1, 2 and 3, a reply of the wrong size
    // gives zeros, so stale numbers cannot be taken for a result.
    quint16 receiptNumber = 9;
    qint32 number = 9;
    quint32 sign = 9;
    QCOMPARE(
        fx_.fr->receiptCommit(DOC_DT, 1, testsupport::money(15025), receiptNumber, number, sign),
        fs::RepCode(result));
    QCOMPARE(receiptNumber, quint16(result == 0 ? 1 : 0));
    QCOMPARE(number, result == 0 ? 2 : 0);
    QCOMPARE(sign, result == 0 ? 3u : 0u);
    // The commit request has no cashier and password: five bytes of time, operation type 01 and
    // the total 15025 as five little-endian bytes, b1 3a 00 00 00.
    QCOMPARE(fx_.requests(0x16), QList<QByteArray>{hex(DOC_DT_HEX) + hex("01 b1 3a 00 00 00")});
}

void TestFrDocs::receiptTotalTooLarge()
{
    registerAndOpenCycle();
    QCOMPARE(fx_.fr->receiptStart(DOC_DT, false, false), fs::RepCode(0));
    quint16 receiptNumber = 9;
    qint32 number = 9;
    quint32 sign = 9;
    // The total has five bytes in the request, so 2^40 is the first value that does not fit. The
    // wrapper refuses it before sending, and the receipt stays open in the storage: without the
    // cancel the next start would get 0x502.
    QCOMPARE(fx_.fr->receiptCommit(DOC_DT, 1, testsupport::money(qint64(1) << 40), receiptNumber,
                                   number, sign),
             fs::RepCode(0x1FB));
    QVERIFY(fx_.requests(0x16).isEmpty());
    QCOMPARE(number, 0);
    QCOMPARE(fx_.fr->cancelDocument(), fs::RepCode(0));
    // The largest total that fits goes.
    QCOMPARE(fx_.fr->receiptStart(DOC_DT, false, false), fs::RepCode(0));
    QCOMPARE(fx_.fr->receiptCommit(DOC_DT, 1, testsupport::money((qint64(1) << 40) - 1),
                                   receiptNumber, number, sign),
             fs::RepCode(0));
    // mid(6) skips the five time bytes and the operation type; 2^40 - 1 fills all five bytes of
    // the total with ff.
    QCOMPARE(fx_.requests(0x16).first().mid(6), hex("ff ff ff ff ff"));
}

void TestFrDocs::documentSequence()
{
    registerAndOpenCycle();
    const EmuState opened = fx_.emu->state();
    QVERIFY(opened.cycleOpen);
    QCOMPARE(opened.lastDocument, 2u);

    quint16 receiptNumber = 0;
    qint32 number = 0;
    quint32 sign = 0;
    for (quint16 i = 1; i <= 2; ++i) {
        QCOMPARE(fx_.fr->receiptStart(DOC_DT, false, false), fs::RepCode(0));
        QCOMPARE(fx_.fr->sendDocumentStlv({Tlv::fromString(1030, QStringLiteral("Хлеб"))}),
                 fs::RepCode(0));
        QCOMPARE(fx_.fr->receiptCommit(DOC_DT, 1, testsupport::money(15025), receiptNumber, number,
                                       sign),
                 fs::RepCode(0));
        // Two counters run side by side: the receipt number starts at 1 in the shift, while the
        // document number goes on from the shift opening, so receipts 1 and 2 are documents 3 and
        // 4.
        QCOMPARE(receiptNumber, i);
        QCOMPARE(number, qint32(2 + i));
        QCOMPARE(sign, fx_.emu->state().archive.documents.value(quint32(number)).fiscalSign);
        QVERIFY(sign != 0);
    }

    quint32 calcNumber = 0;
    quint32 calcSign = 0;
    quint32 notSent = 0;
    QDate first;
    QCOMPARE(fx_.fr->calcReportStart(DOC_DT, false), fs::RepCode(0));
    QCOMPARE(fx_.fr->calcReportCommit(calcNumber, calcSign, notSent, first), fs::RepCode(0));
    QCOMPARE(calcNumber, 5u);
    QCOMPARE(notSent, 4u);
    QCOMPARE(first, DOC_DT.date());

    quint16 cycle = 0;
    quint32 flag = 7;
    // Of the starts made in this test only this one asks for printing, which is why the print
    // journal has document 6 alone. The 7 put in flag beforehand shows that the commit writes it.
    QCOMPARE(fx_.fr->cycleCloseStart(DOC_DT, true), fs::RepCode(0));
    QCOMPARE(fx_.fr->cycleCloseCommit(cycle, number, sign, flag), fs::RepCode(0));
    QCOMPARE(cycle, quint16(1));
    QCOMPARE(number, 6);
    QCOMPARE(flag, 0u);
    QVERIFY(!fx_.emu->state().cycleOpen);
    QCOMPARE(fx_.emu->device().printJournal, QStringList{QStringLiteral("document:6")});

    const RegData reg = testsupport::sampleRegistration();
    QCOMPARE(fx_.fr->fsCloseStart(false), fs::RepCode(0));
    QCOMPARE(fx_.fr->fsCloseCommit(DOC_DT, RegNumber(reg.regNumber(), reg.serial(), reg.ownerInn()),
                                   number, sign),
             fs::RepCode(0));
    QCOMPARE(number, 7);
    QCOMPARE(fx_.requests(0x05).first(), hex(DOC_DT_HEX) + "0000000001034770    ");
    QCOMPARE(fx_.emu->state().phase, quint8(7));
    // A closed archive takes no more documents.
    QCOMPARE(fx_.fr->cycleOpenStart(DOC_DT, false), fs::RepCode(0x502));
}

void TestFrDocs::shortCommitReplies()
{
    quint16 cycle = 0;
    qint32 number = 5;
    quint32 sign = 5;
    // No shift is opened here; the scripted reply alone feeds the commit. Unlike the receipt
    // commit, this one accepts a short reply: 07 00 gives the shift number, and the missing
    // document number and sign become 0.
    fx_.script(0x12, 0, hex("07 00"));
    QCOMPARE(fx_.fr->cycleOpenCommit(cycle, number, sign), fs::RepCode(0));
    QCOMPARE(cycle, quint16(7));
    QCOMPARE(number, 0);
    QCOMPARE(sign, 0u);

    // A failed command leaves the out-parameters as they were.
    number = 5;
    fx_.script(0x12, 0x502);
    QCOMPARE(fx_.fr->cycleOpenCommit(cycle, number, sign), fs::RepCode(0x502));
    QCOMPARE(number, 5);

    quint32 flag = 9;
    // Ten bytes hold shift 8, document 10 and sign 11 but no flag, so the 9 is overwritten with 0.
    // With an eleventh byte 02 the flag reads 2.
    fx_.script(0x14, 0, hex("08 00 0a 00 00 00 0b 00 00 00"));
    QCOMPARE(fx_.fr->cycleCloseCommit(cycle, number, sign, flag), fs::RepCode(0));
    QCOMPARE(cycle, quint16(8));
    QCOMPARE(number, 10);
    QCOMPARE(sign, 11u);
    QCOMPARE(flag, 0u);
    fx_.script(0x14, 0, hex("08 00 0a 00 00 00 0b 00 00 00 02"));
    QCOMPARE(fx_.fr->cycleCloseCommit(cycle, number, sign, flag), fs::RepCode(0));
    QCOMPARE(flag, 2u);

    quint32 calcNumber = 0;
    quint32 notSent = 9;
    QDate first(2020, 1, 1);
    fx_.script(0x19, 0, hex("0c 00 00 00 0d 00 00 00"));
    QCOMPARE(fx_.fr->calcReportCommit(calcNumber, sign, notSent, first), fs::RepCode(0));
    QCOMPARE(calcNumber, 12u);
    QCOMPARE(sign, 13u);
    QCOMPARE(notSent, 0u);
    QVERIFY(!first.isValid());

    // A document result that does not decode.
    fx_.script(0x05, 0, hex("01 02 03"));
    QCOMPARE(fx_.fr->fsCloseCommit(DOC_DT, RegNumber(), number, sign), fs::RepCode(0x5FD));
}

void TestFrDocs::phases_data()
{
    QTest::addColumn<int>("phase");
    QTest::addColumn<bool>("cycleOpen");
    QTest::addColumn<int>("start");
    QTest::addColumn<quint16>("result");
    // The number before the colon is the phase. Of the starts tried in phase 1, only a
    // registration is taken. In phase 3 receipts, corrections and the shift close need an open
    // shift, while the shift open and the storage close need none open. The starts tried in phases
    // 7 and 15 are refused.
    QTest::newRow("1: registration") << 1 << false << int(Registration) << quint16(0);
    QTest::newRow("1: re-registration") << 1 << false << int(ReRegistration) << quint16(0x502);
    QTest::newRow("1: receipt") << 1 << false << int(Receipt) << quint16(0x502);
    QTest::newRow("1: shift open") << 1 << false << int(CycleOpen) << quint16(0x502);
    QTest::newRow("1: storage close") << 1 << false << int(FsClose) << quint16(0x502);
    QTest::newRow("3: registration") << 3 << false << int(Registration) << quint16(0x502);
    QTest::newRow("3: re-registration") << 3 << false << int(ReRegistration) << quint16(0);
    QTest::newRow("3: shift open") << 3 << false << int(CycleOpen) << quint16(0);
    QTest::newRow("3: shift open twice") << 3 << true << int(CycleOpen) << quint16(0x502);
    QTest::newRow("3: close with a shift") << 3 << true << int(FsClose) << quint16(0x502);
    QTest::newRow("3: close") << 3 << false << int(FsClose) << quint16(0);
    QTest::newRow("3: shift close, none") << 3 << false << int(CycleClose) << quint16(0x502);
    QTest::newRow("3: receipt, no shift") << 3 << false << int(Receipt) << quint16(0x502);
    QTest::newRow("3: correction, no shift") << 3 << false << int(Correction) << quint16(0x502);
    QTest::newRow("3: receipt") << 3 << true << int(Receipt) << quint16(0);
    QTest::newRow("3: correction") << 3 << true << int(Correction) << quint16(0);
    QTest::newRow("3: shift close") << 3 << true << int(CycleClose) << quint16(0);
    QTest::newRow("3: settlement") << 3 << false << int(CalcReport) << quint16(0);
    QTest::newRow("7: receipt") << 7 << true << int(Receipt) << quint16(0x502);
    QTest::newRow("7: settlement") << 7 << false << int(CalcReport) << quint16(0x502);
    QTest::newRow("15: re-registration") << 15 << false << int(ReRegistration) << quint16(0x502);
}

void TestFrDocs::phases()
{
    QFETCH(int, phase);
    QFETCH(bool, cycleOpen);
    QFETCH(int, start);
    QFETCH(quint16, result);
    // The state is put in place directly, without making the documents that would lead to it, so
    // phase and shift can be combined freely, even phase 7 with an open shift.
    EmuState state = fx_.emu->state();
    state.phase = quint8(phase);
    state.cycleOpen = cycleOpen;
    fx_.emu->setState(state);
    QCOMPARE(startDocument(start), fs::RepCode(result));
    QCOMPARE(fx_.emu->state().archive.openType != 0, result == 0);
    if (result != 0)
        return;
    // A second start while the first is open.
    QCOMPARE(startDocument(start), fs::RepCode(0x502));
}

void TestFrDocs::withoutOpenDocument()
{
    // The bytes are a well-formed record, tag 1072 with the one-byte value "1", so the refusal
    // comes from the missing document. Cancelling with nothing open is no error, so callers may
    // cancel without asking first.
    QCOMPARE(fx_.fr->sendDocumentData(hex("30 04 01 00 31")), fs::RepCode(0x502));
    QCOMPARE(fx_.fr->cancelDocument(), fs::RepCode(0));
    quint16 cycle = 0;
    qint32 number = 0;
    quint32 sign = 0;
    QCOMPARE(fx_.fr->cycleOpenCommit(cycle, number, sign), fs::RepCode(0x502));
    registerAndOpenCycle();
    // A commit of another kind than the open document.
    QCOMPARE(fx_.fr->receiptStart(DOC_DT, false, false), fs::RepCode(0));
    QCOMPARE(fx_.fr->cycleCloseCommit(cycle, number, sign, sign), fs::RepCode(0x502));
    QCOMPARE(fx_.fr->cancelDocument(), fs::RepCode(0));
    quint16 receiptNumber = 0;
    QCOMPARE(fx_.fr->receiptCommit(DOC_DT, 1, testsupport::money(100), receiptNumber, number, sign),
             fs::RepCode(0x502));
    // Still 2, the shift opening: neither refused commits nor cancelled receipts use up a document
    // number.
    QCOMPARE(fx_.emu->state().lastDocument, 2u);
}

void TestFrDocs::cleanStorage()
{
    // Only a debug storage (type byte 0) can be cleared.
    EmuState debug = fx_.emu->state();
    debug.storage.versionType = 0;
    fx_.emu->setState(debug);
    registerAndOpenCycle();
    captured.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureHandler);
    const fs::RepCode code = fx_.fr->cleanDebugFs();
    qInstallMessageHandler(previous);
    QCOMPARE(code, fs::RepCode(0));
    QVERIFY(captured.contains(QStringLiteral("FS_CLEAN")));
    QCOMPARE(fx_.requests(0x60), QList<QByteArray>{hex("16")});
    const EmuState state = fx_.emu->state();
    // Clearing takes the storage back to phase 1 with no documents or registrations but keeps its
    // type, so it still counts as a debug storage. The last start proves that it can be registered
    // anew.
    QCOMPARE(state.phase, quint8(1));
    QCOMPARE(state.lastDocument, 0u);
    QVERIFY(!state.cycleOpen);
    QVERIFY(state.archive.documents.isEmpty());
    QVERIFY(state.archive.registrations.isEmpty());
    QCOMPARE(state.storage.versionType, quint8(0));
    QCOMPARE(startDocument(Registration), fs::RepCode(0));
}

// The receipt blocks of the shift below, in the register's counters or a report's totals: an
// income of 100.00 in cash with VAT 20% of 16.67 and a return of income of 30.00 by card.
template<typename Counters>
void verifyShiftBlocks(const Counters &c)
{
    using testsupport::money;
    // Works for FsCounters and FsTotalCounters alike, as both offer these accessors. The count of
    // 2 leaves corrections out. A failed check returns from this function only, so the callers
    // look at currentTestFailed() after it.
    QCOMPARE(c.count(), 2u);
    QCOMPARE(c.debit().count(), 1u);
    QCOMPARE(c.debit().totalAmount(), money(10000));
    QCOMPARE(c.debit().cash(), money(10000));
    QCOMPARE(c.debit().card(), money(0));
    QCOMPARE(c.debit().vat20(), money(1667));
    QCOMPARE(c.debitRefund().count(), 1u);
    QCOMPARE(c.debitRefund().totalAmount(), money(3000));
    QCOMPARE(c.debitRefund().card(), money(3000));
    QCOMPARE(c.debitRefund().cash(), money(0));
    QCOMPARE(c.credit().count(), 0u);
}

// The shift status, the counters of both types and the drawer through a shift's documents: a
// shift open, two receipts of other operation types and payment forms, a cash-in, a correction,
// the close and the next open; the state file keeps them.
void TestFrDocs::countersFollowDocuments()
{
    using testsupport::money;
    registerAndOpenCycle();
    FsWrapper &fr = *fx_.fr;
    std::optional<CycleStatus> cycle;
    QCOMPARE(fr.getCycleStatus(cycle), fs::RepCode(0));
    QVERIFY(cycle && cycle->opened());
    QCOMPARE(cycle->cycle(), 1);
    QCOMPARE(cycle->receipt(), 0);
    FsCounters shift;
    QCOMPARE(fr.getCounters(0, shift), fs::RepCode(0));
    QCOMPARE(shift.cycle(), quint16(1));
    QCOMPARE(shift.count(), 0u);

    // An income of 100.00 in cash with VAT 20% of 16.67, a return of income of 30.00 by card.
    auto receipt = [&](bool correction, quint8 operationType, qint64 total, const Tlv::Stlv &pay) {
        fs::RepCode code = correction ? fr.correctionStart(DOC_DT, false, false)
                                      : fr.receiptStart(DOC_DT, false, false);
        if (code == fs::REP_OK)
            code = fr.sendDocumentStlv(pay);
        FrFixture::MadeReceipt made;
        if (code == fs::REP_OK)
            code = fr.receiptCommit(DOC_DT, operationType, money(total), made.receiptNumber,
                                    made.number, made.sign);
        return code;
    };
    // Tag 1031 is the cash part, 1081 the card part and 1102 the VAT at 20%: 100.00 includes 100 x
    // 20 / 120 = 16.67. The split reaches the counters through these records, not through the
    // commit, which is given just the operation type and the total.
    QCOMPARE(receipt(false, 1, 10000,
                     {Tlv::fromVln(1031, 10000), Tlv::fromVln(1081, 0), Tlv::fromVln(1102, 1667)}),
             fs::RepCode(0));
    QCOMPARE(receipt(false, 2, 3000, {Tlv::fromVln(1031, 0), Tlv::fromVln(1081, 3000)}),
             fs::RepCode(0));
    QCOMPARE(fr.cashIn(money(5000)), fs::RepCode(0));
    QCOMPARE(receipt(true, 1, 2000, {Tlv::fromVln(1031, 2000), Tlv::fromUInt8(1173, 0)}),
             fs::RepCode(0));

    QCOMPARE(fr.getCycleStatus(cycle), fs::RepCode(0));
    QCOMPARE(cycle->cycle(), 1);
    // The correction takes a receipt number too, so the shift stands at 3, although count() in the
    // counters stays at 2 and the correction is counted apart.
    QCOMPARE(cycle->receipt(), 3);
    for (const quint8 type : {quint8(0), quint8(1)}) {
        FsCounters c;
        QCOMPARE(fr.getCounters(type, c), fs::RepCode(0));
        QCOMPARE(c.cycle(), quint16(1));
        verifyShiftBlocks(c);
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(c.corrections().count(), 1u);
        QCOMPARE(c.corrections().debit().count(), 1u);
        QCOMPARE(c.corrections().debit().amount(), money(2000));
    }
    // The drawer: the cash-in, the income's cash and the correction's.
    CashStatusData cash;
    QCOMPARE(fr.readCashStatus(cash), fs::RepCode(0));
    QCOMPARE(cash.cycleIntroductions(), quint16(1));
    QCOMPARE(cash.cycleIntroductionSumm(), money(5000));
    // 50.00 put in, 100.00 cash from the receipt and 20.00 from the correction make 170.00. The
    // refund of 30.00 went to a card and leaves the drawer alone.
    QCOMPARE(cash.cash(), money(17000));

    // Closing keeps every total; the next shift starts its own afresh.
    quint16 closed = 0;
    qint32 number = 0;
    QCOMPARE(fx_.closeCycle(DOC_DT, &closed, &number), fs::RepCode(0));
    QCOMPARE(closed, quint16(1));
    QCOMPARE(fr.getCounters(0, shift), fs::RepCode(0));
    QCOMPARE(shift.count(), 2u);
    // Its report carries the shift's totals and the storage's.
    quint16 docType = 0;
    Tlv::Stlv records;
    QCOMPARE(fr.readTlvDoc(quint32(number), docType, records), fs::RepCode(0));
    QList<quint16> totalsTags;
    for (const Tlv &tlv : records) {
        // Open, two receipts, correction, close; three of them receipts.
        if (tlv.tag() == 1111 || tlv.tag() == 1118) {
            QCOMPARE(tlv.toUInt32(), tlv.tag() == 1111 ? 5u : 3u);
            totalsTags << tlv.tag();
        }
        FsTotalCounters totals;
        // Two records pass this filter, 1194 for the shift and 1157 for the storage, with equal
        // content after a single shift. The tag list checked after the loop also catches a missing
        // or doubled record, which the loop itself would not notice.
        if (!totals.parseTlv(tlv))
            continue;
        totalsTags << tlv.tag();
        verifyShiftBlocks(totals);
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(totals.corrections().count(), 1u);
        QCOMPARE(totals.corrections().debit().count(), 1u);
        QCOMPARE(totals.corrections().debit().totalAmount(), money(2000));
    }
    QCOMPARE(totalsTags, (QList<quint16>{1111, 1118, 1194, 1157}));
    QCOMPARE(fr.cycleOpenStart(DOC_DT, false), fs::RepCode(0));
    quint16 opened = 0;
    quint32 sign = 0;
    QCOMPARE(fr.cycleOpenCommit(opened, number, sign), fs::RepCode(0));
    QCOMPARE(opened, quint16(2));
    QCOMPARE(fr.getCycleStatus(cycle), fs::RepCode(0));
    QCOMPARE(cycle->cycle(), 2);
    QCOMPARE(cycle->receipt(), 0);
    QCOMPARE(fr.getCounters(0, shift), fs::RepCode(0));
    QCOMPARE(shift.cycle(), quint16(2));
    QCOMPARE(shift.count(), 0u);
    QCOMPARE(shift.corrections().count(), 0u);
    FsCounters total;
    QCOMPARE(fr.getCounters(1, total), fs::RepCode(0));
    QCOMPARE(total.count(), 2u);
    QCOMPARE(total.corrections().count(), 1u);
    // Opening shift 2 resets the shift's own figures only: its cash-ins go to 0, the cash-ins in
    // total stay at 1, and the money stays in the drawer.
    QCOMPARE(fr.readCashStatus(cash), fs::RepCode(0));
    QCOMPARE(cash.cycleIntroductions(), quint16(0));
    QCOMPARE(cash.totalIntroductions(), quint16(1));
    QCOMPARE(cash.cash(), money(17000));

    // The state file keeps the totals: an emulator started on it answers the same.
    const EmuState state = fx_.emu->state();
    const QString path = dir_.filePath(QStringLiteral("counters.json"));
    QVERIFY(state.save(path));
    const EmuState back = EmuState::load(path);
    QCOMPARE(back.storage.counters, state.storage.counters);
    QCOMPARE(back.storage.cycleNumber, quint16(2));
    QCOMPARE(back.storage.receiptNumber, quint16(0));
    QCOMPARE(back.drawer, emucounters::drawerRecord(fx_.emu->device()));
    // This emulator is not started; naming the state file is enough for it to load the state.
    // Comparing the whole JSON covers fields that have no check of their own.
    RegisterEmulator again;
    again.setStateFile(path);
    QCOMPARE(emucounters::drawerRecord(again.device()), back.drawer);
    QCOMPARE(again.state().toJson(), state.toJson());
}

void TestFrDocs::storageTotalsOnReports_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<quint16>("type");
    QTest::newRow("re-registration") << int(ReRegistration) << quint16(11);
    QTest::newRow("settlement report") << int(CalcReport) << quint16(21);
    QTest::newRow("storage close") << int(FsClose) << quint16(6);
}

// A re-registration, a settlement report and a storage close carry the storage's totals (1157)
// as the register has them; the registration before any receipt does not.
void TestFrDocs::storageTotalsOnReports()
{
    using testsupport::money;
    QFETCH(int, start);
    QFETCH(quint16, type);
    registerAndOpenCycle();
    FsWrapper &fr = *fx_.fr;
    quint16 docType = 0;
    Tlv::Stlv records;
    QCOMPARE(fr.readTlvDoc(1, docType, records), fs::RepCode(0));
    QCOMPARE(docType, quint16(1));
    for (const Tlv &tlv : records)
        QVERIFY(tlv.tag() != 1157);

    FrFixture::MadeReceipt made;
    QCOMPARE(fx_.makeReceipt(DOC_DT, money(10000), made), fs::RepCode(0));
    // The storage close is refused while a shift is open, as phases() shows; the settlement report
    // runs within one, so the shift is left open for it.
    if (start != CalcReport)
        QCOMPARE(fx_.closeCycle(DOC_DT), fs::RepCode(0));
    // Taken after the possible shift close, which uses up a number itself, so it is the number the
    // report must get.
    const quint32 number = fx_.emu->state().lastDocument + 1;
    if (start == ReRegistration) {
        QCOMPARE(fx_.registerStorage(DOC_DT, 2, 0, quint32(1)), fs::RepCode(0));
    } else if (start == CalcReport) {
        QCOMPARE(fr.calcReportStart(DOC_DT, false), fs::RepCode(0));
        quint32 reportNumber = 0;
        quint32 sign = 0;
        quint32 notSent = 0;
        QDate first;
        QCOMPARE(fr.calcReportCommit(reportNumber, sign, notSent, first), fs::RepCode(0));
    } else {
        QCOMPARE(fr.fsCloseStart(false), fs::RepCode(0));
        const RegData reg = testsupport::sampleRegistration();
        qint32 closeNumber = 0;
        quint32 sign = 0;
        QCOMPARE(fr.fsCloseCommit(DOC_DT, RegNumber(reg.regNumber(), reg.serial(), reg.ownerInn()),
                                  closeNumber, sign),
                 fs::RepCode(0));
    }
    QCOMPARE(fx_.emu->state().lastDocument, number);
    QCOMPARE(fr.readTlvDoc(number, docType, records), fs::RepCode(0));
    QCOMPARE(docType, type);
    QList<quint16> totalsTags;
    for (const auto &[tlv, totals] : totalsIn(records)) {
        totalsTags << tlv.tag();
        QCOMPARE(totals.type(), quint8(1));
        QCOMPARE(totals.count(), 1u);
        QCOMPARE(totals.debit().count(), 1u);
        QCOMPARE(totals.debit().totalAmount(), money(10000));
        QCOMPARE(totals.debitRefund().count(), 0u);
        QCOMPARE(totals.corrections().count(), 0u);
    }
    // A single entry 1157 also says that these documents have no shift totals 1194, which
    // totalsIn() would have listed.
    QCOMPARE(totalsTags, QList<quint16>{1157});
}

// The register answers the times of the last shift open and close by its own clock (0x100),
// as UnixTime of the instant, and keeps them with the state.
void TestFrDocs::shiftTimes()
{
    // The register's clock an hour behind the host's.
    const qint64 behind = 3600;
    EmuDevice device = fx_.emu->device();
    // The offset makes the two clocks distinguishable: with equal clocks the test could not tell
    // whether a time came from the register or from the host. DOC_DT, passed to the documents
    // below, plays no part in these times.
    device.clockOffset = -behind;
    fx_.emu->setDevice(device);
    FsWrapper &fr = *fx_.fr;
    QDateTime open;
    QDateTime close;
    QCOMPARE(fr.readCycleDts(open, close), fs::RepCode(0));
    QVERIFY(!open.isValid());
    QVERIFY(!close.isValid());

    registerAndOpenCycle();
    QCOMPARE(fr.readCycleDts(open, close), fs::RepCode(0));
    QVERIFY(open.isValid());
    QVERIFY(!close.isValid());
    // An hour ago by the host's clock, give or take the time the steps took.
    const qint64 ago = open.secsTo(QDateTime::currentDateTime());
    // At least 3600 seconds and less than 4200: the 600 on top allow for a slow run.
    QVERIFY2(ago >= behind && ago < behind + 600, qPrintable(QString::number(ago)));

    QCOMPARE(fx_.closeCycle(DOC_DT), fs::RepCode(0));
    QDateTime openAfter;
    QCOMPARE(fr.readCycleDts(openAfter, close), fs::RepCode(0));
    QCOMPARE(openAfter, open);
    QVERIFY(close.isValid());
    QVERIFY(close >= open);
    QVERIFY(close.secsTo(QDateTime::currentDateTime()) >= behind);

    // An emulator started on the state file answers the same times and keeps the clock.
    const QString path = dir_.filePath(QStringLiteral("times.json"));
    QVERIFY(fx_.emu->state().save(path));
    RegisterEmulator again;
    again.setStateFile(path);
    QCOMPARE(again.device().clockOffset, -behind);
    QCOMPARE(QDateTime::fromSecsSinceEpoch(again.device().cycleOpen, Qt::UTC), open);
    QCOMPARE(QDateTime::fromSecsSinceEpoch(again.device().cycleClose, Qt::UTC), close);
}

void TestFrDocs::receiptReadBackWithCommit_data()
{
    QTest::addColumn<quint8>("operationType");
    QTest::addColumn<qint64>("total");
    // The operation type (1054) and the total (1020) as the storage answers them.
    QTest::addColumn<QByteArray>("records");
    // 1e 04 is tag 1054 with length 1 and value 01; fc 03 is tag 1020 with length 2 and 32 cd,
    // which is 0xcd32 = 52530. The total takes only as many bytes as it needs.
    QTest::newRow("sale of 525.30") << quint8(1) << qint64(52530)
                                    << hex("1e04 0100 01"
                                           "fc03 0200 32cd");
    QTest::newRow("return of 100.00") << quint8(2) << qint64(10000)
                                      << hex("1e04 0100 02"
                                             "fc03 0200 1027");
}

// A receipt read back from the storage carries the operation type and the total of its commit,
// which its records did not hold.
void TestFrDocs::receiptReadBackWithCommit()
{
    QFETCH(quint8, operationType);
    QFETCH(qint64, total);
    QFETCH(QByteArray, records);
    registerAndOpenCycle();
    FsWrapper &fr = *fx_.fr;
    FrFixture::MadeReceipt made;
    QCOMPARE(fr.receiptStart(DOC_DT, false, false), fs::RepCode(0));
    QCOMPARE(fr.sendDocumentStlv({Tlv::fromString(1030, QStringLiteral("Хлеб")),
                                  Tlv::fromVln(1031, quint64(total))}),
             fs::RepCode(0));
    QCOMPARE(fr.receiptCommit(DOC_DT, operationType, testsupport::money(total), made.receiptNumber,
                              made.number, made.sign),
             fs::RepCode(0));
    quint16 docType = 0;
    Tlv::Stlv read;
    QCOMPARE(fr.readTlvDoc(quint32(made.number), docType, read), fs::RepCode(0));
    QCOMPARE(docType, quint16(3));
    QByteArray committed;
    int found = 0;
    for (const Tlv &tlv : read) {
        if (tlv.tag() == 1054 || tlv.tag() == 1020) {
            // The raw forms are joined in the order read, so the comparison also fixes that 1054
            // comes before 1020.
            committed += tlv.toRawData();
            ++found;
        }
    }
    QCOMPARE(found, 2);
    QCOMPARE(committed.toHex(' '), records.toHex(' '));
}

// Corrections paid in cash and by card: the correction blocks (1133) of a shift's (1194) and the
// storage's (1157) totals carry their payment sums, which the 0x36 reply leaves out.
void TestFrDocs::correctionPaymentsInTotals()
{
    using testsupport::money;
    registerAndOpenCycle();
    FsWrapper &fr = *fx_.fr;
    auto correction = [&](qint64 total, const Tlv::Stlv &pay) {
        fs::RepCode code = fr.correctionStart(DOC_DT, false, false);
        if (code == fs::REP_OK)
            code = fr.sendDocumentStlv(pay + Tlv::Stlv{Tlv::fromUInt8(1173, 0)});
        FrFixture::MadeReceipt made;
        if (code == fs::REP_OK)
            code = fr.receiptCommit(DOC_DT, 1, money(total), made.receiptNumber, made.number,
                                    made.sign);
        return code;
    };
    QCOMPARE(correction(2000, {Tlv::fromVln(1031, 2000)}), fs::RepCode(0));
    QCOMPARE(correction(1500, {Tlv::fromVln(1081, 1500)}), fs::RepCode(0));
    // The register's counters stay as they were: count and amount.
    FsCounters counters;
    QCOMPARE(fr.getCounters(1, counters), fs::RepCode(0));
    QCOMPARE(counters.corrections().debit().count(), 2u);
    QCOMPARE(counters.corrections().debit().amount(), money(3500));

    qint32 number = 0;
    QCOMPARE(fx_.closeCycle(DOC_DT, nullptr, &number), fs::RepCode(0));
    quint16 docType = 0;
    Tlv::Stlv records;
    QCOMPARE(fr.readTlvDoc(quint32(number), docType, records), fs::RepCode(0));
    // 1145 { 1135: 2, 1201: 35.00, 1136: 20.00, 1138: 15.00, 1218, 1219, 1220: 0 }
    const QByteArray debit = hex("7904 2900"
                                 "6f04 0400 02000000"
                                 "b104 0200 ac0d"
                                 "7004 0200 d007"
                                 "7204 0200 dc05"
                                 "c204 0100 00"
                                 "c304 0100 00"
                                 "c404 0100 00");
    QList<quint16> totalsTags;
    for (const auto &[tlv, totals] : totalsIn(records)) {
        totalsTags << tlv.tag();
        // The totals nest three deep: 1194 or 1157 holds the corrections 1133, which hold the
        // operation block 1145. That block's length 0x29 is 41 bytes: 8 for the count, 6 for each
        // of the three sums and 5 for each of the three zeros, which still take one byte of value.
        const Tlv corrections = tlv.toStlvMap().value(1133);
        QCOMPARE(corrections.toStlvMap().value(1145).toRawData().toHex(' '), debit.toHex(' '));
        const FsShortOperationCounters &paid = totals.corrections().debit();
        QCOMPARE(paid.totalAmount(), money(3500));
        QCOMPARE(paid.cash(), money(2000));
        QCOMPARE(paid.card(), money(1500));
        QCOMPARE(totals.corrections().debitRefund().count(), 0u);
    }
    QCOMPARE(totalsTags, (QList<quint16>{1194, 1157}));
}

// A registration and a re-registration: the lifetime record (0x32) counts both, one fewer left,
// and an emulator started again on its state file answers the same.
void TestFrDocs::registrationsCounted()
{
    const QString path = dir_.filePath(QStringLiteral("registrations.json"));
    QFile::remove(path);
    fx_.emu->setStateFile(path);
    std::optional<FsLifeTime> before;
    QCOMPARE(fx_.fr->getFsLifeTime(before), fs::RepCode(0));
    QVERIFY(before);
    QCOMPARE(fx_.registerStorage(DOC_DT), fs::RepCode(0));
    std::optional<FsLifeTime> first;
    QCOMPARE(fx_.fr->getFsLifeTime(first), fs::RepCode(0));
    QCOMPARE(first->regsCount(), 1);
    QCOMPARE(fx_.registerStorage(DOC_DT, 2, 0, quint32(2)), fs::RepCode(0));
    QCOMPARE(fx_.emu->state().archive.registrations.size(), 2);

    // Run 0 asks the emulator that made the registrations; run 1 stops it and starts the fixture
    // again on the same file. The test saves nothing itself, so the second answer shows that the
    // emulator writes its file along the way.
    for (int run = 0; run < 2; ++run) {
        if (run == 1) {
            fx_.stop();
            const QString error = fx_.start(dir_.path());
            QVERIFY2(error.isEmpty(), qPrintable(error));
            fx_.emu->setStateFile(path);
        }
        std::optional<FsLifeTime> life;
        QCOMPARE(fx_.fr->getFsLifeTime(life), fs::RepCode(0));
        QVERIFY(life);
        QCOMPARE(life->regsCount(), 2);
        // Compared with the value after the first registration, so exactly one is used up by the
        // second; the expiry stays what it was before both.
        QCOMPARE(life->availableRegs(), first->availableRegs() - 1);
        QCOMPARE(life->expiredDt(), before->expiredDt());
    }
}

// The guiless main runs on QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestFrDocs)
#include "tst_frdocs.moc"
