/*
 * Drives the register's archive and report operations end to end and checks three traces: the
 * result handed back, the command bodies the register was sent, and the emulator's print journal.
 * A test usually prepares an emulator state, starts the worker on it, sends one request as the
 * test cashier, then compares these traces. The harness is rebuilt for every data row, so tests
 * share no state beyond the constants. State and cashiers have to be set before the worker starts,
 * and the journals are emptied after its start-up so that counts and first entries belong to the
 * request under test. After each row the collected log is searched for the cashier's password and
 * PIN.
 */
#include "processing/processingdatawrapper.h"
#include "processing/reportscontroller.h"
#include "tests/harness/workerharness.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QtEndian>

#include <memory>

using namespace CoreApiConst;
using testsupport::hex;

namespace {

// The emulator-side cashier and the requests both use these, so a request made with them is
// authenticated with whatever permissions the test gave the cashier.
const QString LOGIN = QStringLiteral("anna");
const QString PASSWORD = QStringLiteral("Qv-8813r");
// Searched for in the log as plain decimal text, so the digits must be distinctive enough not to
// turn up inside some other number.
const int PIN = 51739268;

const Cashier::Permissions ALL = Cashier::Permissions::fromInt(Cashier::ALL_PERMISSIONS);

// Last document number in the fixture, 11 as the literal bytes in findLastDocument show; tests use
// LAST + 1, that is 12, as the nearest number that does not exist.
constexpr quint32 LAST = EmuArchive::FIXTURE_LAST;
constexpr int REGISTRATIONS = EmuArchive::FIXTURE_REGISTRATIONS;

// The register's printer commands: text, cut, image, barcode, QR code.
const QList<quint16> PRINT_CODES{0x1C3, 0x1C5, 0x1C6, 0x1C7, 0x1C8};

// Refusal texts are compared in full, so a change of wording in the controller has to be repeated
// here.
const QString NO_NUMBER = QStringLiteral("Не указан номер документа");
const QString NO_SUCH_DOCUMENT = QStringLiteral("В ФН нет такого документа");
const QString NO_SUCH_REGISTRATION = QStringLiteral("В ФН не было столько перерегистраций");

// The operator's receipt sign the fixture gives a document.
QString fixtureSign(quint32 number)
{
    // Number 3 becomes the bytes 03 00 00 00; the first 18 bytes of their SHA-256 give a sign of
    // 36 hex characters. This has to stay in step with the way the fixture makes its receipts.
    QByteArray bytes(4, '\0');
    qToLittleEndian(number, bytes.data());
    return QString::fromLatin1(
        QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).left(18).toHex());
}

// Takes a QVariant so that rows can pass the number as an integer or as text, for example a value
// too large for 32 bits.
QVariantMap fdParams(const QVariant &fd)
{
    return {{"fd", fd}};
}

} // namespace

// The archive reads and reports of the register thread, run through the worker against the
// emulator's archive fixture: documents found by number with their operator's receipts,
// documents rebuilt from their records and printed as copies, registrations and their age
// rule, copies from the document archive, the X-report and the storage report.
class TestReportsController : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name: init and cleanup run around every data row, and a slot
    // ending in _data fills the table of the test it is named after. Renaming one of a pair
    // without the other leaves the test without its rows.
    void init();
    void cleanup();

    void archiveHeader_data();
    void archiveHeader();
    void refusedBeforeAnyCommand_data();
    void refusedBeforeAnyCommand();
    void unfiscalised_data();
    void unfiscalised();
    void findLastDocument();
    void fdWinsOverNumber();
    void documentWithTicket();
    void ticketReadFails();
    void ofdTicket();
    void ofdTicketMissing();
    void registrationNumbers_data();
    void registrationNumbers();
    void registrationReport();
    void registrationByAge_data();
    void registrationByAge();
    void registrationFallbackFails();
    void tlvDocumentSilent();
    void tlvDocumentPrinted();
    void tlvDocumentPrintFails();
    void tlvDocumentOfUnknownType();
    void copyByExternalId();
    void copyRefusals_data();
    void copyRefusals();
    void copyNotArchived();
    void reports_data();
    void reports();
    void reportsWithoutShift_data();
    void reportsWithoutShift();
    void xreportCashier_data();
    void xreportCashier();
    void fixtureThroughStateFile();

