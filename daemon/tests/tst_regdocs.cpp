/*
 * Tests how a registration report and a re-registration report carry their parameters through each
 * format they are stored in or read from. The helpers build a filled parameter set, and the tests
 * push it through saved text rows, TLV records and maps, then compare what comes back with a set
 * built separately. The tables run one parameter per row, so a failure names the exact field. Each
 * test builds its own documents, so the tests share no state beyond the constant row list and the
 * locale set at the start. The main difference under test is that the re-registration report also
 * keeps reasons and counters.
 */
#include <QtTest>

#include "docs/regdoc.h"
#include "docs/reregdoc.h"
#include "tests/testsupport.h"

#include <QRegularExpression>

using testsupport::hex;
using testsupport::rowNames;
using testsupport::rowValue;

namespace {

// The rows an untouched RegDoc saves, in order. The order is part of the check, since whole lists
// are compared.
const QStringList NINE_ROWS = {"flags",       "extFlags", "taxes",      "registeredWith",
                               "fsFfd",       "ffd",      "cashboxFfd", "registeredWithVersion",
                               "keysResource"};

// Every parameter that the saved fields carry, set to something other than its default.
CoreRegData savedParams()
{
    // No address, owner or registration number is set here, so this set is also exactly what a
    // document restored from ReRegDoc rows must equal. A new saved parameter belongs here too,
    // otherwise the round trip does not cover it.
    CoreRegData reg;
    reg.setFlags(IncomingReg::AutoMode | IncomingReg::EncriptionMode);
    reg.setExtFlags(quint32(fdf::InternetOnly | fdf::LabledProducts));
    reg.setTaxes(fdf::TaxOsn | fdf::TaxPatent);
    reg.setOfdInn(QStringLiteral("7704211201"));
    reg.setCashier(QStringLiteral("Иванов И.И."));
    reg.setBoxId(QStringLiteral("A-17"));
    reg.setOfdName(QStringLiteral("Оператор"));
    reg.setFtsSite(QStringLiteral("www.nalog.gov.ru"));
    reg.setEmail(QStringLiteral("shop@example.org"));
    reg.setCashierInn(QStringLiteral("500100732259"));
    reg.setAdditionalParam(QStringLiteral("доп. параметр"));
    // The zero byte would cut the data short if it were handled as a C string, and ff is not valid
    // UTF-8, so only a binary-preserving path returns these four bytes.
    reg.setAdditionalParamData(hex("01 ab 00 ff"));
    reg.setReasons(fdf::AddressChange | fdf::AnotherReasons);
    reg.setSerial(QStringLiteral("0000000000123456"));
    reg.setFsFfd(4);
    reg.setFfd(4);
    reg.setCashboxFfd(3);
    reg.setRegisteredWithVersion(QStringLiteral("3.1.7"));
    // The largest 16-bit value; it would come back negative if read as signed.
    reg.setKeysResource(65535);
    return reg;
}

// What the archive keeps in columns of its own.
CoreRegData withColumns(CoreRegData reg)
{
    // The argument is a copy, so the caller's set stays without these five fields and can serve as
    // the expected value after a restore.
    reg.setAddress(QStringLiteral("г. Москва, ул. Тверская, 1"));
    reg.setOwnerInn(QStringLiteral("1234567894"));
    reg.setRegNumber(QStringLiteral("0000000001034770"));
    reg.setOwnerName(QStringLiteral("ООО Ромашка"));
    reg.setPlace(QStringLiteral("Магазин"));
    return reg;
}

// Type 1 is also what reading tag 1157 produces, so the result can be compared directly with
// parsed counters.
FsTotalCounters counters(quint32 count)
{
    FsTotalCounters result;
    result.setType(1);
    result.setCount(count);
    return result;
}

// Feeds the rows back one at a time through setSavedField. Each row must be a map with one entry,
// the row name as key and its text as value; an empty map would break firstKey and first.
void restore(BaseRegDoc &doc, const QVariantList &rows)
{
    for (const QVariant &row : rows) {
        const QVariantMap map = row.toMap();
        doc.setSavedField(map.firstKey(), map.first().toString());
    }
}

// The fields of the parameters by name, for the tables of the tests.
QVariant field(const CoreRegData &reg, const QString &name)
{
    // The whole map is built on each call, which lets a table row pick a getter by name. The uint
    // casts turn the narrow integers into unsigned variants, in line with expected values such as
    // 4u.
    const QVariantMap fields = {
        {"autoMode", reg.getAutoMode()},
        {"offlineMode", reg.getOfflineMode()},
        {"encriptionMode", reg.getEncriptionMode()},
        {"address", reg.address()},
        {"serial", reg.serial()},
        {"ofdInn", reg.ofdInn()},
        {"ownerInn", reg.ownerInn()},
        {"cashier", reg.cashier()},
        {"boxId", reg.boxId()},
        {"regNumber", reg.regNumber()},
        {"ofdName", reg.ofdName()},
        {"ownerName", reg.ownerName()},
        {"ftsSite", reg.ftsSite()},
        {"taxes", reg.taxes()},
        {"email", reg.email()},
        {"place", reg.place()},
        {"version", reg.registeredWithVersion()},
        {"cashboxFfd", uint(reg.cashboxFfd())},
        {"fsFfd", uint(reg.fsFfd())},
        {"ffd", uint(reg.ffd())},
        {"cashierInn", reg.cashierInn()},
        {"reasons", reg.reasons().toInt()},
        {"keysResource", uint(reg.keysResource())},
        {"additionalParam", reg.additionalParam()},
        {"additionalParamData", reg.additionalParamData()},
        {"extFlags", reg.extFlags().flags()},
    };
    // A mistyped name in a table stops the run here. Without this, value() would return an invalid
    // variant and the failure would look like a parsing error.
    if (!fields.contains(name))
        qFatal("no field %s", qPrintable(name));
    return fields.value(name);
}

} // namespace

