/*
 * Checks a registration record on three layers: an incoming request, the parameters built on it,
 * and the full result with date, document number, storage number and fiscal sign. The tests build
 * records with setters or from maps, then look at validity, equality, the internal and external
 * maps, JSON transport and the printed HTML. Most expectations rest on one shared full record, so
 * a change to its fields must be matched in the map and HTML tests. Table-driven tests take their
 * rows from a slot with the same name plus the _data suffix.
 */
#include <QtTest>

#include "data/regdata.h"
#include "tests/testsupport.h"

#include <QJsonDocument>
#include <QTimeZone>

namespace {

// A registration number that matches the serial and the owner's INN.
const QString REG_NUMBER = QStringLiteral("0000000001034770");
const QString SERIAL = QStringLiteral("0000000000123456");
const QString OWNER_INN = QStringLiteral("1234567894");

// Expected table row: %1 is the label, %2 the value as it must appear, so escaped text has to be
// passed in already escaped. The tests fill both places in one arg() call, which keeps a percent
// sign in the label from being taken for the second place.
const QString ROW = QStringLiteral("<tr><td>%1</td><td align=\"right\">%2</td></tr>");

// The offset is fixed at 3 * 3600 = 10800 seconds, so the result does not depend on the machine's
// zone. The late hour is useful: converted to +04:00 the same instant falls on 2 March, which
// would expose a date printed in another zone.
QDateTime moscowTime()
{
    return QDateTime(QDate(2023, 3, 1), QTime(23, 15, 30), QTimeZone(3 * 3600));
}

// Every field set, each to a value that the internal map keeps.
RegData fullRecord()
{
    // Owner, address, place, taxes, operator and the identifying numbers are not set below. They
    // come from the shared sample, and the HTML and map tests expect its exact values.
    RegData reg = testsupport::sampleRegistration();
    reg.setFlags(IncomingReg::AutoMode | IncomingReg::EncriptionMode);
    reg.setCashier(QStringLiteral("Иванов И.И."));
    reg.setBoxId(QStringLiteral("A-17"));
    reg.setExtFlags(quint32(fdf::FosaCashbox | fdf::InternetOnly));
    reg.setReasons(fdf::OfdChange | fdf::AnotherReasons);
    reg.setFsFfd(CoreRegData::Ffd12);
    reg.setFfd(CoreRegData::Ffd12);
    // Differs from the two codes above, so a map or a page that mixes up the register's code with
    // either of them fails.
    reg.setCashboxFfd(CoreRegData::Ffd11);
    // The outer blanks are deliberate: this text must be kept as given, and a trim anywhere on the
    // way would break the round trip.
    reg.setRegisteredWithVersion(QStringLiteral(" 3.1.7 "));
    // The largest quint16. The two numbers below are the largest quint32, 4294967295, which does
    // not fit a signed 32-bit integer and so reveals a narrowing on the way.
    reg.setKeysResource(65535);
    reg.setRegDt(moscowTime());
    reg.setRegDocNumber(4294967295u);
    reg.setFiscalCode(4294967295u);
    return reg;
}

// JSON has a single number type, so a quint32 put into the map does not come back as a quint32
// variant. A record read from the result shows that parsing does not depend on the variant's
// original type.
QVariantMap throughJson(const QVariantMap &map)
{
    return QJsonDocument::fromVariant(map).toVariant().toMap();
}

// Lets the tests address a printed line by its index. A line feed at the very end would add one
// empty element, so the size checks notice it too.
QStringList lines(const QString &html)
{
    return html.split(QLatin1Char('\n'));
}

} // namespace

// Needed before RegData can be a column type in the test tables and be fetched from them. It has
// to stand at global scope, ahead of the first such use.
Q_DECLARE_METATYPE(RegData)

class TestRegData : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot once, before the first test.
    void initTestCase() { testsupport::useCLocale(); }

    void validity_data();
    void validity();
    void construction();
    void equality_data();
    void equality();
    void defaultMaps();
    void internalMapValues();
    void ffdCodes_data();
    void ffdCodes();
    void internalRoundTrip();
    void externalMapReadBack();
    void parseReadsAndCuts();
    void parseResetsEverything();
    void virtualDispatch();

    void htmlDefault();
    void htmlOfflineOnly();
    void htmlFullRecord();
    void htmlModeList_data();
    void htmlModeList();
    void htmlConditionalRows_data();
    void htmlConditionalRows();
    void htmlEscapesFields();
};