private:
    // The harness with the test cashier on the given state; the worker started and settled,
    // the journals empty.
    bool start(const EmuState &state, Cashier::Permissions permissions = ALL);
    bool start() { return start(EmuState::archiveFixture()); }
    // Printing and the ext flag are on unless a test switches them off, so a test that expects no
    // output has to pass print as false.
    CoreApiResult run(quint32 operation, const QVariantMap &params = QVariantMap(),
                      bool print = true, bool ext = true);
    QStringList printJournal() const { return h_->emu().device().printJournal; }
    void clearJournals();
    // True as soon as one of the codes is found among the requests since the last clearing; tests
    // mostly use the negated form to prove that none of them went out.
    bool sentAny(const QList<quint16> &codes) const;
    // Neither the password nor the PIN is in the log.
    void verifyNoSecretsLogged();

    // Created by init and released by cleanup, so no worker, emulator state or log carries over
    // from one row to the next.
    std::unique_ptr<WorkerHarness> h_;
};

// Prepares the harness but does not start the worker, because the tests still have to choose the
// emulator state and the cashiers. A failure here keeps the test function from running.
void TestReportsController::init()
{
    h_ = std::make_unique<WorkerHarness>();
    QVERIFY2(h_->prepare(0), qPrintable(h_->error()));
}

// Runs even when the test returned early at a failed check, so the log is searched on failing
// paths too. The search needs the harness and therefore comes before the reset.
void TestReportsController::cleanup()
{
    if (h_)
        verifyNoSecretsLogged();
    h_.reset();
}

// Cashiers and state go in first so that the worker's start-up already meets them. Returns false
// only when the worker does not start; callers wrap it in QVERIFY, since going on without a worker
// makes no sense.
bool TestReportsController::start(const EmuState &state, Cashier::Permissions permissions)
{
    h_->setCashiers({WorkerHarness::cashier(1, LOGIN, PASSWORD, PIN, permissions)});
    h_->emu().setState(state);
    if (!h_->startWorker())
        return false;
    // The first request waits for the start-up; the journals then hold only what follows.
    h_->run(WorkerHarness::request(OpGetModelData));
    // Without this, commands of the start-up would be counted by the size checks and could take
    // the place of the first request that tests read with value(0).
    clearJournals();
    return true;
}

// Sends one request under the test cashier's login and returns its result, so the journals can be
// examined right after the call.
CoreApiResult TestReportsController::run(quint32 operation, const QVariantMap &params, bool print,
                                         bool ext)
{
    CoreTransaction tr = WorkerHarness::request(operation, params, LOGIN, PASSWORD);
    tr.setPrintResult(print);
    tr.setToExt(ext);
    return h_->run(tr);
}

// There are two separate journals: the harness records the commands sent, the emulated device
// records what was printed. Both have to be emptied for a test to see only its own request.
void TestReportsController::clearJournals()
{
    h_->clearJournal();
    // The device is copied, changed and put back whole, so call this only while no request is
    // running; anything printed in between would be overwritten by the older copy.
    EmuDevice device = h_->emu().device();
    device.printJournal.clear();
    h_->emu().setDevice(device);
}

bool TestReportsController::sentAny(const QList<quint16> &codes) const
{
    for (const quint16 code : h_->requestCodes()) {
        if (codes.contains(code))
            return true;
    }
    return false;
}

// A failed QVERIFY leaves only this helper, but Qt Test still records the failure against the test
// that is running.
void TestReportsController::verifyNoSecretsLogged()
{
    const QString log = h_->log().all().join(QLatin1Char('\n'));
    QVERIFY(!log.contains(PASSWORD));
    QVERIFY(!log.contains(QString::number(PIN)));
}

void TestReportsController::archiveHeader_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<QStringList>("lines");
    const QStringList head{QStringLiteral("ООО Ромашка"),
                           QStringLiteral("г. Москва, ул. Тверская, 1")};
    const QStringList tail{
        QStringLiteral("ЗН ККТ\t0000000000123456"), QStringLiteral("РНМ ККТ\t0000000001034770"),
        QStringLiteral("ФН\t0000000000000001"), QStringLiteral("ИНН\t1234567894")};
    // The two rows differ in one line: with no place the line is left out altogether, not printed
    // with an empty value.
    QTest::newRow("with a place") << QStringLiteral(
        "Магазин") << head + QStringList{QStringLiteral("МЕСТО РАСЧЕТОВ Магазин")} + tail;
    QTest::newRow("without a place") << QString() << head + tail;
}

// Calls the controller directly, since the header is a plain list of lines and needs no request.
// The state is set before the wrappers are built on the link, so they read this registration.
void TestReportsController::archiveHeader()
{
    QFETCH(QString, place);
    QFETCH(QStringList, lines);
    EmuRegistrationData reg;
    reg.place = place;
    h_->emu().setState(EmuState::archiveFixture(reg));
    // On the test's own link to the emulator; the worker does not run.
    FsWrapper *fs = h_->fixture().fr.get();
    ProcessingDataWrapper data(fs);
    ReportsController controller(fs, &data);
    QCOMPARE(controller.archiveHeader(), lines);
}

