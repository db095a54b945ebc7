/*
 * Feeds hand-built byte answers to the FsArchiveReportBase factories and checks the decoded
 * fields, the two maps and the printed blocks. Answers for create() start with a type byte and a
 * ticket flag, then the body in archive order; createRegDocument() gets a registration body
 * without that prefix and with number and sign at the end. The byte constants build on one
 * another, so many expected values repeat: document 1, sign 345678, 05.03.2024 14:07. Tests share
 * one piece of mutable state, the captured warning list, which has to be cleared before a capture.
 * OfdTicketInfo is tested last and apart from the factories.
 */
#include <QtTest>

#include "fs/fsarchivereportbase.h"
#include "tests/testsupport.h"

using testsupport::hex;

namespace {

// One expected print block: attribute byte (bits 24 to 31) and lines; the font is always 2.
struct Block
{
    quint32 mask;
    QStringList lines;
};

// These values sit in the top byte of a block's format value. The two bold masks are a plain one
// plus 0x08000000: 0x04 + 0x08 = 0x0C and 0x01 + 0x08 = 0x09.
const quint32 CENTERED = 0x04000000;
const quint32 CENTERED_BOLD = 0x0C000000;
const quint32 RIGHT = 0x02000000;
const quint32 PLAIN = 0x01000000;
const quint32 BOLD_PLAIN = 0x09000000;

// A failing QCOMPARE returns from this helper, not from the test that called it. The failure is
// still recorded for the running test, which then goes on with its next statement.
void compareBlocks(const TextPrinterDocument &document, const QList<Block> &expected)
{
    const DocumentBlocks &blocks = document.blocks();
    // Sizes are compared first because the loop indexes both lists by the same i; with a shorter
    // expected list, expected.at(i) would run out of range.
    QCOMPARE(blocks.size(), expected.size());
    for (int i = 0; i < blocks.size(); ++i) {
        // The format value carries more than the attributes, so the lower 24 bits are masked off
        // and the font is compared through its own getter.
        const quint32 flags = static_cast<quint32>(blocks.at(i).format().value()) & 0xFF000000u;
        QCOMPARE(blocks.at(i).format().font(), 2);
        QCOMPARE(flags, expected.at(i).mask);
        QCOMPARE(blocks.at(i).lines(), expected.at(i).lines);
    }
}

// A present key whose value is null.
bool isNull(const QVariantMap &map, const QString &key)
{
    // value() also returns an invalid QVariant for a missing key, so contains() is what tells a
    // null entry from an absent one.
    return map.contains(key) && !map.value(key).isValid();
}

// One byte each for year minus 2000, month, day, hour and minute: 0x18 = 24, 3, 5, 0x0E = 14, 7.
// The constants below are built from this one, so it must stay above them: objects in one source
// file are initialised in order of definition.
const QByteArray DT = hex("18 03 05 0E 07"); // 05.03.2024 14:07
// Two little-endian 32-bit numbers. The bytes 4E 46 05 00 read as 0x0005464E, which is 345678.
const QByteArray NUMBER_SIGN = hex("01000000 4E460500"); // document 1, sign 345678

// Registration report, short layout, archive order.
const QByteArray R47 = DT + NUMBER_SIGN + QByteArray("1111111111") + hex("0000")
                       + QByteArray("0000000001000001") + hex("00000000") + hex("21") + hex("02");
// Adds the extended flags at offset 47 and the 12-byte ofdInn at 48 to 59, ten digits padded with
// two zero bytes: 47 + 1 + 12 = 60. Tests that patch bytes by index depend on these offsets.
const QByteArray R60 = R47 + hex("00") + QByteArray("2222222222") + hex("0000");
// Re-registration reasons as a little-endian 32-bit mask: 9 has bits 0 and 3 set, printed as "1,
// 4".
const QByteArray R64 = R60 + hex("09000000");

// The registration-result order: date-time, the fields after the sign, then number and sign.
QByteArray regResultOrder(const QByteArray &archive, const QByteArray &beforeNumber = {})
{
    // In archive order bytes 0 to 4 are the date-time, 5 to 12 number and sign, and the other
    // fields start at 13. The eight number and sign bytes move to the end, and beforeNumber, the
    // re-registration reason, goes right in front of them. For R47 that is 5 + 34 + 8, so the
    // length stays 47.
    return archive.left(5) + archive.mid(13) + beforeNumber + archive.mid(5, 8);
}

// Nineteen bytes: date-time, number 12, sign, receipt type 1 and a five-byte little-endian amount.
// 10 27 00 00 00 is 0x2710 = 10000 hundredths, or 100.00.
const QByteArray RECEIPT_BODY = DT + hex("0C000000 4E460500 01 1027000000");

// Collects Qt warnings while its handler is installed, so that a test can tell a silent refusal
// from a reported one.
struct Messages
{
    // The list lives until the program ends and keeps its entries between tests and data rows, so
    // a test has to clear it before it starts capturing.
    static QStringList &warnings()
    {
        static QStringList list;
        return list;
    }
    // Static because qInstallMessageHandler() takes a plain function pointer. Messages of other
    // types are dropped while this handler is active.
    static void handler(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        if (type == QtWarningMsg)
            warnings().append(text);
    }
};

} // namespace