// Makes the type known to the meta-type system, which carries it through addColumn and QFETCH; it
// has to stand outside the namespace and before those uses.
Q_DECLARE_METATYPE(CoreRegData)

class TestRegDocs : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this slot once before the first test, so the locale is in place for all of
    // them. A slot with the _data suffix supplies the table for the test of the same name.
    void initTestCase() { testsupport::useCLocale(); }

    void classes();
    void emptyRows();
    void rowForms_data();
    void rowForms();
    void rowsRoundTrip();
    void setSavedField_data();
    void setSavedField();
    void countersRow();
    void tlv_data();
    void tlv();
    void tlvCounters();
    void tlvList();
    void maps();
    void parseMap();
    void regData();
    void clean();
};

// The class name checks depend on Q_OBJECT in each class: without it, metaObject() would report
// the nearest base that has it. The superclass checks compare pointers to the meta-objects, so an
// extra QObject layer with its own meta-object between the classes would fail them.
void TestRegDocs::classes()
{
    RegDoc reg;
    ReRegDoc rereg;
    QCOMPARE(reg.type(), 1);
    QCOMPARE(rereg.type(), 11);
    QCOMPARE(reg.metaObject()->className(), "RegDoc");
    QCOMPARE(rereg.metaObject()->className(), "ReRegDoc");
    QCOMPARE(reg.metaObject()->superClass(), &BaseRegDoc::staticMetaObject);
    QCOMPARE(rereg.metaObject()->superClass(), &BaseRegDoc::staticMetaObject);
    QCOMPARE(BaseRegDoc::staticMetaObject.className(), "BaseRegDoc");
    QCOMPARE(BaseRegDoc::staticMetaObject.superClass(), &BaseDoc::staticMetaObject);
    QCOMPARE(rereg.fsCounters(), FsTotalCounters());

    QObject parent;
    // Not deleted here because the parent owns it and destroys it at the end of the scope.
    auto *child = new RegDoc(&parent);
    QCOMPARE(child->parent(), &parent);
}

