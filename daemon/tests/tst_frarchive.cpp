/*
 * Drives the archive calls of the wrapper `fx_.fr` against an emulated storage and checks both
 * sides: the result the caller gets and the bytes that went out. Each test starts from a freshly
 * started fixture, makes the documents it needs through the normal start and commit calls, then
 * reads them back by document number, registration number or tag. Replies the emulator would not
 * give by itself are scripted per command code. Many tests pass in an output that is already
 * filled, so that a failed call has to be seen clearing it.
 */
#include <QtTest>

#include "data/regdata.h"
#include "docs/regdoc.h"
#include "docs/reregdoc.h"
#include "fr/frwrapper.h"
#include "fs/fsarchivereportbase.h"
#include "fs/fsfullstatus.h"
#include "fs/fstransportstate.h"
#include "tests/frfixture.h"
#include "tests/testsupport.h"

using testsupport::hex;

namespace {

// In storage form the date-time is five bytes: year minus 2000, month, day, hour, minute. So
// 2026-03-01 10:15 becomes 1a 03 01 0a 0f, the constant below; the two must change together.
const QDateTime DOC_DT(QDate(2026, 3, 1), QTime(10, 15), Qt::LocalTime);
const char DOC_DT_HEX[] = "1a 03 01 0a 0f";
// Cashier 3 with password 0x04030201: the prefix of 0x40, 0x41, 0x43 and 0x105.
const char PREFIX_HEX[] = "03 01 02 03 04";
// A shift-open body: date-time, number 9, sign 0x0A, shift 1.
const char CYCLE_OPEN_BODY_HEX[] = "1a 03 01 0a 0f 09 00 00 00 0a 00 00 00 01 00";

// Builds by hand the status that findLastDocument takes as an argument, so a test can claim any
// last document number without making that many documents. Phase 3 is what makes it count as
// fiscal; a default FsFullStatus serves as the opposite case.
FsFullStatus fiscalStatus(quint32 lastFd)
{
    FsStatus status;
    status.setPhase(3);
    status.setLastFd(lastFd);
    status.setSerial(QStringLiteral("9999078900012345"));
    FsFullStatus full;
    full.setStatus(status);
    return full;
}

// The numbers of the documents that 0x40 asked for, in order.
QList<qint32> askedNumbers(const QList<QByteArray> &requests)
{
    QList<qint32> out;
    // The number follows the five prefix bytes, one for the cashier and four for the password, in
    // little-endian order. Each request must therefore hold at least nine bytes.
    for (const QByteArray &r : requests)
        out << qFromLittleEndian<qint32>(r.constData() + 5);
    return out;
}

} // namespace

// Qt Test calls the private slots in the order declared. A slot whose name ends in _data only
// fills the table for the test of the same name, which then runs once per row.
class TestFrArchive : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void receiptRoundTrip();
    void receiptReachesTheOperator();
    void documentKinds();
    void findDocumentReplies_data();
    void findDocumentReplies();
    void findDocumentPrefix();
    void findLastDocument_data();
    void findLastDocument();
    void findLastDocumentFound();
    void tickets();
    void readWord42();
    void findRegDocumentRequest_data();
    void findRegDocumentRequest();
    void registrationReports();
    void readRegParam();
    void readTlvDocEnd_data();
    void readTlvDocEnd();
    void readTlvDocBlocks();
    void readRegData();
    void readRegDataFailure();
    void readRegDataEmpty();
    void readRegDoc();
    void printFsDocument();
    void stateFile();

private:
    // Lives as long as the test object, while the fixture is restarted around every test. A file
    // left here by one test is still there for the next.
    QTemporaryDir dir_;
    FrFixture fx_;
};

// Runs once, before the first test. If a check fails here, Qt Test runs none of the tests.
void TestFrArchive::initTestCase()
{
    testsupport::useCLocale();
    QVERIFY(dir_.isValid());
}

// Runs before every test and every data row. The password 0x04030201 goes out little-endian as 01
// 02 03 04 after cashier 03, which is what PREFIX_HEX spells; changing either value here breaks
// the request comparisons.
void TestFrArchive::init()
{
    const QString error = fx_.start(dir_.path());
    QVERIFY2(error.isEmpty(), qPrintable(error));
    fx_.fr->setCashier(3);
    fx_.fr->setPassword(0x04030201);
}

// Runs after a failed test too, because a failing QCOMPARE only returns from the test function.
void TestFrArchive::cleanup()
{
    fx_.stop();
}