// Qt Test runs the private slots in turn. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row and reads the row with QFETCH.
class TestFsArchive : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test function, so the setup applies to the tests
    // that follow.
    void initTestCase() { testsupport::useCLocale(); }

    void receipt();
    void receiptTicketBlocks();
    void receiptKinds_data();
    void receiptKinds();
    void refused_data();
    void refused();
    void ticketFlag_data();
    void ticketFlag();
    void baseNulls();

    void registration();
    void registrationFromRegResult();
    void registrationLong();
    void regResultLengths_data();
    void regResultLengths();
    void regResultRefused();

    void reRegistrationShort();
    void reRegistrationNoReason();
    void reRegistrationLong_data();
    void reRegistrationLong();
    void reRegistration60();

    void closeReport();
    void closeReportEmptyRegNumber();
    void cycleReports_data();
    void cycleReports();
    void cycleState_data();
    void cycleState();

    void ofdTicketInfo();
};

void TestFsArchive::receipt()
{
    // Type 3 and flag 2, then the 19-byte body, 21 bytes in all. The flag makes hasTicket() true
    // although create() gets false for it.
    const QByteArray answer = hex("03 02") + RECEIPT_BODY;
    const PFsArchiveReportBase doc = FsArchiveReportBase::create(3, false, answer, {});
    QVERIFY(doc);
    QVERIFY(doc->hasTicket());
    // data() gives back the whole answer, type and flag bytes included, not just the body.
    QCOMPARE(doc->data(), answer);
    QCOMPARE(doc->data().size(), 21);
    QCOMPARE(doc->type(), quint8(3));
    QCOMPARE(doc->docNumber(), 12u);
    QCOMPARE(doc->fiscalCode(), 345678u);
    QCOMPARE(doc->docDt(), QDateTime(QDate(2024, 3, 5), QTime(14, 7), Qt::LocalTime));
    QCOMPARE(doc->amount(), FixNumber(100, 10000));
    QCOMPARE(doc->amount().multiplier(), 100u);
    // A receipt body has no cycle field, so the base class getter reports 0.
    QCOMPARE(doc->cycle(), quint16(0));
    const auto *check = dynamic_cast<FsArchiveReportCheck *>(doc.data());
    QVERIFY(check);
    QCOMPARE(check->receiptType(), qint8(1));

    // toMap() writes the flag as 1 or 0, the sign as a string, ffd as its number, and the amount
    // as a nested map of multiplier and value, both strings.
    const QVariantMap map = doc->toMap();
    QCOMPARE(map.value("type"), QVariant(3));
    QCOMPARE(map.value("hasTicket"), QVariant(1));
    QCOMPARE(map.value("docNumber").toUInt(), 12u);
    QCOMPARE(map.value("fiscalCode"), QVariant("345678"));
    QCOMPARE(map.value("ffd"), QVariant(4));
    QCOMPARE(map.value("ticket").toString(), QString(""));
    QCOMPARE(map.value("ticketDt").toString(), QString(""));
    QCOMPARE(map.value("receiptType"), QVariant(1));
    QCOMPARE(map.value("amount").toMap(),
             (QVariantMap{{"rm", QString("100")}, {"value", QString("10000")}}));

    // The external map presents the same data differently: real booleans, ffd 4 as "1.2", the
    // amount as a decimal string, and null for a ticket or ticket date that is not set.
    const QVariantMap ext = doc->toExternalMap();
    QCOMPARE(ext.value("hasTicket"), QVariant(true));
    QCOMPARE(ext.value("fiscalCode"), QVariant("345678"));
    QCOMPARE(ext.value("ffd"), QVariant("1.2"));
    QVERIFY(isNull(ext, "ticket"));
    QVERIFY(isNull(ext, "ticketDt"));
    QCOMPARE(ext.value("amount"), QVariant("100.00"));
    QCOMPARE(ext.value("receiptType"), QVariant(1));

    compareBlocks(
        doc->toPrintDocument(),
        {{CENTERED, {"ЗАПРОС ФД ПО НОМЕРУ", "Кассовый чек"}},
         {PLAIN, {"КВИТАНЦИЯ ОФД ПОЛУЧЕНА", "ДАТА\t05.03.24 14:07", "ИТОГО\t100.00", "ФД\t12"}},
         {PLAIN, {"ФП 345678"}}});
}

void TestFsArchive::receiptTicketBlocks()
{
    const PFsArchiveReportBase doc =
        FsArchiveReportBase::create(3, false, hex("03 02") + RECEIPT_BODY, {});
    QVERIFY(doc);
    // Setting the ticket bytes adds three blocks to the printout: a heading, a date line and the
    // ticket as hex.
    doc->setTicket(hex("010203"));
    QCOMPARE(doc->toMap().value("ticket"), QVariant("010203"));
    QCOMPARE(doc->toExternalMap().value("ticket"), QVariant("010203"));
    const DocumentBlocks blocks = doc->toPrintDocument().blocks();
    QCOMPARE(blocks.size(), 6);
    TextPrinterDocument tail;
    // Blocks 0 to 2 are the ones receipt() checks; mid(3) leaves the added ones. The date line is
    // blank at this point because no ticket date has been set.
    tail.setBlocks(blocks.mid(3));
    compareBlocks(tail, {{CENTERED, {"КВИТАНЦИЯ"}}, {PLAIN, {""}}, {PLAIN, {"ФПО\t010203"}}});

    // With a date-time of the operator's receipt.
    doc->setTicketDt(QDateTime(QDate(2024, 3, 6), QTime(9, 5), Qt::LocalTime));
    // The ticket date prints with a four-digit year, unlike the document's own "05.03.24".
    QCOMPARE(doc->toPrintDocument().blocks().at(4).lines(), QStringList{"06.03.2024 09:05"});

    // A ticket without the flag prints no receipt blocks.
    doc->setHasTicket(false);
    // The flag decides two things at once: the count falls from 6 to 3, and the status line
    // switches to its "not received" wording.
    QCOMPARE(doc->toPrintDocument().blocks().size(), 3);
    QCOMPARE(doc->toPrintDocument().blocks().at(1).lines().first(),
             QString("КВИТАНЦИЯ ОФД НЕ ПОЛУЧЕНА"));
}