// Rows such as cashier or boxId are left out while empty, but the nine basic ones are written even
// at their defaults.
void TestRegDocs::emptyRows()
{
    RegDoc reg;
    const QVariantList rows = reg.savedFields();
    QCOMPARE(rowNames(rows), NINE_ROWS);
    // Numbers are saved as text as well, so a row holding an integer variant would fail.
    for (const QVariant &row : rows)
        QCOMPARE(row.toMap().first().typeId(), QMetaType::QString);
    QCOMPARE(rowValue(rows, "flags"), QStringLiteral("0"));
    // An empty serial still gets a row with empty text; the list comparison above has already
    // shown that the row is present.
    QCOMPARE(rowValue(rows, "registeredWith"), QString());

    ReRegDoc rereg;
    QStringList eleven = NINE_ROWS;
    // The reason row goes directly before registeredWith, giving flags, extFlags, taxes, reason,
    // registeredWith and so on. With fsCounters at the end that makes 9 + 2 = 11 rows.
    eleven.insert(eleven.indexOf("registeredWith"), "reason");
    eleven << "fsCounters";
    QCOMPARE(rowNames(rereg.savedFields()), eleven);
    QCOMPARE(rowValue(rereg.savedFields(), "reason"), QStringLiteral("0"));
}

void TestRegDocs::rowForms_data()
{
    QTest::addColumn<CoreRegData>("reg");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");

    // Applies one change to a default set and returns it, so that a table row can be written as a
    // single expression.
    const auto with = [](auto change) {
        CoreRegData reg;
        change(reg);
        return reg;
    };

    QTest::newRow("auto and offline") << with([](CoreRegData &r) { r.setFlags(0x3); }) << "flags"
                                      << "3";
    // Flag words are saved in hexadecimal without a prefix: the bit 0x20 becomes "20", where
    // decimal would give "32".
    QTest::newRow("internet only")
        << with([](CoreRegData &r) { r.setExtFlags(quint32(fdf::InternetOnly)); }) << "extFlags"
        << "20";
    // The top bit must be treated as unsigned. Sign extension to 64 bits would put eight extra f
    // digits in front.
    QTest::newRow("reason bit 31")
        << with([](CoreRegData &r) { r.setReasons(QFlags<fdf::Reason>::fromInt(0x80000000u)); })
        << "reason"
        << "80000000";
    // Lower case and no padding: 0x0a becomes "a", not "0A".
    QTest::newRow("taxes 0x0a") << with([](CoreRegData &r) { r.setTaxes(0x0a); }) << "taxes"
                                << "a";
    // Byte data, unlike the flag words, keeps two digits per byte, so the leading zero of 01
    // stays.
    QTest::newRow("additional data")
        << with([](CoreRegData &r) { r.setAdditionalParamData(hex("01 AB")); })
        << "additionalParamData"
        << "01ab";
    // The format versions and the keys resource are decimal, unlike the flags; 12 in hexadecimal
    // would be "c".
    QTest::newRow("ffd in decimal")
        << with([](CoreRegData &r) { r.setCashboxFfd(12); }) << "cashboxFfd"
        << "12";
    // Above 32767, so a signed 16-bit conversion would show up as a negative number.
    QTest::newRow("keys resource in decimal")
        << with([](CoreRegData &r) { r.setKeysResource(40000); }) << "keysResource"
        << "40000";
    // The serial loses its outer spaces by the time it is saved, while the cashier in the next row
    // keeps them.
    QTest::newRow("serial") << with([](CoreRegData &r) { r.setSerial(" 0000000000123456 "); })
                            << "registeredWith"
                            << "0000000000123456";
    QTest::newRow("text as it is")
        << with([](CoreRegData &r) { r.setCashier(" Иванов "); }) << "cashier"
        << " Иванов ";
}

void TestRegDocs::rowForms()
{
    QFETCH(CoreRegData, reg);
    QFETCH(QString, name);
    QFETCH(QString, text);

    // A ReRegDoc is used because its rows include "reason", which the rows of a RegDoc do not.
    ReRegDoc doc;
    doc.setCoreRegData(reg);
    QCOMPARE(rowValue(doc.savedFields(), name), text);
}