// Writes one receipt and reads it back in both ways: as the short archive report through 0x40, and
// as the full record list through 0x45 and 0x46.
void TestFrArchive::receiptRoundTrip()
{
    QCOMPARE(fx_.registerAndOpenCycle(DOC_DT), fs::RepCode(0));
    // The first two records are small and the third is 700 bytes of value plus a 4-byte header,
    // large enough to force the read into several blocks.
    const Tlv::Stlv records{Tlv::fromString(1030, QStringLiteral("Хлеб")),
                            Tlv::fromFvln(1023, FixNumber(1000, 2000)),
                            Tlv::fromBytes(1162, QByteArray(700, 'm'))};
    QCOMPARE(fx_.fr->receiptStart(DOC_DT, false, false), fs::RepCode(0));
    QCOMPARE(fx_.fr->sendDocumentStlv(records), fs::RepCode(0));
    quint16 receiptNumber = 0;
    qint32 number = 0;
    quint32 sign = 0;
    QCOMPARE(
        fx_.fr->receiptCommit(DOC_DT, 1, testsupport::money(15025), receiptNumber, number, sign),
        fs::RepCode(0));
    // The registration is document 1 and the shift opening is document 2, so the receipt is 3.
    QCOMPARE(number, 3);
    QVERIFY(sign != 0);

    PFsArchiveReportBase doc;
    QCOMPARE(fx_.fr->findDocument(number, doc, {QStringLiteral("head")}, false), fs::RepCode(0));
    QVERIFY(doc);
    QCOMPARE(int(doc->type()), 3);
    QCOMPARE(doc->docNumber(), quint32(number));
    QCOMPARE(doc->fiscalCode(), sign);
    QCOMPARE(doc->docDt(), QDateTime(DOC_DT.date(), DOC_DT.time()));
    QCOMPARE(doc->amount(), testsupport::money(15025));
    QVERIFY(!doc->hasTicket());
    QCOMPARE(doc->headerLines(), QStringList{QStringLiteral("head")});
    // After the prefix come the document number in four bytes and the print flag, here 0 because
    // the last argument is false.
    QCOMPARE(fx_.requests(0x40).last(), hex(PREFIX_HEX) + hex("03 00 00 00 00"));
    // The archive body as the storage keeps it.
    QByteArray body = hex(DOC_DT_HEX) + hex("03 00 00 00");
    // The sign is followed by the operation type 01 and the total in five little-endian bytes:
    // 15025 is 0x3AB1, so b1 3a 00 00 00. With five bytes of date-time and four each for number
    // and sign, the body is 19 bytes long.
    body += QByteArray(reinterpret_cast<const char *>(&sign), 4) + hex("01 b1 3a 00 00 00");
    // data() keeps the whole reply, so the body is preceded by two bytes: the document type 03 and
    // the ticket flag 00.
    QCOMPARE(doc->data(), hex("03 00") + body);

    quint16 type = 0;
    Tlv::Stlv read;
    QCOMPARE(fx_.fr->readTlvDoc(quint32(number), type, read), fs::RepCode(0));
    QCOMPARE(type, quint16(3));
    // The records that were sent come first and in their own order; the eight from 1012 on are
    // added by the storage. The indexes used below rely on this order, for example 3 for the
    // date-time and 6 for the sign.
    QCOMPARE(testsupport::tags(read),
             (QList<quint16>{1030, 1023, 1162, 1012, 1040, 1041, 1077, 1038, 1042, 1054, 1020}));
    QCOMPARE(read.mid(0, 3), records);
    QCOMPARE(read.at(4).toUInt32(), quint32(number));
    QCOMPARE(read.at(6).toUInt32(), sign);
    QCOMPARE(read.at(5).toString(), fx_.emu->state().serial);
    QCOMPARE(read.at(3).toDateTime(), QDateTime(DOC_DT.date(), DOC_DT.time()));
    // The operation type and the total of the commit.
    QCOMPARE(read.at(9).toRawData(), hex("1e04 0100 01"));
    // The same total takes only two bytes here, against five in the archive body: fc03 is 1020,
    // the length is 2, and b13a is 15025.
    QCOMPARE(read.at(10).toRawData(), hex("fc03 0200 b13a"));
    // Blocks of whole records: the 704-byte record came alone.
    const QList<QByteArray> blocks = fx_.requests(0x46);
    QCOMPARE(blocks.size(), 4);
    QCOMPARE(fx_.requests(0x45), QList<QByteArray>{hex("03 00 00 00")});
}

void TestFrArchive::receiptReachesTheOperator()
{
    // Every signed document joins the operator's queue; its ticket marks it in the archive.
    QCOMPARE(fx_.registerAndOpenCycle(DOC_DT), fs::RepCode(0));
    FrFixture::MadeReceipt made;
    QCOMPARE(fx_.makeReceipt(DOC_DT, testsupport::money(100), made), fs::RepCode(0));
    const qint32 number = made.number;

    std::optional<FsTransportState> transport;
    QCOMPARE(fx_.fr->getTransportState(transport), fs::RepCode(0));
    // The queue holds the registration and the shift opening as well as the receipt, so its length
    // equals the receipt's document number and it begins at document 1.
    QCOMPARE(transport->messagesCount(), quint16(number));
    QCOMPARE(transport->firstDocNumber(), 1u);
    // Each message has to be read and then answered with a ticket before the next one. After as
    // many rounds as there are documents the queue is empty, and the receipt, being last, has its
    // ticket.
    for (int i = 0; i < number; ++i) {
        QByteArray message;
        QCOMPARE(fx_.fr->readMessageForOfd(message), fs::RepCode(0));
        QVERIFY(!message.isEmpty());
        quint8 fsCode = 0;
        quint8 ofdCode = 0;
        Tlv tlv;
        QByteArray dump;
        QCOMPARE(fx_.fr->sendOfdTicket(hex("aa"), fsCode, ofdCode, tlv, dump), fs::RepCode(0));
    }
    QCOMPARE(fx_.fr->getTransportState(transport), fs::RepCode(0));
    QCOMPARE(transport->messagesCount(), quint16(0));

    PFsArchiveReportBase doc;
    QCOMPARE(fx_.fr->findDocument(number, doc, {}, false), fs::RepCode(0));
    QVERIFY(doc);
    QVERIFY(doc->hasTicket());
}