void TestFsArchive::receiptKinds_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("title");
    QTest::newRow("receipt") << 3 << "Кассовый чек";
    QTest::newRow("form") << 4 << "БСО";
    QTest::newRow("correction") << 31 << "Чек коррекции";
    QTest::newRow("correction on form") << 41 << "БСО коррекции";
}

void TestFsArchive::receiptKinds()
{
    QFETCH(int, type);
    QFETCH(QString, title);
    QByteArray answer = hex("00 01") + RECEIPT_BODY;
    // Byte 0 has to match the type argument, otherwise create() refuses the answer, so the
    // placeholder 00 is overwritten for each row.
    answer[0] = static_cast<char>(type);
    const PFsArchiveReportBase doc =
        FsArchiveReportBase::create(static_cast<quint8>(type), false, answer, {"header"});
    QVERIFY(doc);
    QCOMPARE(doc->type(), quint8(type));
    // The header lines are kept on the document but do not show up in its first printed block,
    // which holds just the request title and the document title.
    QCOMPARE(doc->headerLines(), QStringList{"header"});
    QCOMPARE(doc->toPrintDocument().blocks().first().lines(),
             (QStringList{"ЗАПРОС ФД ПО НОМЕРУ", title}));
}

// Each row spoils one thing and keeps the rest well formed, so that the refusal can be traced to
// that cause.
void TestFsArchive::refused_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("answer");
    // In the rows for unknown types byte 0 agrees with the argument (0x2A = 42), so it is the type
    // itself that is refused and not a mismatch.
    QTest::newRow("type 7") << 7 << hex("07 01") + RECEIPT_BODY;
    QTest::newRow("type 42") << 42 << hex("2A 01") + RECEIPT_BODY;
    QTest::newRow("type 0") << 0 << hex("00 01") + RECEIPT_BODY;
    QTest::newRow("two bytes") << 3 << hex("03 01");
    QTest::newRow("empty") << 3 << QByteArray();
    // Both 3 and 4 are supported types with the same body layout; the disagreement between
    // argument and byte 0 is enough to refuse.
    QTest::newRow("other type in byte 0") << 3 << hex("04 01") + RECEIPT_BODY;
    // One byte less and, in the next row, one byte more than the 19-byte body: the length must
    // match exactly.
    QTest::newRow("receipt too short") << 3 << hex("03 01") + RECEIPT_BODY.left(18);
    QTest::newRow("receipt too long") << 3 << hex("03 01") + RECEIPT_BODY + hex("00");
    // The date-time is written out with one bad value and mid(5) supplies the rest, so the length
    // stays right. 0x0D = 13; in the rows below, 0x18 = 24 as the hour and 0x3C = 60 as the
    // minute.
    QTest::newRow("month 13") << 3 << hex("03 01 18 0D 05 0E 07") + RECEIPT_BODY.mid(5);
    QTest::newRow("month 0") << 3 << hex("03 01 18 00 05 0E 07") + RECEIPT_BODY.mid(5);
    QTest::newRow("day 0") << 3 << hex("03 01 18 03 00 0E 07") + RECEIPT_BODY.mid(5);
    QTest::newRow("hour 24") << 3 << hex("03 01 18 03 05 18 07") + RECEIPT_BODY.mid(5);
    QTest::newRow("minute 60") << 3 << hex("03 01 18 03 05 0E 3C") + RECEIPT_BODY.mid(5);
    // Bodies of 48 and 64 bytes are accepted for re-registration, type 11, but not for type 1.
    QTest::newRow("registration 48 bytes") << 1 << hex("01 00") + R47 + hex("00");
    QTest::newRow("registration 64 bytes") << 1 << hex("01 00") + R64;
}

void TestFsArchive::refused()
{
    QFETCH(int, type);
    QFETCH(QByteArray, answer);
    Messages::warnings().clear();
    const QtMessageHandler previous = qInstallMessageHandler(Messages::handler);
    const PFsArchiveReportBase doc =
        FsArchiveReportBase::create(static_cast<quint8>(type), true, answer, {});
    // The previous handler goes back before any check, because a failing QVERIFY returns at once
    // and would leave the capturing handler installed for later tests.
    qInstallMessageHandler(previous);
    QVERIFY(doc.isNull());
    // create() refuses without a warning, whereas createRegDocument() logs one; see
    // regResultRefused().
    QVERIFY(Messages::warnings().isEmpty());
}

// The flag byte in the answer overrides the argument of create(), and a value of 2 counts as set
// just like 1.
void TestFsArchive::ticketFlag_data()
{
    QTest::addColumn<QByteArray>("flag");
    QTest::addColumn<bool>("argument");
    QTest::addColumn<bool>("hasTicket");
    QTest::newRow("0, argument set") << hex("00") << true << false;
    QTest::newRow("1, argument clear") << hex("01") << false << true;
    QTest::newRow("2") << hex("02") << false << true;
}