// Every parameter of the rows comes back; the archive's own columns do not.
void TestRegDocs::rowsRoundTrip()
{
    RegDoc reg;
    reg.setCoreRegData(withColumns(savedParams()));
    const QVariantList rows = reg.savedFields();
    // The nine basic rows, eight optional text rows (ofdInn, cashier, boxId, ofdName, ftsSite,
    // email, cashierInn, additionalParam) and one for additionalParamData. The five column fields
    // and the reasons add none.
    QCOMPARE(rows.size(), 9 + 8 + 1);

    RegDoc restored;
    restore(restored, rows);
    CoreRegData expected = savedParams();
    expected.setReasons(RegReasons()); // a registration report keeps no reasons
    // The address and the other column fields are at their defaults in the expected set, so this
    // also fails if one of them leaks into the rows.
    QCOMPARE(restored.coreRegData(), expected);

    ReRegDoc rereg;
    rereg.setCoreRegData(withColumns(savedParams()));
    rereg.setFsCounters(counters(77));
    ReRegDoc rerestored;
    restore(rerestored, rereg.savedFields());
    // No adjustment is needed here, because the re-registration rows carry the reasons too.
    QCOMPARE(rerestored.coreRegData(), savedParams());
    QCOMPARE(rerestored.fsCounters(), counters(77));

    // Through the base's restore of a whole list.
    ReRegDoc throughList;
    throughList.setSavedFields(rereg.savedFields());
    QCOMPARE(throughList.coreRegData(), savedParams());
    QCOMPARE(throughList.fsCounters(), counters(77));
}

void TestRegDocs::setSavedField_data()
{
    // "name" is the row name given to setSavedField and "field" the key for the getter lookup.
    // They differ for some parameters: the row "registeredWith" fills the serial and "reason"
    // fills the reasons.
    QTest::addColumn<bool>("rereg");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");

    // A RegDoc does not write this row but still reads it when given one. The text is hexadecimal,
    // so "10" means 0x10, which is 16.
    QTest::newRow("reason on RegDoc") << false << "reason"
                                      << "10"
                                      << "reasons" << QVariant(0x10u);
    // Text that does not parse as a number counts as zero, so no flag bit is set.
    QTest::newRow("flags not hex") << false << "flags"
                                   << "zz"
                                   << "autoMode" << QVariant(false);
    QTest::newRow("taxes hex") << false << "taxes"
                               << "21"
                               << "taxes" << QVariant(0x21);
    QTest::newRow("ext flags hex") << true << "extFlags"
                                   << "100"
                                   << "extFlags" << QVariant(0x100u);
    // The number is cut to a byte, not rejected or clamped: 260 is 0x104, and its low byte is 4.
    QTest::newRow("ffd low byte") << false << "fsFfd"
                                  << "260"
                                  << "fsFfd" << QVariant(4u);
    QTest::newRow("ffd not a number") << false << "ffd"
                                      << "x"
                                      << "ffd" << QVariant(0u);
    // Cut in the same way to 16 bits: 65537 is 0x10001, which leaves 1.
    QTest::newRow("keys resource low 16 bits") << true << "keysResource"
                                               << "65537"
                                               << "keysResource" << QVariant(1u);
    QTest::newRow("serial trimmed") << false << "registeredWith"
                                    << " 0000000000123456 "
                                    << "serial" << QVariant("0000000000123456");
    QTest::newRow("data from hex") << true << "additionalParamData"
                                   << "01ab"
                                   << "additionalParamData" << QVariant(hex("01ab"));
    QTest::newRow("text as it is") << false << "ftsSite"
                                   << " nalog.ru "
                                   << "ftsSite" << QVariant(" nalog.ru ");
    QTest::newRow("version") << true << "registeredWithVersion"
                             << "3.1"
                             << "version" << QVariant("3.1");
    // Row names are matched exactly; an unknown one is ignored and the cashier stays empty.
    QTest::newRow("name case matters") << false << "Cashier"
                                       << "Петров"
                                       << "cashier" << QVariant(QString());
}