// Makes one document of each kind in a row, then finds each by number and checks that it was
// parsed as the right type. The order of the calls fixes the numbers 1 to 7 used further down.
void TestFrArchive::documentKinds()
{
    QCOMPARE(fx_.registerAndOpenCycle(DOC_DT), fs::RepCode(0));
    quint16 n16 = 0;
    qint32 number = 0;
    quint32 sign = 0;
    quint32 n32 = 0;
    QDate date;
    QCOMPARE(fx_.fr->correctionStart(DOC_DT, false, false), fs::RepCode(0));
    QCOMPARE(fx_.fr->receiptCommit(DOC_DT, 2, testsupport::money(100), n16, number, sign),
             fs::RepCode(0));
    QCOMPARE(fx_.fr->calcReportStart(DOC_DT, false), fs::RepCode(0));
    QCOMPARE(fx_.fr->calcReportCommit(n32, sign, n32, date), fs::RepCode(0));
    QCOMPARE(fx_.fr->cycleCloseStart(DOC_DT, false), fs::RepCode(0));
    QCOMPARE(fx_.fr->cycleCloseCommit(n16, number, sign, n32), fs::RepCode(0));
    // The last argument comes back as reasonFlags of document 6. With 0x02 as the third argument
    // the report has an empty ofdInn, which is checked below.
    QCOMPARE(fx_.registerStorage(DOC_DT, 2, 0x02, 0x00000001), fs::RepCode(0));
    const RegData reg = testsupport::sampleRegistration();
    QCOMPARE(fx_.fr->fsCloseStart(false), fs::RepCode(0));
    QCOMPARE(fx_.fr->fsCloseCommit(DOC_DT, RegNumber(reg.regNumber(), reg.serial(), reg.ownerInn()),
                                   number, sign),
             fs::RepCode(0));
    // Registration, shift opening, correction, calculation report, shift closing, re-registration
    // and storage closing give seven documents.
    QCOMPARE(number, 7);

    // Type and body size of every kind, in the order made.
    const QList<QPair<int, int>> kinds{{1, 60}, {2, 15},  {31, 19}, {21, 20},
                                       {5, 15}, {11, 64}, {6, 45}};
    for (int i = 0; i < kinds.size(); ++i) {
        PFsArchiveReportBase doc;
        QCOMPARE(fx_.fr->findDocument(i + 1, doc, {}, false), fs::RepCode(0));
        QVERIFY2(doc, qPrintable(QString::number(i + 1)));
        QCOMPARE(int(doc->type()), kinds.at(i).first);
        // The type byte and the ticket flag lead data() and are not part of the body, hence the 2
        // taken off. A shift opening is 5 + 4 + 4 + 2 = 15 bytes.
        QCOMPARE(int(doc->data().size()) - 2, kinds.at(i).second);
        QCOMPARE(doc->docNumber(), quint32(i + 1));
    }
    PFsArchiveReportBase doc;
    QCOMPARE(fx_.fr->findDocument(2, doc, {}, false), fs::RepCode(0));
    QCOMPARE(doc->cycle(), quint16(1));
    QCOMPARE(fx_.fr->findDocument(6, doc, {}, false), fs::RepCode(0));
    // The cast gives null if the parser chose another class, so it is checked before the fields
    // are read.
    const auto reReg = doc.dynamicCast<FsArchiveReRegReport>();
    QVERIFY(reReg);
    QCOMPARE(reReg->reasonFlags(), 1u);
    QCOMPARE(reReg->ownerInn(), reg.ownerInn());
    QCOMPARE(reReg->regNumber(), reg.regNumber());
    QVERIFY(reReg->ofdInn().isEmpty());
    QCOMPARE(fx_.fr->findDocument(7, doc, {}, false), fs::RepCode(0));
    QCOMPARE(doc.dynamicCast<FsArchiveCloseReport>()->regNumber(), reg.regNumber());
    // Number 8 was never made. The pointer still held document 7 from the call before and must
    // come back null.
    QCOMPARE(fx_.fr->findDocument(8, doc, {}, false), fs::RepCode(0x508));
    QVERIFY(!doc);
}

// Two different failures are told apart. A reply of fewer than three bytes gives 0x5FF; a longer
// one that cannot be parsed gives 0x5FD, either because type 7 is not known or because the body
// stops early, as with 5 of the 15 bytes of a shift opening.
void TestFrArchive::findDocumentReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<quint16>("result");
    QTest::newRow("2 bytes") << hex("02 00") << quint16(0x5FF);
    QTest::newRow("empty") << QByteArray() << quint16(0x5FF);
    QTest::newRow("3 bytes of type 7") << hex("07 00 00") << quint16(0x5FD);
    QTest::newRow("shift open cut short") << hex("02 00 1a 03 01 0a 0f") << quint16(0x5FD);
    // The second byte is 01 here, so the parsed document must report a ticket.
    QTest::newRow("shift open") << hex("02 01") + hex(CYCLE_OPEN_BODY_HEX) << quint16(0);
}

void TestFrArchive::findDocumentReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(quint16, result);
    fx_.script(0x40, 0, reply);
    // Filled beforehand, so the failing rows show that the old document is dropped and not left
    // for the caller to mistake for the answer.
    PFsArchiveReportBase doc(new FsArchiveReportCycleOpen());
    QCOMPARE(fx_.fr->findDocument(9, doc, {}, true), fs::RepCode(result));
    QCOMPARE(bool(doc), result == 0);
    if (doc) {
        QCOMPARE(doc->docNumber(), 9u);
        QVERIFY(doc->hasTicket());
    }
    // The list must match as a whole: exactly one request went out, even for the bad replies, so
    // nothing was asked again. The final 01 is the print flag.
    QCOMPARE(fx_.requests(0x40), QList<QByteArray>{hex(PREFIX_HEX) + hex("09 00 00 00 01")});
}

