/*
 * Checks how BaseWorkIncoming and IncomingReg read a request from a variant map, hold it and write
 * it back. The tests cover which of several competing keys wins, how texts are tidied, and what a
 * second parse leaves behind, comparing with literal values or with objects built through setters.
 * IncomingReg has two written forms: an internal map with packed words and an external map with
 * named booleans, which loses the conditions that have no name. fullRequest is the shared starting
 * object for the round trips and the equality test, so changing one of its fields also changes
 * numbers expected in regInternalMap and regExternalMap.
 */
#include <QtTest>

#include "data/incomingreg.h"
#include "docs/basedoc.h"
#include "tests/testsupport.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Kept in ascending order, because baseEmptyWritesEveryKey sorts the keys it finds but not this
// list. baseEquality also makes one row from each entry, so a key added here is covered there as
// well.
const QStringList BASE_KEYS = {
    "additionalData", "additionalParam", "address", "cashier",   "cashierInn",
    "ctext",          "footer",          "header",  "ownerName", "place"};

// The ten conditions that have a name in the external map. The order does not matter here, as the
// lists built from it are sorted before they are compared.
const QStringList FLAG_KEYS = {
    "excisableProducts", "externalPrinter", "fosaCashbox",    "gamesCashbox", "insurance",
    "internetOnly",      "labledProducts",  "lotteryCashbox", "pawnshop",     "servicesOnly"};

// The plain text fields of IncomingReg. regTextsAndNulls fills each one with its own key name, and
// the key tests extend this list with the fields that are not plain text.
const QStringList TEXT_KEYS = {"additionalParam", "address", "boxId",    "cashier", "cashierInn",
                               "email",           "ftsSite", "ofdInn",   "ofdName", "ownerInn",
                               "ownerName",       "place",   "regNumber"};

// Bad JSON ends the program through qFatal, since it means a mistake in the test data and not a
// failed check. JSON whose top level is not an object gives an empty map.
QVariantMap fromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad test JSON: %s", qPrintable(error.errorString()));
    return doc.toVariant().toMap();
}

// Takes the list by value, so the caller's list keeps its order.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// A request with every field set to something that survives the internal map: the sample
// registration with an owner of its own (quotes in the name), the cashier, the box, the
// additional parameter and the conditions and reasons a request may carry.
IncomingReg fullRequest()
{
    // The taxes are not set below and come from the sample registration; regInternalMap expects
    // them to be 0x21.
    IncomingReg reg = testsupport::sampleRegistration();
    // 0x5 turns on the automatic mode (1) and the encryption mode (4) and leaves the offline mode
    // (2) off.
    reg.setFlags(0x5);
    reg.setOwnerInn(QStringLiteral("7707083893"));
    reg.setCashier(QStringLiteral("Иванов И.И."));
    reg.setBoxId(QStringLiteral("A-17"));
    reg.setRegNumber(QStringLiteral("0000000001012345"));
    reg.setOwnerName(QStringLiteral("ООО \"Ромашка\""));
    reg.setCashierInn(QStringLiteral("500100732259"));
    reg.setAdditionalParam(QStringLiteral("доп"));
    // The leading zero byte shows whether the data is handled by length; treated as a C string it
    // would come out empty.
    reg.setAdditionalParamData(QByteArray::fromHex("00ff10"));
    // These are 0x100, 0x2000, 0x8000 and 0x10000, together 0x1A100. The last two have no name in
    // the external map, which regExternalRoundTrip depends on.
    reg.setExtFlags(
        quint32(fdf::LabledProducts | fdf::Insurance | fdf::Restaurant | fdf::Wholesale));
    // 0x8 and 0x80000000 give 0x80000008, written in the internal map as the text 2147483656. The
    // top bit makes sure that the value is not squeezed through a signed int.
    reg.setReasons(fdf::AddressChange | fdf::AnotherReasons);
    return reg;
}

// A registration-data class with a field of its own, to see that reading a map resets it.
class DerivedReg : public IncomingReg
{
public:
    // The base part is cleared first and the own field after it. regParseResetsDerived sees own
    // become 0 only if parseMap reaches this override through the virtual call.
    void clean() override
    {
        IncomingReg::clean();
        own = 0;
    }
    // Starts at a non-zero value so that a reset to 0 can be told from a field nobody touched.
    int own = 7;
};

} // namespace