void TestRegDocs::setSavedField()
{
    QFETCH(bool, rereg);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);

    // Held as the base type so that both classes are driven through the interface of BaseRegDoc.
    std::unique_ptr<BaseRegDoc> doc;
    if (rereg)
        doc = std::make_unique<ReRegDoc>();
    else
        doc = std::make_unique<RegDoc>();
    doc->setSavedField(name, value);
    // The leading :: is required, because the local variable fetched above hides the function of
    // the same name.
    QCOMPARE(::field(doc->coreRegData(), field), expected);
}

void TestRegDocs::countersRow()
{
    // A registration report has no counters and ignores the row.
    RegDoc reg;
    reg.setCoreRegData(savedParams());
    reg.setSavedField("fsCounters", R"({"type":1,"count":5})");
    QCOMPARE(reg.coreRegData(), savedParams());

    ReRegDoc rereg;
    rereg.setFsCounters(counters(9));
    // The counters are stored as compact JSON on one line. The checks look for fragments instead
    // of the full text, so they do not depend on the order of the keys.
    const QString json = rowValue(rereg.savedFields(), "fsCounters");
    QVERIFY2(!json.contains(' ') && !json.contains('\n'), qPrintable(json));
    QVERIFY(json.startsWith('{'));
    QVERIFY(json.contains(R"("count":9)"));
    QVERIFY(json.contains(R"("type":1)"));

    // Text that is not JSON leaves the counters as they are.
    rereg.setSavedField("fsCounters", "{\"count\":");
    QCOMPARE(rereg.fsCounters(), counters(9));
    rereg.setSavedField("fsCounters", "not json");
    QCOMPARE(rereg.fsCounters(), counters(9));

    rereg.setSavedField("fsCounters", R"({"type":1,"count":5})");
    QCOMPARE(rereg.fsCounters().type(), quint8(1));
    QCOMPARE(rereg.fsCounters().count(), 5u);
    // The row's own output is read back over the count of 5 set just before, so the 9 can only
    // come from this text.
    rereg.setSavedField("fsCounters", json);
    QCOMPARE(rereg.fsCounters(), counters(9));
}