// The two verdict columns separate the layers: coreValid is for the parameters alone, valid for
// the whole result. The column names must match the variable names in the QFETCH lines of the
// test.
void TestRegData::validity_data()
{
    QTest::addColumn<QString>("regNumber");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("ownerInn");
    QTest::addColumn<QString>("fsNumber");
    QTest::addColumn<bool>("coreValid");
    QTest::addColumn<bool>("valid");

    const QString fs = QStringLiteral("9999078900012345");
    QTest::newRow("complete") << REG_NUMBER << SERIAL << OWNER_INN << fs << true << true;
    // The one row where the verdicts differ: the storage number counts for the result but not for
    // the parameters.
    QTest::newRow("no storage number") << REG_NUMBER << SERIAL << OWNER_INN << "" << true << false;
    QTest::newRow("blanks around") << "  " + REG_NUMBER + " "
                                   << " " + SERIAL + "  "
                                   << " " + OWNER_INN + " " << fs << true << true;
    // The same number without its nine leading zeros must still match, so the length of the text
    // is not part of the check.
    QTest::newRow("short number") << "1034770" << SERIAL << OWNER_INN << fs << true << true;
    // The last digit is raised from 0 to 1 while serial and INN stay the same. The next row does
    // the reverse and keeps the number but raises the serial by one, since the number is bound to
    // both.
    QTest::newRow("wrong check digits")
        << "0000000001034771" << SERIAL << OWNER_INN << fs << false << false;
    QTest::newRow("other serial") << REG_NUMBER << "0000000000123457" << OWNER_INN << fs << false
                                  << false;
    QTest::newRow("no serial") << REG_NUMBER << "" << OWNER_INN << fs << false << false;
    QTest::newRow("no INN") << REG_NUMBER << SERIAL << "" << fs << false << false;
    QTest::newRow("no number") << "" << SERIAL << OWNER_INN << fs << false << false;
    QTest::newRow("blank number") << "   " << SERIAL << OWNER_INN << fs << false << false;
}

void TestRegData::validity()
{
    QFETCH(QString, regNumber);
    QFETCH(QString, serial);
    QFETCH(QString, ownerInn);
    QFETCH(QString, fsNumber);
    QFETCH(bool, coreValid);
    QFETCH(bool, valid);

    RegData reg;
    reg.setRegNumber(regNumber);
    reg.setSerial(serial);
    reg.setOwnerInn(ownerInn);
    reg.setFsNumber(fsNumber);
    // The qualified call bypasses virtual dispatch and runs the parameters' own check on the full
    // object. The next line asks the same of a sliced copy, and the last one uses the result's
    // override, which also wants a storage number.
    QCOMPARE(reg.CoreRegData::isValid(), coreValid);
    QCOMPARE(CoreRegData(reg).isValid(), coreValid);
    QCOMPARE(reg.isValid(), valid);
}

void TestRegData::construction()
{
    QVERIFY(!RegData().isValid());
    QVERIFY(!CoreRegData().isValid());
    QCOMPARE(CoreRegData().toHtml(), QString());

    IncomingReg request;
    request.setOwnerName(QStringLiteral("ООО Ромашка"));
    request.setTaxes(fdf::TaxOsn);
    const CoreRegData params(request);
    // The cast limits the comparison to the request part. The fields that the parameters add must
    // be at their defaults, as the next two checks show.
    QCOMPARE(static_cast<const IncomingReg &>(params), request);
    QCOMPARE(params.serial(), QString());
    QCOMPARE(params.keysResource(), quint16(0));

    // The parameters pass on; the result's own fields start empty.
    const RegData full = fullRecord();
    // The cast selects construction from the parameters. Passing the record itself would copy it
    // whole, date and fiscal sign included.
    const RegData fromParams{static_cast<const CoreRegData &>(full)};
    QCOMPARE(static_cast<const CoreRegData &>(fromParams), static_cast<const CoreRegData &>(full));
    QVERIFY(!fromParams.regDt().isValid());
    QCOMPARE(fromParams.regDocNumber(), 0u);
    QCOMPARE(fromParams.fsNumber(), QString());
    QCOMPARE(fromParams.fiscalCode(), 0u);

    // The setters of the two serial numbers trim; the version text is kept as given.
    RegData reg;
    reg.setSerial(QStringLiteral("  123  "));
    reg.setFsNumber(QStringLiteral(" 456 "));
    reg.setRegisteredWithVersion(QStringLiteral(" v1 "));
    QCOMPARE(reg.serial(), QStringLiteral("123"));
    QCOMPARE(reg.fsNumber(), QStringLiteral("456"));
    QCOMPARE(reg.registeredWithVersion(), QStringLiteral(" v1 "));

    // After this the old object may hold anything, so the checks look at the new one.
    RegData moved(std::move(reg));
    QCOMPARE(moved.serial(), QStringLiteral("123"));
    RegData assigned;
    assigned = fullRecord();
    QCOMPARE(assigned, fullRecord());
}