// Crosses three operations with seven bad inputs, 21 rows in all, because the three are expected
// to check the number alike. An absent, zero or unreadable number counts as not given; a readable
// one outside the stored range counts as no such document.
void TestReportsController::refusedBeforeAnyCommand_data()
{
    QTest::addColumn<uint>("operation");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<QString>("descr");
    const QList<QPair<const char *, uint>> operations{
        {"document", OpFindFsDocument}, {"ticket", OpFindOfdTicket}, {"tlv", OpTlvDocument}};
    for (const auto &op : operations) {
        QTest::addRow("%s no number", op.first) << op.second << QVariantMap() << NO_NUMBER;
        QTest::addRow("%s number 0", op.first) << op.second << fdParams(0) << NO_NUMBER;
        // An unreadable fd is refused outright: the request does not fall back to number 3,
        // although that document exists.
        QTest::addRow("%s fd not a number", op.first)
            << op.second << QVariantMap{{"fd", "abc"}, {"number", 3}} << NO_NUMBER;
        QTest::addRow("%s one above the last", op.first)
            << op.second << fdParams(LAST + 1) << NO_SUCH_DOCUMENT;
        // A negative number is readable, so it gets the refusal for a missing document and not the
        // one for a missing number.
        QTest::addRow("%s negative", op.first) << op.second << fdParams(-1) << NO_SUCH_DOCUMENT;
        // Would wrap onto document 1.
        QTest::addRow("%s beyond 32 bits", op.first)
            << op.second << fdParams(QStringLiteral("4294967297")) << NO_NUMBER;
        // Without fd the number parameter is used, here given as the text 12, and it meets the
        // same upper limit.
        QTest::addRow("%s number one above the last", op.first)
            << op.second << QVariantMap{{"number", QString::number(LAST + 1)}} << NO_SUCH_DOCUMENT;
    }
}

void TestReportsController::refusedBeforeAnyCommand()
{
    QFETCH(uint, operation);
    QFETCH(QVariantMap, params);
    QFETCH(QString, descr);
    QVERIFY(start());

    const CoreApiResult result = run(operation, params);
    QCOMPARE(int(result.result()), int(ErrBadFiscalDocument));
    QCOMPARE(result.descr(), descr);
    QVERIFY(result.data().isEmpty());
    // Shows that the refusal is made from the number alone: neither the document and receipt reads
    // (0x40, 0x41) nor the reads of a document's records (0x45, 0x46) were sent.
    QVERIFY(!sentAny({0x40, 0x41, 0x45, 0x46}));
}

// The parameters are ones that would be acceptable on the archive fixture, so the only thing left
// to refuse is the register's state.
void TestReportsController::unfiscalised_data()
{
    QTest::addColumn<uint>("operation");
    QTest::addColumn<QVariantMap>("params");
    QTest::newRow("document") << uint(OpFindFsDocument) << fdParams(1);
    QTest::newRow("ticket") << uint(OpFindOfdTicket) << fdParams(1);
    QTest::newRow("tlv") << uint(OpTlvDocument) << fdParams(1);
    QTest::newRow("registration") << uint(OpRegArchiveDocument) << QVariantMap();
    QTest::newRow("registration records") << uint(OpRegArchiveTlvDocument) << QVariantMap();
    QTest::newRow("copy") << uint(OpCopyDocument) << fdParams(1);
}

void TestReportsController::unfiscalised()
{
    QFETCH(uint, operation);
    QFETCH(QVariantMap, params);
    // A default state is used here in place of the archive fixture, and the operations must report
    // it as not fiscalised before any archive read.
    QVERIFY(start(EmuState()));

    const CoreApiResult result = run(operation, params);
    QCOMPARE(int(result.result()), int(ErrNotFiscalized));
    QCOMPARE(result.descr(), QStringLiteral("ККТ не фискализирована"));
    QVERIFY(!sentAny({0x40, 0x41, 0x43, 0x44, 0x45}));
}

void TestReportsController::findLastDocument()
{
    QVERIFY(start());
    const CoreApiResult result = run(OpFindFsDocument, fdParams(LAST));
    QCOMPARE(int(result.result()), 0);
    QCOMPARE(result.data().value("docNumber").toUInt(), LAST);
    QCOMPARE(result.data().value("type").toInt(), 41);
    // Document 11 has no operator's receipt, which is a normal outcome: the result is still
    // success and only the flag says so.
    QCOMPARE(result.data().value("hasTicket").toBool(), false);
    // The number and the print flag, as asked; a document without a receipt asks for none.
    const QList<QByteArray> sent = h_->requests(0x40);
    QCOMPARE(sent.size(), 1);
    // The body ends with the number as four little-endian bytes, 11 being 0b 00 00 00, and one
    // byte for the print flag. Only these last five bytes are compared.
    QCOMPARE(sent.first().right(5), hex("0b000000 01"));
    QVERIFY(h_->requests(0x41).isEmpty());
    QCOMPARE(printJournal(), QStringList{QStringLiteral("document:11")});
}