class TestRegIncoming : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls initTestCase once before the first test, so the setup holds for all the tests
    // below.
    void initTestCase() { testsupport::useCLocale(); }

    // Shift-bound request base
    void baseParsesEveryKey();
    void baseDocumentUnwrap_data();
    void baseDocumentUnwrap();
    void baseParseForgetsEarlierValues();
    void baseAdditionalData_data();
    void baseAdditionalData();
    void baseEmptyWritesEveryKey();
    void baseSettersAndNormalisation();
    void baseEquality_data();
    void baseEquality();
    void baseMoveAndRoundTrip();

    // Registration request
    void regModeWord_data();
    void regModeWord();
    void regTaxesMask_data();
    void regTaxesMask();
    void regSetTax();
    void regAdditionalParamData();
    void regTextsAndNulls();
    void regExtFlagsPrecedence_data();
    void regExtFlagsPrecedence();
    void regReasonsReading_data();
    void regReasonsReading();
    void regKindPredicates_data();
    void regKindPredicates();
    void regInternalMap();
    void regExternalMap();
    void regInternalRoundTrip();
    void regExternalRoundTrip();
    void regParseResetsDerived();
    void regEquality();
};

void TestRegIncoming::baseParsesEveryKey()
{
    // Each value carries odd blanks or characters, so the checks below show which fields are
    // trimmed, which are only converted and which are left alone.
    const QVariantMap map = {
        {"cashier", "  Петров \u00AB\u041F\u00BB  "},
        {"cashierInn", " 500100732259 "},
        {"additionalParam", "  доп\u00A0параметр "},
        {"additionalData", "cafe"},
        {"ownerName", " ООО\u00A0Ромашка "},
        {"address", " ул.\u2212Ленина "},
        {"place", "\uFEFFзал"},
        {"header", " Шапка\u00A0 "},
        {"footer", " Подвал "},
        {"ctext", " свободный\u00A0текст "},
    };
    const BaseWorkIncoming base(map);
    // The cashier loses its outer blanks and the angle quotes turn into plain double quotes.
    QCOMPARE(base.cashier(), QStringLiteral("Петров \"П\""));
    QCOMPARE(base.cashierInn(), QStringLiteral("500100732259"));
    // Trimmed like the cashier, and the no-break space inside becomes an ordinary one.
    QCOMPARE(base.additionalParam(), QStringLiteral("доп параметр"));
    QCOMPARE(base.additionalData(), QByteArray::fromHex("cafe"));
    // Names, addresses and places keep their blanks but lose what CP866 cannot hold.
    QCOMPARE(base.ownerName(), QStringLiteral(" ООО Ромашка "));
    // The minus sign U+2212 becomes an ASCII hyphen, while the blanks at both ends stay.
    QCOMPARE(base.address(), QStringLiteral(" ул.-Ленина "));
    // U+FEFF is dropped without leaving a blank in its place.
    QCOMPARE(base.place(), QStringLiteral("зал"));
    // Header, footer and free text are taken as they stand.
    QCOMPARE(base.header(), QStringLiteral(" Шапка\u00A0 "));
    QCOMPARE(base.footer(), QStringLiteral(" Подвал "));
    QCOMPARE(base.ctext(), QStringLiteral(" свободный\u00A0текст "));
}

void TestRegIncoming::baseDocumentUnwrap_data()
{
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<QString>("cashier");
    QTest::addColumn<QString>("ctext");

    const QVariantMap inner = {{"cashier", "  Сидоров  "}};
    // Once a document key is present, the outer map is not consulted at all, not even for keys the
    // inner map lacks: ctext stays empty.
    QTest::newRow("outer keys ignored")
        << QVariantMap{{"document", inner}, {"cashier", "Внешний"}, {"ctext", "внешний"}}
        << "Сидоров"
        << "";
    // Unwrapping goes on as long as a document key is found, so the cashier on the middle level is
    // lost too.
    QTest::newRow("twice wrapped")
        << QVariantMap{{"document", QVariantMap{{"document", QVariantMap{{"ctext", "x"}}},
                                                {"cashier", "Средний"}}}}
        << ""
        << "x";
    // A document that is not a map counts as an empty one; the outer cashier is not used as a
    // fallback.
    QTest::newRow("document not a map")
        << QVariantMap{{"document", "text"}, {"cashier", "Внешний"}} << ""
        << "";
    // The outer header must be dropped as well. It has no column of its own, but the comparison of
    // whole objects in the test catches it.
    QTest::newRow("from JSON") << fromJson(
        R"({"document": {"cashier": " Кассир ", "ctext": "t"}, "header": "h"})")
                               << "Кассир"
                               << "t";
}

void TestRegIncoming::baseDocumentUnwrap()
{
    QFETCH(QVariantMap, map);
    QFETCH(QString, cashier);
    QFETCH(QString, ctext);

    // Built through setters and compared as a whole, so a value leaking into any other field fails
    // the row.
    BaseWorkIncoming expected;
    expected.setCashier(cashier);
    expected.setCtext(ctext);
    QCOMPARE(BaseWorkIncoming(map), expected);
}