void TestRegData::equality_data()
{
    QTest::addColumn<RegData>("other");

    // Each call starts from a fresh full record and returns it by value, so a row differs from the
    // reference in just the field it changes. A field forgotten in the comparison operator then
    // fails under its own row name.
    auto changed = [](auto change) {
        RegData reg = fullRecord();
        change(reg);
        return reg;
    };
    QTest::newRow("owner") << changed([](RegData &r) { r.setOwnerName("ИП"); });
    QTest::newRow("conditions") << changed([](RegData &r) { r.setExtFlag(fdf::Pawnshop, true); });
    QTest::newRow("serial") << changed([](RegData &r) { r.setSerial("1"); });
    QTest::newRow("storage FFD") << changed([](RegData &r) { r.setFsFfd(1); });
    QTest::newRow("FFD") << changed([](RegData &r) { r.setFfd(3); });
    QTest::newRow("register FFD") << changed([](RegData &r) { r.setCashboxFfd(4); });
    // Differs from the stored " 3.1.7 " in the outer blanks alone, so the comparison must not
    // trim.
    QTest::newRow("version") << changed([](RegData &r) { r.setRegisteredWithVersion("3.1.7"); });
    QTest::newRow("keys resource") << changed([](RegData &r) { r.setKeysResource(65534); });
    QTest::newRow("date") << changed([](RegData &r) { r.setRegDt(QDateTime()); });
    QTest::newRow("document") << changed([](RegData &r) { r.setRegDocNumber(1); });
    QTest::newRow("storage") << changed([](RegData &r) { r.setFsNumber("1"); });
    QTest::newRow("fiscal sign") << changed([](RegData &r) { r.setFiscalCode(1); });
}

// Tests both operators in both outcomes, because one could be wrong while the other is right.
void TestRegData::equality()
{
    QFETCH(RegData, other);
    const RegData reg = fullRecord();
    QVERIFY(reg == fullRecord());
    QVERIFY(!(reg != fullRecord()));
    QVERIFY(reg != other);
    QVERIFY(!(reg == other));
    QVERIFY(RegData() == RegData());
}

void TestRegData::defaultMaps()
{
    const RegData reg;
    const QVariantMap map = reg.toMap();
    // An invalid date is left out of the map instead of being written as an empty text. Readers
    // therefore have to treat a missing key as no date.
    QVERIFY(!map.contains("regDt"));
    // The fiscal sign travels as text even when it is zero, while the document number below stays
    // a number.
    QCOMPARE(map.value("fiscalCode"), QVariant(QStringLiteral("0")));
    QCOMPARE(map.value("fsNumber"), QVariant(QString()));
    QCOMPARE(map.value("regDocNumber"), QVariant(0u));
    QCOMPARE(map.value("registeredWith"), QVariant(QString()));
    QCOMPARE(map.value("registeredWithVersion"), QVariant(QString()));
    QCOMPARE(map.value("keysResource"), QVariant(0));
    for (const char *key : {"fsFfd", "ffd", "cashboxFfd"})
        QCOMPARE(map.value(key), QVariant(0u));
    // The request's keys come along.
    QVERIFY(map.contains("flags"));
    QVERIFY(map.contains("extFlags"));
    QVERIFY(map.contains("reason"));

    const QVariantMap external = reg.toExternalMap();
    QVERIFY(!external.contains("regDt"));
    // The external map replaces the packed bits with separate booleans such as autoMode, checked
    // below.
    QVERIFY(!external.contains("flags"));
    QCOMPARE(external.value("fiscalCode"), QVariant(QStringLiteral("0")));
    QCOMPARE(external.value("regDocNumber"), QVariant(0u));
    // Here the internal map has the number 0. The external one has a text, which is empty for a
    // code without a name.
    for (const char *key : {"fsFfd", "ffd", "cashboxFfd"})
        QCOMPARE(external.value(key), QVariant(QString()));
    QCOMPARE(external.value("autoMode"), QVariant(false));

    // The parameters alone carry no result keys.
    const QVariantMap core = CoreRegData().toMap();
    QVERIFY(core.contains("keysResource"));
    QVERIFY(!core.contains("fsNumber"));
    QVERIFY(!core.contains("fiscalCode"));
}

