/*
 * Tests the common behaviour of the document classes: titles, reading from TLV records and maps,
 * writing to maps, and the HTML page. BaseDoc and BaseWorkDoc are driven through small probe
 * subclasses, while the concrete classes are reached through createDocFromMap. Most checks go
 * through toMap, because one comparison then covers the whole set of mapped fields. Functions
 * ending in _data supply rows that the test of the same name fetches and runs once per row. A
 * message handler collects warnings in one shared list, which init empties before each run.
 */
#include "data/coreregdata.h"
#include "data/coretransaction.h"
#include "docs/basedoc.h"
#include "docs/cycleopendoc.h"
#include "tests/testsupport.h"
#include "utils/formatutils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>
#include <QTranslator>
#include <QtTest>

#include <memory>

using testsupport::hex;

namespace {

// Shared by the handler and the tests. A count such as size() == 1 holds only because init clears
// the list before each test function and each data row.
QStringList capturedWarnings;

// Every key of a map, at any depth.
QStringList allKeys(const QVariant &value)
{
    QStringList keys;
    // A map gives its own keys plus those of its values, a list gives the keys of its items, and a
    // scalar gives none. For a price of {rm, value} inside an item, the result holds price, rm and
    // value.
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            keys << it.key() << allKeys(it.value());
    } else if (value.typeId() == QMetaType::QVariantList) {
        for (const QVariant &item : value.toList())
            keys << allKeys(item);
    }
    return keys;
}

void captureWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Only warnings are kept. Messages of the other levels vanish, so a check on the list says
    // nothing about what was logged at those levels.
    if (type == QtWarningMsg)
        capturedWarnings << message;
}

// The smallest concrete document: it records the saved fields that it is handed.
class ProbeDoc : public BaseDoc
{
public:
    explicit ProbeDoc(int type)
        : BaseDoc(type)
    {}

    void setSavedField(const QString &name, const QString &value) override
    {
        // Stored as one "name=value" text in the order of arrival, so a test can compare both the
        // content and the order of the calls.
        calls << name + QLatin1Char('=') + value;
    }

    QStringList calls;
};

// Adds the shift-bound fields to what a test can reach and ignores saved fields. The default type
// 2 matters: parseMap reads the base's fields only from a map whose type equals the document's.
class ProbeWorkDoc : public BaseWorkDoc
{
public:
    explicit ProbeWorkDoc(int type = 2)
        : BaseWorkDoc(type)
    {}

    void setSavedField(const QString &, const QString &) override {}
};

// Answers every text of one context with a marker, so that a test sees which context a text
// was looked up in.
class MarkingTranslator : public QTranslator
{
public:
    QString translate(const char *context, const char *sourceText, const char * = nullptr,
                      int = -1) const override
    {
        if (qstrcmp(context, "BaseDoc") != 0)
            return QString();
        // A null string from the line above tells Qt that this translator has no answer, and Qt
        // falls back to the source text. A text looked up in another context therefore comes out
        // without the angle brackets.
        return QStringLiteral("<") + QString::fromUtf8(sourceText) + QStringLiteral(">");
    }
    // The base class reports itself empty as long as no translation file is loaded; this one
    // answers without a file.
    bool isEmpty() const override { return false; }
};

// A document with every BaseDoc field set.
void fill(BaseDoc &doc)
{
    // The type and the copy mark stay as they were. The type is given at construction, and tests
    // that need the mark set it themselves.
    doc.setDocNumber(17);
    doc.setFiscalCode(345678);
    doc.setDt(QDateTime(QDate(2026, 3, 4), QTime(10, 20, 30)));
    doc.setFsNumber(QStringLiteral("9999078900001234"));
    doc.setExternalId(QStringLiteral("ext-1"));
    doc.setClientId(QStringLiteral("client-1"));
    doc.setHeader(QStringLiteral("head"));
    doc.setFooter(QStringLiteral("foot"));
    doc.setCtext(QStringLiteral("free"));
}

} // namespace

// Qt Test runs the slots in the order of their declaration. A slot ending in _data is not a test
// itself: it runs before its partner to build the rows.
class TestBaseDoc : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void printTitle_data();
    void printTitle();
    void typeName_data();
    void typeName();
    void textsUseOneContext();

    void parseFromTlv_data();
    void parseFromTlv();
    void unknownTagIsLoggedAndIgnored();
    void parseTlvList();

    void maps();
    void largestFiscalCode();
    void parseMapOfOtherType();
    void parseMapReadsTexts();

    void savedFieldsInKeyOrder();
    void savedFieldsLogNoValues();
    void transactionIds();
    void parseJson();

    void workDocDefaults();
    void workDocParseMapFfd_data();
    void workDocParseMapFfd();
    void workDocParseMap();
    void workDocTlv();
    void workDocClean();
    void setRegData();
    void setAddressNormalises();

    void warningsMap_data();
    void warningsMap();
    void parseWarningTlv_data();
    void parseWarningTlv();

    void createDocFromMap_data();
    void createDocFromMap();
    void toHtmlShowsEscapedFields();
    void toHtmlOfEachKind_data();
    void toHtmlOfEachKind();
};

void TestBaseDoc::initTestCase()
{
    testsupport::useCLocale();
    // From here on warnings go to the list instead of the test's log, for the rest of the run.
    qInstallMessageHandler(captureWarnings);
}

void TestBaseDoc::init()
{
    capturedWarnings.clear();
}

// ---- titles