void TestFsArchive::ticketFlag()
{
    QFETCH(QByteArray, flag);
    QFETCH(bool, argument);
    QFETCH(bool, hasTicket);
    const PFsArchiveReportBase doc =
        FsArchiveReportBase::create(3, argument, hex("03") + flag + RECEIPT_BODY, {});
    QVERIFY(doc);
    QCOMPARE(doc->hasTicket(), hasTicket);
    // The map holds 1 for a flag byte of 2 as well: the truth value is stored, not the raw byte.
    QCOMPARE(doc->toMap().value("hasTicket"), QVariant(hasTicket ? 1 : 0));
}

void TestFsArchive::baseNulls()
{
    // Fiscal sign 0, no ticket, no ticket date.
    const PFsArchiveReportBase doc = FsArchiveReportBase::create(
        2, false, hex("02 00") + DT + hex("05000000 00000000 0700"), {});
    QVERIFY(doc);
    // The external map turns a zero sign into null, while toMap() below keeps it as "0" and gives
    // empty strings for the ticket fields.
    const QVariantMap ext = doc->toExternalMap();
    QVERIFY(isNull(ext, "fiscalCode"));
    QVERIFY(isNull(ext, "ticket"));
    QVERIFY(isNull(ext, "ticketDt"));
    QCOMPARE(ext.value("hasTicket"), QVariant(false));
    const QVariantMap map = doc->toMap();
    QCOMPARE(map.value("fiscalCode"), QVariant("0"));
    QCOMPARE(map.value("ticket").toString(), QString(""));
    QCOMPARE(map.value("ticketDt").toString(), QString(""));
    QCOMPARE(map.value("hasTicket"), QVariant(0));
}

void TestFsArchive::registration()
{
    const PFsArchiveReportBase doc = FsArchiveReportBase::create(1, false, hex("01 00") + R47, {});
    QVERIFY(doc);
    const auto *reg = dynamic_cast<FsArchiveRegReport *>(doc.data());
    QVERIFY(reg);
    QCOMPARE(reg->ownerInn(), QString("1111111111"));
    QCOMPARE(reg->regNumber(), QString("0000000001000001"));
    QCOMPARE(reg->taxes(), quint8(0x21));
    QCOMPARE(reg->mode(), quint8(0x02));
    // The version follows from the layout: a 47-byte body gives ffd 2, the 60-byte one in
    // registrationLong() gives 4.
    QCOMPARE(doc->ffd(), quint8(2));
    QCOMPARE(doc->docNumber(), 1u);
    QCOMPARE(doc->fiscalCode(), 345678u);
    QVERIFY(!doc->hasTicket());

    const QVariantMap map = doc->toMap();
    const QVariantMap ext = doc->toExternalMap();
    // The short layout has no extended flags and no ofdInn, so both maps must leave those keys out
    // instead of filling in defaults.
    for (const QVariantMap &m : {map, ext}) {
        QVERIFY(!m.contains("extFlags"));
        QVERIFY(!m.contains("ofdInn"));
        QCOMPARE(m.value("ownerInn"), QVariant("1111111111"));
        QCOMPARE(m.value("regNumber"), QVariant("0000000001000001"));
        QCOMPARE(m.value("taxes"), QVariant(0x21));
    }
    // toMap() keeps the mode byte as a number; the external map splits it into booleans, where
    // 0x02 means offline alone. For ffd 2 the external version is an empty string.
    QCOMPARE(map.value("mode"), QVariant(2));
    QCOMPARE(ext.value("ffd"), QVariant(""));
    QCOMPARE(ext.value("offlineMode"), QVariant(true));
    QCOMPARE(ext.value("autoMode"), QVariant(false));
    QCOMPARE(ext.value("useEncription"), QVariant(false));
    QVERIFY(!ext.contains("externalPrinter"));

    compareBlocks(doc->toPrintDocument(),
                  {{CENTERED, {"ЗАПРОС ФД ПО НОМЕРУ", "Отчет о рег.", "ИНН\t1111111111"}},
                   {PLAIN,
                    {"КВИТАНЦИЯ ОФД НЕ ПОЛУЧЕНА", "ДАТА\t05.03.24 14:07", "РНМ\t0000000001000001",
                     "ФД\t1", "СНО\tОСН, ПАТЕНТ"}},
                   {RIGHT, {"АВТОНОМНО"}},
                   {CENTERED_BOLD, {"ФП 345678"}}});
}

void TestFsArchive::registrationFromRegResult()
{
    const PFsArchiveReportBase found =
        FsArchiveReportBase::create(1, false, hex("01 00") + R47, {});
    // The same fields as in found, but reordered. With no type or flag byte in this answer,
    // createRegDocument() has to settle both itself.
    const QByteArray answer = regResultOrder(R47);
    QCOMPARE(answer.size(), 47);
    const PFsArchiveReportBase doc = FsArchiveReportBase::createRegDocument(answer, {"h"});
    QVERIFY(doc);
    QCOMPARE(doc->type(), quint8(1));
    // A registration result counts as having a ticket, yet its printout below has no receipt
    // status line and opens with another request title.
    QVERIFY(doc->hasTicket());
    // The bytes are kept in the order received, not rearranged into archive order.
    QCOMPARE(doc->data(), answer);
    QCOMPARE(doc->headerLines(), QStringList{"h"});
    QCOMPARE(doc->docDt(), found->docDt());
    QCOMPARE(doc->docNumber(), found->docNumber());
    QCOMPARE(doc->fiscalCode(), found->fiscalCode());
    QCOMPARE(doc->ffd(), quint8(2));
    QCOMPARE(doc->toMap().value("hasTicket"), QVariant(1));
    const auto *reg = dynamic_cast<FsArchiveRegReport *>(doc.data());
    QVERIFY(reg);
    QCOMPARE(reg->ownerInn(), QString("1111111111"));
    QCOMPARE(reg->regNumber(), QString("0000000001000001"));
    QCOMPARE(reg->taxes(), quint8(0x21));
    QCOMPARE(reg->mode(), quint8(0x02));

    compareBlocks(
        doc->toPrintDocument(),
        {{CENTERED, {"ЗАПРОС ИТОГОВ ФИСКАЛИЗАЦИИ", "Отчет о рег.", "ИНН\t1111111111"}},
         {PLAIN, {"ДАТА\t05.03.24 14:07", "РНМ\t0000000001000001", "ФД\t1", "СНО\tОСН, ПАТЕНТ"}},
         {RIGHT, {"АВТОНОМНО"}},
         {CENTERED_BOLD, {"ФП 345678"}}});
}