void TestRegDocs::tlv_data()
{
    QTest::addColumn<Tlv>("tlv");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");

    // The spaces in the hex strings only group the digits. Integers in the payloads are
    // little-endian.
    const auto rec = [](quint16 tag, const char *value) { return Tlv::fromBytes(tag, hex(value)); };

    QTest::newRow("1001 auto mode") << rec(1001, "01") << "autoMode" << QVariant(true);
    // The length is checked as well as the value: a flag sent in two bytes is not accepted,
    // although its first byte is 01.
    QTest::newRow("1001 two bytes") << rec(1001, "0100") << "autoMode" << QVariant(false);
    QTest::newRow("1002 offline") << rec(1002, "01") << "offlineMode" << QVariant(true);
    // A non-zero byte is not enough; 2 does not switch the mode on.
    QTest::newRow("1002 byte 2") << rec(1002, "02") << "offlineMode" << QVariant(false);
    QTest::newRow("1056 encryption") << rec(1056, "01") << "encriptionMode" << QVariant(true);
    // "  ул. 1 " in CP866.
    QTest::newRow("1009 keeps spaces")
        << rec(1009, "2020 e3ab 2e20 3120") << "address" << QVariant("  ул. 1 ");
    QTest::newRow("1013 serial trimmed") << rec(1013, "20 30303030303030303030313233343536 20")
                                         << "serial" << QVariant("0000000000123456");
    QTest::newRow("1017 trimmed") << rec(1017, "20 37373034323131323031 20") << "ofdInn"
                                  << QVariant("7704211201");
    QTest::newRow("1018 trimmed") << rec(1018, "31323334353637383934 2020") << "ownerInn"
                                  << QVariant("1234567894");
    // " Иван " in CP866.
    QTest::newRow("1021 trimmed") << rec(1021, "20 88a2a0ad 20") << "cashier" << QVariant("Иван");
    QTest::newRow("1036 trimmed") << rec(1036, "2041 2d31 3720") << "boxId" << QVariant("A-17");
    QTest::newRow("1037 trimmed") << rec(1037, "30303030303030303031303334373730 20202020")
                                  << "regNumber" << QVariant("0000000001034770");
    QTest::newRow("1046 trimmed") << rec(1046, "204f464420") << "ofdName" << QVariant("OFD");
    // Trimming covers other white space too, here a tab in front and a line feed behind.
    QTest::newRow("1048 trimmed") << rec(1048, "094f4f4f0a") << "ownerName" << QVariant("OOO");
    QTest::newRow("1060 trimmed") << rec(1060, "206e616c6f672e7275") << "ftsSite"
                                  << QVariant("nalog.ru");
    QTest::newRow("1062 taxes") << rec(1062, "21") << "taxes" << QVariant(0x21);
    // A wrong length leaves the parameter at zero instead of using the first byte, which would
    // give 0x21.
    QTest::newRow("1062 two bytes") << rec(1062, "2100") << "taxes" << QVariant(0);
    QTest::newRow("1117 trimmed") << rec(1117, "20614062 2e6320") << "email" << QVariant("a@b.c");
    QTest::newRow("1187 trimmed") << rec(1187, "2020 e1aa ABA0 a420") << "place"
                                  << QVariant("склад");
    QTest::newRow("1188 trimmed") << rec(1188, "20 332e31 20") << "version" << QVariant("3.1");
    QTest::newRow("1189 cashbox ffd") << rec(1189, "04") << "cashboxFfd" << QVariant(4u);
    QTest::newRow("1190 fs ffd") << rec(1190, "03") << "fsFfd" << QVariant(3u);
    QTest::newRow("1203 trimmed") << rec(1203, "20 353030313030373332323539") << "cashierInn"
                                  << QVariant("500100732259");
    // Little-endian: the last byte, 80, is the highest, so the value is 0x80000000 and bit 31 must
    // survive.
    QTest::newRow("1205 reasons") << rec(1205, "00000080") << "reasons" << QVariant(0x80000000u);
    QTest::newRow("1209 ffd") << rec(1209, "04") << "ffd" << QVariant(4u);
    QTest::newRow("1209 two bytes") << rec(1209, "0400") << "ffd" << QVariant(0u);
    QTest::newRow("1213 keys resource") << rec(1213, "ffff") << "keysResource" << QVariant(65535u);
    // The keys resource needs two bytes; a single ff must not be read as 255.
    QTest::newRow("1213 one byte") << rec(1213, "ff") << "keysResource" << QVariant(0u);
    QTest::newRow("1274 trimmed") << rec(1274, "20 7061 7261 6d20") << "additionalParam"
                                  << QVariant("param");
    // Binary data is kept byte for byte, so the 20 at either end is not trimmed as a space.
    QTest::newRow("1275 raw bytes")
        << rec(1275, "20 01ab 20") << "additionalParamData" << QVariant(hex("20 01ab 20"));
    QTest::newRow("1290 ext flags") << rec(1290, "20000000") << "extFlags" << QVariant(0x20u);
}

// Runs each record through both classes, since they must read the shared parameters alike. None of
// these tags may touch the counters of a ReRegDoc.
void TestRegDocs::tlv()
{
    QFETCH(Tlv, tlv);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);

    RegDoc reg;
    reg.parseFromTlv(tlv);
    QCOMPARE(::field(reg.coreRegData(), field), expected);

    ReRegDoc rereg;
    rereg.parseFromTlv(tlv);
    QCOMPARE(::field(rereg.coreRegData(), field), expected);
    QCOMPARE(rereg.fsCounters(), FsTotalCounters());
}

