/*
 * Checks four reports, for shift opening, shift closing, settlement state and storage closing,
 * through the conversions they share. A request becomes TLV records with the registration data as
 * reference; the answer's records, a map or saved rows fill a document; the document gives back an
 * internal map, an external map and rows; and parseFromIncoming() adds what the request knew. The
 * helpers at the top turn records and rows into plain texts, so that a comparison covers order as
 * well as content. The reports differ in tags, in optional fields and in what is left out, which
 * is why similar tests expect different results.
 */
#include "data/cashstatusdata.h"
#include "data/coreregdata.h"
#include "docs/calcreportdoc.h"
#include "docs/cycleclosedoc.h"
#include "docs/cycleopendoc.h"
#include "docs/fsclosedoc.h"
#include "fs/fstotalcounters.h"
#include "tests/testsupport.h"

#include <QJsonDocument>
#include <QStringList>
#include <QtTest>

using testsupport::hex;
using testsupport::rowNames;
using testsupport::rowValue;
using testsupport::tags;

namespace {

// CP866 of the texts that the tests send.
const char CP866_USER[] = "8faeabeca7aea2a0e2a5abec"; // "Пользователь"
const char CP866_ADDRESS[] = "80a4e0a5e1"; // "Адрес"
const char CP866_PLACE[] = "8ca5e1e2ae"; // "Место"
const char CP866_CASHIER[] = "8aa0e1e1a8e0"; // "Кассир"

// A 10-digit INN with correct check digits, and one digit short of it.
const QString VALID_INN = QStringLiteral("7707083893");
// Eleven digits: those of VALID_INN and one more. The TLV tables expect such a number to be
// dropped without a 1203 record, while the cashier is still sent.
const QString SHORT_INN = QStringLiteral("77070838931");

// The registration that requests are compared with. An address or place equal to the one here is
// left out of the shift and settlement reports, whereas the storage-close report falls back on
// these texts. Returned by value, so a test may change its copy.
CoreRegData regData()
{
    CoreRegData reg;
    reg.setRegisteredWithVersion(QStringLiteral("1.0"));
    reg.setCashboxFfd(4);
    reg.setFfd(4);
    reg.setOwnerName(QStringLiteral("Пользователь"));
    reg.setAddress(QStringLiteral("Адрес"));
    reg.setPlace(QStringLiteral("Место"));
    return reg;
}

// Each record as "tag=hex".
QStringList records(const Tlv::Stlv &list)
{
    // The order of the records is kept, so a comparison also fails on swapped records. A one-byte
    // value 6 under tag 2112 becomes "2112=06".
    QStringList result;
    for (const Tlv &tlv : list)
        result << QString::number(tlv.tag()) + QLatin1Char('=')
                      + QString::fromLatin1(tlv.value().toHex());
    return result;
}

// Builds the expected side in the form that records() gives. The digits must be lower case,
// because toHex() writes them so and the two sides are compared as text.
QString record(quint16 tag, const char *hexValue)
{
    return QString::number(tag) + QLatin1Char('=') + QString::fromLatin1(hexValue);
}

// Saved fields travel as a list of maps with one key apiece; this is such a list with a single
// row.
QVariantList oneRow(const QString &name, const QString &value)
{
    return {QVariantMap{{name, value}}};
}

// A key that is present and holds null.
bool isNull(const QVariantMap &map, const QString &key)
{
    // The contains() test is needed because value() also returns an invalid QVariant for a missing
    // key. An empty QString is valid and does not count as null, which is how the tests tell
    // external maps from internal ones.
    return map.contains(key) && !map.value(key).isValid();
}

// Takes the bytes as they are, so a test can also send values of a wrong length or spell out the
// byte order, as with "3412" for 0x1234.
Tlv byteTlv(quint16 tag, const char *hexValue)
{
    return Tlv::fromBytes(tag, hex(hexValue));
}

// Type 1 is what the documents give to counters read from tag 1157, so the result can be compared
// directly with a parsed record.
FsTotalCounters storageTotals(quint32 count)
{
    FsTotalCounters counters;
    counters.setType(1);
    counters.setCount(count);
    return counters;
}

// toExternalMap() spreads the two warning words over the keys of these lists as booleans and
// leaves the words themselves out. The spelling has to match the keys of the map exactly.
const QStringList FS_WARNING_KEYS{"fsIsExpired", "fsIsNearExpired", "fsIsOwerFlow", "ofdTimedOut"};
const QStringList OFD_WARNING_KEYS{"ofdLogicalError",       "ofdCheckAccount", "ofdUpdateFFD",
                                   "ofdCashboxInCheckPlan", "ofdCallToOfd",    "ofdIsClosed"};

} // namespace

// The class has no fields: each test builds its own documents, so one can be run alone or moved
// without changing another. Slots ending in _data fill the table for the slot of the same name.
class TestWorkReports : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    // Shift-open report.
    void cycleOpenTlv_data();
    void cycleOpenTlv();
    void cycleOpenSavedFields();
    void cycleOpenWarnings();
    void cycleOpenMaps();
    void cycleOpenRoundTrip();
    void cycleOpenFromIncoming();
    void cycleOpenRegData();
    void cycleOpenCleansBase();

    // Shift-close report.
    void cycleCloseTlv_data();
    void cycleCloseTlv();
    void cycleCloseNewReport();
    void cycleCloseNumberRows_data();
    void cycleCloseNumberRows();
    void cycleCloseDateRow();
    void cycleCloseJsonRows();
    void cycleCloseFlagWords_data();
    void cycleCloseFlagWords();
    void cycleCloseFromTlv();
    void cycleCloseParseMap();
    void cycleCloseFromIncoming();

    // Settlement-state report.
    void calcReportTlv_data();
    void calcReportTlv();
    void calcReportEmptyValues();
    void calcReportRows_data();
    void calcReportRows();
    void calcReportOfflineMode();
    void calcReportParseMap();
    void calcReportFromTlv();
    void calcReportRoundTrip();
    void calcReportFromIncoming();

    // Storage-close report.
    void fsCloseTlv_data();
    void fsCloseTlv();
    void fsCloseEmptyTexts();
    void fsCloseRows();
    void fsCloseFromTlv();
    void fsCloseFromIncoming();
};

void TestWorkReports::initTestCase()
{
    // QtTest calls this slot once before the tests, so they all run under the same locale.
    testsupport::useCLocale();
}

// ---- Shift-open report