// Shows how the cashier setting shapes the five-byte prefix. Nothing is registered, so each call
// ends in 0x508; only the bytes sent matter here.
void TestFrArchive::findDocumentPrefix()
{
    fx_.fr->setCashier(0);
    fx_.fr->setPassword(0);
    PFsArchiveReportBase doc;
    QCOMPARE(fx_.fr->findDocument(1, doc, {}, false), fs::RepCode(0x508));
    QCOMPARE(fx_.fr->printFsDocument(1), fs::RepCode(0x508));
    QCOMPARE(fx_.requests(0x40).first(), hex("ff 00 00 00 00 01 00 00 00 00"));
    QCOMPARE(fx_.requests(0x105).first(), hex("ff 00 00 00 00 01 00 00 00"));
    // Cashier 0 was already sent as ff, yet setting 255 is not the same: the first byte is equal
    // but the four after it differ.
    fx_.fr->setCashier(255);
    QCOMPARE(fx_.fr->findDocument(1, doc, {}, false), fs::RepCode(0x508));
    QCOMPARE(fx_.requests(0x40).last(), hex("ff 03 7e 1c 5a 01 00 00 00 00"));
}

// The search goes down from the smaller of `from` and the last document number to the lowest
// number the type can have: 1 for a registration, 2 for a shift opening, 3 for a receipt or a
// correction. `first` and `last` are the ends of that range; 0 in both means that no request is
// expected.
void TestFrArchive::findLastDocument_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("from");
    QTest::addColumn<quint32>("lastFd");
    QTest::addColumn<bool>("fiscal");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::newRow("receipt from 100, last 40") << 3 << 100 << 40u << true << 40 << 3;
    // The start, 2, lies below the lowest possible receipt number, 3, so the range is empty and
    // nothing is asked.
    QTest::newRow("receipt from 2") << 3 << 2 << 40u << true << 0 << 0;
    QTest::newRow("registration from 0") << 1 << 0 << 40u << true << 0 << 0;
    QTest::newRow("registration from 3") << 1 << 3 << 40u << true << 3 << 1;
    QTest::newRow("shift open from 5") << 2 << 5 << 40u << true << 5 << 2;
    // Starting at 10 with 8 as the last document asks for 8, 7, 6, 5, 4 and 3.
    QTest::newRow("correction from 10") << 31 << 10 << 8u << true << 8 << 3;
    QTest::newRow("type 7") << 7 << 100 << 40u << true << 0 << 0;
    QTest::newRow("not fiscal") << 3 << 10 << 40u << false << 0 << 0;
}

void TestFrArchive::findLastDocument()
{
    QFETCH(int, type);
    QFETCH(int, from);
    QFETCH(quint32, lastFd);
    QFETCH(bool, fiscal);
    QFETCH(int, first);
    QFETCH(int, last);
    // Every document is a shift-close report.
    RegisterEmulator::Scripted reply;
    // No row looks for type 5, so no reply ever matches and the search has to walk its whole
    // range. The shift-open body will do because a shift closing is also 15 bytes long.
    reply.data = hex("05 00") + hex(CYCLE_OPEN_BODY_HEX);
    // Keeps the reply in force for every request; a reply used once would cover only the first
    // number.
    reply.once = false;
    fx_.emu->setScripted(0x40, reply);
    PFsArchiveReportBase doc(new FsArchiveReportCycleOpen());
    const FsFullStatus status = fiscal ? fiscalStatus(lastFd) : FsFullStatus();
    QCOMPARE(fx_.fr->findLastDocument(type, from, status, doc), fs::RepCode(0x508));
    QVERIFY(!doc);
    const QList<qint32> asked = askedNumbers(fx_.requests(0x40));
    if (first == 0) {
        QVERIFY(asked.isEmpty());
        return;
    }
    // Both ends are asked for: from 40 down to 3 makes 38 requests.
    QCOMPARE(asked.size(), first - last + 1);
    QCOMPARE(asked.first(), first);
    QCOMPARE(asked.last(), last);
}

void TestFrArchive::findLastDocumentFound()
{
    QCOMPARE(fx_.registerAndOpenCycle(DOC_DT), fs::RepCode(0));
    quint16 n16 = 0;
    qint32 number = 0;
    quint32 sign = 0;
    QCOMPARE(fx_.fr->receiptStart(DOC_DT, false, false), fs::RepCode(0));
    QCOMPARE(fx_.fr->receiptCommit(DOC_DT, 1, testsupport::money(500), n16, number, sign),
             fs::RepCode(0));
    QCOMPARE(fx_.fr->calcReportStart(DOC_DT, false), fs::RepCode(0));
    quint32 n32 = 0;
    QDate date;
    QCOMPARE(fx_.fr->calcReportCommit(n32, sign, n32, date), fs::RepCode(0));
    PFsArchiveReportBase doc;
    // The start of 100 is cut to the last document, 4. That is the calculation report, so it is
    // passed over, and 3 is the receipt.
    QCOMPARE(fx_.fr->findLastDocument(3, 100, fiscalStatus(4), doc), fs::RepCode(0));
    QCOMPARE(doc->docNumber(), 3u);
    QCOMPARE(askedNumbers(fx_.requests(0x40)), (QList<qint32>{4, 3}));
    // A storage error ends the search.
    fx_.script(0x40, 0x503);
    // The scripted error meets the very first request, for document 4. The code is handed on as it
    // is, and the receipt found before is cleared from doc.
    QCOMPARE(fx_.fr->findLastDocument(2, 4, fiscalStatus(4), doc), fs::RepCode(0x503));
    QVERIFY(!doc);
}