void TestBaseDoc::printTitle_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("copy");
    QTest::addColumn<QString>("title");

    QTest::newRow("41 copy") << 41 << true << QStringLiteral("БСО коррекции\n(КОПИЯ)");
    QTest::newRow("41") << 41 << false << QStringLiteral("БСО коррекции");
    // A copy adds its mark on a second line, after the title.
    QTest::newRow("3 copy") << 3 << true << QStringLiteral("Кассовый чек\n(КОПИЯ)");
    // The fallback text gets no copy mark, although the row asks for a copy; type 8 below behaves
    // the same.
    QTest::newRow("81 copy") << 81 << true << QStringLiteral("НЕ ДОКУМЕНТ");
    QTest::newRow("7") << 7 << false << QStringLiteral("Подтверждение");
    // Titles have short forms of their own: type 6 is abbreviated here, while typeName gives its
    // full name.
    QTest::newRow("6") << 6 << false << QStringLiteral("Отч. о закр. ФН");
    QTest::newRow("5") << 5 << false << QStringLiteral("Отч. о закр. см.");
    QTest::newRow("11") << 11 << false << QStringLiteral("Отчет о перерег.");
    QTest::newRow("0") << 0 << false << QStringLiteral("НЕ ДОКУМЕНТ");
    QTest::newRow("8 copy") << 8 << true << QStringLiteral("НЕ ДОКУМЕНТ");
    QTest::newRow("negative") << -1 << false << QStringLiteral("НЕ ДОКУМЕНТ");
}

void TestBaseDoc::printTitle()
{
    QFETCH(int, type);
    QFETCH(bool, copy);
    QFETCH(QString, title);

    ProbeDoc doc(type);
    doc.setIsCopy(copy);
    QCOMPARE(doc.printTitle(), title);
}

void TestBaseDoc::typeName_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");

    QTest::newRow("1") << 1 << QStringLiteral("Отчет о регистрации");
    QTest::newRow("6") << 6 << QStringLiteral("Отчет о закрытии фискального накопителя");
    QTest::newRow("41") << 41 << QStringLiteral("Бланк строгой отчетности коррекции");
    QTest::newRow("82") << 82 << QStringLiteral("Уведомление о реализации маркированноготовара");
    QTest::newRow("84") << 84 << QStringLiteral("Квитанция на уведомление");
    // An unknown type gives an empty name, whereas printTitle falls back to a visible text.
    QTest::newRow("8") << 8 << QString();
    QTest::newRow("0") << 0 << QString();
}

void TestBaseDoc::typeName()
{
    QFETCH(int, type);
    QFETCH(QString, name);

    // The static function and the member must agree, as both forms are in use in these tests.
    QCOMPARE(BaseDoc::typeName(type), name);
    QCOMPARE(ProbeDoc(type).typeName(), name);
}

void TestBaseDoc::textsUseOneContext()
{
    MarkingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    // A ProbeWorkDoc stands two levels below BaseDoc. Were its texts looked up under the name of
    // its own class, the translator would answer null and the brackets would be missing.
    ProbeWorkDoc doc(41);
    doc.setIsCopy(true);
    // Texts are translated at the time of the call, so the three of them are fetched while the
    // translator is installed and compared after its removal.
    const QString title = doc.printTitle();
    const QString name = doc.typeName();
    ProbeWorkDoc other(99);
    const QString notADocument = other.printTitle();
    QCoreApplication::removeTranslator(&translator);

    // A subclass looks its texts up in the base's context; the copy mark is never translated.
    QCOMPARE(title, QStringLiteral("<БСО коррекции>\n(КОПИЯ)"));
    QCOMPARE(name, QStringLiteral("<Бланк строгой отчетности коррекции>"));
    QCOMPARE(notADocument, QStringLiteral("<НЕ ДОКУМЕНТ>"));
}

// ---- TLV

void TestBaseDoc::parseFromTlv_data()
{
    QTest::addColumn<Tlv>("tlv");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");

    // The bytes are two spaces, sixteen ASCII digits and one more space; the padding is cut on
    // both sides.
    QTest::newRow("1041 trimmed") << Tlv::fromBytes(
        1041, hex("2020 3132333435363738 3930313233343536 20"))
                                  << "fsNumber" << QVariant("1234567890123456");
    // Four bytes are read with the lowest first: 4E 46 05 00 is 0x0005464E, which is 345678. The
    // map carries the code as text.
    QTest::newRow("1077") << Tlv::fromBytes(1077, hex("4E460500")) << "fiscalCode"
                          << QVariant("345678");
    // In the six-byte form the first two bytes are skipped and the other four are read with the
    // highest first, which gives the same 0x0005464E.
    QTest::newRow("1077 six bytes")
        << Tlv::fromBytes(1077, hex("3104 0005464E")) << "fiscalCode" << QVariant("345678");
    // A value too short for either form sets the code to 0 and does not leave the old one.
    QTest::newRow("1077 short") << Tlv::fromBytes(1077, hex("4E46")) << "fiscalCode"
                                << QVariant("0");
    QTest::newRow("1040") << Tlv::fromBytes(1040, hex("2A000000")) << "docNumber" << QVariant(42);
    // The bytes are 0x69A7F2F6, or 1772614390 seconds since the start of 1970. That count's own
    // clock shows 08:53:10 on 4 March 2026, and no zone offset is added.
    QTest::newRow("1012") << Tlv::fromBytes(1012, hex("F6F2A769")) << "dt"
                          << QVariant(FormatUtils::dtToFullIsoStr(
                                 QDateTime(QDate(2026, 3, 4), QTime(8, 53, 10))));
}

void TestBaseDoc::parseFromTlv()
{
    QFETCH(Tlv, tlv);
    QFETCH(QString, key);
    QFETCH(QVariant, value);

    ProbeDoc doc(3);
    // Both numbers start at 7, so that a row expecting 0 can tell a field that was set to zero
    // from one that was never touched.
    doc.setFiscalCode(7);
    doc.setDocNumber(7);
    doc.parseFromTlv(tlv);
    QCOMPARE(doc.toMap().value(key), value);
}

void TestBaseDoc::unknownTagIsLoggedAndIgnored()
{
    ProbeDoc doc(3);
    fill(doc);
    const QVariantMap before = doc.toMap();
    doc.parseFromTlv(Tlv::fromBytes(9999, hex("0102")));

    QCOMPARE(doc.toMap(), before);
    QCOMPARE(capturedWarnings.size(), 1);
    // The search is for the logged text letter for letter, so the wording in the class and here
    // must change together.
    QVERIFY2(capturedWarnings.first().contains(QStringLiteral("UNNKNOWN PARAM: 9999")),
             qPrintable(capturedWarnings.first()));
}