void TestWorkReports::cycleOpenTlv_data()
{
    QTest::addColumn<QVariantMap>("request");
    QTest::addColumn<QStringList>("expected");

    // Both records come from the registration and not from the request, so they close the list in
    // all rows, even for an empty request: the version "1.0" as the bytes 31 2e 30 and the format
    // code 4 as one byte.
    const QString version = record(1188, "312e30");
    const QString ffd = record(1189, "04");
    QTest::newRow("empty") << QVariantMap() << QStringList{version, ffd};
    QTest::newRow("cashier, 11-digit INN")
        << QVariantMap{{"cashier", "Кассир"}, {"cashierInn", SHORT_INN}}
        << QStringList{record(1021, CP866_CASHIER), version, ffd};
    // The ten digits are filled up with two spaces (20 20) to the twelve bytes of the 1203 record.
    QTest::newRow("cashier, valid INN")
        << QVariantMap{{"cashier", "Кассир"}, {"cashierInn", VALID_INN}}
        << QStringList{record(1021, CP866_CASHIER), record(1203, "373730373038333839332020"),
                       version, ffd};
    // The INN goes out with a cashier or not at all.
    QTest::newRow("INN without cashier")
        << QVariantMap{{"cashierInn", VALID_INN}} << QStringList{version, ffd};
    QTest::newRow("registered address and place")
        << QVariantMap{{"address", "Адрес"}, {"place", "Место"}} << QStringList{version, ffd};
    // The comparison with the registration respects case: "адрес" is not "Адрес", so it is sent,
    // with a0 as its first byte where the registered text has 80.
    QTest::newRow("address differing in case")
        << QVariantMap{{"address", "адрес"}}
        << QStringList{record(1009, "a0a4e0a5e1"), version, ffd};
    QTest::newRow("other place") << QVariantMap{{"place", "Склад"}}
                                 << QStringList{record(1187, "91aaaba0a4"), version, ffd};
    // The hexadecimal text "01ab" is sent as the two bytes 01 and ab. A differing owner name gives
    // no record in this report, nor do the header, footer and ctext.
    QTest::newRow("additional requisite and data, name and texts not sent")
        << QVariantMap{{"additionalParam", "A1"}, {"additionalData", "01ab"},
                       {"ownerName", "Другой"},   {"header", "h"},
                       {"footer", "f"},           {"ctext", "c"}}
        << QStringList{record(1276, "4131"), record(1277, "01ab"), version, ffd};
}

void TestWorkReports::cycleOpenTlv()
{
    QFETCH(QVariantMap, request);
    QFETCH(QStringList, expected);
    QCOMPARE(records(CycleOpenIncoming(request).toTlv(regData())), expected);
}

void TestWorkReports::cycleOpenSavedFields()
{
    CycleOpenDoc doc;
    // A new report saves these four rows even when their values are zero or empty. The other
    // fields get a row once they hold something, as the longer list of names below shows.
    const QVariantList expected{QVariantMap{{"warnings", "0"}}, QVariantMap{{"ofdWarnings", "0"}},
                                QVariantMap{{"cashboxFfd", "4"}},
                                QVariantMap{{"cashboxVersion", ""}}};
    QCOMPARE(doc.savedFields(), expected);

    doc.setWarnings(0x0F);
    doc.setAdditionalData(hex("01ab"));
    doc.setCashier(QStringLiteral("Кассир"));
    // Numbers in rows are hexadecimal without a prefix: 0x0F is written as "f", and reading "f"
    // gives 15 again.
    QCOMPARE(rowValue(doc.savedFields(), "warnings"), QStringLiteral("f"));
    QCOMPARE(rowNames(doc.savedFields()),
             QStringList({"warnings", "ofdWarnings", "cashboxFfd", "cashboxVersion",
                          "additionalData", "cashier"}));
    QCOMPARE(rowValue(doc.savedFields(), "additionalData"), QStringLiteral("01ab"));

    CycleOpenDoc restored;
    restored.setSavedFields(oneRow("warnings", "f"));
    QCOMPARE(restored.warnings(), 15u);
    // The format code of a saved field is taken as it stands.
    restored.setSavedFields(oneRow("cashboxFfd", "102"));
    // "102" is read as 0x102, which is 258, and cut to its low byte 2. The 2 stays here, while
    // parseMap() turns the same code into 0, see cycleOpenMaps.
    QCOMPARE(restored.cashboxFfd(), quint8(2));
    // A row with an unknown name is skipped, and setSavedFields() does not clear the document
    // first: the 15 from the earlier call is still there.
    restored.setSavedFields(oneRow("unknown", "1"));
    QCOMPARE(restored.warnings(), 15u);
}

void TestWorkReports::cycleOpenWarnings()
{
    CycleOpenDoc doc;
    // 0x82 is 128 + 2, so bits 1 and 7 are set. The internal map shows the number 130, the
    // external one true for ofdLogicalError and ofdIsClosed and false for the other four keys.
    doc.parseTlvList({byteTlv(1206, "82")}, false);
    QCOMPARE(doc.toMap().value("ofdWarnings"), QVariant(130));
    const QVariantMap ext = doc.toExternalMap();
    for (const QString &key : OFD_WARNING_KEYS) {
        const bool set = key == "ofdLogicalError" || key == "ofdIsClosed";
        QCOMPARE(ext.value(key), QVariant(set));
    }
    for (const QString &key : FS_WARNING_KEYS)
        QCOMPARE(ext.value(key), QVariant(false));
    QVERIFY(!ext.contains("warnings"));
    QVERIFY(!ext.contains("ofdWarnings"));

    // 1050 sets bit 1, a value of another length clears it again.
    doc.parseTlvList({byteTlv(1050, "01"), byteTlv(1052, "01")}, false);
    // 0x02 from tag 1050 and 0x04 from tag 1052 add up in one word.
    QCOMPARE(doc.warnings(), 0x06u);
    // This list has no 1052, yet its bit stays, because false as the second argument keeps the
    // earlier state: 0x06 without 0x02 leaves 0x04. That bit alone then shows up as fsIsOwerFlow.
    doc.parseTlvList({byteTlv(1050, "0100")}, false);
    QCOMPARE(doc.warnings(), 0x04u);
    QCOMPARE(doc.toExternalMap().value("fsIsOwerFlow"), QVariant(true));
}

void TestWorkReports::cycleOpenMaps()
{
    CycleOpenDoc doc;
    // The internal map keeps the format code as a number and missing texts as empty strings. The
    // external map shows the code 4 as the text "1.2" and missing texts as null, so a caller of
    // the one must not expect the form of the other.
    QVariantMap map = doc.toMap();
    QCOMPARE(map.value("cashboxFfd"), QVariant(4));
    QCOMPARE(map.value("cashier"), QVariant(QString()));
    QCOMPARE(map.value("additionalData"), QVariant(QString()));
    QVariantMap ext = doc.toExternalMap();
    QCOMPARE(ext.value("cashboxFfd"), QVariant(QStringLiteral("1.2")));
    for (const char *key :
         {"cashier", "cashboxVersion", "cashierInn", "additionalParam", "additionalData"})
        QVERIFY2(isNull(ext, key), key);

    doc.setAdditionalData(hex("01ab"));
    QCOMPARE(doc.toMap().value("additionalData"), QVariant(QStringLiteral("01ab")));
    QCOMPARE(doc.toExternalMap().value("additionalData"), QVariant(QStringLiteral("01ab")));

    // A map without "cashboxFfd" gives the code 0 and so an empty version text.
    CycleOpenDoc parsed;
    parsed.parseMap({{"type", 2}, {"additionalData", "01AB"}});
    QCOMPARE(parsed.cashboxFfd(), quint8(0));
    QCOMPARE(parsed.toExternalMap().value("cashboxFfd"), QVariant(QString()));
    // Upper-case digits are accepted on input, though the document itself writes "01ab".
    QCOMPARE(parsed.additionalData(), hex("01ab"));
    // parseMap() does not accept the code 2 and stores 0 in its place, unlike the saved rows and
    // the TLV records, which keep it.
    parsed.parseMap({{"type", 2}, {"cashboxFfd", 2}});
    QCOMPARE(parsed.cashboxFfd(), quint8(0));
    // 259 is 0x103; the code is one byte wide, so the low byte 3 remains.
    parsed.parseMap({{"type", 2}, {"cashboxFfd", 259}});
    QCOMPARE(parsed.cashboxFfd(), quint8(3));
}