void TestRegIncoming::baseParseForgetsEarlierValues()
{
    BaseWorkIncoming base;
    base.setCashier("Иванов");
    base.setAdditionalData("\x01\x02");
    base.setCtext("old");
    // The new map names just the header, so the earlier cashier, data and free text have to
    // disappear instead of being merged with it.
    base.parseMap({{"header", "new"}});
    BaseWorkIncoming expected;
    expected.setHeader("new");
    QCOMPARE(base, expected);
}

void TestRegIncoming::baseAdditionalData_data()
{
    QTest::addColumn<QVariant>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("written");

    // The data is written back in lower case whatever the case of the input, so the text is not
    // kept but the bytes are.
    QTest::newRow("mixed case") << QVariant("0a1B") << QByteArray("\x0a\x1b", 2) << "0a1b";
    QTest::newRow("upper case") << QVariant("0A1B") << QByteArray("\x0a\x1b", 2) << "0a1b";
    // Blanks between the digit pairs are skipped, so " 0a 1b " gives the same two bytes as "0a1b".
    QTest::newRow("blanks skipped") << QVariant(" 0a 1b ") << QByteArray("\x0a\x1b", 2) << "0a1b";
    // Zero bytes count as data: four digits give a length of 2, not an empty array.
    QTest::newRow("zero bytes") << QVariant("0000") << QByteArray(2, '\0') << "0000";
    QTest::newRow("empty") << QVariant("") << QByteArray() << "";
    QTest::newRow("absent") << QVariant() << QByteArray() << "";
}

void TestRegIncoming::baseAdditionalData()
{
    QFETCH(QVariant, text);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, written);

    QVariantMap map;
    // An invalid variant stands for a missing key. Inserting it would test a null value instead.
    if (text.isValid())
        map.insert("additionalData", text);
    const BaseWorkIncoming base(map);
    QCOMPARE(base.additionalData(), bytes);
    QCOMPARE(base.toMap().value("additionalData").toString(), written);
}

void TestRegIncoming::baseEmptyWritesEveryKey()
{
    const QVariantMap map = BaseWorkIncoming().toMap();
    QCOMPARE(sorted(map.keys()), BASE_KEYS);
    for (const QVariant &value : map) {
        // Empty fields are written as strings, not as nulls and not left out. The external map of
        // IncomingReg behaves differently.
        QCOMPARE(value.typeId(), int(QMetaType::QString));
        QCOMPARE(value.toString(), QString());
    }
}

void TestRegIncoming::baseSettersAndNormalisation()
{
    const QString odd = QStringLiteral("a\u00A0b\u00ADc\uFEFF");
    // The expected text has ordinary blanks where odd has U+00A0 and U+00AD, and nothing in place
    // of U+FEFF.
    const QString clean = QStringLiteral("a b c");

    BaseWorkIncoming base;
    base.setAddress(odd);
    base.setCashier(odd);
    base.setHeader(odd);
    base.setOwnerName(odd);
    base.setPlace(odd);
    base.setAdditionalParam(odd);
    // Address, cashier and header are stored as given, while the next three setters convert the
    // text. Code that fills an object through setters can therefore hold a text that parsing would
    // never produce.
    QCOMPARE(base.address(), odd);
    QCOMPARE(base.cashier(), odd);
    QCOMPARE(base.header(), odd);
    QCOMPARE(base.ownerName(), clean);
    QCOMPARE(base.place(), clean);
    QCOMPARE(base.additionalParam(), clean);

    // The map reader normalises the address, which the setter keeps as given.
    QCOMPARE(BaseWorkIncoming(QVariantMap{{"address", odd}}).address(), clean);
}

void TestRegIncoming::baseEquality_data()
{
    QTest::addColumn<QString>("key");
    for (const QString &key : BASE_KEYS)
        QTest::newRow(qPrintable(key)) << key;
}

// Two objects that differ in one key must compare unequal. Because there is a row per key, a field
// forgotten in the comparison fails under its own name.
void TestRegIncoming::baseEquality()
{
    QFETCH(QString, key);
    QVariantMap map;
    // additionalData needs hexadecimal text, so it gets abcd and later abce, which differ in the
    // last digit only; the other keys can hold their own name.
    for (const QString &k : BASE_KEYS)
        map.insert(k, k == "additionalData" ? "abcd" : k);
    const BaseWorkIncoming one(map);
    map.insert(key, key == "additionalData" ? "abce" : "other");
    const BaseWorkIncoming two(map);
    QVERIFY(one != two);
    QVERIFY(!(one == two));
    // The unchanged object must still equal its copy made through a map, which rules out a
    // comparison that always says no.
    QVERIFY(one == BaseWorkIncoming(one.toMap()));
}