void TestBaseDoc::parseTlvList()
{
    const QList<Tlv> tlvs = {Tlv::fromBytes(1040, hex("05000000")),
                             Tlv::fromBytes(1040, hex("06000000"))};

    ProbeDoc kept(3);
    fill(kept);
    // The copy mark is set in both halves, to show at the end that cleaning does not reset it.
    kept.setIsCopy(true);
    // With false the records are laid over the present fields: those without a record keep their
    // values.
    kept.parseTlvList(tlvs, false);
    QCOMPARE(kept.docNumber(), 6u); // the later record wins
    QCOMPARE(kept.fiscalCode(), 345678u);
    QCOMPARE(kept.header(), QStringLiteral("head"));

    ProbeDoc cleaned(3);
    fill(cleaned);
    cleaned.setIsCopy(true);
    // With true the fields are emptied before the first record is read. The type and the copy mark
    // are not part of that and survive.
    cleaned.parseTlvList(tlvs, true);
    QCOMPARE(cleaned.docNumber(), 6u);
    QCOMPARE(cleaned.fiscalCode(), 0u);
    QVERIFY(cleaned.dt().isNull());
    QVERIFY(cleaned.fsNumber().isEmpty());
    QVERIFY(cleaned.externalId().isEmpty());
    QVERIFY(cleaned.clientId().isEmpty());
    QVERIFY(cleaned.header().isEmpty());
    QVERIFY(cleaned.footer().isEmpty());
    QVERIFY(cleaned.ctext().isEmpty());
    QCOMPARE(cleaned.type(), 3);
    QVERIFY(cleaned.isCopy());
}

// ---- maps

void TestBaseDoc::maps()
{
    ProbeDoc empty(2);
    const QVariantMap internal = empty.toMap();
    const QVariantMap external = empty.toExternalMap();
    // QVariantMap returns its keys in sorted order, so a new key must be entered here at its
    // alphabetical place.
    const QStringList keys = {"clientId",   "ctext",  "docNumber", "dt",     "externalId",
                              "fiscalCode", "footer", "fsNumber",  "header", "type"};
    QCOMPARE(internal.keys(), keys);
    QCOMPARE(external.keys(), keys);

    QCOMPARE(internal.value("type"), QVariant(2));
    QCOMPARE(internal.value("docNumber"), QVariant(0));
    QCOMPARE(internal.value("fiscalCode"), QVariant("0"));
    for (const char *key : {"dt", "fsNumber", "externalId", "clientId", "header"})
        QCOMPARE(internal.value(key), QVariant(QString()));
    for (const char *key : {"dt", "fsNumber", "externalId", "clientId"}) {
        // value() returns an invalid QVariant for an absent key too, so presence is checked apart.
        // The external form keeps the key of an unset date or id and gives it no value, where the
        // internal form has an empty string.
        QVERIFY2(external.contains(key), key);
        QVERIFY2(!external.value(key).isValid(), key);
    }
    // The free texts are an exception in the external form: unset, they stay empty strings.
    for (const char *key : {"header", "footer", "ctext"})
        QCOMPARE(external.value(key), QVariant(QString()));

    ProbeDoc full(2);
    fill(full);
    full.setIsCopy(true);
    const QVariantMap map = full.toMap();
    // The two forms differ only for unset fields, so a document with everything filled gives equal
    // maps.
    QCOMPARE(full.toExternalMap(), map);
    QCOMPARE(map.value("dt"), QVariant(FormatUtils::dtToFullIsoStr(full.dt())));

    ProbeDoc back(2);
    back.parseMap(map);
    QCOMPARE(back.toMap(), map);
    // The map has no entry for the copy mark, so a document read back from it is not a copy.
    QVERIFY(!back.isCopy());
}

void TestBaseDoc::largestFiscalCode()
{
    ProbeDoc doc(3);
    // This is 2^32 - 1, the largest quint32. Taken through a signed 32-bit number it would come
    // out as -1, so the text must keep the unsigned value both ways.
    doc.setFiscalCode(4294967295u);
    QCOMPARE(doc.toMap().value("fiscalCode"), QVariant("4294967295"));
    QCOMPARE(doc.toExternalMap().value("fiscalCode"), QVariant("4294967295"));

    ProbeDoc back(3);
    back.parseMap(doc.toMap());
    QCOMPARE(back.fiscalCode(), 4294967295u);

    // Text that is not wholly a number reads as 0, not as its leading 12. The document held the
    // largest code before, so the zero was really written.
    back.parseMap({{"type", 3}, {"fiscalCode", "12x"}});
    QCOMPARE(back.fiscalCode(), 0u);
}

void TestBaseDoc::parseMapOfOtherType()
{
    ProbeDoc doc(2);
    fill(doc);
    const QVariantMap before = doc.toMap();

    ProbeDoc other(3);
    // A map of type 3 does not fit a document of type 2 and is ignored as a whole, with no field
    // cleared.
    doc.parseMap(other.toMap());
    QCOMPARE(doc.toMap(), before);

    doc.parseMap({{"docNumber", 5}}); // no type reads as type 0
    QCOMPARE(doc.toMap(), before);
}

void TestBaseDoc::parseMapReadsTexts()
{
    ProbeDoc doc(2);
    fill(doc);
    // The number and id texts lose their outer spaces, while the header keeps them, and a date
    // that cannot be read becomes invalid. The document was filled beforehand, so a cleared field
    // can be told from one that was empty all along.
    doc.parseMap({{"type", 2},
                  {"fsNumber", "  9999 "},
                  {"externalId", " e "},
                  {"header", "  head  "},
                  {"dt", "bad"}});
    QCOMPARE(doc.fsNumber(), QStringLiteral("9999"));
    QCOMPARE(doc.externalId(), QStringLiteral("e"));
    QCOMPARE(doc.header(), QStringLiteral("  head  "));
    // Missing keys clear their fields.
    QCOMPARE(doc.docNumber(), 0u);
    QCOMPARE(doc.fiscalCode(), 0u);
    QVERIFY(!doc.dt().isValid());
    QVERIFY(doc.clientId().isEmpty());
    QVERIFY(doc.footer().isEmpty());
    QVERIFY(doc.ctext().isEmpty());
}