// Both numbers exist in the fixture, so the answer shows which one was used: fd 9 is taken and
// number 5 ignored.
void TestReportsController::fdWinsOverNumber()
{
    QVERIFY(start());
    const CoreApiResult result = run(OpFindFsDocument, {{"fd", 9}, {"number", 5}}, false, false);
    QCOMPARE(int(result.result()), 0);
    QCOMPARE(result.data().value("docNumber").toUInt(), 9u);
    // value(0) gives an empty array when nothing was sent, so a missing request fails the
    // comparison and does not crash the test. The final 00 is the print flag of a silent request.
    QCOMPARE(h_->requests(0x40).value(0).right(5), hex("09000000 00"));
    QVERIFY(printJournal().isEmpty());
}

// The result is put together from two reads: 0x40 finds the document and tells that it has a
// receipt, then 0x41 fetches the receipt whose sign is returned as ticket.
void TestReportsController::documentWithTicket()
{
    QVERIFY(start());
    const CoreApiResult result = run(OpFindFsDocument, fdParams(3), false);
    QCOMPARE(int(result.result()), 0);
    QCOMPARE(result.data().value("hasTicket").toBool(), true);
    QCOMPARE(result.data().value("ticket").toString(), fixtureSign(3));
    // The receipt is read with the print flag off.
    QCOMPARE(h_->requests(0x41).value(0).right(5), hex("03000000 00"));
}

void TestReportsController::ticketReadFails()
{
    QVERIFY(start());
    // The emulator answers the receipt read with an error while the document read before it
    // succeeds, which separates the two steps.
    h_->fixture().script(0x41, RepNotEnoughCash);
    const CoreApiResult result = run(OpFindFsDocument, fdParams(3), false);
    QCOMPARE(int(result.result()), int(ErrNotEnoughCash));
    // The error code is returned together with the document already found; hasTicket stays true
    // and the ticket text is empty, so a caller can tell an unread receipt from an absent one.
    QCOMPARE(result.data().value("docNumber").toUInt(), 3u);
    QCOMPARE(result.data().value("hasTicket").toBool(), true);
    QCOMPARE(result.data().value("ticket").toString(), QString());
}