void TestRegIncoming::baseMoveAndRoundTrip()
{
    BaseWorkIncoming full;
    full.setCashier("Кассир");
    full.setCashierInn("500100732259");
    full.setAdditionalParam("параметр");
    full.setAdditionalData(QByteArray::fromHex("00ff"));
    full.setOwnerName("Владелец");
    full.setAddress("Адрес");
    full.setPlace("Место");
    full.setHeader("Шапка");
    full.setFooter("Подвал");
    full.setCtext("Текст");
    QCOMPARE(BaseWorkIncoming(full.toMap()), full);
    // Wrapping a written map in document gives the same object as reading it directly.
    QCOMPARE(BaseWorkIncoming(QVariantMap{{"document", full.toMap()}}), full);

    BaseWorkIncoming copy(full);
    BaseWorkIncoming moved(std::move(copy));
    QCOMPARE(moved, full);
    // The moved-from object is read on purpose: move construction has to leave it equal to a
    // default one, not merely valid.
    QCOMPARE(copy, BaseWorkIncoming());

    BaseWorkIncoming other;
    other.setCtext("другой");
    // Taken before the move, because other holds something else afterwards.
    const BaseWorkIncoming otherCopy = other;
    moved = std::move(other);
    QCOMPARE(moved, otherCopy);
    // Move assignment exchanges the contents: other ends up with what moved held before. This
    // differs from move construction, which leaves the source empty.
    QCOMPARE(other, full);
}

void TestRegIncoming::regModeWord_data()
{
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<quint32>("flags");

    // The packed word wins over the names: 5 has bit 0 set, so the automatic mode stays on
    // although autoMode is false.
    QTest::newRow("flags over named") << QVariantMap{{"flags", 5}, {"autoMode", false}} << 5u;
    // A word of 0 counts as given, so offlineMode is still ignored. The presence of the key
    // decides, not its value.
    QTest::newRow("flags alone, named ignored")
        << QVariantMap{{"flags", 0}, {"offlineMode", true}} << 0u;
    QTest::newRow("nothing") << QVariantMap{} << 0u;
    // Bits 0 and 2 give 5. The text "true" is accepted as a boolean, and the next row does the
    // same with the number 1.
    QTest::newRow("named") << QVariantMap{{"autoMode", true}, {"useEncription", "true"}} << 5u;
    QTest::newRow("offline only") << QVariantMap{{"offlineMode", 1}} << 2u;
    QTest::newRow("JSON number") << fromJson(R"({"flags": 6})") << 6u;
    // -1 read as a 32-bit pattern sets all the bits, including those without a meaning here, and
    // none of them may be lost.
    QTest::newRow("negative int") << QVariantMap{{"flags", -1}} << 0xFFFFFFFFu;
}

void TestRegIncoming::regModeWord()
{
    QFETCH(QVariantMap, map);
    QFETCH(quint32, flags);

    const IncomingReg reg(map);
    QCOMPARE(reg.flags(), flags);
    QCOMPARE(reg.getAutoMode(), bool(flags & 1));
    QCOMPARE(reg.getOfflineMode(), bool(flags & 2));
    QCOMPARE(reg.getEncriptionMode(), bool(flags & 4));
    const QVariantMap external = reg.toExternalMap();
    QCOMPARE(external.value("autoMode").toBool(), bool(flags & 1));
    QCOMPARE(external.value("offlineMode").toBool(), bool(flags & 2));
    QCOMPARE(external.value("useEncription").toBool(), bool(flags & 4));
    // The internal map holds a signed int, so the expected word is converted the same way;
    // 0xFFFFFFFF is compared as -1.
    QCOMPARE(reg.toMap().value("flags").toInt(), qint32(flags));
}

void TestRegIncoming::regTaxesMask_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("taxes");

    QTest::newRow("8") << QVariant(8) << 0;
    // 9 is 0x01 with 0x08; the second bit is dropped and 1 is left.
    QTest::newRow("9") << QVariant(9) << 1;
    // 63 is 0x3F; without 0x08 it is 0x37, which is 55.
    QTest::newRow("63") << QVariant(63) << 55;
    QTest::newRow("256") << QVariant(256) << 256;
    QTest::newRow("264") << QVariant(264) << 0;
    QTest::newRow("64") << QVariant(64) << 0;
    QTest::newRow("0x37") << QVariant(0x37) << 0x37;
    QTest::newRow("text") << QVariant("33") << 33;
    QTest::newRow("no number") << QVariant("abc") << 0;
    // 200 is 0xC8, that is 0x80, 0x40 and 0x08, and none of these bits is kept.
    QTest::newRow("JSON double") << fromJson(R"({"t": 200})").value("t") << 0;
}