void TestFsArchive::registrationLong()
{
    // Online mode with encryption and automatic mode, an operator INN of zeros.
    QByteArray bytes = R60;
    // Offset 46 is the mode. 0x05 sets bits 0 and 2 and clears bit 1, which marks offline mode in
    // R47.
    bytes[46] = 0x05;
    bytes[47] = 0x01; // excisable products
    // Twelve bytes replace twelve, so the body stays 60 bytes long and is still taken as the long
    // layout.
    bytes.replace(48, 12, QByteArray("000000000000"));
    const PFsArchiveReportBase doc =
        FsArchiveReportBase::create(1, false, hex("01 01") + bytes, {});
    QVERIFY(doc);
    const auto *reg = dynamic_cast<FsArchiveRegReport *>(doc.data());
    QCOMPARE(doc->ffd(), quint8(4));
    // An INN made up of zeros is read as no INN. In online mode its line is printed all the same,
    // with nothing after the tab.
    QCOMPARE(reg->ofdInn(), QString());
    QCOMPARE(reg->extFlags(), quint8(1));
    const QVariantMap map = doc->toMap();
    QCOMPARE(map.value("extFlags"), QVariant(1));
    QCOMPARE(map.value("ofdInn"), QVariant(""));
    const QVariantMap ext = doc->toExternalMap();
    QCOMPARE(ext.value("ffd"), QVariant("1.2"));
    QCOMPARE(ext.value("ofdInn"), QVariant(""));
    QCOMPARE(ext.value("excisableProducts"), QVariant(true));
    QCOMPARE(ext.value("autoMode"), QVariant(true));
    QCOMPARE(ext.value("useEncription"), QVariant(true));
    QCOMPARE(ext.value("offlineMode"), QVariant(false));

    const DocumentBlocks blocks = doc->toPrintDocument().blocks();
    // Header, main lines, mode, excisable products, operator INN and sign: each optional part is a
    // block of its own.
    QCOMPARE(blocks.size(), 6);
    QCOMPARE(blocks.at(1).lines().first(), QString("КВИТАНЦИЯ ОФД ПОЛУЧЕНА"));
    QCOMPARE(blocks.at(2).lines(), (QStringList{"ШФД", "АВТ.РЕЖ"}));
    QCOMPARE(blocks.at(3).lines(), QStringList{"ПОДАКЦИЗНЫЕ ТОВАРЫ"});
    QCOMPARE(blocks.at(4).lines(), QStringList{"ОФД ИНН\t"});
    QCOMPARE(blocks.at(5).lines(), QStringList{"ФП 345678"});

    // Offline: no operator INN line, null in the external map.
    const PFsArchiveReportBase offline =
        FsArchiveReportBase::create(1, false, hex("01 00") + R60, {});
    QVERIFY(offline);
    QCOMPARE(dynamic_cast<FsArchiveRegReport *>(offline.data())->ofdInn(), QString("2222222222"));
    QVERIFY(isNull(offline->toExternalMap(), "ofdInn"));
    // toMap() still shows the INN stored in the answer; it is the external map that hides it in
    // offline mode.
    QCOMPARE(offline->toMap().value("ofdInn"), QVariant("2222222222"));
    // The document is held in a local because a range-based for does not extend the life of a
    // temporary on which blocks() is called.
    const TextPrinterDocument offlineDocument = offline->toPrintDocument();
    for (const DocumentBlock &block : offlineDocument.blocks())
        QVERIFY(!block.lines().join("|").contains("ОФД ИНН"));
}

// This answer carries no type, so its length decides: 47 and 60 bytes give a registration, 48 and
// 64 a re-registration.
void TestFsArchive::regResultLengths_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("type");
    QTest::newRow("47") << regResultOrder(R47) << 1;
    QTest::newRow("48") << regResultOrder(R47, hex("05")) << 11;
    QTest::newRow("60") << regResultOrder(R60) << 1;
    QTest::newRow("64") << regResultOrder(R60, hex("09000000")) << 11;
}

void TestFsArchive::regResultLengths()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, type);
    const PFsArchiveReportBase doc = FsArchiveReportBase::createRegDocument(answer, {});
    QVERIFY(doc);
    QCOMPARE(doc->type(), quint8(type));
    QCOMPARE(dynamic_cast<FsArchiveReRegReport *>(doc.data()) != nullptr, type == 11);
    // Number and sign are the last eight bytes whatever the length: they start at 40 in the
    // 48-byte answer and at 56 in the 64-byte one.
    QCOMPARE(doc->docNumber(), 1u);
    QCOMPARE(doc->fiscalCode(), 345678u);
    QCOMPARE(doc->docDt(), QDateTime(QDate(2024, 3, 5), QTime(14, 7), Qt::LocalTime));
    // This cast must succeed for type 11 too: a re-registration is also a FsArchiveRegReport and
    // shares its fields.
    QCOMPARE(dynamic_cast<FsArchiveRegReport *>(doc.data())->regNumber(),
             QString("0000000001000001"));
}