// ---- saved fields, ids, JSON

void TestBaseDoc::savedFieldsInKeyOrder()
{
    ProbeDoc doc(3);
    QVERIFY(doc.savedFields().isEmpty());
    // The list is walked in its own order and each map in key order, so a comes before b although
    // b is written first. The plain 5 is no map and is skipped, and the number 10 arrives as text.
    doc.setSavedFields({QVariantMap{{"b", "1"}, {"a", "2"}}, QVariant(5), QVariantMap{{"c", 10}}});
    QCOMPARE(doc.calls, (QStringList{"a=2", "b=1", "c=10"}));
}

void TestBaseDoc::savedFieldsLogNoValues()
{
    ProbeDoc doc(3);
    doc.setSavedFields({QVariantMap{{"buyerPhone", "+70000000000"}}});

    QCOMPARE(doc.calls, QStringList{"buyerPhone=+70000000000"});
    // The log may name a saved field but must not show its value, which can be a buyer's phone
    // number. The value still reaches setSavedField unchanged.
    const QString all = capturedWarnings.join('\n');
    QVERIFY2(all.contains(QStringLiteral("buyerPhone")), qPrintable(all));
    QVERIFY2(!all.contains(QStringLiteral("+70000000000")), qPrintable(all));
}

void TestBaseDoc::transactionIds()
{
    CoreTransaction transaction;
    transaction.setUid(QStringLiteral("uid-1"));
    transaction.setClientId(QStringLiteral("client-7"));

    ProbeDoc doc(3);
    // Without an external id of its own, the transaction lends its uid as the document's external
    // id.
    doc.setTransactionIds(transaction);
    QCOMPARE(doc.externalId(), QStringLiteral("uid-1"));
    QCOMPARE(doc.clientId(), QStringLiteral("client-7"));

    transaction.setExternalId(QStringLiteral("ext-9"));
    // An external id, once present, wins over the uid and replaces the one stored by the first
    // call.
    doc.setTransactionIds(transaction);
    QCOMPARE(doc.externalId(), QStringLiteral("ext-9"));
}

void TestBaseDoc::parseJson()
{
    ProbeDoc doc(3);
    QVariant result;
    QVERIFY(doc.parseJson(QStringLiteral("[1, 2]"), result));
    QCOMPARE(result.toList().size(), 2);
    QCOMPARE(result.toList().at(1).toInt(), 2);

    QVERIFY(!doc.parseJson(QStringLiteral("[1, "), result));
    // A failed parse also resets the result, so the list from the successful call does not linger.
    QVERIFY(!result.isValid());
}

// ---- shift-bound base

void TestBaseDoc::workDocDefaults()
{
    ProbeWorkDoc doc;
    // A new document starts with 4, not 0. The internal map gives this number, and the external
    // map gives the version text 1.2.
    QCOMPARE(doc.ffd(), quint8(4));
    const QVariantMap internal = doc.toMap();
    const QVariantMap external = doc.toExternalMap();
    QCOMPARE(internal.value("ffd"), QVariant(4));
    QCOMPARE(external.value("ffd"), QVariant("1.2"));
    QCOMPARE(internal.value("cycle"), QVariant(0));
    QCOMPARE(external.value("cycle"), QVariant(0));
    for (const char *key : {"address", "ownerInn", "regNumber", "ownerName", "place"}) {
        QCOMPARE(internal.value(key), QVariant(QString()));
        QVERIFY2(external.contains(key) && !external.value(key).isValid(), key);
    }
    // Ten keys come from BaseDoc and seven from BaseWorkDoc: ffd, cycle, address, ownerInn,
    // regNumber, ownerName and place.
    QCOMPARE(internal.size(), 17);
    QCOMPARE(internal.value("type"), QVariant(2));
}

void TestBaseDoc::workDocParseMapFfd_data()
{
    QTest::addColumn<QVariant>("ffd");
    QTest::addColumn<int>("stored");

    // From a map the value 2 is refused and becomes 0, though a TLV record does store it, as
    // workDocTlv shows.
    QTest::newRow("2") << QVariant(2) << 0;
    QTest::newRow("3") << QVariant(3) << 3;
    // The number is cut to eight bits before it is judged: 260 - 256 = 4, which is accepted.
    QTest::newRow("260") << QVariant(260) << 4;
    QTest::newRow("1") << QVariant(1) << 1;
    QTest::newRow("text 4") << QVariant("4") << 4;
    // The external map writes the version as text, and that text does not read back: this field
    // survives only the internal form.
    QTest::newRow("version text") << QVariant("1.2") << 0;
    QTest::newRow("missing") << QVariant() << 0;
}

void TestBaseDoc::workDocParseMapFfd()
{
    QFETCH(QVariant, ffd);
    QFETCH(int, stored);

    ProbeWorkDoc doc;
    QVariantMap map{{"type", 2}};
    // The key is left out of the map for the missing row. The document starts with 4, so the
    // expected 0 shows that an absent key overwrites the default.
    if (ffd.isValid())
        map.insert("ffd", ffd);
    doc.parseMap(map);
    QCOMPARE(int(doc.ffd()), stored);
}