void TestRegIncoming::regTaxesMask()
{
    QFETCH(QVariant, value);
    QFETCH(int, taxes);

    const IncomingReg reg(QVariantMap{{"taxes", value}});
    // The cut is made while reading, so the getter and both written maps have to show the same
    // number.
    QCOMPARE(reg.taxes(), taxes);
    QCOMPARE(reg.toMap().value("taxes").toInt(), taxes);
    QCOMPARE(reg.toExternalMap().value("taxes").toInt(), taxes);
}

void TestRegIncoming::regSetTax()
{
    IncomingReg reg;
    reg.setTax(fdf::TaxUsnIncome, true);
    reg.setTax(fdf::TaxPatent, true);
    // The two taxes are 0x02 and 0x20. Setting the second must keep the first.
    QCOMPARE(reg.taxes(), 0x22);
    reg.setTax(fdf::TaxUsnIncome, false);
    // Clearing a tax that is not set changes nothing, so 0x20 remains after both calls.
    reg.setTax(fdf::TaxOsn, false);
    QCOMPARE(reg.taxes(), 0x20);
}

void TestRegIncoming::regAdditionalParamData()
{
    const IncomingReg reg(QVariantMap{{"additionalParamData", "  0A1b  "}});
    // The outer blanks are ignored and the digits may be in either case; both maps then write
    // lower case.
    QCOMPARE(reg.additionalParamData(), QByteArray("\x0a\x1b", 2));
    QCOMPARE(reg.toMap().value("additionalParamData").toString(), QStringLiteral("0a1b"));
    QCOMPARE(reg.toExternalMap().value("additionalParamData").toString(), QStringLiteral("0a1b"));

    const IncomingReg empty;
    const QVariant internal = empty.toMap().value("additionalParamData");
    // Without data the internal map holds an empty string, while the external map keeps the key
    // and gives it a null.
    QCOMPARE(internal.typeId(), int(QMetaType::QString));
    QVERIFY(internal.toString().isEmpty());
    QVERIFY(empty.toExternalMap().contains("additionalParamData"));
    // In Qt 6 a variant that holds an empty string is not null, so an empty text cannot pass this
    // check.
    QVERIFY(empty.toExternalMap().value("additionalParamData").isNull());
}

void TestRegIncoming::regTextsAndNulls()
{
    // Texts are read trimmed; a missing key gives an empty text.
    QVariantMap map;
    // Each text is its own key name between blanks and a tab, so two fields read from swapped keys
    // would show at once.
    for (const QString &key : TEXT_KEYS)
        map.insert(key, "  " + key + "\t");
    map.remove("email");
    const IncomingReg reg(map);
    QCOMPARE(reg.address(), QStringLiteral("address"));
    QCOMPARE(reg.ofdInn(), QStringLiteral("ofdInn"));
    QCOMPARE(reg.ownerInn(), QStringLiteral("ownerInn"));
    QCOMPARE(reg.cashier(), QStringLiteral("cashier"));
    QCOMPARE(reg.boxId(), QStringLiteral("boxId"));
    QCOMPARE(reg.regNumber(), QStringLiteral("regNumber"));
    QCOMPARE(reg.ofdName(), QStringLiteral("ofdName"));
    QCOMPARE(reg.ownerName(), QStringLiteral("ownerName"));
    QCOMPARE(reg.ftsSite(), QStringLiteral("ftsSite"));
    QCOMPARE(reg.email(), QString());
    QCOMPARE(reg.place(), QStringLiteral("place"));
    QCOMPARE(reg.cashierInn(), QStringLiteral("cashierInn"));
    QCOMPARE(reg.additionalParam(), QStringLiteral("additionalParam"));

    // Setters store what they are given.
    IncomingReg raw;
    // Unlike the setter of BaseWorkIncoming, this one converts nothing: the no-break space and the
    // outer blanks stay.
    raw.setOwnerName(" a\u00A0b ");
    QCOMPARE(raw.ownerName(), QStringLiteral(" a\u00A0b "));

    // In the external map empty texts are null, but for the owner's INN and the number.
    const QVariantMap external = IncomingReg().toExternalMap();
    for (const QString &key : TEXT_KEYS) {
        QVERIFY2(external.contains(key), qPrintable(key));
        const QVariant value = external.value(key);
        if (key == "ownerInn" || key == "regNumber") {
            QCOMPARE(value.typeId(), int(QMetaType::QString));
            QVERIFY(value.toString().isEmpty());
        } else {
            QVERIFY2(value.isNull(), qPrintable(key));
        }
    }
    const QVariantMap internal = IncomingReg().toMap();
    for (const QString &key : TEXT_KEYS)
        QCOMPARE(internal.value(key).typeId(), int(QMetaType::QString));

    // Nulls become JSON nulls.
    const QJsonObject json = QJsonObject::fromVariantMap(external);
    // The difference reaches the client: an empty owner name goes out as a JSON null, an empty
    // owner INN as an empty string.
    QVERIFY(json.value("ownerName").isNull());
    QVERIFY(json.value("ownerInn").isString());
}