void TestReportsController::ofdTicket()
{
    QVERIFY(start());
    const CoreApiResult result = run(OpFindOfdTicket, fdParams(2));
    QCOMPARE(int(result.result()), 0);
    // QMap returns its keys sorted, so the expected list is alphabetical, and comparing the whole
    // list also catches an extra field.
    QCOMPARE(result.data().keys(), (QStringList{"docNumber", "dt", "sign"}));
    QCOMPARE(result.data().value("docNumber").toInt(), 2);
    QCOMPARE(result.data().value("sign").toString(), fixtureSign(2));
    // Seconds and the offset, Z for UTC.
    const QRegularExpression fullIso(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(Z|[+-]\\d\\d:\\d\\d)$"));
    const QString dt = result.data().value("dt").toString();
    QVERIFY2(fullIso.match(dt).hasMatch(), qPrintable(dt));
    // Printed as asked.
    QCOMPARE(h_->requests(0x41).value(0).right(5), hex("02000000 01"));
    QCOMPARE(printJournal(), QStringList{QStringLiteral("ticket:2")});
}

// Document 4 exists, so its number passes the check, but it has no receipt. When the receipt
// itself is asked for, that is an error, unlike in a search for the document.
void TestReportsController::ofdTicketMissing()
{
    QVERIFY(start());
    const CoreApiResult result = run(OpFindOfdTicket, fdParams(4));
    QCOMPARE(int(result.result()), int(ErrFsNoData));
    QVERIFY(result.data().isEmpty());
}

void TestReportsController::registrationNumbers_data()
{
    QTest::addColumn<uint>("operation");
    QTest::addColumn<QVariant>("number");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("sent");
    for (const uint op : {uint(OpRegArchiveDocument), uint(OpRegArchiveTlvDocument)}) {
        const char *name = op == OpRegArchiveDocument ? "report" : "records";
        QTest::addRow("%s one above the count", name)
            << op << QVariant(REGISTRATIONS + 1) << int(ErrFsBadTag) << QByteArray();
        // Cut to one byte, -255 becomes 1 and would name an existing registration; the row proves
        // that the range is checked before the number is narrowed.
        QTest::addRow("%s -255", name)
            << op << QVariant(QStringLiteral("-255")) << int(ErrFsBadTag) << QByteArray();
        QTest::addRow("%s -1", name) << op << QVariant(-1) << int(ErrFsBadTag) << QByteArray();
        // The request ends with a print flag and the registration number: 01 02 for the report,
        // which the register prints itself, and 00 02 for the records, where the flag stays off
        // although printing was asked for.
        QTest::addRow("%s the count", name) << op << QVariant(REGISTRATIONS) << 0
                                            << hex(op == OpRegArchiveDocument ? "01 02" : "00 02");
        // 0 asks the storage for its latest registration.
        QTest::addRow("%s 0", name)
            << op << QVariant(0) << 0 << hex(op == OpRegArchiveDocument ? "01" : "00");
    }
}

void TestReportsController::registrationNumbers()
{
    QFETCH(uint, operation);
    QFETCH(QVariant, number);
    QFETCH(int, code);
    QFETCH(QByteArray, sent);
    QVERIFY(start());

    const CoreApiResult result = run(operation, {{"number", number}}, true, false);
    QCOMPARE(int(result.result()), code);
    // Refused numbers end here: the text is checked, the registration read must not have been
    // sent, and there is no document to compare.
    if (code != 0) {
        QCOMPARE(result.descr(), NO_SUCH_REGISTRATION);
        QVERIFY(h_->requests(0x43).isEmpty());
        return;
    }
    // Compares just as many trailing bytes as the row expects. For number 0 that is the flag
    // alone, as no number byte follows it.
    QCOMPARE(h_->requests(0x43).value(0).right(sent.size()), sent);
    // Holds for number 2 and for number 0 alike, because the second registration is also the
    // latest.
    QCOMPARE(result.data().value("docNumber").toUInt(), uint(EmuArchive::FIXTURE_REREGISTRATION));
}

void TestReportsController::registrationReport()
{
    QVERIFY(start());
    const CoreApiResult result = run(OpRegArchiveDocument, {{"number", 1}});
    QCOMPARE(int(result.result()), 0);
    QCOMPARE(result.data().value("type").toInt(), 1);
    QCOMPARE(result.data().value("docNumber").toUInt(), 1u);
    QCOMPARE(h_->requests(0x43).value(0).right(2), hex("01 01"));
    QCOMPARE(printJournal(), QStringList{QStringLiteral("registration:1")});
    // The register prints this report from the single 0x43 command, so the registration's tags and
    // records are not read.
    QVERIFY(!sentAny({0x44, 0x45}));
}

// The two rows stand on either side of the age limit: at 29 days the document is rebuilt from its
// stored records, at 30 days from the registration's tags read one by one.
void TestReportsController::registrationByAge_data()
{
    QTest::addColumn<int>("days");
    QTest::addColumn<bool>("fromRecords");
    QTest::newRow("29 days") << 29 << true;
    QTest::newRow("30 days") << 30 << false;
}

void TestReportsController::registrationByAge()
{
    QFETCH(int, days);
    QFETCH(bool, fromRecords);
    EmuState state = EmuState::archiveFixture();
    // The time that passes before the request can only add to the age, so the 30-day row cannot
    // slip below the limit.
    QVERIFY(state.archive.setRegistrationDt(1, QDateTime::currentDateTime().addDays(-days)));
    QVERIFY(start(state));

    const CoreApiResult result = run(OpRegArchiveTlvDocument, {{"number", 1}});
    QCOMPARE(int(result.result()), 0);
    QCOMPARE(result.data().value("type").toInt(), 1);
    QCOMPARE(result.data().value("docNumber").toUInt(), 1u);
    QCOMPARE(result.data().value("fiscalCode").toUInt(),
             state.archive.documents.value(1).fiscalSign);
    QCOMPARE(result.data().value("fsNumber").toString(), state.serial);
    // The registration's own read never prints.
    QCOMPARE(h_->requests(0x43).value(0).right(2), hex("00 01"));
    QCOMPARE(!h_->requests(0x45).isEmpty(), fromRecords);
    // Reading by tags takes one 0x44 request for each entry of FfdTagList; reading from records
    // takes none.
    QCOMPARE(h_->requests(0x44).size(), fromRecords ? 0 : int(FfdTagList.size()));
    // The body holds registration number 1 and then the tag in little-endian order: e9 03 is
    // 0x03E9, tag 1001.
    if (!fromRecords)
        QCOMPARE(h_->requests(0x44).value(0).right(3), hex("01 e9 03"));
    // Printed as a copy.
    QVERIFY(printJournal().join('\n').contains(QStringLiteral("(КОПИЯ)")));
    QCOMPARE(printJournal().last(), QStringLiteral("cut"));
}

void TestReportsController::registrationFallbackFails()
{
    EmuState state = EmuState::archiveFixture();
    // At 40 days the registration is past the age limit, so it is read tag by tag and the scripted
    // 0x44 error is reached.
    QVERIFY(state.archive.setRegistrationDt(2, QDateTime::currentDateTime().addDays(-40)));
    QVERIFY(start(state));
    // The last argument is how many requests are answered normally first: three tags are read and
    // the fourth fails.
    h_->fixture().script(0x44, RepNotEnoughCash, QByteArray(), 3);
    const CoreApiResult result = run(OpRegArchiveTlvDocument, {{"number", 2}});
    QCOMPARE(int(result.result()), int(ErrNotEnoughCash));
    QVERIFY(result.data().isEmpty());
    // Three good reads and the failing one make four, so reading stops at the first error. The
    // tags already read are dropped: no data is returned and nothing is printed.
    QCOMPARE(h_->requests(0x44).size(), 4);
    QVERIFY(!sentAny(PRINT_CODES));
}

void TestReportsController::tlvDocumentSilent()
{
    QVERIFY(start());
    const CoreApiResult result = run(OpTlvDocument, fdParams(3), false, false);
    QCOMPARE(int(result.result()), 0);
    QCOMPARE(result.data().value("type").toInt(), 3);
    QCOMPARE(result.data().value("docNumber").toUInt(), 3u);
    // The storage number comes from the records; the registration data from the cache.
    QCOMPARE(result.data().value("fsNumber").toString(), h_->emu().state().serial);
    QCOMPARE(result.data().value("regNumber").toString(),
             testsupport::sampleRegistration().regNumber());
    // The body is the document number alone, with no print flag, hence the comparison of the whole
    // request. The records themselves then come through 0x46.
    QCOMPARE(h_->requests(0x45).value(0), hex("03000000"));
    QVERIFY(!h_->requests(0x46).isEmpty());
    QVERIFY(!sentAny(PRINT_CODES));
}

void TestReportsController::tlvDocumentPrinted()
{
    QVERIFY(start());
    const CoreApiResult result = run(OpTlvDocument, fdParams(3));
    QCOMPARE(int(result.result()), 0);
    const QStringList printed = printJournal();
    QVERIFY2(printed.join('\n').contains(QStringLiteral("(КОПИЯ)")),
             qPrintable(printed.join('\n')));
    // A copy rebuilt from records carries no QR code, whereas copyByExternalId expects one on a
    // copy from the document archive.
    QVERIFY(printed.filter(QRegularExpression(QStringLiteral("^qr:"))).isEmpty());
    QCOMPARE(printed.last(), QStringLiteral("cut"));
}

void TestReportsController::tlvDocumentPrintFails()
{
    QVERIFY(start());
    // One text command passes and the second is refused, so the failure falls in the middle of the
    // printout.
    h_->fixture().script(0x1C3, RepNotEnoughCash, QByteArray(), 1);
    const CoreApiResult result = run(OpTlvDocument, fdParams(3));
    QCOMPARE(int(result.result()), int(ErrNotEnoughCash));
    // The document was read before printing began, so its data is returned along with the print
    // error. Two text commands and no cut show that printing stopped at the error.
    QCOMPARE(result.data().value("docNumber").toUInt(), 3u);
    QCOMPARE(h_->requests(0x1C3).size(), 2);
    QVERIFY(h_->requests(0x1C5).isEmpty());
}

void TestReportsController::tlvDocumentOfUnknownType()
{
    QVERIFY(start());
    // A document of type 7 without records.
    h_->fixture().script(0x45, 0, hex("0700 0000"));
    const CoreApiResult result = run(OpTlvDocument, fdParams(3));
    QCOMPARE(int(result.result()), int(ErrFsUndefined));
    QVERIFY(result.data().isEmpty());
    QVERIFY(!sentAny(PRINT_CODES));
}

// Makes a real receipt first, so that the archive holds an entry under an external id, then asks
// for a copy by that id alone.
void TestReportsController::copyByExternalId()
{
    QVERIFY(start());
    const QVariantMap item{{"name", QStringLiteral("Хлеб")},
                           {"price", "100.00"},
                           {"quantity", "1"},
                           {"vatRate", 1},
                           {"type", 1},
                           {"paymentType", 4}};
    CoreTransaction receipt = WorkerHarness::request(OpReceipt,
                                                     {{"paymentAttr", 1},
                                                      {"tax", 1},
                                                      {"cashier", QStringLiteral("Иванов")},
                                                      {"operations", QVariantList{item}},
                                                      {"cash", "100.00"}},
                                                     LOGIN, PASSWORD);
    // The external id belongs to the transaction and not to its parameters; the copy request below
    // passes the same text as a parameter to find the receipt.
    receipt.setExternalId(QStringLiteral("R1"));
    receipt.setPrintResult(false);
    const CoreApiResult made = h_->run(receipt);
    QCOMPARE(int(made.result()), 0);
    // Waits for work the receipt may have left on the global thread pool, so that the copy does
    // not look for R1 while that work is still running.
    QThreadPool::globalInstance()->waitForDone();
    const quint32 number = h_->emu().state().lastDocument;
    // The receipt's own commands must go, or the check of the first 0x40 request and the search
    // for 0x45 below could see them.
    clearJournals();

    const CoreApiResult result =
        run(OpCopyDocument, {{"externalId", QStringLiteral("R1")}}, true, false);
    QCOMPARE(int(result.result()), 0);
    QCOMPARE(result.data().value("docNumber").toUInt(), number);
    // The archive keeps no fiscal sign; the storage's record gives it, without printing.
    const quint32 sign = h_->emu().state().archive.documents.value(number).fiscalSign;
    // Guards the next comparison: a missing fiscalCode also reads as 0, so two absent values would
    // otherwise count as equal.
    QVERIFY(sign != 0);
    QCOMPARE(result.data().value("fiscalCode").toUInt(), sign);
    // Only the final print flag is compared. It is 00 although the request asks for printing, as
    // the copy is printed separately by the printer commands.
    QCOMPARE(h_->requests(0x40).value(0).right(5).right(1), hex("00"));
    QVERIFY(!sentAny({0x45}));
    const QStringList printed = printJournal();
    QVERIFY(printed.join('\n').contains(QStringLiteral("(КОПИЯ)")));
    QCOMPARE(printed.filter(QRegularExpression(QStringLiteral("^qr:"))).size(), 1);
    QCOMPARE(printed.last(), QStringLiteral("cut"));
}

void TestReportsController::copyRefusals_data()
{
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("descr");
    QTest::newRow("nothing") << QVariantMap() << int(ErrBadFiscalDocument) << NO_NUMBER;
    // An fd that is present decides the matter even when it is 0; the external id beside it is not
    // tried.
    QTest::newRow("fd 0 with an external id")
        << QVariantMap{{"fd", 0}, {"externalId", "R1"}} << int(ErrBadFiscalDocument) << NO_NUMBER;
    // An unknown external id gives no document number to look up in the storage, so the answer is
    // missing data and not a bad number.
    QTest::newRow("external id not archived")
        << QVariantMap{{"externalId", "NOPE"}} << int(ErrFsNoData)
        << QStringLiteral("Нет запрошенных данных (08h)");
    QTest::newRow("above the last")
        << fdParams(LAST + 1) << int(ErrBadFiscalDocument) << NO_SUCH_DOCUMENT;
}

void TestReportsController::copyRefusals()
{
    QFETCH(QVariantMap, params);
    QFETCH(int, code);
    QFETCH(QString, descr);
    QVERIFY(start());

    const CoreApiResult result = run(OpCopyDocument, params);
    QCOMPARE(int(result.result()), code);
    QCOMPARE(result.descr(), descr);
    QVERIFY(result.data().isEmpty());
    // Covers both sources of a copy and the printer: no document or record read was sent and no
    // line was printed.
    QVERIFY(!sentAny(QList<quint16>{0x40, 0x45} + PRINT_CODES));
}

// Document 4 is in the storage but was not made through this worker, so the document archive has
// no entry for it. The copy is then rebuilt from the storage's records, which the 0x45 request
// shows, and succeeds without a QR code.
void TestReportsController::copyNotArchived()
{
    QVERIFY(start());
    const CoreApiResult result = run(OpCopyDocument, {{"number", 4}});
    QCOMPARE(int(result.result()), 0);
    QCOMPARE(result.data().value("docNumber").toUInt(), 4u);
    QCOMPARE(h_->requests(0x45).value(0), hex("04000000"));
    const QStringList printed = printJournal();
    QVERIFY(printed.join('\n').contains(QStringLiteral("(КОПИЯ)")));
    QVERIFY(printed.filter(QRegularExpression(QStringLiteral("^qr:"))).isEmpty());
}

// Both reports read their counters with the same command, 0x36, and differ in its single byte: 00
// for the X-report and 01 for the storage report. The rows also vary the print and ext flags,
// which must not change the result type.
void TestReportsController::reports_data()
{
    QTest::addColumn<uint>("operation");
    QTest::addColumn<bool>("print");
    QTest::addColumn<bool>("ext");
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("countersType");
    QTest::newRow("x raw silent") << uint(OpXReport) << false << false << 201 << hex("00");
    QTest::newRow("x printed") << uint(OpXReport) << true << true << 201 << hex("00");
    QTest::newRow("fs printed") << uint(OpFsReport) << true << false << 202 << hex("01");
    QTest::newRow("fs silent") << uint(OpFsReport) << false << true << 202 << hex("01");
}

void TestReportsController::reports()
{
    QFETCH(uint, operation);
    QFETCH(bool, print);
    QFETCH(bool, ext);
    QFETCH(int, type);
    QFETCH(QByteArray, countersType);
    QVERIFY(start());

    const CoreApiResult result = run(operation, QVariantMap(), print, ext);
    QCOMPARE(int(result.result()), 0);
    QCOMPARE(result.data().value("type").toInt(), type);
    // Comparing the whole list proves that the counters were requested exactly once and with
    // nothing but the type byte.
    QCOMPARE(h_->requests(0x36), QList<QByteArray>{countersType});
    if (print) {
        QVERIFY(!printJournal().isEmpty());
        QCOMPARE(printJournal().last(), QStringLiteral("cut"));
    } else {
        QVERIFY(!sentAny(PRINT_CODES));
    }
}

void TestReportsController::reportsWithoutShift_data()
{
    QTest::addColumn<uint>("operation");
    QTest::newRow("x") << uint(OpXReport);
    QTest::newRow("fs") << uint(OpFsReport);
}

void TestReportsController::reportsWithoutShift()
{
    QFETCH(uint, operation);
    EmuState state = EmuState::archiveFixture();
    // Makes the emulated storage refuse its counters. Printing is left on in the request, so the
    // empty printer check shows that no part of a report comes out before the counters are read.
    state.storage.countersWithoutShift = true;
    QVERIFY(start(state));

    const CoreApiResult result = run(operation);
    QCOMPARE(int(result.result()), int(ErrFsNoData));
    QVERIFY(result.data().isEmpty());
    QVERIFY(!sentAny(PRINT_CODES));
}

void TestReportsController::xreportCashier_data()
{
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<QString>("cashier");
    QTest::addColumn<QString>("inn");
    QTest::newRow("authenticated")
        << QVariantMap() << QStringLiteral("Кассир anna") << QStringLiteral("500100732259");
    // The name comes from the nested document map here and from the top level in the next row.
    // Without an INN in the request the field stays empty; the authenticated cashier's INN must
    // not be joined to another person's name.
    QTest::newRow("request's cashier without INN")
        << QVariantMap{{"document", QVariantMap{{"cashier", QStringLiteral("Петрова")}}}}
        << QStringLiteral("Петрова") << QString();
    QTest::newRow("request's cashier with INN")
        << QVariantMap{{"cashier", QStringLiteral("Петрова")}, {"cashierInn", "7707083893"}}
        << QStringLiteral("Петрова") << QStringLiteral("7707083893");
}

void TestReportsController::xreportCashier()
{
    QFETCH(QVariantMap, params);
    QFETCH(QString, cashier);
    QFETCH(QString, inn);
    // Starts the worker by hand because start() would set its own cashier, without this INN. The
    // journals keep the start-up's entries, which does no harm as only the result is checked.
    Cashier anna = WorkerHarness::cashier(1, LOGIN, PASSWORD, PIN, ALL);
    anna.setInn(QStringLiteral("500100732259"));
    h_->setCashiers({anna});
    h_->emu().setState(EmuState::archiveFixture());
    QVERIFY(h_->startWorker());

    const CoreApiResult result = run(OpXReport, params, false, false);
    QCOMPARE(int(result.result()), 0);
    QCOMPARE(result.data().value("cashier").toString(), cashier);
    QCOMPARE(result.data().value("cashierInn").toString(), inn);
}

void TestReportsController::fixtureThroughStateFile()
{
    // What a test sets on the fixture survives the state file an emulator process starts from.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("state.json"));
    EmuState state = EmuState::archiveFixture();
    // Exactly 30 days, so the loaded date has to lead to the reading by tags; a lost or shifted
    // date would show up as a read of the records.
    QVERIFY(state.archive.setRegistrationDt(1, QDateTime::currentDateTime().addDays(-30)));
    state.storage.countersWithoutShift = true;
    QVERIFY(state.save(path));
    QVERIFY(start(EmuState::load(path)));

    // Each request below tests one part of the saved state: the counters flag here, then the
    // registration date, a receipt's sign and the number of the last document.
    QCOMPARE(int(run(OpXReport).result()), int(ErrFsNoData));
    const CoreApiResult reg = run(OpRegArchiveTlvDocument, {{"number", 1}}, false);
    QCOMPARE(int(reg.result()), 0);
    QVERIFY(!h_->requests(0x44).isEmpty());
    QVERIFY(h_->requests(0x45).isEmpty());
    const CoreApiResult doc = run(OpFindFsDocument, fdParams(3), false);
    QCOMPARE(doc.data().value("ticket").toString(), fixtureSign(3));
    QCOMPARE(run(OpFindFsDocument, fdParams(LAST + 1)).descr(), NO_SUCH_DOCUMENT);
}

// Runs the tests under QCoreApplication, so no display is needed. The moc file is included after
// it because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestReportsController)
#include "tst_reportscontroller.moc"