void TestWorkReports::cycleOpenRoundTrip()
{
    CycleOpenDoc doc;
    // Texts from records lose the blanks around them, including the padding of the INN. Tags 1051
    // and 1053 set one warning bit each, together 0x09, and the last two records fill docNumber
    // and cycle.
    doc.parseTlvList({Tlv::fromString(1021, QStringLiteral("  Кассир ")),
                      Tlv::fromString(1203, QStringLiteral("7707083893  ")), byteTlv(1051, "01"),
                      byteTlv(1053, "01"), byteTlv(1206, "12"),
                      Tlv::fromString(1188, QStringLiteral(" 2.5 ")), byteTlv(1189, "02"),
                      Tlv::fromString(1276, QStringLiteral(" A1 ")), byteTlv(1277, "00ff"),
                      Tlv::fromUInt32(1040, 7), Tlv::fromUInt32(1038, 3)},
                     false);
    QCOMPARE(doc.cashier(), QStringLiteral("Кассир"));
    QCOMPARE(doc.cashierInn(), VALID_INN);
    QCOMPARE(doc.warnings(), 0x09u);
    QCOMPARE(doc.ofdWarnings(), 0x12u);
    QCOMPARE(doc.cashboxVersion(), QStringLiteral("2.5"));
    QCOMPARE(doc.cashboxFfd(), quint8(2));
    QCOMPARE(doc.additionalParam(), QStringLiteral("A1"));
    QCOMPARE(doc.additionalData(), hex("00ff"));
    QCOMPARE(doc.docNumber(), 7u);
    QCOMPARE(doc.cycle(), quint16(3));

    // The rows must bring back all of the report's own fields that the records above have set,
    // including the format code 2.
    CycleOpenDoc restored;
    restored.setSavedFields(doc.savedFields());
    QCOMPARE(restored.warnings(), doc.warnings());
    QCOMPARE(restored.ofdWarnings(), doc.ofdWarnings());
    QCOMPARE(restored.cashboxFfd(), doc.cashboxFfd());
    QCOMPARE(restored.cashboxVersion(), doc.cashboxVersion());
    QCOMPARE(restored.cashier(), doc.cashier());
    QCOMPARE(restored.cashierInn(), doc.cashierInn());
    QCOMPARE(restored.additionalParam(), doc.additionalParam());
    QCOMPARE(restored.additionalData(), doc.additionalData());

    // The code 2 read above would come out of parseMap() as 0 and make the maps differ, so a code
    // that survives is set first.
    doc.setCashboxFfd(3);
    CycleOpenDoc fromMap;
    fromMap.parseMap(doc.toMap());
    QCOMPARE(fromMap.toMap(), doc.toMap());
}

void TestWorkReports::cycleOpenFromIncoming()
{
    CycleOpenIncoming request(QVariantMap{{"cashier", "Петров"},
                                          {"additionalParam", "A1"},
                                          {"address", "Склад 2"},
                                          {"header", "h"},
                                          {"footer", "f"},
                                          {"ctext", "c"}});
    CycleOpenDoc doc;
    // The document already has a cashier and a place but no address and no additional parameter.
    // Without overwrite the filled fields keep their values and the empty ones are taken from the
    // request.
    doc.setCashier(QStringLiteral("Иванов"));
    doc.setPlace(QStringLiteral("Зал"));
    doc.parseFromIncoming(request, false);
    QCOMPARE(doc.cashier(), QStringLiteral("Иванов"));
    QCOMPARE(doc.place(), QStringLiteral("Зал"));
    QCOMPARE(doc.additionalParam(), QStringLiteral("A1"));
    QCOMPARE(doc.address(), QStringLiteral("Склад 2"));
    QCOMPARE(doc.header(), QStringLiteral("h"));
    QCOMPARE(doc.footer(), QStringLiteral("f"));
    // Header and footer are taken from the request, its ctext is not.
    QCOMPARE(doc.ctext(), QString());

    // With overwrite the request's empty values empty the report's.
    doc.parseFromIncoming(CycleOpenIncoming(), true);
    // The second call passed an empty request with overwrite on, so "Иванов" and "Зал" are
    // replaced by nothing. Overwriting therefore suits only a request whose empty fields are meant
    // to count.
    QCOMPARE(doc.cashier(), QString());
    QCOMPARE(doc.place(), QString());
    QCOMPARE(doc.additionalParam(), QString());
    QCOMPARE(doc.header(), QString());
}

void TestWorkReports::cycleOpenRegData()
{
    CoreRegData reg = regData();
    reg.setCashboxFfd(3);
    CycleOpenDoc doc;
    doc.setCashboxVersion(QStringLiteral("2.0"));
    doc.setRegData(reg, false);
    QCOMPARE(doc.cashboxVersion(), QStringLiteral("2.0"));
    // The format code follows the registration even without overwrite: the default 4 becomes 3,
    // although the version "2.0", set beforehand, is kept.
    QCOMPARE(doc.cashboxFfd(), quint8(3));
    QCOMPARE(doc.address(), QStringLiteral("Адрес"));
    doc.setRegData(reg, true);
    QCOMPARE(doc.cashboxVersion(), QStringLiteral("1.0"));

    // An empty version counts as not set, so it is filled from the registration without overwrite.
    CycleOpenDoc fresh;
    fresh.setRegData(reg, false);
    QCOMPARE(fresh.cashboxVersion(), QStringLiteral("1.0"));
}

void TestWorkReports::cycleOpenCleansBase()
{
    CycleOpenDoc doc;
    doc.setDocNumber(5);
    doc.setAddress(QStringLiteral("Адрес"));
    doc.setWarnings(3);
    // parseMap() starts from a cleaned document: the warnings set to 3 above are back at 0,
    // because the map has no such key. The type must be 2 here for docNumber to be read.
    doc.parseMap({{"type", 2}, {"docNumber", 9}});
    QCOMPARE(doc.docNumber(), 9u);
    QCOMPARE(doc.warnings(), 0u);
    // A map of another type leaves the base as clean() made it.
    doc.parseMap({{"type", 5}, {"docNumber", 11}, {"warnings", 1}});
    // Type 5 is not this report's, so the 11 is not taken and the base stays empty. The report's
    // own fields are read regardless of the type, hence the warnings value 1.
    QCOMPARE(doc.docNumber(), 0u);
    QCOMPARE(doc.address(), QString());
    QCOMPARE(doc.warnings(), 1u);
}

// ---- Shift-close report