void TestRegIncoming::regExtFlagsPrecedence_data()
{
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<quint32>("word");

    // Read together with the names, the word would be 0x3100; only the 0x100 from extFlags may
    // remain.
    QTest::newRow("extFlags over named")
        << QVariantMap{{"extFlags", 0x100}, {"insurance", true}, {"pawnshop", true}} << 0x100u;
    // A zero extFlags is still a given value and switches labledProducts off.
    QTest::newRow("extFlags zero over named")
        << QVariantMap{{"extFlags", 0}, {"labledProducts", true}} << 0u;
    // 0x100, 0x2000 and 0x2 add up to 0x2102. The values mix a boolean, a number and a text, which
    // all count as true, and pawnshop adds nothing.
    QTest::newRow("named") << QVariantMap{{"labledProducts", true},
                                          {"insurance", 1},
                                          {"pawnshop", false},
                                          {"externalPrinter", "true"}}
                           << 0x2102u;
    QTest::newRow("bits without a name") << QVariantMap{{"extFlags", 0x1C000}} << 0x1C000u;
    // 288 is 0x120, given as decimal text.
    QTest::newRow("extFlags as text") << QVariantMap{{"extFlags", "288"}} << 288u;
    QTest::newRow("JSON") << fromJson(R"({"extFlags": 65536, "internetOnly": true})") << 0x10000u;
    QTest::newRow("none") << QVariantMap{} << 0u;
}

void TestRegIncoming::regExtFlagsPrecedence()
{
    QFETCH(QVariantMap, map);
    QFETCH(quint32, word);

    const IncomingReg reg(map);
    QCOMPARE(reg.extFlags().toInt(), word);
    QCOMPARE(reg.toMap().value("extFlags").toInt(), qint32(word));
    // Named booleans of the external map, all ten present.
    const QVariantMap external = reg.toExternalMap();
    // Every name has to be there even when its condition is off, so a client can tell false from
    // unknown.
    for (const QString &key : FLAG_KEYS)
        QVERIFY2(external.contains(key), qPrintable(key));
    QCOMPARE(external.value("labledProducts").toBool(), bool(word & 0x100));
    QCOMPARE(external.value("insurance").toBool(), bool(word & 0x2000));
    // The packed word stays out of the external map. Were it written, it would outrank the names
    // when a client sent the map back.
    QVERIFY(!external.contains("extFlags"));
}

void TestRegIncoming::regReasonsReading_data()
{
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<quint32>("word");

    // The nested map alone means 0x2 and 0x8, so 0xA in a row shows that it was used.
    const QVariantMap nested = {{"ofdChange", true}, {"addressChange", true}};
    // Three sources compete here and the reason text wins with 2. The names at the top come next
    // and the nested map last.
    QTest::newRow("reason over named")
        << QVariantMap{{"reason", "2"}, {"fsChange", true}, {"reasons", nested}} << 2u;
    QTest::newRow("reason zero over named")
        << QVariantMap{{"reason", "0"}, {"fsChange", true}} << 0u;
    QTest::newRow("reason bit 31") << QVariantMap{{"reason", "2147483648"}} << 0x80000000u;
    // A reason that cannot be read as an unsigned number gives 0, which makes the request a
    // registration.
    QTest::newRow("reason no number") << QVariantMap{{"reason", "-1"}} << 0u;
    QTest::newRow("named at top") << QVariantMap{{"fsChange", true},
                                                 {"ffdChange", "true"},
                                                 {"taxesChange", false}}
                                  << 0x200001u;
    // A single name at the top, even a false one, keeps the nested map from being read. Otherwise
    // the result would be 0xA.
    QTest::newRow("top-level name wins over nested")
        << QVariantMap{{"ofdChange", false}, {"reasons", nested}} << 0u;
    QTest::newRow("nested only") << QVariantMap{{"reasons", nested}} << 0xAu;
    // Inside the nested map only names count; a packed reason there has no effect.
    QTest::newRow("nested reason key ignored")
        << QVariantMap{{"reasons", QVariantMap{{"reason", "1"}}}} << 0u;
    QTest::newRow("nested not a map") << QVariantMap{{"reasons", "fsChange"}} << 0u;
    // fsChange gives 0x1 and anotherReasons 0x80000000. The false ofdChange adds nothing, and
    // ownerInn at the top is not a reason name, so the nested map is still read.
    QTest::newRow("nested from JSON") << fromJson(R"({"ownerInn": "7707083893",
                        "reasons": {"fsChange": true, "anotherReasons": true, "ofdChange": false}})")
                                      << 0x80000001u;
    QTest::newRow("none") << QVariantMap{} << 0u;
}