void TestFsArchive::regResultRefused()
{
    // Three extra bytes make 50, a length that matches none of the four layouts.
    const QByteArray answer = regResultOrder(R47) + hex("0000 00");
    QCOMPARE(answer.size(), 50);
    Messages::warnings().clear();
    const QtMessageHandler previous = qInstallMessageHandler(Messages::handler);
    const PFsArchiveReportBase doc = FsArchiveReportBase::createRegDocument(answer, {});
    qInstallMessageHandler(previous);
    QVERIFY(doc.isNull());
    QCOMPARE(Messages::warnings().size(), 1);
    QVERIFY(Messages::warnings().first().startsWith("PARSING ERROR "));
}

void TestFsArchive::reRegistrationShort()
{
    const PFsArchiveReportBase doc =
        FsArchiveReportBase::create(11, false, hex("0B 00") + R47 + hex("05"), {});
    QVERIFY(doc);
    const auto *rereg = dynamic_cast<FsArchiveReRegReport *>(doc.data());
    QVERIFY(rereg);
    // The short layout holds the reason in one byte, read into reason(), and reasonFlags() stays
    // 0. In the long layout it is the other way round.
    QCOMPARE(rereg->reason(), quint8(5));
    QCOMPARE(rereg->reasonFlags(), 0u);
    QCOMPARE(doc->ffd(), quint8(2));
    QCOMPARE(doc->toMap().value("reason"), QVariant("5"));
    QCOMPARE(doc->toExternalMap().value("reason"), QVariant("5"));
    // Reason 5 has bits 0 and 2 set; counted from 1 they print as "1, 3". Likewise taxes 0x21 has
    // two bits set and prints two names.
    compareBlocks(doc->toPrintDocument(),
                  {{CENTERED, {"ЗАПРОС ФД ПО НОМЕРУ", "Отчет о перерег.", "ИНН\t1111111111"}},
                   {PLAIN,
                    {"КВИТАНЦИЯ ОФД НЕ ПОЛУЧЕНА", "ДАТА\t05.03.24 14:07", "РНМ\t0000000001000001",
                     "ФД\t1", "СНО\tОСН, ПАТЕНТ"}},
                   {RIGHT, {"АВТОНОМНО"}},
                   {CENTERED, {"ИЗМ. СВЕД. О ККТ\t1, 3"}},
                   {CENTERED_BOLD, {"ФП 345678"}}});

    const QByteArray answer = regResultOrder(R47, hex("05"));
    QCOMPARE(answer.size(), 48);
    // The reason sits just before number and sign: 5 date bytes plus the 34 bytes that follow the
    // sign in R47 put it at index 39.
    QCOMPARE(answer.at(39), char(5));
    const PFsArchiveReportBase fromResult = FsArchiveReportBase::createRegDocument(answer, {});
    QVERIFY(fromResult);
    const auto *rereg2 = dynamic_cast<FsArchiveReRegReport *>(fromResult.data());
    QVERIFY(rereg2);
    QCOMPARE(rereg2->reason(), quint8(5));
    QCOMPARE(rereg2->ownerInn(), rereg->ownerInn());
    QCOMPARE(rereg2->regNumber(), rereg->regNumber());
    QCOMPARE(rereg2->taxes(), rereg->taxes());
    QCOMPARE(rereg2->mode(), rereg->mode());
    QCOMPARE(fromResult->docDt(), doc->docDt());
    QCOMPARE(fromResult->docNumber(), doc->docNumber());
    QCOMPARE(fromResult->fiscalCode(), doc->fiscalCode());
    QCOMPARE(fromResult->ffd(), quint8(2));
    QCOMPARE(fromResult->type(), quint8(11));
    QCOMPARE(fromResult->toPrintDocument().blocks().first().lines(),
             (QStringList{"ЗАПРОС ИТОГОВ ФИСКАЛИЗАЦИИ", "Отчет о перерег.", "ИНН\t1111111111"}));
}

// With reason 0 a type 11 document prints the title of a plain registration and drops the change
// block, leaving 4 blocks instead of 5.
void TestFsArchive::reRegistrationNoReason()
{
    const PFsArchiveReportBase doc =
        FsArchiveReportBase::create(11, false, hex("0B 00") + R47 + hex("00"), {});
    QVERIFY(doc);
    const DocumentBlocks blocks = doc->toPrintDocument().blocks();
    QCOMPARE(blocks.first().lines(),
             (QStringList{"ЗАПРОС ФД ПО НОМЕРУ", "Отчет о рег.", "ИНН\t1111111111"}));
    QCOMPARE(blocks.size(), 4); // no change line
}

void TestFsArchive::reRegistrationLong_data()
{
    QTest::addColumn<bool>("fromRegResult");
    QTest::newRow("found by number") << false;
    QTest::newRow("registration result") << true;
}