void TestRegDocs::tlvCounters()
{
    // 1157 { 1134: 5 }, 1194 { 1134: 7 }
    const Tlv fsTotals = Tlv::fromBytes(1157, hex("6e04 0400 05000000"));
    const Tlv cycleTotals = Tlv::fromBytes(1194, hex("6e04 0400 07000000"));

    RegDoc reg;
    reg.setCoreRegData(savedParams());
    // The expected warning has to be registered before the call that logs it, and the test fails
    // if it never appears. The pattern must match the logged text exactly, spelling included.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("UNNKNOWN PARAM: 1157"));
    reg.parseFromTlv(fsTotals);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("UNNKNOWN PARAM: 1194"));
    reg.parseFromTlv(cycleTotals);
    QCOMPARE(reg.coreRegData(), savedParams());

    ReRegDoc rereg;
    rereg.parseFromTlv(fsTotals);
    QCOMPARE(rereg.fsCounters().type(), quint8(1));
    QCOMPARE(rereg.fsCounters().count(), 5u);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("UNNKNOWN PARAM: 1194"));
    rereg.parseFromTlv(cycleTotals);
    // Tag 1194 is refused by this class as well, so the count stays 5 and is not replaced by 7.
    QCOMPARE(rereg.fsCounters(), counters(5));
}

// A whole report through the base's list reader, with the document's own tags.
void TestRegDocs::tlvList()
{
    // Mixes tags for the document itself (1040, 1041, 1077) with parameter tags (1037, 1205) and
    // the counters (1157), so one pass must deliver each record to the right place.
    const QList<Tlv> records = {
        Tlv::fromBytes(1040, hex("39300000")),
        Tlv::fromBytes(1041, hex("20 39393939303738393030303132333435 20")),
        Tlv::fromBytes(1077, hex("4e460500")),
        Tlv::fromBytes(1037, hex("30303030303030303031303334373730")),
        Tlv::fromBytes(1157, hex("6e04 0400 02000000")),
        Tlv::fromBytes(1205, hex("08000000")),
    };
    ReRegDoc doc;
    doc.parseTlvList(records, false);
    // 39300000 is little-endian 0x3039 = 12345; likewise 4e460500 below is 0x5464e = 345678.
    QCOMPARE(doc.docNumber(), 12345u);
    QCOMPARE(doc.fsNumber(), QStringLiteral("9999078900012345"));
    QCOMPARE(doc.fiscalCode(), 345678u);
    QCOMPARE(doc.coreRegData().regNumber(), QStringLiteral("0000000001034770"));
    QCOMPARE(doc.coreRegData().reasons().toInt(), 8u);
    QCOMPARE(doc.fsCounters(), counters(2));
}

void TestRegDocs::maps()
{
    ReRegDoc doc;
    doc.setCoreRegData(withColumns(savedParams()));
    doc.setFsCounters(counters(3));
    doc.setDocNumber(17);
    doc.setFsNumber(QStringLiteral("9999078900012345"));
    doc.setExternalId(QStringLiteral("ext"));

    const QVariantMap internal = doc.toMap();
    const QVariantMap params = doc.coreRegData().toMap();
    // The parameters lie flat in the document's map beside its own keys. The loop goes over the
    // parameters only, so the additional keys of the document do not disturb it.
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        QCOMPARE(internal.value(it.key()), it.value());
    QCOMPARE(internal.value("type").toInt(), 11);
    QCOMPARE(internal.value("docNumber").toInt(), 17);
    QCOMPARE(internal.value("externalId").toString(), QStringLiteral("ext"));
    QCOMPARE(internal.value("fsCounters").toMap(), counters(3).toMap());

    const QVariantMap external = doc.toExternalMap();
    const QVariantMap extParams = doc.coreRegData().toExternalMap();
    for (auto it = extParams.cbegin(); it != extParams.cend(); ++it)
        QCOMPARE(external.value(it.key()), it.value());
    // No date was set: the key must be there with an invalid value. The contains() check is needed
    // because value() returns an invalid variant for a missing key too.
    QVERIFY(external.contains("dt") && !external.value("dt").isValid());
    QCOMPARE(external.value("fsCounters").toMap(), counters(3).toExternalMap());
    // The external form of the counters drops their type, which the internal form keeps for
    // reading back.
    QVERIFY(!external.value("fsCounters").toMap().contains("type"));

    RegDoc reg;
    QVERIFY(!reg.toMap().contains("fsCounters"));
    QVERIFY(!reg.toExternalMap().contains("fsCounters"));
}