void TestRegIncoming::regReasonsReading()
{
    QFETCH(QVariantMap, map);
    QFETCH(quint32, word);

    const IncomingReg reg(map);
    QCOMPARE(reg.reasons().toInt(), word);
}

void TestRegIncoming::regKindPredicates_data()
{
    QTest::addColumn<quint32>("word");
    // The number picks the one predicate that must be true: 0 for a registration, 1 for an fs
    // change, 2 for a reregistration without one.
    QTest::addColumn<int>("kind");

    QTest::newRow("registration") << 0u << 0;
    QTest::newRow("fs change") << 1u << 1;
    // 9 is 0x1 with 0x8. Bit 0 decides the kind whatever else is set.
    QTest::newRow("fs and address change") << 9u << 1;
    QTest::newRow("fs and other reasons") << 0x80000001u << 1;
    QTest::newRow("ofd change") << 2u << 2;
    QTest::newRow("other reasons only") << 0x80000000u << 2;
}

void TestRegIncoming::regKindPredicates()
{
    QFETCH(quint32, word);
    QFETCH(int, kind);

    IncomingReg reg;
    reg.setReasons(QFlags<fdf::Reason>::fromInt(word));
    QCOMPARE(reg.isRegistration(), kind == 0);
    QCOMPARE(reg.isFsChange(), kind == 1);
    QCOMPARE(reg.isReRegistrationWithoutFsChange(), kind == 2);

    // The same kind after the trip through the map a client sends.
    const IncomingReg back(reg.toExternalMap());
    QCOMPARE(back.isRegistration(), kind == 0);
    QCOMPARE(back.isFsChange(), kind == 1);
    QCOMPARE(back.isReRegistrationWithoutFsChange(), kind == 2);
}

void TestRegIncoming::regInternalMap()
{
    QStringList keys = TEXT_KEYS;
    // With the 13 texts these make 18 keys. A field added to the internal map has to be added here
    // too.
    keys << "flags"
         << "taxes"
         << "additionalParamData"
         << "extFlags"
         << "reason";
    const IncomingReg empty;
    const QVariantMap map = empty.toMap();
    QCOMPARE(sorted(map.keys()), sorted(keys));
    QCOMPARE(map.value("reason").typeId(), int(QMetaType::QString));
    QCOMPARE(map.value("reason").toString(), QStringLiteral("0"));
    // A plain registration leaves the reasons out completely, while the ten conditions are written
    // even when all are false.
    QVERIFY(!empty.toExternalMap().contains("reasons"));
    QVERIFY(empty.isRegistration());
    QVERIFY(!empty.isFsChange());
    QVERIFY(!empty.isReRegistrationWithoutFsChange());

    IncomingReg another;
    another.setReason(fdf::AnotherReasons, true);
    // AnotherReasons is bit 31, so the text is the unsigned value and not a negative number.
    QCOMPARE(another.toMap().value("reason").toString(), QStringLiteral("2147483648"));
    QVERIFY(another.isReRegistrationWithoutFsChange());

    const QVariantMap full = fullRequest().toMap();
    QCOMPARE(full.value("flags").toInt(), 5);
    QCOMPARE(full.value("taxes").toInt(), 0x21);
    // 0x1A100 includes the two conditions without a name, which the internal map has to keep.
    QCOMPARE(full.value("extFlags").toInt(), 0x1A100);
    QCOMPARE(full.value("reason").toString(), QStringLiteral("2147483656"));
    QCOMPARE(full.value("additionalParamData").toString(), QStringLiteral("00ff10"));
}

void TestRegIncoming::regExternalMap()
{
    const QVariantMap map = fullRequest().toExternalMap();
    // The three packed words must not appear; each is replaced by names, the reasons in a map of
    // their own.
    QVERIFY(!map.contains("flags"));
    QVERIFY(!map.contains("extFlags"));
    QVERIFY(!map.contains("reason"));
    QStringList keys = TEXT_KEYS + FLAG_KEYS;
    // With the 13 texts and the 10 conditions these make 29 keys. The reasons key is among them
    // because the full request has reasons.
    keys << "taxes"
         << "additionalParamData"
         << "autoMode"
         << "offlineMode"
         << "useEncription"
         << "reasons";
    QCOMPARE(sorted(map.keys()), sorted(keys));
    QCOMPARE(map.value("autoMode"), QVariant(true));
    QCOMPARE(map.value("offlineMode"), QVariant(false));
    QCOMPARE(map.value("useEncription"), QVariant(true));
    QCOMPARE(map.value("labledProducts"), QVariant(true));
    QCOMPARE(map.value("servicesOnly"), QVariant(false));

    const QVariantMap reasons = map.value("reasons").toMap();
    // All 21 names are written once there is any reason, the false ones as well.
    QCOMPARE(reasons.size(), 21);
    QCOMPARE(reasons.value("addressChange"), QVariant(true));
    QCOMPARE(reasons.value("anotherReasons"), QVariant(true));
    QCOMPARE(reasons.value("fsChange"), QVariant(false));
}