void TestFrArchive::tickets()
{
    QCOMPARE(fx_.registerStorage(DOC_DT), fs::RepCode(0));
    // Not null on purpose: the lookup without a ticket must reset it.
    QSharedPointer<OfdTicketInfo> ticket(new OfdTicketInfo());
    QCOMPARE(fx_.fr->getOfdTicket(1, ticket, false), fs::RepCode(0x508));
    QVERIFY(!ticket);

    // The emulator's state is copied, changed and set back as a whole, which puts a ticket on
    // document 1 without going through the operator exchange.
    EmuState state = fx_.emu->state();
    QVERIFY(state.archive.setTicket(1, QDateTime(QDate(2026, 3, 2), QTime(8, 5), Qt::UTC),
                                    QByteArray(18, '\x5c')));
    fx_.emu->setState(state);
    QCOMPARE(fx_.fr->getOfdTicket(1, ticket, true), fs::RepCode(0));
    QVERIFY(ticket);
    // The date-time bytes carry no time zone. The ticket was stored as 08:05 UTC and is read as
    // 08:05 local time, with no conversion.
    QCOMPARE(ticket->dt(), QDateTime(QDate(2026, 3, 2), QTime(8, 5)));
    QCOMPARE(ticket->sign(), QByteArray(18, '\x5c'));
    QCOMPARE(ticket->docNumber(), 1);
    QCOMPARE(fx_.requests(0x41).last(), hex(PREFIX_HEX) + hex("01 00 00 00 01"));
    // Printing was asked for only in the second call, and the first found no ticket, so the
    // journal has a single entry.
    QCOMPARE(fx_.emu->device().printJournal, QStringList{QStringLiteral("ticket:1")});
    PFsArchiveReportBase doc;
    QCOMPARE(fx_.fr->findDocument(1, doc, {}, false), fs::RepCode(0));
    QVERIFY(doc->hasTicket());

    // 23 bytes: no document number.
    fx_.script(0x41, 0, hex("1a 03 02 08 05") + QByteArray(18, 's'));
    // Five bytes of date-time and eighteen of sign use up all 23. A short ticket is not an error:
    // the result is 0 and the fields that are not there stay empty or zero.
    QCOMPARE(fx_.fr->getOfdTicket(1, ticket, false), fs::RepCode(0));
    QCOMPARE(ticket->docNumber(), 0);
    QCOMPARE(ticket->sign(), QByteArray(18, 's'));
    // 3 bytes: no date-time, an empty sign.
    fx_.script(0x41, 0, hex("1a 03 02"));
    QCOMPARE(fx_.fr->getOfdTicket(1, ticket, false), fs::RepCode(0));
    QVERIFY(ticket->dt().isNull());
    QVERIFY(ticket->sign().isEmpty());
}

// The word is read little-endian from offset 23 of the reply, so 34 12 there gives 0x1234. A reply
// that ends before it gives 0 with a result of 0, and an error also sets the value to 0 instead of
// leaving the old 7.
void TestFrArchive::readWord42()
{
    quint16 value = 7;
    QCOMPARE(fx_.fr->readWord42(value), fs::RepCode(0x501));
    QCOMPARE(value, quint16(0));
    fx_.script(0x42, 0, QByteArray(23, '\0') + hex("34 12"));
    QCOMPARE(fx_.fr->readWord42(value), fs::RepCode(0));
    QCOMPARE(value, quint16(0x1234));
    fx_.script(0x42, 0, QByteArray(23, '\0'));
    QCOMPARE(fx_.fr->readWord42(value), fs::RepCode(0));
    QCOMPARE(value, quint16(0));
    // This command is sent without the cashier and password prefix, and without any data at all.
    QCOMPARE(fx_.requests(0x42).first(), QByteArray());
}

// Registration number 0 asks for the latest one and is left out of the request, which makes it 6
// bytes instead of 7. The print flag comes before the number here, while in 0x40 it comes after.
void TestFrArchive::findRegDocumentRequest_data()
{
    QTest::addColumn<int>("regNumber");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("latest") << 0 << hex(PREFIX_HEX) + hex("01");
    QTest::newRow("second") << 2 << hex(PREFIX_HEX) + hex("01 02");
}

void TestFrArchive::findRegDocumentRequest()
{
    QFETCH(int, regNumber);
    QFETCH(QByteArray, sent);
    PFsArchiveReportBase doc;
    QCOMPARE(fx_.fr->findRegDocument(quint8(regNumber), doc, {}, true), fs::RepCode(0x508));
    QCOMPARE(fx_.requests(0x43), QList<QByteArray>{sent});
    QCOMPARE(sent.size(), regNumber == 0 ? 6 : 7);
}

void TestFrArchive::registrationReports()
{
    QCOMPARE(fx_.registerStorage(DOC_DT), fs::RepCode(0));
    // A second registration of the same storage is kept as a re-registration, document 2 of type
    // 11, with the last argument as its reason flags.
    QCOMPARE(fx_.registerStorage(DOC_DT, 2, 0, 0x00000003), fs::RepCode(0));
    const RegData reg = testsupport::sampleRegistration();
    PFsArchiveReportBase doc;
    QCOMPARE(fx_.fr->findRegDocument(1, doc, {QStringLiteral("head")}, false), fs::RepCode(0));
    QVERIFY(doc);
    QCOMPARE(int(doc->type()), 1);
    QCOMPARE(doc->docNumber(), 1u);
    QCOMPARE(doc->fiscalCode(), fx_.emu->state().archive.documents.value(1).fiscalSign);
    const auto first = doc.dynamicCast<FsArchiveRegReport>();
    QCOMPARE(first->ownerInn(), reg.ownerInn());
    QCOMPARE(first->regNumber(), reg.regNumber());
    QCOMPARE(first->ofdInn(), reg.ofdInn());
    QCOMPARE(first->taxes(), quint8(reg.taxes()));

    // Number 0 means the latest registration, so the second one is returned.
    QCOMPARE(fx_.fr->findRegDocument(0, doc, {}, false), fs::RepCode(0));
    QCOMPARE(int(doc->type()), 11);
    QCOMPARE(doc->docNumber(), 2u);
    QCOMPARE(doc.dynamicCast<FsArchiveReRegReport>()->reasonFlags(), 3u);
    QCOMPARE(fx_.fr->findRegDocument(3, doc, {}, false), fs::RepCode(0x508));
    QVERIFY(!doc);

    // An answer that does not parse: no document, and the result is still 0.
    fx_.script(0x43, 0, hex("01 02 03"));
    // findDocument reports such a reply as 0x5FF or 0x5FD, but this call does not. A caller has to
    // test the pointer as well as the result.
    QCOMPARE(fx_.fr->findRegDocument(1, doc, {}, false), fs::RepCode(0));
    QVERIFY(!doc);
}