void TestWorkReports::cycleCloseTlv_data()
{
    QTest::addColumn<QVariantMap>("request");
    // The two flag words are not part of the request but separate arguments of toTlv(); one that
    // is not zero adds a 2112 or 2113 record at the end.
    QTest::addColumn<quint32>("labels");
    QTest::addColumn<quint32>("notifications");
    QTest::addColumn<QStringList>("expected");

    // Nothing is sent for an empty request: this report has no version and format records as the
    // shift-open report does.
    QTest::newRow("empty") << QVariantMap() << 0u << 0u << QStringList();
    QTest::newRow("cashier, invalid INN")
        << QVariantMap{{"cashier", "Кассир"}, {"cashierInn", SHORT_INN}} << 0u << 0u
        << QStringList{record(1021, CP866_CASHIER)};
    QTest::newRow("INN without cashier")
        << QVariantMap{{"cashierInn", VALID_INN}} << 0u << 0u << QStringList();
    // Fixes the order of the records: cashier and INN, additional values, address and place, flag
    // words. The additional values use the tags 1278 and 1279 here, where the shift-open report
    // has 1276 and 1277. The differing owner name is again not sent.
    QTest::newRow("everything")
        << QVariantMap{{"cashier", "Кассир"},     {"cashierInn", VALID_INN},
                       {"additionalParam", "A1"}, {"additionalData", "01ab"},
                       {"address", "адрес"},      {"place", "Склад"},
                       {"ownerName", "Другой"}}
        << 0x06u << 0x02u
        << QStringList{record(1021, CP866_CASHIER), record(1203, "373730373038333839332020"),
                       record(1278, "4131"),        record(1279, "01ab"),
                       record(1009, "a0a4e0a5e1"),  record(1187, "91aaaba0a4"),
                       record(2112, "06"),          record(2113, "02")};
    QTest::newRow("registered address, empty place")
        << QVariantMap{{"address", "Адрес"}} << 0u << 0u << QStringList();
    // 0x1FF does not fit into the one byte of the record, so ff is sent and the ninth bit is lost.
    QTest::newRow("low byte of the marking-code word")
        << QVariantMap{{"cashier", "Кассир"}} << 0x1FFu << 0u
        << QStringList{record(1021, CP866_CASHIER), record(2112, "ff")};
    // The test for zero looks at the whole word, before the cut to one byte. 0x100 is not zero, so
    // the record is written, with 00 as its value.
    QTest::newRow("a word without its low byte is still sent")
        << QVariantMap() << 0u << 0x100u << QStringList{record(2113, "00")};
}

void TestWorkReports::cycleCloseTlv()
{
    QFETCH(QVariantMap, request);
    QFETCH(quint32, labels);
    QFETCH(quint32, notifications);
    QFETCH(QStringList, expected);
    QCOMPARE(records(CycleCloseIncoming(request).toTlv(regData(), labels, notifications)),
             expected);
}

void TestWorkReports::cycleCloseNewReport()
{
    CycleCloseDoc doc;
    const QVariantList rows = doc.savedFields();
    // A new report always saves twelve rows, nine numbers and three JSON texts, in this order. The
    // loop below and the mid(12) in cycleCloseJsonRows depend on that split.
    QCOMPARE(rowNames(rows),
             QStringList({"warnings", "ofdWarnings", "incorrectLabelsFlags",
                          "incorrectNotificationsFlags", "documentsCount", "receiptsCount",
                          "notSendedDocs", "notSendedNotifications", "keysResource", "fsCounters",
                          "cycleCounters", "cashStatus"}));
    for (int i = 0; i < 9; ++i)
        QCOMPARE(rows.at(i).toMap().first().toString(), QStringLiteral("0"));
    // The JSON is compact and its keys are sorted, as QJsonObject keeps them, so the text can be
    // compared literally. The amounts are written as strings and the counts as numbers.
    QCOMPARE(rowValue(rows, "cashStatus"),
             QStringLiteral("{\"cash\":{\"rm\":\"100\",\"value\":\"0\"},"
                            "\"cycleIntroductionSumm\":{\"rm\":\"100\",\"value\":\"0\"},"
                            "\"cycleIntroductions\":0,"
                            "\"cyclePayouts\":0,"
                            "\"cyclePayoutsSumm\":{\"rm\":\"100\",\"value\":\"0\"},"
                            "\"totalIntroductionSumm\":{\"rm\":\"100\",\"value\":\"0\"},"
                            "\"totalIntroductions\":0,"
                            "\"totalPayouts\":0,"
                            "\"totalPayoutsSumm\":{\"rm\":\"100\",\"value\":\"0\"}}"));
    for (const char *name : {"fsCounters", "cycleCounters"}) {
        const QString text = rowValue(rows, name);
        QVERIFY2(!text.contains(QLatin1Char(' ')) && !text.contains(QLatin1Char('\n')), name);
        // Both sides pass through QJsonDocument, because JSON does not keep the exact number types
        // of a QVariantMap and a direct comparison could trip over them.
        QCOMPARE(QJsonDocument::fromJson(text.toUtf8()).toVariant().toMap(),
                 QJsonDocument::fromVariant(FsTotalCounters().toMap()).toVariant().toMap());
    }

    // No date is an empty string in the internal map and null in the external one.
    QCOMPARE(doc.toMap().value("firstNotSendedDocDt"), QVariant(QString()));
    const QVariantMap ext = doc.toExternalMap();
    for (const char *key :
         {"firstNotSendedDocDt", "cashier", "cashierInn", "additionalParam", "additionalData"})
        QVERIFY2(isNull(ext, key), key);
    const QStringList flags = FS_WARNING_KEYS + OFD_WARNING_KEYS
                              + QStringList{"incorrectLabelResponse", "incorrectLabelTicket",
                                            "incorrectRequest", "incorrectNotification"};
    // The flags must be present and false: for a missing key value() gives an invalid QVariant,
    // which is not equal to false.
    for (const QString &key : flags)
        QCOMPARE(ext.value(key), QVariant(false));
    for (const char *key :
         {"warnings", "ofdWarnings", "incorrectLabelsFlags", "incorrectNotificationsFlags"})
        QVERIFY2(!ext.contains(key), key);
    QCOMPARE(ext.value("cashStatus"), QVariant(CashStatusData().toExtMap()));
    QCOMPARE(ext.value("fsCounters"), QVariant(FsTotalCounters().toExternalMap()));
}

void TestWorkReports::cycleCloseNumberRows_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint32>("value");

    QTest::newRow("lower case") << "documentsCount"
                                << "1a" << 26u;
    QTest::newRow("upper case") << "documentsCount"
                                << "1A" << 26u;
    // Text that is not a hexadecimal number gives 0. The test sets documentsCount to 99
    // beforehand, so this row also shows that the old value does not survive.
    QTest::newRow("not hexadecimal") << "documentsCount"
                                     << "zz" << 0u;
    // Rows carry no sign of their base, so "10" is 16 and not ten.
    QTest::newRow("decimal-looking text") << "notSendedDocs"
                                          << "10" << 16u;
    QTest::newRow("word") << "incorrectNotificationsFlags"
                          << "ffffffff" << 0xFFFFFFFFu;
    // 0x11170 has 17 bits; without the highest one 0x1170 is left.
    QTest::newRow("keys resource cut to 16 bits") << "keysResource"
                                                  << "11170" << 0x1170u;
}

void TestWorkReports::cycleCloseNumberRows()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(quint32, value);

    CycleCloseDoc doc;
    doc.setDocumentsCount(99);
    doc.setSavedFields(oneRow(name, text));
    // The detour over a 64-bit number makes the result independent of the sign in the map: both -1
    // and 4294967295 become 0xFFFFFFFF when cast to quint32.
    QCOMPARE(quint32(doc.toMap().value(name).toLongLong()), value);

    CycleCloseDoc written;
    written.setDocumentsCount(26);
    QCOMPARE(rowValue(written.savedFields(), "documentsCount"), QStringLiteral("1a"));
}