void TestBaseDoc::workDocParseMap()
{
    ProbeWorkDoc doc;
    fill(doc);
    doc.setCycle(12);
    doc.setAddress(QStringLiteral("addr"));
    doc.setPlace(QStringLiteral("place"));
    const QVariantMap map = doc.toMap();

    ProbeWorkDoc back;
    back.parseMap(map);
    QCOMPARE(back.toMap(), map);

    // Another type's map leaves the base's fields but still reads the shift-bound keys.
    ProbeWorkDoc other(5);
    other.setDocNumber(9);
    // The types differ, so docNumber stays 9, but the keys of BaseWorkDoc are read regardless. The
    // cycle keeps its low 16 bits, 70000 - 65536 = 4464; place keeps its spaces; the absent
    // address and ffd are reset.
    other.parseMap({{"type", 2}, {"cycle", 70000}, {"place", " p "}, {"docNumber", 1}});
    QCOMPARE(other.docNumber(), 9u);
    QCOMPARE(other.cycle(), quint16(70000 & 0xFFFF));
    QCOMPARE(other.place(), QStringLiteral(" p "));
    QVERIFY(other.address().isEmpty());
    QCOMPARE(other.ffd(), quint8(0));
}

void TestBaseDoc::workDocTlv()
{
    ProbeWorkDoc doc;
    // Texts are CP866 bytes, so 8C is М, and outer spaces are cut. Cycle 05 00 01 00 is
    // 0x00010005, or 65541, of which the 16-bit field keeps 5.
    doc.parseTlvList({Tlv::fromBytes(1209, hex("02")), Tlv::fromBytes(1038, hex("05000100")),
                      Tlv::fromBytes(1009, hex("20 8C AE E1 AA A2 A0 20")), // " Москва "
                      Tlv::fromBytes(1018, hex("3737303030303030303030302020")),
                      Tlv::fromBytes(1037, hex("30303030303030303031303030303131")),
                      Tlv::fromBytes(1048, hex("8E8E8E")), // "ООО"
                      Tlv::fromBytes(1187, hex("8C A0 A3 A0 A7 A8 AD")), // "Магазин"
                      Tlv::fromBytes(1041, hex("31323334"))},
                     true);
    QCOMPARE(doc.toMap().value("ffd"), QVariant(2));
    // A number without a version text gives an empty string in the external map, not an absent
    // value.
    QCOMPARE(doc.toExternalMap().value("ffd"), QVariant(QString()));
    QCOMPARE(doc.cycle(), quint16(5));
    QCOMPARE(doc.address(), QStringLiteral("Москва"));
    QCOMPARE(doc.ownerInn(), QStringLiteral("770000000000"));
    QCOMPARE(doc.regNumber(), QStringLiteral("0000000001000011"));
    QCOMPARE(doc.ownerName(), QStringLiteral("ООО"));
    QCOMPARE(doc.place(), QStringLiteral("Магазин"));
    QCOMPARE(doc.fsNumber(), QStringLiteral("1234"));

    doc.parseFromTlv(Tlv::fromBytes(1206, hex("82")));
    // A count of one also proves that none of the eight records above was reported as unknown. Tag
    // 1206 is handled by the static parseWarningTlv, not by this method.
    QCOMPARE(capturedWarnings.size(), 1); // the base has no use for it
    QVERIFY(capturedWarnings.first().contains(QStringLiteral("UNNKNOWN PARAM: 1206")));
}

void TestBaseDoc::workDocClean()
{
    ProbeWorkDoc doc;
    fill(doc);
    doc.setFfd(1);
    doc.setCycle(3);
    doc.setAddress(QStringLiteral("a"));
    doc.setOwnerInn(QStringLiteral("i"));
    doc.setRegNumber(QStringLiteral("r"));
    doc.setOwnerName(QStringLiteral("n"));
    doc.setPlace(QStringLiteral("p"));
    doc.clean();
    // Cleaning must lead back to the state of a new document, which includes ffd 4 rather than 0.
    // The 1 set above makes that visible.
    QCOMPARE(doc.toMap(), ProbeWorkDoc().toMap());
}

void TestBaseDoc::setRegData()
{
    CoreRegData reg = testsupport::sampleRegistration();
    reg.setFfd(3);
    reg.setAddress(QStringLiteral("reg address"));
    reg.setOwnerInn(QStringLiteral("7700000000"));
    reg.setRegNumber(QStringLiteral("0000000001000011"));
    reg.setOwnerName(QStringLiteral("reg owner"));
    reg.setPlace(QStringLiteral("reg\u00a0place"));

    ProbeWorkDoc doc;
    doc.setAddress(QStringLiteral("doc address"));
    doc.setOwnerInn(QStringLiteral("1"));
    doc.setRegNumber(QStringLiteral("2"));
    doc.setOwnerName(QStringLiteral("doc owner"));
    // With false the document's own address and owner name are kept, while ffd, the owner's INN
    // and the registration number are replaced in any case. The place was still unset here, so
    // this call does not show what happens to a filled one.
    doc.setRegData(reg, false);
    QCOMPARE(doc.ffd(), quint8(3));
    QCOMPARE(doc.address(), QStringLiteral("doc address"));
    QCOMPARE(doc.ownerName(), QStringLiteral("doc owner"));
    QCOMPARE(doc.place(), QStringLiteral("reg\u00a0place")); // copied unchanged
    QCOMPARE(doc.ownerInn(), QStringLiteral("7700000000"));
    QCOMPARE(doc.regNumber(), QStringLiteral("0000000001000011"));

    doc.setPlace(QStringLiteral("doc place"));
    // With true the address, the owner name and the place are replaced as well, even though the
    // document has its own.
    doc.setRegData(reg, true);
    QCOMPARE(doc.address(), QStringLiteral("reg address"));
    QCOMPARE(doc.ownerName(), QStringLiteral("reg owner"));
    QCOMPARE(doc.place(), QStringLiteral("reg\u00a0place"));
}

void TestBaseDoc::setAddressNormalises()
{
    ProbeWorkDoc doc;
    const QString address = QStringLiteral("ул.\u00a0Ленина");
    doc.setAddress(address);
    // The setter stores the text as converted for CP866, without the no-break space. The place
    // taken over by setRegData above keeps its no-break space.
    QCOMPARE(doc.address(), FormatUtils::toCp866Text(address));
    QVERIFY(!doc.address().contains(QChar(0x00a0)));
}