void TestRegData::internalMapValues()
{
    const QVariantMap map = fullRecord().toMap();
    // The serial number is stored under this key, not under a key named after the field.
    QCOMPARE(map.value("registeredWith"), QVariant(SERIAL));
    QCOMPARE(map.value("fsFfd"), QVariant(4u));
    QCOMPARE(map.value("ffd"), QVariant(4u));
    QCOMPARE(map.value("cashboxFfd"), QVariant(3u));
    QCOMPARE(map.value("registeredWithVersion"), QVariant(QStringLiteral(" 3.1.7 ")));
    QCOMPARE(map.value("keysResource"), QVariant(65535));
    // ISO form with the date's own offset, not converted to UTC or local time.
    QCOMPARE(map.value("regDt"), QVariant(QStringLiteral("2023-03-01T23:15:30+03:00")));
    QCOMPARE(map.value("regDocNumber"), QVariant(4294967295u));
    QCOMPARE(map.value("fsNumber"), QVariant(QStringLiteral("9999078900012345")));
    QCOMPARE(map.value("fiscalCode"), QVariant(QStringLiteral("4294967295")));
    QCOMPARE(map.value("ownerInn"), QVariant(OWNER_INN));

    RegData utc = fullRecord();
    // The 678 milliseconds must vanish from the text, and UTC is written as Z instead of +00:00.
    utc.setRegDt(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 678), Qt::UTC));
    QCOMPARE(utc.toMap().value("regDt"), QVariant(QStringLiteral("2024-01-02T03:04:05Z")));
    QCOMPARE(utc.toExternalMap().value("regDt"), QVariant(QStringLiteral("2024-01-02T03:04:05Z")));
}

// The column text is what the external map shows, readBack what the parser keeps. Codes 1, 3 and 4
// are known; 2 lies between them and must not be accepted by a plain range test.
void TestRegData::ffdCodes_data()
{
    QTest::addColumn<uint>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("readBack");

    QTest::newRow("none") << 0u << "" << 0u;
    QTest::newRow("1.05") << 1u << "1.05" << 1u;
    QTest::newRow("2") << 2u << "" << 0u;
    QTest::newRow("1.1") << 3u << "1.1" << 3u;
    QTest::newRow("1.2") << 4u << "1.2" << 4u;
    QTest::newRow("5") << 5u << "" << 0u;
    QTest::newRow("255") << 255u << "" << 0u;
    // Cut to a byte before the test.
    QTest::newRow("257") << 257u << "1.05" << 1u;
    // 259 is 256 + 3, so its low byte is 3. The setters get that through the cast in the test, but
    // the parser receives the raw 259 and has to cut it itself.
    QTest::newRow("259") << 259u << "1.1" << 3u;
}

void TestRegData::ffdCodes()
{
    QFETCH(uint, code);
    QFETCH(QString, text);
    QFETCH(uint, readBack);

    // The setters store any code; the external map shows the known ones only.
    RegData reg;
    reg.setFsFfd(static_cast<quint8>(code));
    reg.setFfd(static_cast<quint8>(code));
    reg.setCashboxFfd(static_cast<quint8>(code));
    // An unknown code such as 2 survives in the field although its text is empty, so an empty text
    // does not prove that the code is 0.
    QCOMPARE(reg.ffd(), static_cast<quint8>(code));
    QCOMPARE(CoreRegData::ffdText(static_cast<quint8>(code)), text);
    const QVariantMap external = reg.toExternalMap();
    for (const char *key : {"fsFfd", "ffd", "cashboxFfd"})
        QCOMPARE(external.value(key).toString(), text);

    // Reading keeps only the known codes, whether the value is a number or a text.
    for (const QVariant &value :
         {QVariant(code), QVariant(QString::number(code)), QVariant(double(code))}) {
        // One value goes in as an unsigned number, a text and a double, the last being a form
        // numbers can take after JSON. The three must read alike.
        const RegData read(QVariantMap{{"fsFfd", value}, {"ffd", value}, {"cashboxFfd", value}});
        QCOMPARE(uint(read.fsFfd()), readBack);
        QCOMPARE(uint(read.ffd()), readBack);
        QCOMPARE(uint(read.cashboxFfd()), readBack);
    }
}

void TestRegData::internalRoundTrip()
{
    const RegData reg = fullRecord();
    QCOMPARE(RegData(reg.toMap()), reg);
    // The maps travel as JSON inside status answers.
    QCOMPARE(RegData(throughJson(reg.toMap())), reg);

    const CoreRegData params(static_cast<const CoreRegData &>(reg));
    QCOMPARE(CoreRegData(throughJson(params.toMap())), params);

    // The date keeps its instant and its offset.
    const RegData read(reg.toMap());
    // QDateTime compares instants, so the equality checks above would accept 20:15:30 UTC in place
    // of 23:15:30 at +03:00. The offset therefore needs a check of its own.
    QCOMPARE(read.regDt().offsetFromUtc(), 3 * 3600);
    QCOMPARE(read.regDt().toSecsSinceEpoch(), moscowTime().toSecsSinceEpoch());

    // A default record reads back as one, with no date.
    const RegData empty(RegData().toMap());
    QCOMPARE(empty, RegData());
    QVERIFY(!empty.regDt().isValid());
}