void TestWorkReports::cycleCloseDateRow()
{
    CycleCloseDoc doc;
    // The date has one text form, year-month-day, in the row and in both maps, so rows and maps
    // can be read back alike.
    doc.setFirstNotSendedDocDt(QDate(2024, 3, 1));
    QCOMPARE(rowValue(doc.savedFields(), "firstNotSendedDocDt"), QStringLiteral("2024-03-01"));
    QCOMPARE(doc.toMap().value("firstNotSendedDocDt"), QVariant(QStringLiteral("2024-03-01")));
    QCOMPARE(doc.toExternalMap().value("firstNotSendedDocDt"),
             QVariant(QStringLiteral("2024-03-01")));

    CycleCloseDoc restored;
    restored.setSavedFields(doc.savedFields());
    QCOMPARE(restored.firstNotSendedDocDt(), QDate(2024, 3, 1));
    CycleCloseDoc fromMap;
    fromMap.parseMap(doc.toMap());
    QCOMPARE(fromMap.firstNotSendedDocDt(), QDate(2024, 3, 1));
    QCOMPARE(rowValue(CycleCloseDoc().savedFields(), "firstNotSendedDocDt"),
             QStringLiteral("<none>"));
}

void TestWorkReports::cycleCloseJsonRows()
{
    CashStatusData cash;
    cash.setCycleIntroductions(2);
    cash.setCycleIntroductionSumm(150050);
    // A negative amount checks that the sign survives the way through JSON.
    cash.setCash(-250);
    FsTotalCounters shift;
    shift.setCount(3);

    CycleCloseDoc doc;
    doc.setFsCounters(storageTotals(41));
    doc.setCycleCounters(shift);
    doc.setCashStatus(cash);
    doc.setCashier(QStringLiteral(" Кассир "));
    doc.setCashierInn(VALID_INN);
    doc.setAdditionalParam(QStringLiteral("A1"));
    doc.setAdditionalData(hex("01ab"));
    doc.setKeysResource(300);
    // Skips the twelve rows that are always written; what follows are the optional ones, in their
    // fixed order and not in that of the setters above.
    QCOMPARE(rowNames(doc.savedFields()).mid(12),
             QStringList({"additionalParam", "additionalData", "cashier", "cashierInn"}));

    CycleCloseDoc restored;
    restored.setSavedFields(doc.savedFields());
    QCOMPARE(restored.fsCounters(), doc.fsCounters());
    QCOMPARE(restored.cycleCounters(), doc.cycleCounters());
    QCOMPARE(restored.cashStatus(), cash);
    QCOMPARE(restored.toMap(), doc.toMap());

    // A JSON text that does not parse leaves the record as it was.
    restored.setSavedFields({QVariantMap{{"fsCounters", "{\"count\":"}},
                             QVariantMap{{"cashStatus", "not json"}},
                             QVariantMap{{"cycleCounters", ""}}});
    // The three texts were a cut-off object, plain words and an empty string. None may reset its
    // record, unlike an unreadable number, which becomes 0.
    QCOMPARE(restored.fsCounters(), doc.fsCounters());
    QCOMPARE(restored.cashStatus(), cash);
    QCOMPARE(restored.cycleCounters(), shift);
}

void TestWorkReports::cycleCloseFlagWords_data()
{
    QTest::addColumn<quint32>("labels");
    QTest::addColumn<quint32>("notifications");
    QTest::addColumn<QList<bool>>("expected"); // response, ticket, request, notification

    // 0x06 has bits 1 and 2 set, which stand for the response and the ticket. Bit 0 of the same
    // word raises no flag, as the next row shows, while in the notification word bits 0 and 1 are
    // the ones that count.
    QTest::newRow("0x06, 0") << 0x06u << 0u << QList<bool>{true, true, false, false};
    QTest::newRow("0x01, 0") << 0x01u << 0u << QList<bool>{false, false, false, false};
    QTest::newRow("0, 0x03") << 0u << 0x03u << QList<bool>{false, false, true, true};
    // 0xFFF8 is all of the lower 16 bits except 0 to 2, and 0xFFFC all except 0 and 1, so none of
    // the remaining bits may raise a flag.
    QTest::newRow("high bits") << 0xFFF8u << 0xFFFCu << QList<bool>{false, false, false, false};
}

void TestWorkReports::cycleCloseFlagWords()
{
    QFETCH(quint32, labels);
    QFETCH(quint32, notifications);
    QFETCH(QList<bool>, expected);

    CycleCloseDoc doc;
    doc.setIncorrectLabelsFlags(labels);
    doc.setIncorrectNotificationsFlags(notifications);
    const QVariantMap ext = doc.toExternalMap();
    // The order must match the column "expected": response, ticket, request, notification.
    const QList<bool> actual{
        ext.value("incorrectLabelResponse").toBool(), ext.value("incorrectLabelTicket").toBool(),
        ext.value("incorrectRequest").toBool(), ext.value("incorrectNotification").toBool()};
    QCOMPARE(actual, expected);
    QCOMPARE(doc.toMap().value("incorrectLabelsFlags"), QVariant(int(labels)));
}

void TestWorkReports::cycleCloseFromTlv()
{
    CycleCloseDoc doc;
    // Multi-byte numbers given as raw bytes start with the low byte: "3412" under tag 1213 is
    // 0x1234. The counters are nested records, in which tag 1134 holds the count that is checked
    // below.
    doc.parseTlvList({byteTlv(1050, "01"), byteTlv(1206, "21"), byteTlv(2112, "06"),
                      byteTlv(2113, "0102"), Tlv::fromUInt32(1111, 26), Tlv::fromUInt32(1118, 20),
                      Tlv::fromUInt32(1097, 4), Tlv::fromUInt32(2104, 5), byteTlv(1213, "3412"),
                      Tlv::fromDate(1098, QDate(2024, 3, 1)),
                      Tlv::fromString(1278, QStringLiteral("  A1 ")), byteTlv(1279, "01ab"),
                      Tlv::fromStlv(1157, {Tlv::fromUInt32(1134, 41)}),
                      Tlv::fromStlv(1194, {Tlv::fromUInt32(1134, 3)})},
                     false);
    QCOMPARE(doc.warnings(), 0x02u);
    QCOMPARE(doc.toExternalMap().value("fsIsNearExpired"), QVariant(true));
    QCOMPARE(doc.ofdWarnings(), 0x21u);
    // 0x21 has bits 0 and 5 set, and neither has a key of its own. The word keeps them, but the
    // external map shows no warning.
    for (const QString &key : OFD_WARNING_KEYS)
        QCOMPARE(doc.toExternalMap().value(key), QVariant(false));
    QCOMPARE(doc.incorrectLabelsFlags(), 0x06u);
    // A two-byte value is no byte.
    QCOMPARE(doc.incorrectNotificationsFlags(), 0u);
    QCOMPARE(doc.documentsCount(), 26u);
    QCOMPARE(doc.receiptsCount(), 20u);
    QCOMPARE(doc.notSendedDocs(), 4u);
    QCOMPARE(doc.notSendedNotifications(), 5u);
    QCOMPARE(doc.keysResource(), quint16(0x1234));
    QCOMPARE(doc.firstNotSendedDocDt(), QDate(2024, 3, 1));
    QCOMPARE(doc.additionalParam(), QStringLiteral("A1"));
    QCOMPARE(doc.additionalData(), hex("01ab"));
    QCOMPARE(doc.fsCounters().type(), quint8(1));
    QCOMPARE(doc.fsCounters().count(), 41u);
    // The type comes from the outer tag: 1157 gives the storage counters type 1, 1194 the shift
    // counters type 0.
    QCOMPARE(doc.cycleCounters().type(), quint8(0));
    QCOMPARE(doc.cycleCounters().count(), 3u);

    // Values of the wrong size clear what they set.
    doc.parseTlvList({byteTlv(1050, "00"), byteTlv(1213, "01"), byteTlv(1111, "1a")}, false);
    // The 1050 record is one byte long as it should be; its value 00 clears the bit. The one-byte
    // values for 1213 and 1111 are too short, so 0x1234 and 26 give way to 0 instead of being
    // kept.
    QCOMPARE(doc.warnings(), 0u);
    QCOMPARE(doc.keysResource(), quint16(0));
    QCOMPARE(doc.documentsCount(), 0u);

    // Cleaning before the records resets this class's fields, not the base's.
    doc.setDocNumber(8);
    doc.setAddress(QStringLiteral("Адрес"));
    doc.parseTlvList({Tlv::fromUInt32(1118, 1)}, true);
    // Only tag 1118 was in the list, so the other numbers and the counters are back at their
    // defaults. docNumber and address belong to the base and need parseMap() to be reset.
    QCOMPARE(doc.receiptsCount(), 1u);
    QCOMPARE(doc.notSendedDocs(), 0u);
    QCOMPARE(doc.fsCounters(), FsTotalCounters());
    QCOMPARE(doc.docNumber(), 8u);
    QCOMPARE(doc.address(), QStringLiteral("Адрес"));
}