void TestBaseDoc::warningsMap_data()
{
    QTest::addColumn<quint32>("warnings");
    QTest::addColumn<quint32>("ofdWarnings");
    QTest::addColumn<QStringList>("set");

    QTest::newRow("none") << 0u << 0u << QStringList();
    // 0x05 is 0x01 + 0x04, one flag for each bit. The first word has four flags, in its lowest
    // four bits, and one of them is ofdTimedOut despite its prefix.
    QTest::newRow("fs 0x05") << 0x05u << 0u << QStringList{"fsIsExpired", "fsIsOwerFlow"};
    QTest::newRow("fs 0x0a") << 0x0Au << 0u << QStringList{"fsIsNearExpired", "ofdTimedOut"};
    QTest::newRow("fs high bits") << 0xFFFFFFF0u << 0u << QStringList();
    // The bits 0x01 and 0x20 of the second word have no flag and are passed over.
    QTest::newRow("ofd 0x21") << 0u << 0x21u << QStringList();
    QTest::newRow("ofd 0x82") << 0u << 0x82u << QStringList{"ofdIsClosed", "ofdLogicalError"};
    // 0x5C is 0x40 + 0x10 + 0x08 + 0x04, hence four flags. With the two of 0x82 above, that makes
    // the six flags of this word.
    QTest::newRow("ofd 0x5c") << 0u << 0x5Cu
                              << QStringList{"ofdCallToOfd", "ofdCashboxInCheckPlan",
                                             "ofdCheckAccount", "ofdUpdateFFD"};
}

void TestBaseDoc::warningsMap()
{
    QFETCH(quint32, warnings);
    QFETCH(quint32, ofdWarnings);
    QFETCH(QStringList, set);

    const QVariantMap map = BaseWorkDoc::warningsMap(warnings, ofdWarnings);
    const QStringList keys = {"fsIsExpired",  "fsIsNearExpired",       "fsIsOwerFlow",
                              "ofdCallToOfd", "ofdCashboxInCheckPlan", "ofdCheckAccount",
                              "ofdIsClosed",  "ofdLogicalError",       "ofdTimedOut",
                              "ofdUpdateFFD"};
    QCOMPARE(map.keys(), keys);
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        // Each flag is present as a real bool, whether set or not. The type is checked first
        // because toBool would also accept a number or an absent value.
        QCOMPARE(it.value().typeId(), QMetaType::Bool);
        QVERIFY2(it.value().toBool() == set.contains(it.key()), qPrintable(it.key()));
    }
}

void TestBaseDoc::parseWarningTlv_data()
{
    QTest::addColumn<Tlv>("tlv");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<quint32>("warnings");
    QTest::addColumn<quint32>("ofdWarnings");

    // The words start as 0x05 and 0x21.
    QTest::newRow("1050 set") << Tlv::fromBytes(1050, hex("01")) << true << 0x07u << 0x21u;
    // Tag 1051 owns bit 0x01, and a zero takes it away: 0x05 becomes 0x04. A record can thus clear
    // a warning as well as set one.
    QTest::newRow("1051 zero clears") << Tlv::fromBytes(1051, hex("00")) << true << 0x04u << 0x21u;
    // The value must be a single byte. Two bytes count as not set, even though the first is 1, so
    // bit 0x04 is cleared and 0x01 remains.
    QTest::newRow("1052 two bytes clear")
        << Tlv::fromBytes(1052, hex("0100")) << true << 0x01u << 0x21u;
    // A single byte of 2 does not count as set either.
    QTest::newRow("1052 byte 2 clears")
        << Tlv::fromBytes(1052, hex("02")) << true << 0x01u << 0x21u;
    // Bit 0x08 is added to the bits already there: 0x05 + 0x08 = 0x0D.
    QTest::newRow("1053 set") << Tlv::fromBytes(1053, hex("01")) << true << 0x0Du << 0x21u;
    // Tag 1206 carries the whole second word, so nothing of the old 0x21 is merged in.
    QTest::newRow("1206 replaces") << Tlv::fromBytes(1206, hex("82")) << true << 0x05u << 0x82u;
    // A value of the wrong length gives 0 and does not keep the old word.
    QTest::newRow("1206 long gives 0") << Tlv::fromBytes(1206, hex("8201")) << true << 0x05u << 0u;
    // For a foreign tag the function returns false and leaves both words as they were, so a caller
    // can try the record elsewhere.
    QTest::newRow("other tag") << Tlv::fromBytes(1054, hex("01")) << false << 0x05u << 0x21u;
}

void TestBaseDoc::parseWarningTlv()
{
    QFETCH(Tlv, tlv);
    QFETCH(bool, taken);
    QFETCH(quint32, warnings);
    QFETCH(quint32, ofdWarnings);

    quint32 fsWord = 0x05;
    quint32 ofdWord = 0x21;
    // Both words are passed by reference and changed in place; the return value only tells whether
    // the tag was one of the warnings.
    QCOMPARE(BaseWorkDoc::parseWarningTlv(tlv, fsWord, ofdWord), taken);
    QCOMPARE(fsWord, warnings);
    QCOMPARE(ofdWord, ofdWarnings);
}

// ---- class table, display form