void TestFrArchive::readRegParam()
{
    QCOMPARE(fx_.registerStorage(DOC_DT), fs::RepCode(0));
    // Holds another tag to begin with, so that a failed read can be seen to empty it.
    Tlv tlv = Tlv::fromUInt8(1, 1);
    QCOMPARE(fx_.fr->readRegParam(0, 1018, tlv), fs::RepCode(0));
    QCOMPARE(tlv.tag(), quint16(1018));
    // The value comes as stored, padded with spaces to 12 bytes; trimming is left to the caller.
    QCOMPARE(tlv.value(), QByteArray("1234567894  "));
    QCOMPARE(fx_.fr->readRegParam(1, 1013, tlv), fs::RepCode(0));
    QCOMPARE(tlv.toString(), QStringLiteral("0000000000123456"));
    QCOMPARE(fx_.fr->readRegParam(1, 1205, tlv), fs::RepCode(0x508));
    QCOMPARE(tlv.tag(), quint16(0));
    QCOMPARE(fx_.fr->readRegParam(2, 1018, tlv), fs::RepCode(0x508));
    const QList<QByteArray> sent = fx_.requests(0x44);
    // Tag 1018 is 0x03FA, sent as fa 03. With registration number 0 the tag stands alone;
    // otherwise one byte with the number goes before it.
    QCOMPARE(sent.at(0), hex("fa 03"));
    QCOMPARE(sent.at(1), hex("01 f5 03"));
    QCOMPARE(sent.at(3), hex("02 fa 03"));

    // A malformed record: an empty one, and 0.
    fx_.script(0x44, 0, hex("fa 03 05 00 31"));
    // The record declares 5 bytes of value but carries one. As the result is still 0, only the tag
    // 0 tells the caller that nothing was read.
    QCOMPARE(fx_.fr->readRegParam(0, 1018, tlv), fs::RepCode(0));
    QCOMPARE(tlv.tag(), quint16(0));
    QVERIFY(tlv.value().isEmpty());
}

// Covers the ways a block read can end. 0x508 is the normal end, and whole records that arrive
// with it still count; two bytes are too few for a record header and are dropped. Other codes are
// returned with no records, even those of blocks already read. `skip` is the number of 0x46
// requests answered normally before the scripted reply.
void TestFrArchive::readTlvDocEnd_data()
{
    QTest::addColumn<quint16>("lastCode");
    QTest::addColumn<QByteArray>("lastData");
    QTest::addColumn<int>("skip");
    QTest::addColumn<quint16>("result");
    QTest::addColumn<QList<quint16>>("tags");
    const QList<quint16> all{1030, 1012, 1040, 1041, 1077, 1038, 1042, 1054, 1020};
    QTest::newRow("0x508 with 10 bytes") << quint16(0x508) << hex("fe 03 06 00 31 32 33 34 35 36")
                                         << 0 << quint16(0) << QList<quint16>{1022};
    QTest::newRow("0x508 with 2 bytes")
        << quint16(0x508) << hex("fe 03") << 0 << quint16(0) << QList<quint16>{};
    QTest::newRow("0x1FD mid-way")
        << quint16(0x1FD) << QByteArray() << 1 << quint16(0x1FD) << QList<quint16>{};
    QTest::newRow("0x502 first") << quint16(0x502) << QByteArray() << 0 << quint16(0x502)
                                 << QList<quint16>{};
    // An empty block with code 0 would bring the read no nearer to its end, so it is turned into
    // the error 0x5FF.
    QTest::newRow("code 0 and no data")
        << quint16(0) << QByteArray() << 1 << quint16(0x5FF) << QList<quint16>{};
    // A skip of 100 is more than the requests this document needs, so the scripted reply is never
    // reached.
    QTest::newRow("no fault") << quint16(0) << QByteArray() << 100 << quint16(0) << all;
}

void TestFrArchive::readTlvDocEnd()
{
    QFETCH(quint16, lastCode);
    QFETCH(QByteArray, lastData);
    QFETCH(int, skip);
    QFETCH(quint16, result);
    QFETCH(QList<quint16>, tags);
    QCOMPARE(fx_.registerAndOpenCycle(DOC_DT), fs::RepCode(0));
    QCOMPARE(fx_.fr->receiptStart(DOC_DT, false, false), fs::RepCode(0));
    // Records that take two blocks, so that a fault can come between them.
    QCOMPARE(fx_.fr->sendDocumentStlv({Tlv::fromBytes(1030, QByteArray(600, 'x'))}),
             fs::RepCode(0));
    quint16 n16 = 0;
    qint32 number = 0;
    quint32 sign = 0;
    QCOMPARE(fx_.fr->receiptCommit(DOC_DT, 1, testsupport::money(100), n16, number, sign),
             fs::RepCode(0));
    fx_.script(0x46, lastCode, lastData, skip);
    // Type and records start with stale values: a failed read must leave type 0 and an empty list.
    quint16 type = 9;
    Tlv::Stlv read{Tlv::fromUInt8(1, 1)};
    QCOMPARE(fx_.fr->readTlvDoc(quint32(number), type, read), fs::RepCode(result));
    QCOMPARE(testsupport::tags(read), tags);
    QCOMPARE(type, quint16(result == 0 ? 3 : 0));
}