// The external map is for display and loses the version codes when read back, so the fields are
// compared one by one instead of the whole records. Flags must be rebuilt from the separate
// booleans.
void TestRegData::externalMapReadBack()
{
    const RegData reg = fullRecord();
    const RegData read(throughJson(reg.toExternalMap()));
    // The version texts do not read as codes.
    QCOMPARE(read.fsFfd(), quint8(0));
    QCOMPARE(read.ffd(), quint8(0));
    QCOMPARE(read.cashboxFfd(), quint8(0));

    QCOMPARE(read.serial(), reg.serial());
    QCOMPARE(read.registeredWithVersion(), reg.registeredWithVersion());
    QCOMPARE(read.keysResource(), reg.keysResource());
    QCOMPARE(read.regDt(), reg.regDt());
    QCOMPARE(read.regDocNumber(), reg.regDocNumber());
    QCOMPARE(read.fsNumber(), reg.fsNumber());
    QCOMPARE(read.fiscalCode(), reg.fiscalCode());
    QCOMPARE(read.flags(), reg.flags());
    QCOMPARE(read.extFlags(), reg.extFlags());
    QCOMPARE(read.reasons(), reg.reasons());
    // Losing the version codes does not matter here, as validity rests on the identifying numbers.
    QVERIFY(read.isValid());
}

void TestRegData::parseReadsAndCuts()
{
    const RegData reg(QVariantMap{
        {"registeredWith", "  0000000000123456 "},
        {"registeredWithVersion", " 2.0 "},
        {"keysResource", 70000},
        {"regDt", "01.03.2023 10:20:30"},
        {"regDocNumber", "17"},
        {"fsNumber", " 9999 "},
        {"fiscalCode", 3000000000.0},
    });
    QCOMPARE(reg.serial(), SERIAL);
    QCOMPARE(reg.registeredWithVersion(), QStringLiteral(" 2.0 "));
    // 70000 - 65536 = 4464: a value too large for 16 bits is cut, not rejected or clamped.
    QCOMPARE(reg.keysResource(), quint16(70000 & 0xFFFF));
    // The dotted form is accepted besides the ISO one. It carries no offset and is read as local
    // time.
    QCOMPARE(reg.regDt(), QDateTime(QDate(2023, 3, 1), QTime(10, 20, 30)));
    QCOMPARE(reg.regDocNumber(), 17u);
    // Parsing keeps the blanks that setFsNumber() would trim, whereas the serial number above is
    // trimmed on both ways in.
    QCOMPARE(reg.fsNumber(), QStringLiteral(" 9999 "));
    // Above 2147483647, so the double must not pass through a signed 32-bit integer.
    QCOMPARE(reg.fiscalCode(), 3000000000u);

    // Unreadable values give the field's default and do not stop the parsing. That includes a text
    // with a leading number, such as "12a", which must not be read as 12.
    const RegData bad(QVariantMap{
        {"keysResource", "many"},
        {"regDt", "yesterday"},
        {"regDocNumber", "x1"},
        {"fiscalCode", "12a"},
        {"ffd", "1.2"},
        {"fsFfd", -252},
        {"cashboxFfd", 4294967297.0},
    });
    QCOMPARE(bad.keysResource(), quint16(0));
    QVERIFY(!bad.regDt().isValid());
    QCOMPARE(bad.regDocNumber(), 0u);
    QCOMPARE(bad.fiscalCode(), 0u);
    QCOMPARE(bad.ffd(), quint8(0));
    // The low byte of -252 is 4, a known code. Getting 0 shows that a negative number is refused
    // before the cut to a byte.
    QCOMPARE(bad.fsFfd(), quint8(0));
    // 4294967297 is 2^32 + 1 and its low byte is 1, again a known code. Numbers beyond 32 bits are
    // refused first, unlike 257, which fits and is cut to 1.
    QCOMPARE(bad.cashboxFfd(), quint8(0));
    // Must not wrap round to 4294967295.
    QCOMPARE(RegData(QVariantMap{{"regDocNumber", -1}}).regDocNumber(), 0u);
    // One above the largest quint32.
    QCOMPARE(RegData(QVariantMap{{"fiscalCode", "4294967296"}}).fiscalCode(), 0u);
    QVERIFY(!bad.toMap().contains("regDt"));
}

void TestRegData::parseResetsEverything()
{
    RegData reg = fullRecord();
    // Parsing replaces the record and does not merge into it: a key missing from the map resets
    // its field. With an empty map the outcome equals clean().
    reg.parseMap(QVariantMap());
    QCOMPARE(reg, RegData());

    reg = fullRecord();
    reg.clean();
    QCOMPARE(reg, RegData());

    // The assignment slices the record, so the calls below run the parameters' own versions and
    // not the result's overrides.
    CoreRegData params = fullRecord();
    params.parseMap(QVariantMap());
    QCOMPARE(params, CoreRegData());
}