void TestBaseDoc::createDocFromMap_data()
{
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<QString>("className");

    const struct
    {
        int type;
        const char *className;
    } known[] = {
        {1, "RegDoc"},         {2, "CycleOpenDoc"},      {3, "ReceiptDoc"}, {4, "FosaDoc"},
        {5, "CycleCloseDoc"},  {6, "FsCloseDoc"},        {11, "ReRegDoc"},  {21, "CalcReportDoc"},
        {31, "CorrectionDoc"}, {41, "CorrectionFosaDoc"}};
    for (const auto &row : known) {
        QTest::addRow("type %d", row.type)
            << QVariantMap{{QStringLiteral("type"), row.type}, {QStringLiteral("docNumber"), 7}}
            << QString::fromLatin1(row.className);
    }
    // Type 7 has a title in printTitle but no class, so a title does not mean that a document can
    // be created.
    QTest::newRow("confirmation has no class")
        << QVariantMap{{QStringLiteral("type"), 7}} << QString();
    QTest::newRow("unknown type") << QVariantMap{{QStringLiteral("type"), 99}} << QString();
    // The type is converted to a number first, so the text 3 serves as well as the number.
    QTest::newRow("type as text") << QVariantMap{{QStringLiteral("type"), QStringLiteral("3")},
                                                 {QStringLiteral("docNumber"), 7}}
                                  << QStringLiteral("ReceiptDoc");
    QTest::newRow("type not a number")
        << QVariantMap{{QStringLiteral("type"), QStringLiteral("x")}} << QString();
    QTest::newRow("no type") << QVariantMap{{QStringLiteral("docNumber"), 7}} << QString();
    QTest::newRow("empty") << QVariantMap() << QString();
}

void TestBaseDoc::createDocFromMap()
{
    QFETCH(QVariantMap, map);
    QFETCH(QString, className);

    // Declared before the document on purpose of order: locals are destroyed in reverse, so the
    // shared pointer lets go first and the document leaves its parent's list. The other way round,
    // the parent would delete an object the pointer still holds.
    QObject parent;
    const QSharedPointer<BaseDoc> doc = BaseDoc::createDocFromMap(map, &parent);
    // An empty class name in a row means that a null pointer is expected, not an exception or a
    // bare BaseDoc.
    if (className.isEmpty()) {
        QVERIFY(doc.isNull());
        return;
    }
    QVERIFY(doc);
    QCOMPARE(QString::fromLatin1(doc->metaObject()->className()), className);
    QCOMPARE(doc->type(), map.value(QStringLiteral("type")).toInt());
    QCOMPARE(doc->docNumber(), 7u);
    QCOMPARE(doc->parent(), &parent);
    // The same table gives the archive loader its empty documents.
    std::unique_ptr<BaseDoc> empty(BaseDoc::createDoc(doc->type(), nullptr));
    QVERIFY(empty);
    QCOMPARE(QString::fromLatin1(empty->metaObject()->className()), className);
}

void TestBaseDoc::toHtmlShowsEscapedFields()
{
    CycleOpenDoc source;
    source.setDocNumber(12);
    // This code is above 2147483647, the largest signed 32-bit number, so the page must print it
    // as unsigned.
    source.setFiscalCode(3456789012u);
    source.setDt(QDateTime(QDate(2026, 3, 4), QTime(5, 6)));
    source.setFsNumber(QStringLiteral("9999078900001234"));
    source.setOwnerName(QStringLiteral("<b>x</b> & Co"));
    source.setCycle(3);
    // The document goes through its map, as the page is to be built from what createDocFromMap
    // restores.
    const QSharedPointer<BaseDoc> doc = BaseDoc::createDocFromMap(source.toMap());
    QVERIFY(doc);

    const QString html = doc->toHtml();
    QVERIFY2(html.contains(BaseDoc::typeName(2)), qPrintable(html));
    // The brackets tie the match to the whole text of an element. A bare 12 would also be found at
    // the end of the fiscal code 3456789012.
    QVERIFY2(html.contains(QLatin1String(">12<")), qPrintable(html));
    QVERIFY2(html.contains(QLatin1String("3456789012")), qPrintable(html));
    QVERIFY2(html.contains(QLatin1String("04.03.2026 05:06")), qPrintable(html));
    QVERIFY2(html.contains(QLatin1String("9999078900001234")), qPrintable(html));
    // The class's own fields follow, every text escaped.
    QVERIFY2(html.contains(QLatin1String("&lt;b&gt;x&lt;/b&gt; &amp; Co")), qPrintable(html));
    QVERIFY2(!html.contains(QLatin1String("<b>x</b>")), qPrintable(html));
    QVERIFY2(html.contains(QStringLiteral("Смена")), qPrintable(html));
    QVERIFY2(html.contains(QStringLiteral("<td valign=\"top\" nowrap>Пользователь</td>")),
             qPrintable(html));
    // The format version serves only the program.
    QVERIFY2(!html.contains(QStringLiteral("ФФД")), qPrintable(html));
}