void TestRegDocs::parseMap()
{
    ReRegDoc source;
    source.setCoreRegData(withColumns(savedParams()));
    source.setFsCounters(counters(3));
    source.setDocNumber(17);
    // The largest 32-bit unsigned value, which would not survive a conversion through a signed
    // int.
    source.setFiscalCode(4294967295u);
    source.setDt(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    source.setFsNumber(QStringLiteral("9999078900012345"));

    ReRegDoc target;
    target.parseMap(source.toMap());
    QCOMPARE(target.toMap(), source.toMap());
    QCOMPARE(target.coreRegData(), source.coreRegData());
    QCOMPARE(target.fsCounters(), counters(3));

    // Without "fsCounters" the counters are cleared, the rest is read as usual.
    QVariantMap noCounters = source.toMap();
    // The target is reused on purpose: it still holds a count of 3, so the clearing can be seen.
    noCounters.remove("fsCounters");
    target.parseMap(noCounters);
    QCOMPARE(target.fsCounters(), FsTotalCounters());
    QCOMPARE(target.coreRegData(), source.coreRegData());
    QCOMPARE(target.docNumber(), 17u);

    RegDoc reg;
    // The parameters are taken although the map belongs to the other document type; only the
    // document's own fields depend on a matching type.
    reg.parseMap(source.toMap());
    QCOMPARE(reg.coreRegData(), source.coreRegData());
    // The map's type is 11: the document's own fields stay.
    QCOMPARE(reg.docNumber(), 0u);
}

// regData() combines the parameters with the document's number, fiscal code, storage number and
// date. The number becomes regDocNumber, and an unset date stays invalid.
void TestRegDocs::regData()
{
    RegDoc doc;
    doc.setCoreRegData(withColumns(savedParams()));
    doc.setDocNumber(12);
    doc.setFiscalCode(345678);
    doc.setFsNumber(QStringLiteral(" 9999078900012345 "));
    RegData reg = doc.regData();
    QVERIFY(!reg.regDt().isValid());
    QCOMPARE(reg.regDocNumber(), 12u);
    QCOMPARE(reg.fiscalCode(), 345678u);
    // The spaces around the number given to the document are gone in the result.
    QCOMPARE(reg.fsNumber(), QStringLiteral("9999078900012345"));
    // The cast limits the comparison to the inherited parameters, because RegData adds fields that
    // the document's own set does not have.
    QCOMPARE(static_cast<const CoreRegData &>(reg), doc.coreRegData());

    const QDateTime dt(QDate(2024, 3, 5), QTime(14, 7, 9));
    doc.setDt(dt);
    QCOMPARE(doc.regData().regDt(), dt);
}

// Cleaning resets the content but not the identity: the type and the copy mark stay, while the
// number, the parameters and the counters return to their defaults.
void TestRegDocs::clean()
{
    ReRegDoc doc;
    doc.setCoreRegData(withColumns(savedParams()));
    doc.setFsCounters(counters(3));
    doc.setDocNumber(12);
    doc.setIsCopy(true);
    doc.clean();
    QCOMPARE(doc.type(), 11);
    QVERIFY(doc.isCopy());
    QCOMPARE(doc.docNumber(), 0u);
    QCOMPARE(doc.coreRegData(), CoreRegData());
    QCOMPARE(doc.fsCounters(), FsTotalCounters());
}

// Provides a main() that needs no GUI or display. The generated moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRegDocs)
#include "tst_regdocs.moc"