void TestRegData::virtualDispatch()
{
    // Callers hold the record as its parameters or as a request.
    RegData reg = fullRecord();
    // A reference, not a copy: the object stays a full record, and the calls must reach its
    // overrides. Without virtual dispatch the fiscal sign and storage number would be missing from
    // the maps.
    CoreRegData &params = reg;
    QVERIFY(params.toMap().contains("fiscalCode"));
    QVERIFY(params.toExternalMap().contains("fsNumber"));
    QVERIFY(!params.toHtml().isEmpty());
    reg.setFsNumber(QString());
    QVERIFY(!params.isValid());

    IncomingReg &request = reg;
    // Called through the lowest layer, yet the keys of the top one are read. The serial number and
    // keys resource are absent from the map and so are reset.
    request.parseMap(QVariantMap{{"fsNumber", "77"}, {"fsFfd", 1}});
    QCOMPARE(reg.fsNumber(), QStringLiteral("77"));
    QCOMPARE(reg.fsFfd(), quint8(1));
    QCOMPARE(reg.serial(), QString());
    QCOMPARE(reg.keysResource(), quint16(0));
    request.clean();
    QCOMPARE(reg, RegData());
}

void TestRegData::htmlDefault()
{
    // An online record prints its operator, site and e-mail rows even with empty values. The rows
    // for taxes, box, cashier and reasons are absent because nothing is set.
    const QString expected =
        QStringLiteral("<p align=\"center\"><b></b></p>\n"
                       "<p align=\"center\">ИНН<b>: </b></p>\n"
                       "<p align=\"center\"></p>\n"
                       "<p align=\"center\"></p>\n"
                       "<p align=\"right\"></p>\n"
                       "<table align=\"center\" width=100%><tbody>\n"
                       "<tr><td>РНМ:</td><td align=\"right\"></td></tr>\n"
                       "<tr><td>ОФД:</td><td align=\"right\"></td></tr>\n"
                       "<tr><td>ОФД ИНН:</td><td align=\"right\"></td></tr>\n"
                       "<tr><td>САЙТ ФНС:</td><td align=\"right\"></td></tr>\n"
                       "<tr><td>Эл. почта</td><td align=\"right\"></td></tr>\n"
                       "<tr><td>ФФД ФН:</td><td align=\"right\"></td></tr>\n"
                       "<tr><td>ФФД ККТ:</td><td align=\"right\"></td></tr>\n"
                       "<tr><td>ФФД :</td><td align=\"right\"></td></tr>\n"
                       "<tr><td>Дата регистрации:</td><td align=\"right\"></td></tr>\n"
                       "</tbody></table><hr>");
    QCOMPARE(RegData().toHtml(), expected);
    QCOMPARE(lines(expected).size(), 16);
}

void TestRegData::htmlOfflineOnly()
{
    // Every conditional line left out: twelve lines, eleven line feeds.
    RegData reg;
    reg.setOfflineMode(true);
    // A box number of blanks alone counts as empty, so its row stays out.
    reg.setBoxId(QStringLiteral("   "));
    const QString expected =
        QStringLiteral("<p align=\"center\"><b></b></p>\n"
                       "<p align=\"center\">ИНН<b>: </b></p>\n"
                       "<p align=\"center\"></p>\n"
                       "<p align=\"center\"></p>\n"
                       "<p align=\"right\">АВТОНОМНО</p>\n"
                       "<table align=\"center\" width=100%><tbody>\n"
                       "<tr><td>РНМ:</td><td align=\"right\"></td></tr>\n"
                       "<tr><td>ФФД ФН:</td><td align=\"right\"></td></tr>\n"
                       "<tr><td>ФФД ККТ:</td><td align=\"right\"></td></tr>\n"
                       "<tr><td>ФФД :</td><td align=\"right\"></td></tr>\n"
                       "<tr><td>Дата регистрации:</td><td align=\"right\"></td></tr>\n"
                       "</tbody></table><hr>");
    const QString html = reg.toHtml();
    QCOMPARE(html, expected);
    QCOMPARE(html.count(QLatin1Char('\n')), 11);
    QVERIFY(!html.endsWith(QLatin1Char('\n')));
}