void TestFsArchive::reRegistrationLong()
{
    // Both rows carry the same fields in a different byte order, so one set of expectations has to
    // hold for both factories.
    QFETCH(bool, fromRegResult);
    const PFsArchiveReportBase doc =
        fromRegResult
            ? FsArchiveReportBase::createRegDocument(regResultOrder(R60, hex("09000000")), {})
            : FsArchiveReportBase::create(11, false, hex("0B 01") + R64, {});
    QVERIFY(doc);
    const auto *rereg = dynamic_cast<FsArchiveReRegReport *>(doc.data());
    QVERIFY(rereg);
    QCOMPARE(rereg->reasonFlags(), 9u);
    QCOMPARE(rereg->reason(), quint8(0));
    QCOMPARE(doc->ffd(), quint8(4));
    QCOMPARE(rereg->ownerInn(), QString("1111111111"));
    QCOMPARE(rereg->regNumber(), QString("0000000001000001"));
    QCOMPARE(rereg->ofdInn(), QString("2222222222"));
    QCOMPARE(rereg->taxes(), quint8(0x21));
    QCOMPARE(rereg->mode(), quint8(0x02));
    QCOMPARE(doc->docNumber(), 1u);
    QCOMPARE(doc->fiscalCode(), 345678u);
    QCOMPARE(doc->docDt(), QDateTime(QDate(2024, 3, 5), QTime(14, 7), Qt::LocalTime));

    // toMap() uses the single key "reason" for either layout, here filled from the flags. The
    // external map replaces it with one boolean per change.
    QCOMPARE(doc->toMap().value("reason"), QVariant("9"));
    const QVariantMap ext = doc->toExternalMap();
    QVERIFY(!ext.contains("reason"));
    QCOMPARE(ext.value("fsChange"), QVariant(true));
    QCOMPARE(ext.value("ofdChange"), QVariant(false));

    const DocumentBlocks blocks = doc->toPrintDocument().blocks();
    // Guards the index below: the change block is the last but one, right before the sign.
    QVERIFY(blocks.size() >= 3);
    const DocumentBlock &change = blocks.at(blocks.size() - 2);
    QCOMPARE(change.lines(), QStringList{"ИЗМ. СВЕД. О ККТ\t1, 4"});
    // The long layout prints the change line with the plain mask, while the short layout centres
    // it.
    QCOMPARE(static_cast<quint32>(change.format().value()) & 0xFF000000u, PLAIN);
    QCOMPARE(blocks.first().lines().at(1), QString("Отчет о перерег."));
}

// A type 11 body may also end without the reason flags. Through create() the type byte keeps it a
// re-registration with no reasons; the same length given to createRegDocument() makes a plain
// registration.
void TestFsArchive::reRegistration60()
{
    const PFsArchiveReportBase doc = FsArchiveReportBase::create(11, false, hex("0B 00") + R60, {});
    QVERIFY(doc);
    const auto *rereg = dynamic_cast<FsArchiveReRegReport *>(doc.data());
    QVERIFY(rereg);
    QCOMPARE(rereg->reason(), quint8(0));
    QCOMPARE(rereg->reasonFlags(), 0u);
    QCOMPARE(doc->ffd(), quint8(4));
    QCOMPARE(rereg->ofdInn(), QString("2222222222"));
    QCOMPARE(doc->toPrintDocument().blocks().first().lines().at(1), QString("Отчет о рег."));
    QCOMPARE(doc->toMap().value("reason"), QVariant("0"));
}

void TestFsArchive::closeReport()
{
    // The first 45 bytes of R47 end after the registration number, so taxes and mode are cut off.
    const QByteArray body = R47.left(45);
    const PFsArchiveReportBase doc = FsArchiveReportBase::create(6, false, hex("06 01") + body, {});
    QVERIFY(doc);
    QCOMPARE(doc->ffd(), quint8(4));
    const QVariantMap map = doc->toMap();
    // The registration number is decoded and printed but stays out of both maps; the size check
    // below also catches any other key added to the map.
    QVERIFY(!map.contains("ownerInn"));
    QVERIFY(!map.contains("regNumber"));
    QVERIFY(!doc->toExternalMap().contains("regNumber"));
    QCOMPARE(map.size(), 8);
    // Here the sign is printed twice, as the last of the main lines and again in its own bold
    // block.
    compareBlocks(doc->toPrintDocument(), {{CENTERED, {"ЗАПРОС ФД ПО НОМЕРУ", "Отч. о закр. ФН."}},
                                           {PLAIN,
                                            {"КВИТАНЦИЯ ОФД ПОЛУЧЕНА", "ДАТА\t05.03.24 14:07",
                                             "РНМ\t0000000001000001", "ФД\t1", "ФП 345678"}},
                                           {CENTERED_BOLD, {"ФП 345678"}}});
}

void TestFsArchive::closeReportEmptyRegNumber()
{
    QByteArray body = R47.left(45);
    // Offsets 25 to 44 hold the registration number and 13 to 24 the owner INN. Both replacements
    // keep the length at 45, so the refusal comes from the blank field, whether filled with zero
    // bytes or with spaces.
    body.replace(25, 20, QByteArray(20, '\0'));
    QVERIFY(FsArchiveReportBase::create(6, false, hex("06 01") + body, {}).isNull());
    body = R47.left(45);
    body.replace(13, 12, QByteArray(12, ' '));
    QVERIFY(FsArchiveReportBase::create(6, false, hex("06 01") + body, {}).isNull());
}

void TestFsArchive::cycleReports_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("title");
    QTest::addColumn<quint32>("signMask");
    // The two reports share one layout and differ in the title and in the sign block, which is
    // bold for opening only.
    QTest::newRow("open") << 2 << "Отчет об откр. см." << CENTERED_BOLD;
    QTest::newRow("close") << 5 << "Отчет о закр. см." << CENTERED;
}