void TestRegIncoming::regInternalRoundTrip()
{
    const IncomingReg full = fullRequest();
    QCOMPARE(IncomingReg(full.toMap()), full);

    // Through JSON text, as the map is stored and sent.
    const QByteArray json = QJsonDocument::fromVariant(full.toMap()).toJson();
    // JSON keeps fewer types than a variant map, so this shows that the reader does not depend on
    // the exact number type.
    QCOMPARE(IncomingReg(fromJson(json)), full);

    // The mode word with its top bit, and the empty request.
    IncomingReg top;
    // The word is written as the int -2147483647 and must come back as 0x80000001.
    top.setFlags(0x80000001u);
    QCOMPARE(IncomingReg(top.toMap()), top);
    QCOMPARE(IncomingReg(IncomingReg().toMap()), IncomingReg());

    // Taxes with an invalid bit do not come back unchanged.
    IncomingReg taxes;
    // The setter stores 0x09 as given. The bit 0x08 is dropped when the map is read, so the round
    // trip is exact only for taxes the reader accepts.
    taxes.setTaxes(0x09);
    QCOMPARE(IncomingReg(taxes.toMap()).taxes(), 0x01);
}

void TestRegIncoming::regExternalRoundTrip()
{
    const IncomingReg full = fullRequest();
    const QByteArray json = QJsonDocument::fromVariant(full.toExternalMap()).toJson();
    const IncomingReg back(fromJson(json));

    // The conditions without a name are lost; everything else comes back, the reasons
    // from their nested map.
    IncomingReg expected = full;
    // Clearing the two unnamed conditions turns 0x1A100 into 0x2100, which is all that the names
    // can carry.
    expected.setExtFlag(fdf::Restaurant, false);
    expected.setExtFlag(fdf::Wholesale, false);
    QCOMPARE(back, expected);
    QCOMPARE(back.reasons().toInt(), full.reasons().toInt());

    // Null texts read back as empty texts.
    const IncomingReg empty(
        fromJson(QJsonDocument::fromVariant(IncomingReg().toExternalMap()).toJson()));
    // The external map of an empty request has null texts and no reasons key, and both have to
    // read back as the defaults.
    QCOMPARE(empty, IncomingReg());
}

void TestRegIncoming::regParseResetsDerived()
{
    DerivedReg derived;
    derived.setCashier("Кассир");
    derived.setReason(fdf::FsChange, true);
    derived.setExtFlag(fdf::Pawnshop, true);
    // parseMap is called on the derived object with a map that names one field, so the cashier,
    // the reason and the condition set before have to be cleared as well as own.
    derived.parseMap({{"boxId", "7"}});
    QCOMPARE(derived.own, 0);
    IncomingReg expected;
    expected.setBoxId("7");
    // The cast compares the IncomingReg part alone; own was checked separately above.
    QCOMPARE(static_cast<const IncomingReg &>(derived), expected);

    IncomingReg cleaned = fullRequest();
    // A direct call of clean has to undo every field fullRequest sets, including the taxes taken
    // from the sample.
    cleaned.clean();
    QCOMPARE(cleaned, IncomingReg());
}

void TestRegIncoming::regEquality()
{
    const IncomingReg full = fullRequest();
    QVERIFY(full == fullRequest());

    QList<IncomingReg> changed;
    // One copy for each change below. A further case needs a higher count, as the indexes are
    // written out.
    for (int i = 0; i < 7; ++i)
        changed << full;
    // Each line changes one field from its value in fullRequest: the mode goes from 5 to 4 and the
    // taxes from 0x21 to 0x01. A change to a value already held would leave the copy equal and
    // fail the loop.
    changed[0].setAutoMode(false);
    changed[1].setEmail("other@example.org");
    changed[2].setTaxes(0x01);
    // The new data is the old data without its last byte, so the comparison has to notice a
    // difference in length.
    changed[3].setAdditionalParamData(QByteArray::fromHex("00ff"));
    changed[4].setExtFlag(fdf::Wholesale, false);
    changed[5].setReason(fdf::FsChange, true);
    changed[6].setAdditionalParam("другой");
    // std::as_const keeps the range-for from detaching the list, which a loop over a non-const Qt
    // container may do.
    for (const IncomingReg &reg : std::as_const(changed)) {
        QVERIFY(reg != full);
        QVERIFY(!(reg == full));
    }
}

// Creates a QCoreApplication but no GUI application, so the tests run without a display.
QTEST_GUILESS_MAIN(TestRegIncoming)
#include "tst_regincoming.moc"