void TestFrArchive::readTlvDocBlocks()
{
    quint16 type = 9;
    Tlv::Stlv read{Tlv::fromUInt8(1, 1)};
    // Document 5 does not exist, so 0x45 already fails and no block is asked for.
    QCOMPARE(fx_.fr->readTlvDoc(5, type, read), fs::RepCode(0x508));
    QCOMPARE(type, quint16(0));
    QVERIFY(read.isEmpty());
    QCOMPARE(fx_.requests(0x45), QList<QByteArray>{hex("05 00 00 00")});
    QVERIFY(fx_.requests(0x46).isEmpty());

    // Records of a scripted document, a broken one at the end left out.
    fx_.script(0x45, 0, hex("1f 00 20 00"));
    fx_.script(0x46, 0, hex("fe 03 01 00 07 ff 03 02 00 08 09 f0 03 09 00 01"));
    // The last record, tag 1008, declares 9 bytes and has one. It is left out, the two whole
    // records before it are kept, and the read still succeeds. The type comes from the 0x45 reply:
    // 1f 00 is 31.
    QCOMPARE(fx_.fr->readTlvDoc(5, type, read), fs::RepCode(0));
    QCOMPARE(type, quint16(31));
    QCOMPARE(testsupport::tags(read), (QList<quint16>{1022, 1023}));
    QCOMPARE(read.at(1).value(), hex("08 09"));
}

// The registration data is put together from single parameters, one 0x44 request per tag of
// FfdTagList. The 0x01 passed to registerStorage is what sets the encryption mode checked below.
void TestFrArchive::readRegData()
{
    QCOMPARE(fx_.registerStorage(DOC_DT, 0, 0x01), fs::RepCode(0));
    const RegData reg = testsupport::sampleRegistration();
    RegData data;
    QCOMPARE(fx_.fr->readRegData(0, data), fs::RepCode(0));
    QCOMPARE(data.ownerInn(), reg.ownerInn());
    QCOMPARE(data.regNumber(), reg.regNumber());
    QCOMPARE(data.ofdInn(), reg.ofdInn());
    QCOMPARE(data.address(), reg.address());
    QCOMPARE(data.ownerName(), reg.ownerName());
    QCOMPARE(data.email(), reg.email());
    QCOMPARE(data.taxes(), reg.taxes());
    QCOMPARE(data.serial(), QStringLiteral("0000000000123456"));
    QCOMPARE(data.fsNumber(), fx_.emu->state().serial);
    QCOMPARE(data.ffd(), quint8(4));
    QVERIFY(data.getEncriptionMode());
    QVERIFY(!data.getOfflineMode());
    // Every tag of the list asked for, in order, with no registration number.
    const QList<QByteArray> sent = fx_.requests(0x44);
    QCOMPARE(sent.size(), FfdTagList.size());
    for (int i = 0; i < sent.size(); ++i)
        QCOMPARE(qFromLittleEndian<quint16>(sent.at(i).constData()), FfdTagList.at(i));
    // Pins the length and both ends of the list. Other tests count on it too: 31 requests for a
    // full read, and 1009 in third place.
    QCOMPARE(FfdTagList.size(), 31);
    QCOMPARE(FfdTagList.first(), quint16(1001));
    QCOMPARE(FfdTagList.last(), quint16(1157));
}

void TestFrArchive::readRegDataFailure()
{
    QCOMPARE(fx_.registerStorage(DOC_DT), fs::RepCode(0));
    // 1009 is the third tag asked for.
    fx_.script(0x44, 0x502, QByteArray(), 2);
    RegData data = testsupport::sampleRegistration();
    data.setAddress(QStringLiteral("kept"));
    const RegData before = data;
    // The read stops at the failing parameter after three requests, and data stays exactly as the
    // caller had it, although two tags had already been answered.
    QCOMPARE(fx_.fr->readRegData(1, data), fs::RepCode(0x502));
    QCOMPARE(data, before);
    QCOMPARE(fx_.requests(0x44).size(), 3);
    QCOMPARE(fx_.requests(0x44).last(), hex("01 f1 03"));
}

// Parameters that are missing do not fail the read. With nothing registered all 31 are still asked
// for, the result is 0, and the caller's old data is replaced by that of an empty RegDoc.
void TestFrArchive::readRegDataEmpty()
{
    RegData data = testsupport::sampleRegistration();
    QCOMPARE(fx_.fr->readRegData(0, data), fs::RepCode(0));
    RegDoc empty;
    QCOMPARE(data, empty.regData());
    QCOMPARE(fx_.requests(0x44).size(), 31);
}