void TestRegData::htmlFullRecord()
{
    RegData reg = fullRecord();
    reg.setBoxId(QStringLiteral(" A-17 "));
    const QStringList html = lines(reg.toHtml());
    // The 16 lines of a default record plus four conditional rows: taxes, box, cashier and
    // reasons.
    QCOMPARE(html.size(), 20);
    QCOMPARE(html.at(0), QStringLiteral("<p align=\"center\"><b>ООО Ромашка</b></p>"));
    QCOMPARE(html.at(1), QStringLiteral("<p align=\"center\">ИНН<b>: 1234567894</b></p>"));
    QCOMPARE(html.at(2), QStringLiteral("<p align=\"center\">г. Москва, ул. Тверская, 1</p>"));
    QCOMPARE(html.at(3), QStringLiteral("<p align=\"center\">Магазин</p>"));
    QCOMPARE(html.at(4),
             QStringLiteral("<p align=\"right\">АВТ.РЕЖ, ШФД, АС БСО, ККТ ДЛЯ ИНТЕРНЕТ</p>"));
    QCOMPARE(html.at(5), QStringLiteral("<table align=\"center\" width=100%><tbody>"));
    QCOMPARE(html.at(6), ROW.arg("РНМ:", REG_NUMBER));
    QCOMPARE(html.at(7), ROW.arg("СНО:", "ОСН, ПАТЕНТ"));
    QCOMPARE(html.at(8), ROW.arg("ОФД:", "Оператор"));
    QCOMPARE(html.at(9), ROW.arg("ОФД ИНН:", "7704211201"));
    QCOMPARE(html.at(10), ROW.arg("САЙТ ФНС:", "www.nalog.gov.ru"));
    QCOMPARE(html.at(11), ROW.arg("Эл. почта", "shop@example.org"));
    QCOMPARE(html.at(12), ROW.arg("ФФД ФН:", "1.2"));
    QCOMPARE(html.at(13), ROW.arg("ФФД ККТ:", "1.1"));
    QCOMPARE(html.at(14), ROW.arg("ФФД :", "1.2"));
    // The blanks are printed as stored; trimming serves just to decide whether the row appears.
    QCOMPARE(html.at(15), ROW.arg("АВТОМАТ:", " A-17 "));
    QCOMPARE(html.at(16), ROW.arg("Регистрировал:", "Иванов И.И."));
    // The date in the time's own offset: 23:15 at +03:00 is still the first of March.
    QCOMPARE(html.at(17), ROW.arg("Дата регистрации:", "01.03.2023"));
    // Reasons print as bit positions counted from one, so bit 1 gives 2 and bit 31 gives 32.
    QCOMPARE(html.at(18), ROW.arg("Причины перерегистрации:", "2, 32"));
    QCOMPARE(html.at(19), QStringLiteral("</tbody></table><hr>"));
}

void TestRegData::htmlModeList_data()
{
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<quint32>("conditions");
    QTest::addColumn<QString>("modes");

    QTest::newRow("none") << 0u << 0u << "";
    QTest::newRow("offline") << quint32(IncomingReg::OfflineMode) << 0u << "АВТОНОМНО";
    QTest::newRow("offline with usage") << quint32(IncomingReg::OfflineMode)
                                        << quint32(fdf::ServicesOnly) << "АВТОНОМНО, ККТ ДЛЯ УСЛУГ";
    QTest::newRow("automatic") << quint32(IncomingReg::AutoMode)
                               << quint32(fdf::FosaCashbox | fdf::InternetOnly)
                               << "АВТ.РЕЖ, АС БСО, ККТ ДЛЯ ИНТЕРНЕТ";
    // 7 sets the three mode bits together. The texts follow a fixed order with offline in the
    // middle.
    QTest::newRow("all modes") << 7u << 0u << "АВТ.РЕЖ, АВТОНОМНО, ШФД";
    // With no mode bits the list must start with a usage text and no leading comma.
    QTest::newRow("usage only") << 0u << quint32(fdf::Wholesale | fdf::ExternalPrinter)
                                << "ПРИНТЕР В АВТОМАТЕ, ККТ В ОПТ. ТОРГОВЛЕ С ОРГ. И ИП";
}

void TestRegData::htmlModeList()
{
    QFETCH(quint32, flags);
    QFETCH(quint32, conditions);
    QFETCH(QString, modes);

    RegData reg;
    reg.setFlags(flags);
    reg.setExtFlags(conditions);
    // The mode paragraph is the fifth line and is printed even when the list is empty, so the
    // index holds for any row of the table.
    QCOMPARE(lines(reg.toHtml()).at(4), QStringLiteral("<p align=\"right\">%1</p>").arg(modes));
}