void TestFsArchive::cycleReports()
{
    QFETCH(int, type);
    QFETCH(QString, title);
    QFETCH(quint32, signMask);
    // The last two bytes are the cycle, little-endian: 2A 01 is 0x012A = 298.
    QByteArray answer = hex("00 00") + DT + hex("07000000 4E460500 2A01");
    answer[0] = static_cast<char>(type);
    const PFsArchiveReportBase doc =
        FsArchiveReportBase::create(static_cast<quint8>(type), false, answer, {});
    QVERIFY(doc);
    QCOMPARE(doc->cycle(), quint16(298));
    QCOMPARE(doc->toMap().value("cycle"), QVariant(298));
    QCOMPARE(doc->toExternalMap().value("cycle"), QVariant(298));
    compareBlocks(
        doc->toPrintDocument(),
        {{CENTERED, {"ЗАПРОС ФД ПО НОМЕРУ", title}},
         {PLAIN, {"КВИТАНЦИЯ ОФД НЕ ПОЛУЧЕНА", "ДАТА\t05.03.24 14:07", "СМЕНА\t298", "ФД\t7"}},
         {signMask, {"ФП 345678"}}});
}

void TestFsArchive::cycleState_data()
{
    QTest::addColumn<QByteArray>("firstDate");
    QTest::addColumn<QString>("printed");
    // A date without a time: 0x18, 2, 0x1D is 29.02.2024, a leap day, taken as midnight. Three
    // zero bytes mean there is no date and do not cause a refusal, unlike month 0 in the
    // document's own date-time.
    QTest::newRow("date") << hex("18 02 1D") << "29.02.2024 00:00";
    QTest::newRow("zeros") << hex("00 00 00") << "";
}

void TestFsArchive::cycleState()
{
    QFETCH(QByteArray, firstDate);
    QFETCH(QString, printed);
    // 0x15 is type 21. After the sign come the count of unsent documents in four bytes and the
    // three-byte date.
    const QByteArray answer = hex("15 00") + DT + hex("08000000 4E460500 03000000") + firstDate;
    const PFsArchiveReportBase doc = FsArchiveReportBase::create(21, false, answer, {});
    QVERIFY(doc);
    const auto *state = dynamic_cast<FsArchiveReportCycleState *>(doc.data());
    QVERIFY(state);
    QCOMPARE(state->notSendedDocs(), 3u);
    const QVariantMap map = doc->toMap();
    const QVariantMap ext = doc->toExternalMap();
    QCOMPARE(map.value("notSendedDocs").toUInt(), 3u);
    QCOMPARE(ext.value("notSendedDocs").toUInt(), 3u);
    if (printed.isEmpty()) {
        QVERIFY(!state->firstNotSendedDocDt().isValid());
        QVERIFY(isNull(ext, "firstNotSendedDocDt"));
        QCOMPARE(map.value("firstNotSendedDocDt").toString(), QString(""));
    } else {
        QCOMPARE(state->firstNotSendedDocDt(),
                 QDateTime(QDate(2024, 2, 29), QTime(0, 0), Qt::LocalTime));
        // The start alone is compared, so whatever follows the seconds does not affect the result.
        QVERIFY(ext.value("firstNotSendedDocDt").toString().startsWith("2024-02-29T00:00:00"));
    }
    compareBlocks(doc->toPrintDocument(),
                  {{CENTERED, {"ЗАПРОС ФД ПО НОМЕРУ", "Отчет о расч."}},
                   {PLAIN,
                    {"КВИТАНЦИЯ ОФД НЕ ПОЛУЧЕНА", "ДАТА\t05.03.24 14:07",
                     "НЕ ОТПРАВЛЕНО ДОКУМЕНТОВ\t3", "ДАТА ПЕРВОГО ДОКУМЕНТА\t" + printed, "ФД\t8"}},
                   {PLAIN, {"ФП 345678"}}});
}

void TestFsArchive::ofdTicketInfo()
{
    OfdTicketInfo info;
    QCOMPARE(info.docNumber(), 0);
    // The number is signed, and a negative value must pass unchanged into the map and the
    // printout.
    info.setDocNumber(-5);
    info.setDt(QDateTime(QDate(2024, 3, 5), QTime(14, 7), Qt::LocalTime));
    info.setSign(hex("0A0B"));
    OfdTicketInfo copy = info;
    QVERIFY(copy == info);
    // Changing the copy must leave info as it was: the map below still expects the two-byte sign
    // 0a0b.
    copy.setSign(hex("0A"));
    QVERIFY(copy != info);

    const QVariantMap map = info.toMap();
    QCOMPARE(map.value("docNumber"), QVariant(-5));
    QCOMPARE(map.value("sign"), QVariant("0a0b"));
    QVERIFY(map.value("dt").toString().startsWith("2024-03-05T14:07:00"));
    // Unlike the archive reports, the ticket info has the same content in both maps.
    QCOMPARE(info.toExternalMap(), map);

    // Built by merging: the header and the plain lines stay apart, nothing else to merge.
    compareBlocks(info.toPrintDocument({"ООО", "АДРЕС"}),
                  {{CENTERED, {"ООО", "АДРЕС"}},
                   {PLAIN, {"\t05.03.2024 14:07", "ФД\t-5"}},
                   {BOLD_PLAIN, {"ФПО\t0a0b"}}});
}

// Generates a main() that needs no GUI. The .moc file is included after it because a Q_OBJECT
// class defined in a .cpp file needs its generated code in the same source file.
QTEST_GUILESS_MAIN(TestFsArchive)
#include "tst_fsarchive.moc"