void TestFrArchive::readRegDoc()
{
    QCOMPARE(fx_.fr->readRegDoc(0, nullptr), fs::RepCode(0x5FF));
    RegDoc regDoc;
    QCOMPARE(fx_.fr->readRegDoc(0, &regDoc), fs::RepCode(0x508));
    QCOMPARE(fx_.registerStorage(DOC_DT), fs::RepCode(0));
    ReRegDoc reRegDoc;
    // The stored report is a first registration, which does not fit a ReRegDoc. The mismatch is
    // found from the report alone, before any parameter is requested, as the next check shows.
    QCOMPARE(fx_.fr->readRegDoc(0, &reRegDoc), fs::RepCode(0x5FF));
    QVERIFY(fx_.requests(0x44).isEmpty());
    QCOMPARE(fx_.fr->readRegDoc(0, &regDoc), fs::RepCode(0));
    const RegData reg = testsupport::sampleRegistration();
    QCOMPARE(regDoc.docNumber(), 1u);
    QCOMPARE(regDoc.regData().ownerInn(), reg.ownerInn());
    QCOMPARE(regDoc.regData().place(), reg.place());
    QCOMPARE(regDoc.fiscalCode(), fx_.emu->state().archive.documents.value(1).fiscalSign);

    QCOMPARE(fx_.registerStorage(DOC_DT, 1, 0, 0x00000002), fs::RepCode(0));
    // The same rule the other way round: report 2 is a re-registration and fits only a ReRegDoc.
    QCOMPARE(fx_.fr->readRegDoc(2, &regDoc), fs::RepCode(0x5FF));
    QCOMPARE(fx_.fr->readRegDoc(2, &reRegDoc), fs::RepCode(0));
    QCOMPARE(reRegDoc.docNumber(), 2u);
    QCOMPARE(reRegDoc.regData().reasons().toInt(), 2u);
    // A storage error on a parameter other than a missing one ends the read.
    fx_.script(0x44, 0x503, QByteArray(), 4);
    // The first four parameters are answered normally and the fifth fails, so its code becomes the
    // result.
    QCOMPARE(fx_.fr->readRegDoc(2, &reRegDoc), fs::RepCode(0x503));
}

void TestFrArchive::printFsDocument()
{
    QCOMPARE(fx_.registerStorage(DOC_DT), fs::RepCode(0));
    QCOMPARE(fx_.fr->printFsDocument(1), fs::RepCode(0));
    QCOMPARE(fx_.fr->printFsDocument(2), fs::RepCode(0x508));
    // Unlike 0x40, this request ends with the document number, since printing is the whole point
    // and needs no flag.
    QCOMPARE(fx_.requests(0x105).first(), hex(PREFIX_HEX) + hex("01 00 00 00"));
    PFsArchiveReportBase doc;
    QCOMPARE(fx_.fr->findDocument(1, doc, {}, true), fs::RepCode(0));
    // One entry comes from printFsDocument(1) and one from findDocument with its print flag set.
    // The call for the missing document 2 adds nothing.
    QCOMPARE(fx_.emu->device().printJournal,
             (QStringList{QStringLiteral("document:1"), QStringLiteral("document:1")}));
}

void TestFrArchive::stateFile()
{
    const QString path = dir_.filePath(QStringLiteral("state.json"));
    // setStateFile takes up the state found in an existing file, as the second half of this test
    // relies on, so a leftover would spoil the empty start.
    QFile::remove(path);
    fx_.emu->setStateFile(path);
    // The hook runs on the emulator's thread.
    QMutex mutex;
    QList<quint32> committed;
    fx_.emu->setDocumentCommitted([&](quint32 number, const QByteArray &) {
        QMutexLocker lock(&mutex);
        committed << number;
    });
    QCOMPARE(fx_.registerAndOpenCycle(DOC_DT), fs::RepCode(0));
    QCOMPARE(fx_.fr->receiptStart(DOC_DT, false, false), fs::RepCode(0));
    QCOMPARE(fx_.fr->sendDocumentStlv({Tlv::fromString(1030, QStringLiteral("Молоко"))}),
             fs::RepCode(0));
    {
        // The emulator's thread writes the list and this one reads it, so the comparison needs the
        // lock. The braces free it at once, because the hook takes the same mutex on a commit.
        QMutexLocker lock(&mutex);
        // The receipt is still open, so only the registration and the shift opening have been
        // reported.
        QCOMPARE(committed, (QList<quint32>{1, 2}));
    }

    // A storage started from the file holds the archive and the open document.
    const EmuState before = fx_.emu->state();
    const EmuState loaded = EmuState::load(path);
    QCOMPARE(loaded.phase, quint8(3));
    // The open receipt has no number yet; it is kept apart, in openType and openRecords.
    QCOMPARE(loaded.lastDocument, 2u);
    QVERIFY(loaded.cycleOpen);
    QCOMPARE(loaded.archive.documents.size(), 2);
    QCOMPARE(loaded.archive.documents.value(1).records, before.archive.documents.value(1).records);
    QCOMPARE(loaded.archive.documents.value(2).body, before.archive.documents.value(2).body);
    QCOMPARE(loaded.archive.documents.value(2).dt, before.archive.documents.value(2).dt);
    QCOMPARE(loaded.archive.registrations.size(), 1);
    QCOMPARE(loaded.archive.registrations.first().report,
             before.archive.registrations.first().report);
    QCOMPARE(loaded.archive.openType, quint8(3));
    QCOMPARE(loaded.archive.openRecords, before.archive.openRecords);
    QCOMPARE(loaded.archive.cycle, quint16(1));

    // Replaces the emulator with a new one, so that whatever it knows after this has to come from
    // the file.
    fx_.stop();
    QVERIFY(fx_.start(dir_.path()).isEmpty());
    fx_.emu->setStateFile(path);
    quint16 n16 = 0;
    qint32 number = 0;
    quint32 sign = 0;
    // There is no receiptStart after the restart: the commit can succeed only if the open receipt
    // was restored. It gets document number 3 and is the first receipt of the shift.
    QCOMPARE(fx_.fr->receiptCommit(DOC_DT, 1, testsupport::money(100), n16, number, sign),
             fs::RepCode(0));
    QCOMPARE(number, 3);
    QCOMPARE(n16, quint16(1));
}

// Needs no display, as it creates only a QCoreApplication. The .moc file is included below because
// the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestFrArchive)
#include "tst_frarchive.moc"