void TestRegData::htmlConditionalRows_data()
{
    QTest::addColumn<RegData>("reg");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("value");

    // Starts from a default record, unlike the helper in the equality table, so a row appears
    // because of the one change made here.
    auto with = [](auto change) {
        RegData reg;
        change(reg);
        return reg;
    };
    QTest::newRow("no taxes") << RegData() << "СНО:" << false << "";
    // The row depends on the tax bits being non-zero, not on having a name to show, so it is
    // printed with an empty value.
    QTest::newRow("unnamed tax bit")
        << with([](RegData &r) { r.setTaxes(0x40); }) << "СНО:" << true << "";
    QTest::newRow("simplified") << with([](RegData &r) { r.setTaxes(fdf::TaxUsnIncome); })
                                << "СНО:" << true << "УСН доход";
    QTest::newRow("blank box") << with([](RegData &r) { r.setBoxId("  "); }) << "АВТОМАТ:" << false
                               << "";
    QTest::newRow("no cashier") << RegData() << "Регистрировал:" << false << "";
    // Unlike the box number, a cashier of blanks alone is not treated as empty and is printed
    // unchanged.
    QTest::newRow("blank cashier")
        << with([](RegData &r) { r.setCashier(" "); }) << "Регистрировал:" << true << " ";
    QTest::newRow("initial registration") << RegData() << "Причины перерегистрации:" << false << "";
    // Bits 0 and 31 are set, the two ends of the 32-bit mask, and print as 1 and 32. A loop that
    // stops one bit early loses the second number.
    QTest::newRow("last reason bit")
        << with([](RegData &r) { r.setReasons(QFlags<fdf::Reason>::fromInt(0x80000001u)); })
        << "Причины перерегистрации:" << true << "1, 32";
    QTest::newRow("FFD 2") << with([](RegData &r) { r.setFfd(2); }) << "ФФД :" << true << "";
    QTest::newRow("FFD 1.05") << with([](RegData &r) { r.setCashboxFfd(1); }) << "ФФД ККТ:" << true
                              << "1.05";
    // The operator's name is set, so the missing row is due to the offline flag and not to an
    // empty value.
    QTest::newRow("offline hides the operator") << with([](RegData &r) {
        r.setOfflineMode(true);
        r.setOfdName("Оператор");
    }) << "ОФД:" << false << "";
    QTest::newRow("online shows the e-mail")
        << with([](RegData &r) { r.setEmail("a@b.ru"); }) << "Эл. почта" << true << "a@b.ru";
    // One second before midnight UTC: converting to a zone east of it would print 01.01.2023.
    QTest::newRow("date in UTC") << with(
        [](RegData &r) { r.setRegDt(QDateTime(QDate(2022, 12, 31), QTime(23, 59, 59), Qt::UTC)); })
                                 << "Дата регистрации:" << true << "31.12.2022";
}

void TestRegData::htmlConditionalRows()
{
    QFETCH(RegData, reg);
    QFETCH(QString, label);
    QFETCH(bool, present);
    QFETCH(QString, value);

    // The label is matched together with its enclosing cell, so text elsewhere in a row cannot be
    // mistaken for it.
    const QString prefix = QStringLiteral("<tr><td>%1</td>").arg(label);
    const QStringList rows = lines(reg.toHtml()).filter(prefix);
    // For an absent row the value column is ignored.
    if (!present) {
        QVERIFY(rows.isEmpty());
        return;
    }
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first(), ROW.arg(label, value));
}

void TestRegData::htmlEscapesFields()
{
    RegData reg;
    reg.setOwnerName(QStringLiteral("<script>alert(1)</script>"));
    reg.setAddress(QStringLiteral("\"Дом\" & <сад>"));
    // Would be filled in by a later arg() call if the page were built by chained substitutions.
    reg.setPlace(QStringLiteral("%1 %2"));
    reg.setCashier(QStringLiteral("</td><td>"));
    const QStringList html = lines(reg.toHtml());
    QCOMPARE(
        html.at(0),
        QStringLiteral("<p align=\"center\"><b>&lt;script&gt;alert(1)&lt;/script&gt;</b></p>"));
    QCOMPARE(html.at(2),
             QStringLiteral("<p align=\"center\">&quot;Дом&quot; &amp; &lt;сад&gt;</p>"));
    // Placeholders inside a field stay literal text.
    QCOMPARE(html.at(3), QStringLiteral("<p align=\"center\">%1 %2</p>"));
    // value(0) yields an empty string when no line matches, so a missing row shows up as a failed
    // comparison instead of an out-of-range access.
    QCOMPARE(html.filter("Регистрировал").value(0),
             ROW.arg("Регистрировал:", "&lt;/td&gt;&lt;td&gt;"));
}

// Runs the tests without a GUI application object, so no display is needed. The include that
// follows brings in the moc output, which is required because the Q_OBJECT class is declared in a
// source file.
QTEST_GUILESS_MAIN(TestRegData)
#include "tst_regdata.moc"