void TestWorkReports::cycleCloseParseMap()
{
    CycleCloseDoc doc;
    doc.setFsCounters(storageTotals(41));
    doc.setWarnings(5);
    // A map replaces the document and is not merged into it: the counters and warnings that it
    // does not name fall back to their defaults. 70000 does not fit into 16 bits, so 70000 - 65536
    // = 4464 is stored.
    doc.parseMap({{"type", 5}, {"documentsCount", 3}, {"keysResource", 70000}});
    QCOMPARE(doc.fsCounters(), FsTotalCounters());
    QCOMPARE(doc.warnings(), 0u);
    QCOMPARE(doc.documentsCount(), 3u);
    QCOMPARE(doc.keysResource(), quint16(4464));

    // Sets fields of different kinds, including one of the base, so that a key which toMap()
    // writes and parseMap() does not read shows up as a difference.
    CycleCloseDoc full;
    full.setWarnings(0x0F);
    full.setOfdWarnings(0x82);
    full.setNotSendedDocs(255);
    full.setFirstNotSendedDocDt(QDate(2024, 3, 1));
    full.setFsCounters(storageTotals(41));
    full.setCashier(QStringLiteral("Кассир"));
    full.setAdditionalData(hex("01ab"));
    full.setDocNumber(12);
    CycleCloseDoc parsed;
    parsed.parseMap(full.toMap());
    QCOMPARE(parsed.toMap(), full.toMap());
}

void TestWorkReports::cycleCloseFromIncoming()
{
    CycleCloseDoc doc;
    doc.setCashier(QStringLiteral("Иванов"));
    doc.setHeader(QStringLiteral("old head"));
    doc.setFooter(QStringLiteral("old foot"));
    doc.setCtext(QStringLiteral("keep"));
    CycleCloseIncoming request(QVariantMap{{"cashier", "Петров"},
                                           {"cashierInn", VALID_INN},
                                           {"ownerName", "Пользователь"},
                                           {"ctext", "c"}});
    doc.parseFromIncoming(request, false);
    QCOMPARE(doc.cashier(), QStringLiteral("Иванов"));
    QCOMPARE(doc.cashierInn(), VALID_INN);
    QCOMPARE(doc.ownerName(), QStringLiteral("Пользователь"));
    // Header and footer are replaced even without overwrite, and by empty texts if the request has
    // none: "old head" and "old foot" are gone. The cashier, by contrast, is kept because it was
    // filled.
    QCOMPARE(doc.header(), QString());
    QCOMPARE(doc.footer(), QString());
    // The request does carry a ctext, but it is not taken over, so the document's own stays.
    QCOMPARE(doc.ctext(), QStringLiteral("keep"));

    doc.parseFromIncoming(request, true);
    QCOMPARE(doc.cashier(), QStringLiteral("Петров"));
}

// ---- Settlement-state report

void TestWorkReports::calcReportTlv_data()
{
    QTest::addColumn<QVariantMap>("request");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("registered address, nothing else")
        << QVariantMap{{"address", "Адрес"}} << QStringList();
    // The comparison with the registration does not trim: the trailing space makes the address a
    // different one, and it is sent along as the last byte, 20.
    QTest::newRow("other address")
        << QVariantMap{{"address", "Адрес "}} << QStringList{record(1009, "80a4e0a5e120")};
    // A leading zero byte is data like any other and must not be dropped.
    QTest::newRow("additional data")
        << QVariantMap{{"additionalData", "00ff10"}} << QStringList{record(1281, "00ff10")};
    // This report has no records for cashier, INN and owner name, so just the parameter and the
    // differing place remain, in this order.
    QTest::newRow("cashier and name not sent")
        << QVariantMap{{"cashier", "Кассир"},
                       {"cashierInn", VALID_INN},
                       {"ownerName", "Другой"},
                       {"additionalParam", "A1"},
                       {"place", "Склад"}}
        << QStringList{record(1280, "4131"), record(1187, "91aaaba0a4")};
}

void TestWorkReports::calcReportTlv()
{
    QFETCH(QVariantMap, request);
    QFETCH(QStringList, expected);
    QCOMPARE(records(CalcReportIncoming(request).toTlv(regData())), expected);
}

void TestWorkReports::calcReportEmptyValues()
{
    CalcReportDoc doc;
    const QVariantMap map = doc.toMap();
    for (const char *key : {"firstNotSendedDocDt", "additionalParam", "additionalData"})
        QCOMPARE(map.value(key), QVariant(QString()));
    const QVariantMap ext = doc.toExternalMap();
    for (const char *key : {"firstNotSendedDocDt", "additionalParam", "additionalData"})
        QVERIFY2(isNull(ext, key), key);
    // The cashier keys are absent altogether, not empty or null as in the shift reports, because
    // this report has no such fields.
    QVERIFY(!map.contains("cashier"));
    QVERIFY(!ext.contains("cashierInn"));
    QCOMPARE(ext.value("notSendedCounters"), QVariant(FsShortCounters().toExternalMap()));
    QCOMPARE(map.value("notSendedCounters"), QVariant(FsShortCounters().toMap()));

    const QVariantList rows = doc.savedFields();
    // These seven rows are always written, also with zero values; the three optional ones follow,
    // which is why the check further down skips seven.
    QCOMPARE(rowNames(rows), QStringList({"offlineMode", "notSendedDocs", "firstNotSendedDoc",
                                          "notSendedNotifications", "keysResource", "fsCounters",
                                          "notSendedCounters"}));
    QCOMPARE(rowValue(rows, "offlineMode"), QStringLiteral("0"));

    CalcReportDoc filled;
    filled.setFirstNotSendedDocDt(QDate(2024, 3, 1));
    filled.setAdditionalParam(QStringLiteral("A1"));
    filled.setAdditionalData(hex("01ab"));
    QCOMPARE(rowNames(filled.savedFields()).mid(7),
             QStringList({"firstNotSendedDocDt", "additionalParam", "additionalData"}));
    QCOMPARE(rowValue(filled.savedFields(), "additionalData"), QStringLiteral("01ab"));
    QCOMPARE(filled.toMap().value("additionalData"), QVariant(QStringLiteral("01ab")));
    QCOMPARE(filled.toExternalMap().value("additionalData"), QVariant(QStringLiteral("01ab")));
}