// Every kind of the class table, filled from a map: its title, the codes by their names, and
// none of the map's keys in the page.
void TestBaseDoc::toHtmlOfEachKind_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariantMap>("fields");
    QTest::addColumn<QStringList>("shown");
    // Texts the page must not have.
    QTest::addColumn<QStringList>("hidden");
    // An amount is a value with its divisor rm: the price is 8990 / 100 = 89.90 and the quantity
    // 1500 / 1000 = 1.5. Their product is the receipt's 13485 / 100 = 134.85.
    const QVariantMap item{{"name", QStringLiteral("Молоко")},
                           {"price", QVariantMap{{"rm", "100"}, {"value", "8990"}}},
                           {"quantity", QVariantMap{{"rm", "1000"}, {"value", "1500"}}},
                           {"vatRate", 2},
                           {"type", 1},
                           {"paymentType", 4},
                           {"unit", 41}};
    const QVariantMap receipt{{"paymentAttr", 2},
                              {"tax", 4},
                              {"amount", QVariantMap{{"rm", "100"}, {"value", "13485"}}},
                              {"card", QVariantMap{{"rm", "100"}, {"value", "13485"}}},
                              {"operations", QVariantList{item}}};
    const QStringList receiptShown = {
        "Возврат прихода", "УСН доход-расход",    "134.85", "Молоко", "1.5 л",
        "НДС 10%",         "ТОВАР, ПОЛНЫЙ РАСЧЕТ"};
    // A copy with one more entry, so the correction rows expect everything a receipt shows plus
    // the reason, with its date turned from 2026-03-01 into 01.03.2026.
    QVariantMap correction = receipt;
    correction.insert(
        "correctionReason",
        QVariantMap{{"date", "2026-03-01"}, {"docNumber", "П-12"}, {"isIndependent", false}});
    QStringList correctionShown = receiptShown;
    correctionShown << "По предписанию"
                    << "01.03.2026"
                    << "П-12";
    // taxes is a set of bits: 0x21 is 0x20 + 0x01, so the page must name two tax systems, ОСН and
    // ПАТЕНТ.
    const QVariantMap reg{{"ownerName", QStringLiteral("ООО Ромашка")},
                          {"taxes", 0x21},
                          {"flags", 0x02},
                          {"extFlags", 0x40},
                          {"reason", "3"},
                          {"fsFfd", 4},
                          {"keysResource", 365}};
    // The storage's totals as a document carries them (record 1157): 3 receipts of 450.50.
    const QVariantMap fsTotals{
        {"type", 1},
        {"count", 3},
        {"debit", QVariantMap{{"count", 3},
                              {"totalAmount", QVariantMap{{"rm", "100"}, {"value", "45050"}}}}}};
    // The totals go into a copy, so that reg itself stays without them for the row that expects no
    // totals block.
    QVariantMap reReg = reg;
    reReg.insert("fsCounters", fsTotals);
    const QStringList totalsShown = {"Счетчики итогов ФН", "ВСЕГО ЧЕКОВ", "ПРИХОД", "450.50"};
    // Headings of the totals block. A row whose map has no fsCounters lists them as hidden: the
    // block must be left out, not shown with zeros.
    const QStringList noTotals = {"Счетчики итогов ФН", "ВСЕГО ЧЕКОВ"};
    QTest::newRow("registration") << 1 << reg
                                  << QStringList{"ООО Ромашка", "ОСН", "ПАТЕНТ", "Автономный режим"}
                                  << noTotals;
    QTest::newRow("re-registration")
        << 11 << reReg << (QStringList{"Замена ФН", "Смена ОФД"} + totalsShown) << QStringList();
    QTest::newRow("re-registration without storage totals")
        << 11 << reg << QStringList{"Замена ФН", "Смена ОФД"} << noTotals;
    QTest::newRow("shift open") << 2
                                << QVariantMap{{"cycle", 7}, {"cashier", QStringLiteral("Иванова")}}
                                << QStringList{"Смена", "7", "Иванова"} << noTotals;
    QTest::newRow("receipt") << 3 << receipt << receiptShown << noTotals;
    QTest::newRow("receipt on a form") << 4 << receipt << receiptShown << noTotals;
    // The page has two headings of totals here, one for the shift and one for the storage, though
    // the map brings figures only for the storage.
    QTest::newRow("shift close")
        << 5 << QVariantMap{{"cycle", 7}, {"receiptsCount", 3}, {"fsCounters", fsTotals}}
        << (QStringList{"Чеков", "3", "Счетчики итогов смены"} + totalsShown) << QStringList();
    QTest::newRow("storage close")
        << 6 << QVariantMap{{"cashier", QStringLiteral("Иванова")}, {"fsCounters", fsTotals}}
        << (QStringList{"Иванова"} + totalsShown) << QStringList();
    QTest::newRow("storage close without storage totals")
        << 6 << QVariantMap{{"cashier", QStringLiteral("Иванова")}} << QStringList{"Иванова"}
        << noTotals;
    QTest::newRow("settlement report")
        << 21 << QVariantMap{{"notSendedDocs", 2}, {"offlineMode", true}, {"fsCounters", fsTotals}}
        << (QStringList{"Не передано", "2", "Автономно"} + totalsShown) << QStringList();
    QTest::newRow("settlement report without storage totals")
        << 21 << QVariantMap{{"notSendedDocs", 2}, {"offlineMode", true}}
        << QStringList{"Не передано", "2", "Автономно"} << noTotals;
    QTest::newRow("correction") << 31 << correction << correctionShown << noTotals;
    QTest::newRow("correction on a form") << 41 << correction << correctionShown << noTotals;
}

void TestBaseDoc::toHtmlOfEachKind()
{
    QFETCH(int, type);
    QFETCH(QVariantMap, fields);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, hidden);
    QVariantMap map = fields;
    // Added here rather than in each row, so the row's type is the single source for both the
    // class created and the heading expected.
    map.insert("type", type);
    map.insert("docNumber", 42);
    const QSharedPointer<BaseDoc> doc = BaseDoc::createDocFromMap(map);
    QVERIFY(doc);
    const QString html = doc->toHtml();
    QVERIFY2(html.startsWith(
                 QStringLiteral("<h3 align=\"center\">%1</h3>").arg(BaseDoc::typeName(type))),
             qPrintable(html));
    // The page's text without its markup.
    const QString text = QString(html)
                             .remove(QRegularExpression(QStringLiteral("<[^>]*>")))
                             .replace(QStringLiteral("&nbsp;"), QStringLiteral(" "))
                             .replace(QChar::Nbsp, QLatin1Char(' '));
    // Searching the stripped text lets a match span what the page splits by tags or no-break
    // spaces, such as "1.5 л".
    for (const QString &word : shown)
        QVERIFY2(text.contains(word), qPrintable(word + QLatin1Char('\n') + text));
    for (const QString &word : hidden)
        QVERIFY2(!text.contains(word), qPrintable(word + QLatin1Char('\n') + text));
    // A key showing up in the text means that a field was printed raw instead of under its label.
    // The search ignores case and covers short keys such as rm and tax, so Latin words containing
    // them, in the rows or in labels, would fail here too.
    for (const QString &key : allKeys(map))
        QVERIFY2(!text.contains(key, Qt::CaseInsensitive), qPrintable(key + '\n' + text));
}

// Creates a QCoreApplication without a GUI, which the translator test needs for installing its
// translator.
QTEST_GUILESS_MAIN(TestBaseDoc)
#include "tst_basedoc.moc"