void TestWorkReports::calcReportRows_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qlonglong>("value");

    QTest::newRow("hexadecimal count") << "notSendedDocs"
                                       << "10" << 16LL;
    QTest::newRow("unreadable count") << "firstNotSendedDoc"
                                      << "x1" << 0LL;
    QTest::newRow("keys resource cut to 16 bits") << "keysResource"
                                                  << "11170" << 0x1170LL;
    // "a" is 10 and so not zero. The flag is stored as a boolean, and the map shows 1 and not 10.
    QTest::newRow("offline flag from any non-zero") << "offlineMode"
                                                    << "a" << 1LL;
    // Unreadable text becomes 0 as for the counts, which turns the offline mode off.
    QTest::newRow("offline flag from unreadable text") << "offlineMode"
                                                       << "yes" << 0LL;
}

void TestWorkReports::calcReportRows()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(qlonglong, value);

    CalcReportDoc doc;
    // Values other than the expected ones are set first, so that the rows with unreadable text
    // prove that 0 is written and not merely left in place.
    doc.setFirstNotSendedDoc(7);
    doc.setOfflineMode(true);
    doc.setSavedFields(oneRow(name, text));
    QCOMPARE(doc.toMap().value(name).toLongLong(), value);

    CalcReportDoc written;
    written.setNotSendedDocs(255);
    QCOMPARE(rowValue(written.savedFields(), "notSendedDocs"), QStringLiteral("ff"));
}

void TestWorkReports::calcReportOfflineMode()
{
    CalcReportDoc doc;
    doc.setOfflineMode(true);
    for (const QVariantMap &map : {doc.toMap(), doc.toExternalMap()}) {
        // The type is checked separately, because QVariant can treat true and 1 as equal when it
        // compares numbers. Both maps must hold an integer here.
        QCOMPARE(map.value("offlineMode").typeId(), int(QMetaType::Int));
        QCOMPARE(map.value("offlineMode"), QVariant(1));
    }
    QCOMPARE(rowValue(doc.savedFields(), "offlineMode"), QStringLiteral("1"));
    QCOMPARE(CalcReportDoc().toExternalMap().value("offlineMode"), QVariant(0));

    CalcReportDoc parsed;
    parsed.parseMap(doc.toMap());
    QVERIFY(parsed.offlineMode());
    // A map without the key switches the mode off again; the true from the previous call does not
    // linger.
    parsed.parseMap({{"type", 21}});
    QVERIFY(!parsed.offlineMode());
}

void TestWorkReports::calcReportParseMap()
{
    CalcReportDoc doc;
    doc.setFsCounters(storageTotals(41));
    doc.setNotSendedDocs(3);
    // The same rules as for the shift-close report: keys that are missing reset their fields,
    // 70000 is cut to 4464, and upper-case hexadecimal text is read.
    doc.parseMap({{"type", 21}, {"keysResource", 70000}, {"additionalData", "01AB"}});
    QCOMPARE(doc.keysResource(), quint16(4464));
    QCOMPARE(doc.additionalData(), hex("01ab"));
    QCOMPARE(doc.notSendedDocs(), 0u);
    QCOMPARE(doc.fsCounters(), FsTotalCounters());
}

void TestWorkReports::calcReportFromTlv()
{
    // The expected counters are read from the same kind of record, so their type is set in the
    // same way as in the document.
    FsShortCounters notSent;
    QVERIFY(notSent.parseTlv(Tlv::fromStlv(1158, {Tlv::fromUInt32(1144, 6)})));
    CalcReportDoc doc;
    // The report has no cashier: the base logs the record as unknown.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("UNNKNOWN PARAM: 1021"));
    // The expected warning has to be announced before this call. QtTest also fails the test if the
    // message does not come, so the cashier record at the end of the list must stay.
    doc.parseTlvList({byteTlv(1002, "01"), Tlv::fromUInt32(1097, 6),
                      Tlv::fromDate(1098, QDate(2024, 3, 1)), Tlv::fromUInt32(1116, 120),
                      Tlv::fromUInt32(2104, 2), byteTlv(1213, "0a00"),
                      Tlv::fromString(1280, QStringLiteral("  A1 ")), byteTlv(1281, "01ab"),
                      Tlv::fromStlv(1157, {Tlv::fromUInt32(1134, 41)}),
                      Tlv::fromStlv(1158, {Tlv::fromUInt32(1144, 6)}),
                      Tlv::fromString(1021, QStringLiteral("Кассир"))},
                     false);
    QVERIFY(doc.offlineMode());
    QCOMPARE(doc.notSendedDocs(), 6u);
    QCOMPARE(doc.firstNotSendedDocDt(), QDate(2024, 3, 1));
    QCOMPARE(doc.firstNotSendedDoc(), 120u);
    QCOMPARE(doc.notSendedNotifications(), 2u);
    QCOMPARE(doc.keysResource(), quint16(10));
    QCOMPARE(doc.additionalParam(), QStringLiteral("A1"));
    QCOMPARE(doc.additionalData(), hex("01ab"));
    QCOMPARE(doc.fsCounters().count(), 41u);
    QCOMPARE(doc.notSendedCounters(), notSent);
    QCOMPARE(doc.notSendedCounters().count(), 6u);

    // One byte is too short for keysResource and gives 0. For tag 1002 the value 02 does not mean
    // offline, although in a saved row any number other than zero does.
    doc.parseTlvList({byteTlv(1213, "0a"), byteTlv(1002, "02")}, false);
    QCOMPARE(doc.keysResource(), quint16(0));
    QVERIFY(!doc.offlineMode());
}

void TestWorkReports::calcReportRoundTrip()
{
    FsShortCounters notSent;
    // The type is set by hand, since these counters do not come from a record with an outer tag.
    notSent.setType(FsShortCounters::TYPE_NOT_SENT);
    notSent.setCount(6);
    CalcReportDoc doc;
    doc.setOfflineMode(true);
    doc.setNotSendedDocs(6);
    doc.setFirstNotSendedDoc(120);
    doc.setNotSendedNotifications(2);
    doc.setKeysResource(400);
    doc.setFirstNotSendedDocDt(QDate(2024, 3, 1));
    doc.setAdditionalParam(QStringLiteral("A1"));
    doc.setAdditionalData(hex("01ab"));
    doc.setFsCounters(storageTotals(41));
    doc.setNotSendedCounters(notSent);

    CalcReportDoc restored;
    restored.setSavedFields(doc.savedFields());
    QCOMPARE(restored.toMap(), doc.toMap());

    // A counters row that is not JSON changes nothing.
    restored.setSavedFields(
        {QVariantMap{{"fsCounters", "[1,"}}, QVariantMap{{"notSendedCounters", "counters"}}});
    // Both texts fail to parse as JSON, so the counters restored a moment ago must still be there.
    QCOMPARE(restored.fsCounters(), doc.fsCounters());
    QCOMPARE(restored.notSendedCounters(), notSent);

    CalcReportDoc parsed;
    parsed.parseMap(doc.toMap());
    QCOMPARE(parsed.toMap(), doc.toMap());
}

void TestWorkReports::calcReportFromIncoming()
{
    CalcReportIncoming request(QVariantMap{
        {"place", "Склад"}, {"cashier", "Кассир"}, {"additionalParam", "A1"}, {"header", "h"}});
    CalcReportDoc doc;
    doc.setPlace(QStringLiteral("Зал"));
    doc.parseFromIncoming(request, false);
    // The place was filled and is kept; the empty parameter and header come from the request. The
    // cashier in the request has no counterpart in this report and leaves no key behind.
    QCOMPARE(doc.place(), QStringLiteral("Зал"));
    QCOMPARE(doc.additionalParam(), QStringLiteral("A1"));
    QCOMPARE(doc.header(), QStringLiteral("h"));
    QVERIFY(!doc.toMap().contains("cashier"));

    CalcReportDoc empty;
    empty.parseFromIncoming(request, false);
    QCOMPARE(empty.place(), QStringLiteral("Склад"));

    // An empty request with overwrite on empties the fields, including the place that the first
    // call had spared.
    doc.parseFromIncoming(CalcReportIncoming(), true);
    QCOMPARE(doc.place(), QString());
    QCOMPARE(doc.additionalParam(), QString());
}

// ---- Storage-close report

void TestWorkReports::fsCloseTlv_data()
{
    QTest::addColumn<QVariantMap>("request");
    QTest::addColumn<QStringList>("expected");

    // Name, address and place are sent in all rows, from the registration if the request has none.
    // The shift and settlement reports do the opposite and leave out what is already registered.
    const QStringList registered{record(1048, CP866_USER), record(1009, CP866_ADDRESS),
                                 record(1187, CP866_PLACE)};
    QTest::newRow("empty") << QVariantMap() << registered;
    // The name is trimmed before it is tested, so three blanks count as no name and the registered
    // one is used.
    QTest::newRow("blank name") << QVariantMap{{"ownerName", "   "}} << registered;
    // Two rules in one row: the name loses its blanks and is sent as two bytes, while an address
    // of two blanks is neither trimmed nor taken as empty and goes out as 20 20.
    QTest::newRow("name trimmed, address and place as given")
        << QVariantMap{{"ownerName", " ИП "}, {"address", "  "}, {"place", "Склад"}}
        << QStringList{record(1048, "888f"), record(1009, "2020"), record(1187, "91aaaba0a4")};
    QTest::newRow("cashier, invalid INN")
        << QVariantMap{{"cashier", "Кассир"}, {"cashierInn", SHORT_INN}}
        << QStringList{record(1021, CP866_CASHIER)} + registered;
    QTest::newRow("INN without cashier") << QVariantMap{{"cashierInn", VALID_INN}} << registered;
    // Here the additional values come before the cashier, unlike in the shift-open and shift-close
    // reports, and the three registered texts close the list.
    QTest::newRow("additional values before the cashier")
        << QVariantMap{{"cashier", "Кассир"},
                       {"cashierInn", VALID_INN},
                       {"additionalParam", "A1"},
                       {"additionalData", "01ab"}}
        << QStringList{record(1282, "4131"), record(1283, "01ab"), record(1021, CP866_CASHIER),
                       record(1203, "373730373038333839332020")}
               + registered;
}

void TestWorkReports::fsCloseTlv()
{
    QFETCH(QVariantMap, request);
    QFETCH(QStringList, expected);
    QCOMPARE(records(FsCloseIncoming(request).toTlv(regData())), expected);
}

void TestWorkReports::fsCloseEmptyTexts()
{
    FsCloseDoc doc;
    // Only the counters have a row of their own in a new report; the four texts appear once they
    // are set.
    QCOMPARE(rowNames(doc.savedFields()), QStringList{"fsCounters"});
    const QVariantMap ext = doc.toExternalMap();
    const QVariantMap map = doc.toMap();
    for (const char *key : {"cashier", "cashierInn", "additionalParam", "additionalData"}) {
        QVERIFY2(isNull(ext, key), key);
        QCOMPARE(map.value(key), QVariant(QString()));
    }
    QCOMPARE(ext.value("fsCounters"), QVariant(FsTotalCounters().toExternalMap()));
    QCOMPARE(map.value("fsCounters"), QVariant(FsTotalCounters().toMap()));
}

void TestWorkReports::fsCloseRows()
{
    FsCloseDoc doc;
    doc.setFsCounters(storageTotals(41));
    doc.setCashier(QStringLiteral(" Кассир "));
    doc.setCashierInn(VALID_INN);
    doc.setAdditionalParam(QStringLiteral("A1"));
    doc.setAdditionalData(hex("01ab"));
    QCOMPARE(rowNames(doc.savedFields()), QStringList({"fsCounters", "additionalParam",
                                                       "additionalData", "cashier", "cashierInn"}));

    FsCloseDoc restored;
    restored.setSavedFields(doc.savedFields());
    // Setters and rows keep the blanks around the cashier. Texts that come from records are
    // trimmed, as fsCloseFromTlv shows.
    QCOMPARE(restored.cashier(), QStringLiteral(" Кассир "));
    QCOMPARE(restored.toMap(), doc.toMap());

    // Looks like an object but is no valid JSON, so the counters stay as they were.
    restored.setSavedFields(oneRow("fsCounters", "{count}"));
    QCOMPARE(restored.fsCounters(), doc.fsCounters());

    FsCloseDoc parsed;
    parsed.parseMap(doc.toMap());
    QCOMPARE(parsed.toMap(), doc.toMap());
    // A map with nothing but the type resets the counters and the cashier left by the call before.
    parsed.parseMap({{"type", 6}});
    QCOMPARE(parsed.fsCounters(), FsTotalCounters());
    QCOMPARE(parsed.cashier(), QString());
}

void TestWorkReports::fsCloseFromTlv()
{
    FsCloseDoc doc;
    doc.parseTlvList({Tlv::fromString(1021, QStringLiteral("  Кассир  ")),
                      Tlv::fromString(1203, QStringLiteral("7707083893  ")),
                      Tlv::fromString(1282, QStringLiteral(" A1 ")), byteTlv(1283, "01ab"),
                      Tlv::fromStlv(1157, {Tlv::fromUInt32(1134, 41)}),
                      Tlv::fromString(1048, QStringLiteral(" Пользователь "))},
                     false);
    QCOMPARE(doc.cashier(), QStringLiteral("Кассир"));
    QCOMPARE(doc.cashierInn(), VALID_INN);
    QCOMPARE(doc.additionalParam(), QStringLiteral("A1"));
    QCOMPARE(doc.additionalData(), hex("01ab"));
    // Compares the type too: tag 1157 must give type 1, as storageTotals() sets it.
    QCOMPARE(doc.fsCounters(), storageTotals(41));
    QCOMPARE(doc.ownerName(), QStringLiteral("Пользователь"));
}

void TestWorkReports::fsCloseFromIncoming()
{
    FsCloseDoc doc;
    doc.parseTlvList({Tlv::fromString(1021, QStringLiteral("Иванов"))}, false);
    FsCloseIncoming request(
        QVariantMap{{"footer", "f"}, {"cashierInn", VALID_INN}, {"ctext", "c"}});
    doc.parseFromIncoming(request, false);
    // The request has no cashier, and without overwrite it could not have replaced this one
    // anyway. The INN was still empty and is filled in.
    QCOMPARE(doc.cashier(), QStringLiteral("Иванов"));
    QCOMPARE(doc.cashierInn(), VALID_INN);
    QCOMPARE(doc.footer(), QStringLiteral("f"));
    QCOMPARE(doc.ctext(), QString());

    // With overwrite the request replaces what the storage signed, empty values included.
    doc.parseFromIncoming(request, true);
    QCOMPARE(doc.cashier(), QString());
}

// The reports need no GUI, so a plain core application is enough. The moc output is included below
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestWorkReports)
#include "tst_workreports.moc"
