/*
 * Tests a label check request, LabelCheckData, and its outcome, LabelCheckResult, in the forms
 * they travel in: variant maps, TLV records and raw bytes. Request tests start from the map of
 * validRequest() or a small one of their own, then check the validity code and message, the map,
 * the records or the list of copies with another status. Result tests build a result from a
 * request, a map or setters, feed it storage records through parseB6 and check what it writes
 * back. Expected records are given as hex, so tag order, lengths and byte order are fixed too.
 * Logged warnings collect in one shared list, which has to be cleared before a test looks at it.
 */
#include <QtTest>

#include <QBuffer>
#include <QDataStream>

#include "data/labelcheckdata.h"
#include "data/labelcheckresult.h"
#include "tests/testsupport.h"

namespace {

// Built from its code because the separator is not printable. It must stay above GS1_M, which
// appends it: constants of one source file are initialised in the order of their definition. Both
// GS1 samples hold 01 with the number 04600000000008 and 21 with the serial ABC123. EAN13 is the
// same number without the leading zero.
const QString GS = QString(QChar(0x1D));

// GS1 code with a 93 check part: kind 1305, ready for the storage's check.
const QString GS1_M = QStringLiteral("010460000000000821ABC123") + GS + QStringLiteral("93Ab1z");
// GS1 code without a check part: kind 1304.
const QString GS1_0 = QStringLiteral("010460000000000821ABC123");
// EAN-13 with a right check digit: kind 1302.
const QString EAN13 = QStringLiteral("4600000000008");

// The texts are compared with what validation reports, so spacing counts: the blank after the
// bracket in "( мера" and the two blanks before "имеет" in the text for 1291 belong to them.
const QString MSG_NO_LABEL = QStringLiteral("В запросе нет марки");
const QString MSG_2003 = QStringLiteral(
    "Реквизит 2003 (планируемый статус товара) отсутствует или имеет некорректное значение");
const QString MSG_2108 = QStringLiteral(
    "Реквизит 2108 ( мера количества предмета расчета) отсутствует или имеет некорректное "
    "значение");
const QString MSG_1291 = QStringLiteral(
    "Реквизит 1291 ( дробное количество маркированного товара)  имеет некорректное значение");
const QString MSG_1023 = QStringLiteral(
    "Реквизит 1023 (количество предмета расчета) отсутствует или имеет некорректное значение");

// Has the shape in which both classes read and write a fraction, so it serves as input and as
// expected output. Nothing is checked here, which lets rows pass bad pairs such as 2/2 or 0/3.
QVariantMap fraction(qint64 nominator, qint64 denominator)
{
    return {{QStringLiteral("nominator"), nominator}, {QStringLiteral("denominator"), denominator}};
}

// Map form of a quantity: rm is the multiplier and value the count of its parts, both kept as
// text. For example rm 1000 with value 2500 is 2.5, and rm 1 with value 100000 is a hundred
// thousand whole units.
QVariantMap quantityMap(const char *rm, const char *value)
{
    return {{QStringLiteral("rm"), QString::fromLatin1(rm)},
            {QStringLiteral("value"), QString::fromLatin1(value)}};
}

// A request that passes every rule.
QVariantMap validRequest()
{
    // The keys must match those the request reads letter for letter, excpectedStatus included.
    // Under another spelling the status would count as missing and every row built on this map
    // would fail with 1304. The fraction is left out, so quantity alone decides here.
    return {{QStringLiteral("rawLabel"), GS1_M},
            {QStringLiteral("excpectedStatus"), 1},
            {QStringLiteral("unit"), 0},
            {QStringLiteral("quantity"), QStringLiteral("1")}};
}

// Joins the records in list order without any separator, so a comparison of the result also
// catches records that are swapped, missing or extra.
QByteArray rawForm(const Stlv &records)
{
    QByteArray raw;
    for (const Tlv &tlv : records)
        raw += tlv.toRawData();
    return raw;
}

// Reads the records of a storage answer as they come off the wire.
Stlv readRecords(const QByteArray &raw)
{
    // QBuffer takes a pointer to a non-const array, hence the copy. It is declared before the
    // buffer so that it outlives it.
    QByteArray data = raw;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QDataStream stream(&buffer);
    // QDataStream is big-endian by default, while tags and lengths are little-endian here: the
    // bytes 34 08 stand for 0x0834, which is 2100.
    stream.setByteOrder(QDataStream::LittleEndian);
    Stlv records;
    // Runs until the bytes are used up, so the input has to consist of whole records; a cut one at
    // the end would still be appended.
    while (!stream.atEnd()) {
        Tlv tlv;
        stream >> tlv;
        records << tlv;
    }
    return records;
}

// Shared by the whole run and filled by each warning, so a test that inspects it must clear it
// right before the call it is interested in.
QStringList capturedWarnings;

void captureWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Messages of other types are dropped here, as nothing prints them or hands them to an earlier
    // handler.
    if (type == QtWarningMsg)
        capturedWarnings << message;
}

} // namespace

// QtTest finds the tests through the meta-object, so they must be private slots. It runs them in
// the order of declaration, and a slot with the suffix _data supplies the rows for the slot of the
// same name without it.
class TestLabelCheck : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    // request
    void validation_data();
    void validation();
    void labelWithoutCheckPart();
    void labelKeys_data();
    void labelKeys();
    void mapForm();
    void mapRoundTrip_data();
    void mapRoundTrip();
    void requestTlv_data();
    void requestTlv();
    void statusAlternatives_data();
    void statusAlternatives();
    void requestMoves();

    // result
    void resultFromRequest();
    void resultDefaults();
    void resultQuantityForms();
    void resultParseMapDefaults();
    void productId_data();
    void productId();
    void parseB6();
    void parseB6Empty();
    void parseB6WrongLengths();
    void resultTlv_data();
    void resultTlv();
    void resultMapRoundTrip();
    void resultMoves();
};

// QtTest calls this once before the first test. The handler stays for the whole run and takes the
// place of QtTest's own, so warnings no longer show up in the test log. Failed QCOMPARE and
// QVERIFY checks are still reported, since they do not go through message handlers.
void TestLabelCheck::initTestCase()
{
    testsupport::useCLocale();
    // The recognisers log every attempt; keep the warnings for the tests that look at them.
    qInstallMessageHandler(captureWarnings);
}

// ---- request

void TestLabelCheck::validation_data()
{
    // Each row streams its values in the order of these columns and with exactly these types. Code
    // 0 with an empty message stands for a valid request.
    QTest::addColumn<QVariantMap>("changes");
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    const QStringList none;
    QTest::newRow("valid") << QVariantMap() << none << 0 << QString();
    QTest::newRow("no label") << QVariantMap() << QStringList{"rawLabel"} << 53 << MSG_NO_LABEL;
    QTest::newRow("blank label") << QVariantMap{{"rawLabel", "   "}} << none << 53 << MSG_NO_LABEL;
    // Presence of the key decides, not its content: an empty rawLabel is still taken, and the good
    // code under label is not used as a fallback.
    QTest::newRow("empty rawLabel beats label")
        << QVariantMap{{"rawLabel", ""}, {"label", GS1_M}} << none << 53 << MSG_NO_LABEL;
    QTest::newRow("unknown code kind is checkable")
        << QVariantMap{{"rawLabel", "abc"}} << none << 0 << QString();

    // status: checked before unit and quantity
    QTest::newRow("status 0") << QVariantMap{{"excpectedStatus", 0}, {"unit", 1}} << none << 1304
                              << MSG_2003;
    QTest::newRow("status missing")
        << QVariantMap() << QStringList{"excpectedStatus"} << 1304 << MSG_2003;
    QTest::newRow("status 7") << QVariantMap{{"excpectedStatus", 7}} << none << 1304 << MSG_2003;
    QTest::newRow("status 254") << QVariantMap{{"excpectedStatus", 254}} << none << 1304
                                << MSG_2003;
    QTest::newRow("status 5") << QVariantMap{{"excpectedStatus", 5}} << none << 0 << QString();
    QTest::newRow("status 6") << QVariantMap{{"excpectedStatus", 6}} << none << 0 << QString();
    // The status is narrowed to eight bits, so -1 becomes 255, which is an accepted status, while
    // 254 in the row above is not.
    QTest::newRow("status -1 is 255")
        << QVariantMap{{"excpectedStatus", -1}} << none << 0 << QString();
    // Text that is no number converts to 0, and 0 is refused like a missing status.
    QTest::newRow("status as text")
        << QVariantMap{{"excpectedStatus", "abc"}} << none << 1304 << MSG_2003;

    // unit
    QTest::newRow("unit 1") << QVariantMap{{"unit", 1}} << none << 1304 << MSG_2108;
    QTest::newRow("unit 13") << QVariantMap{{"unit", 13}} << none << 1304 << MSG_2108;
    QTest::newRow("unit 60") << QVariantMap{{"unit", 60}} << none << 1304 << MSG_2108;
    // Units are not a plain range: 0, 11, 83 and 255 pass in these tests, while 1, 13 and 60 are
    // refused.
    QTest::newRow("unit 83") << QVariantMap{{"unit", 83}} << none << 0 << QString();
    QTest::newRow("unit 255") << QVariantMap{{"unit", 255}} << none << 0 << QString();
    // A missing unit is not taken as 0, even when fraction and quantity are both fine.
    QTest::newRow("unit missing, fraction and quantity given")
        << QVariantMap{{"fraction", fraction(1, 2)}, {"quantity", "1"}} << QStringList{"unit"}
        << 1304 << MSG_2108;

    // fraction against quantity
    QTest::newRow("fraction 1/2, quantity 1")
        << QVariantMap{{"fraction", fraction(1, 2)}} << none << 0 << QString();
    // The map form is read at its own scale: 100000 whole units, not 1.00000.
    QTest::newRow("fraction 1/2, 100000 whole units in the map form")
        << QVariantMap{{"fraction", fraction(1, 2)}, {"quantity", quantityMap("1", "100000")}}
        << none << 1304 << MSG_1291;
    // With a fraction the quantity must equal 1 by value, whatever its scale: 100000 parts of
    // 1/100000 pass just as 1000 parts of 1/1000 do below.
    QTest::newRow("fraction 1/2, quantity 1 in the map form")
        << QVariantMap{{"fraction", fraction(1, 2)}, {"quantity", quantityMap("100000", "100000")}}
        << none << 0 << QString();
    // 20 of 20 would make 1, yet it is reported as a bad quantity. The multipliers accepted in the
    // other rows, 1, 1000 and 100000, are powers of ten.
    QTest::newRow("quantity in a map form of multiplier 20")
        << QVariantMap{{"quantity", quantityMap("20", "20")}} << none << 1304 << MSG_1023;
    QTest::newRow("fraction 1/2, quantity 1.000 rescaled")
        << QVariantMap{{"fraction", fraction(1, 2)}, {"quantity", quantityMap("1000", "1000")}}
        << none << 0 << QString();
    // Zero is reported as a bad quantity (1023) and not as a fraction mismatch (1291): the
    // quantity has to be positive before it is compared with 1.
    QTest::newRow("fraction 1/2, quantity 0")
        << QVariantMap{{"fraction", fraction(1, 2)}, {"quantity", "0"}} << none << 1304 << MSG_1023;
    QTest::newRow("fraction 1/2, quantity 2")
        << QVariantMap{{"fraction", fraction(1, 2)}, {"quantity", "2"}} << none << 1304 << MSG_1291;
    QTest::newRow("fraction 1/2, no quantity")
        << QVariantMap{{"fraction", fraction(1, 2)}} << QStringList{"quantity"} << 1304 << MSG_1023;
    // The quantity is a valid 1 here, so the fault lies in the fraction itself: the nominator must
    // be at least 1 and below the denominator. 2/2 breaks the upper bound, 0/3 the lower one.
    QTest::newRow("fraction 2/2") << QVariantMap{{"fraction", fraction(2, 2)}} << none << 1304
                                  << MSG_1291;
    QTest::newRow("fraction 0/3") << QVariantMap{{"fraction", fraction(0, 3)}} << none << 1304
                                  << MSG_1291;

    // quantity
    QTest::newRow("quantity 0") << QVariantMap{{"quantity", "0"}} << none << 1304 << MSG_1023;
    QTest::newRow("quantity negative")
        << QVariantMap{{"quantity", "-1,5"}} << none << 1304 << MSG_1023;
    // Only text or the map form counts as a quantity. A plain integer 3 is treated like a missing
    // one and not read as 3.
    QTest::newRow("quantity as a number")
        << QVariantMap{{"quantity", 3}} << none << 1304 << MSG_1023;
    QTest::newRow("quantity unreadable")
        << QVariantMap{{"quantity", "x"}} << none << 1304 << MSG_1023;
    QTest::newRow("quantity missing")
        << QVariantMap() << QStringList{"quantity"} << 1304 << MSG_1023;
    QTest::newRow("quantity with comma")
        << QVariantMap{{"quantity", "0,001"}} << none << 0 << QString();
    // Seven decimals are fine as long as those beyond the fifth are zeros, because nothing is lost
    // at the scale of 100000.
    QTest::newRow("quantity, zeros beyond five decimals")
        << QVariantMap{{"quantity", "1.0000000"}} << none << 0 << QString();
    // The sixth decimal cannot be held at that scale. This is a format error with code 2 and its
    // own text, not the 1304 given for a quantity that is read but not allowed.
    QTest::newRow("quantity, six decimals")
        << QVariantMap{{"quantity", "1.000001"}} << none << 2
        << QStringLiteral("Некорректный формат суммы: quantity");
}

void TestLabelCheck::validation()
{
    QFETCH(QVariantMap, changes);
    QFETCH(QStringList, removed);
    QFETCH(int, code);
    QFETCH(QString, message);

    QVariantMap map = validRequest();
    // Keys are removed before the changes go in, so a key named in both would end up present with
    // the changed value.
    for (const QString &key : removed)
        map.remove(key);
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        map.insert(it.key(), it.value());

    const LabelCheckData request(map);
    // The short isValid() must agree with the form that reports a code and a message.
    QCOMPARE(request.isValid(), code == 0);
    testsupport::verifyValidity(request, code, message);
}

void TestLabelCheck::labelWithoutCheckPart()
{
    // A GS1.M code that carries neither 91 and 92 nor 93 cannot be checked by the storage.
    LabelCheckData request(validRequest());
    // The kind 1305 is forced on a text without a check part. Parsing the same text gives 1304, so
    // this state cannot be reached through the map.
    request.setLabelCode(LabelCode(GS1_0, 1305, GS1_0));
    // Preset to the success values, so the comparisons below prove that the call really filled
    // both outputs.
    CoreApiConst::ErrorCode code = CoreApiConst::Ok;
    QString message;
    QVERIFY(!request.isValid(code, message));
    QCOMPARE(int(code), 53);
    QCOMPARE(message, MSG_NO_LABEL);
    // An invalid request yields no records and no alternatives, so callers get empty lists here
    // and no partial data.
    QVERIFY(request.toTlv().isEmpty());
    QVERIFY(request.statusAlternatives().isEmpty());
}

void TestLabelCheck::labelKeys_data()
{
    // Request and result are built from the same map but have separate expectations, because they
    // strip leading separators differently.
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("resultRaw");
    QTest::addColumn<int>("resultType");

    QTest::newRow("rawLabel") << QVariantMap{{"rawLabel", GS1_M}} << GS1_M << 1305 << GS1_M << 1305;
    QTest::newRow("label") << QVariantMap{{"label", GS1_M}} << GS1_M << 1305 << GS1_M << 1305;
    QTest::newRow("rawLabel wins")
        << QVariantMap{{"rawLabel", EAN13}, {"label", GS1_M}} << EAN13 << 1302 << EAN13 << 1302;
    QTest::newRow("one separator")
        << QVariantMap{{"rawLabel", GS + GS1_M}} << GS1_M << 1305 << GS1_M << 1305;
    QTest::newRow("two separators")
        << QVariantMap{{"rawLabel", GS + GS + EAN13}} << EAN13 << 1302 << EAN13 << 1302;
    // The request drops one separator more than the result: the fourth survives in the
    // request, the third in the result, and the text is no EAN-13 any more.
    QTest::newRow("three separators")
        << QVariantMap{{"rawLabel", GS + GS + GS + EAN13}} << EAN13 << 1302 << GS + EAN13 << 1300;
    QTest::newRow("four separators") << QVariantMap{{"rawLabel", GS + GS + GS + GS + EAN13}}
                                     << GS + EAN13 << 1300 << GS + GS + EAN13 << 1300;
    // Without a label key the code is still there, with an empty text and kind 1300, the kind of
    // unrecognised text as well.
    QTest::newRow("neither key") << QVariantMap{{"mode", 1}} << QString() << 1300 << QString()
                                 << 1300;
}

void TestLabelCheck::labelKeys()
{
    QFETCH(QVariantMap, map);
    QFETCH(QString, raw);
    QFETCH(int, type);
    QFETCH(QString, resultRaw);
    QFETCH(int, resultType);

    const LabelCheckData request(map);
    QCOMPARE(request.rawLabel(), raw);
    QCOMPARE(request.labelCode().type(), type);

    const LabelCheckResult result(map);
    QCOMPARE(result.rawLabel(), resultRaw);
    QCOMPARE(result.labelCode().type(), resultType);
}

void TestLabelCheck::mapForm()
{
    // Status and flags are written even at 0. The other keys are left out until a value is set,
    // which keeps "not given" apart from 0.
    QCOMPARE(LabelCheckData().toMap(), (QVariantMap{{"excpectedStatus", 0}, {"checkFlags", 0}}));

    LabelCheckData request;
    // The setter strips the leading separator just as reading from a map does, so the expected map
    // holds GS1_M alone.
    request.setRawLabel(GS + GS1_M);
    request.setExcpectedStatus(fdf::LpsUndefined);
    request.setMode(3);
    request.setQuantity(FixNumber(100000, qint64(100000)));
    request.setUnit(fdf::ItemUnit::Kilogram);
    QuantityFraction quarter;
    quarter.setNominator(1);
    quarter.setDenominator(4);
    request.setFraction(quarter);
    // The two flags together give the 0x22 expected under checkFlags.
    request.setCheckFlags(LabelCheckData::SkipFsWrong | LabelCheckData::SkipB5);

    const QVariantMap expected{{"rawLabel", GS1_M}, {"excpectedStatus", 255},
                               {"mode", 3},         {"quantity", quantityMap("100000", "100000")},
                               {"unit", 11},        {"fraction", fraction(1, 4)},
                               {"checkFlags", 0x22}};
    QCOMPARE(request.toMap(), expected);

    // A code of an invalid kind is not written, so the parsed request has none.
    request.setLabelCode(LabelCode(GS1_M, 1326, GS1_0));
    QVERIFY(!request.toMap().contains("rawLabel"));
    QVERIFY(!LabelCheckData(request.toMap()).labelCode().isValid());
    QCOMPARE(LabelCheckData(request.toMap()).rawLabel(), QString());
}

void TestLabelCheck::mapRoundTrip_data()
{
    QTest::addColumn<QVariantMap>("map");

    QTest::newRow("valid") << validRequest();
    QVariantMap full = validRequest();
    full.insert("mode", 2);
    full.insert("fraction", fraction(1, 3));
    full.insert("checkFlags", -1); // every bit, the unused ones too
    full.insert("unit", 255);
    QTest::newRow("full") << full;
    // Reading and writing do not validate: status 9, quantity -2 and the missing unit have to
    // survive the trip, so that a later check can still report them.
    QTest::newRow("invalid kept as read")
        << QVariantMap{{"rawLabel", EAN13}, {"excpectedStatus", 9}, {"quantity", "-2"}};
}

void TestLabelCheck::mapRoundTrip()
{
    QFETCH(QVariantMap, map);
    const LabelCheckData request(map);
    const LabelCheckData again(request.toMap());
    // Equality alone could miss a member that is left out of operator==, so the two written maps
    // are compared as well.
    QCOMPARE(again, request);
    QCOMPARE(again.toMap(), request.toMap());
}

void TestLabelCheck::requestTlv_data()
{
    // A record is a two-byte tag, a two-byte length and the value, numbers low byte first: d307
    // 0100 01 is tag 0x07d3 = 2003, length 1, value 1. In the first row the value of 1023 is 05,
    // the number of decimals, then f04902 = 0x0249f0 = 150000, which makes 1.5.
    QTest::addColumn<QVariantMap>("changes");
    QTest::addColumn<QByteArray>("raw");

    // 2003 = 01, 2102 = mode, 2108 = unit, then 1023 as FVLN or 1291 {1293, 1294}.
    QTest::newRow("quantity 1.5 at 5 digits") << QVariantMap{{"quantity", "1.5"}}
                                              << QByteArray::fromHex("d307010001"
                                                                     "3608010000"
                                                                     "3c08010000"
                                                                     "ff03040005f04902");
    // The quantity comes with three decimals, 2500 of 1000, but is sent with five: 90d003 is
    // 0x03d090 = 250000.
    QTest::newRow("quantity 2.500 as map, mode 7, unit kg, status 4")
        << QVariantMap{{"quantity", quantityMap("1000", "2500")},
                       {"mode", 7},
                       {"unit", 11},
                       {"excpectedStatus", 4}}
        << QByteArray::fromHex("d307010004"
                               "3608010007"
                               "3c0801000b"
                               "ff0304000590d003");
    // The fraction takes the place of 1023. Record 1291 has length 0x0a = 10, which covers the two
    // nested records of five bytes each, 1293 = 1 and 1294 = 4.
    QTest::newRow("fraction 1/4") << QVariantMap{{"fraction", fraction(1, 4)}}
                                  << QByteArray::fromHex("d307010001"
                                                         "3608010000"
                                                         "3c08010000"
                                                         "0b050a00"
                                                         "0d05010001"
                                                         "0e05010004");
    QTest::newRow("invalid") << QVariantMap{{"unit", 60}} << QByteArray();
}

void TestLabelCheck::requestTlv()
{
    QFETCH(QVariantMap, changes);
    QFETCH(QByteArray, raw);

    QVariantMap map = validRequest();
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        map.insert(it.key(), it.value());
    const Stlv records = LabelCheckData(map).toTlv();
    // Compared as hex so that a failure prints readable bytes.
    QCOMPARE(rawForm(records).toHex(), raw.toHex());
    // The nested 1293 and 1294 are part of 1291 and do not count, so a valid request has four
    // records with either a quantity or a fraction.
    QCOMPARE(records.size(), raw.isEmpty() ? 0 : 4);
}

void TestLabelCheck::statusAlternatives_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QList<int>>("alternatives");

    // 1 and 2 stand in for each other, as do 3 and 4, and 255 comes last as the catch-all. The
    // order of the list is part of the expectation.
    QTest::newRow("1") << 1 << QList<int>{2, 255};
    QTest::newRow("2") << 2 << QList<int>{1, 255};
    QTest::newRow("3") << 3 << QList<int>{4, 255};
    QTest::newRow("4") << 4 << QList<int>{3, 255};
    QTest::newRow("255") << 255 << QList<int>{1, 2, 3, 4};
    // 5 and 6 are valid but have no substitute, so their list is empty just like that of an
    // invalid request.
    QTest::newRow("5") << 5 << QList<int>{};
    QTest::newRow("6") << 6 << QList<int>{};
    QTest::newRow("invalid status") << 0 << QList<int>{};
}

void TestLabelCheck::statusAlternatives()
{
    QFETCH(int, status);
    QFETCH(QList<int>, alternatives);

    QVariantMap map = validRequest();
    map.insert("excpectedStatus", status);
    // Mode and flags get values other than the defaults, so a copy that lost them would be
    // noticed.
    map.insert("mode", 9);
    map.insert("checkFlags", 0x11);
    const LabelCheckData request(map);

    const QList<LabelCheckData> copies = request.statusAlternatives();
    QList<int> statuses;
    for (const LabelCheckData &copy : copies) {
        statuses << int(copy.excpectedStatus());
        // Everything else is the request's.
        QCOMPARE(LabelCheckData(copy, request.excpectedStatus()), request);
        QCOMPARE(copy.rawLabel(), request.rawLabel());
        QCOMPARE(copy.mode(), quint8(9));
        QCOMPARE(int(copy.checkFlags().toInt()), 0x11);
    }
    QCOMPARE(statuses, alternatives);
}

void TestLabelCheck::requestMoves()
{
    const LabelCheckData filled(validRequest());
    // A copy is moved from, which leaves filled intact as the reference for the comparisons.
    LabelCheckData source(filled);
    LabelCheckData moved(std::move(source));
    QCOMPARE(moved, filled);
    // After move construction the optional members of the source are empty, while the plain status
    // keeps its value. A moved-from request is therefore not equal to a default one.
    QVERIFY(!source.quantity().has_value());
    QVERIFY(!source.unit().has_value());
    QCOMPARE(source.rawLabel(), QString());
    QCOMPARE(source.excpectedStatus(), fdf::LpsPieceSold);

    // Move assignment exchanges the optional members and copies the plain ones.
    LabelCheckData other;
    QuantityFraction half;
    half.setNominator(1);
    half.setDenominator(2);
    other.setFraction(half);
    other.setExcpectedStatus(fdf::LpsPieceReturned);
    LabelCheckData target(filled);
    target = std::move(other);
    QCOMPARE(target.excpectedStatus(), fdf::LpsPieceReturned);
    QCOMPARE(target.fraction(), std::optional<QuantityFraction>(half));
    QVERIFY(!target.quantity().has_value());
    // Reading other after the move is intended: the exchange leaves it with the quantity and label
    // that target held before.
    QCOMPARE(other.quantity(), filled.quantity());
    QCOMPARE(other.rawLabel(), GS1_M);

    target.clean();
    QCOMPARE(target, LabelCheckData());
}

// ---- result

void TestLabelCheck::resultFromRequest()
{
    QVariantMap map = validRequest();
    // Without the label key the request carries an empty code of kind 1300, which is the case the
    // derived values below are checked for.
    map.remove("rawLabel");
    map.insert("mode", 4);
    map.insert("excpectedStatus", 2);
    const LabelCheckData request(map);
    const LabelCheckResult result(request);

    // The expected status of the request, 2, becomes the actual status of the result.
    QCOMPARE(result.actualStatus(), fdf::LpsMeasuredSold);
    QCOMPARE(result.mode(), quint8(4));
    QCOMPARE(result.quantity(), request.quantity());
    QCOMPARE(result.unit(), request.unit());
    // Neither the code type nor the product id has been set, so both getters work them out from
    // the label. Derived values are not written to the map, as the checks below show.
    QCOMPARE(result.lct2100(), fdf::LctUnrecognized);
    QCOMPARE(result.productId(), QString());
    QVERIFY(!result.toMap().contains("rawLabel"));
    QVERIFY(!result.toMap().contains("lct2100"));
    QVERIFY(!result.toMap().contains("productId"));
    // The label is present, if empty: a result with no label differs.
    LabelCheckResult withoutLabel(result);
    withoutLabel.setLabelCode(std::nullopt);
    QVERIFY(withoutLabel != result);

    // The braces matter: with round brackets this line would declare a function instead of a
    // variable.
    const LabelCheckResult gs1{LabelCheckData(validRequest())};
    QCOMPARE(gs1.rawLabel(), GS1_M);
    QCOMPARE(gs1.toMap().value("rawLabel").toString(), GS1_M);
    // Derived from the label again, this time from a GS1 code with a 93 part.
    QCOMPARE(gs1.lct2100(), fdf::LctCheck4);
    QCOMPARE(gs1.calc2115(), gs1.labelCode().calc2115());
}

void TestLabelCheck::resultDefaults()
{
    const LabelCheckResult result;
    // These five keys are written even for an untouched result. Note the nonzero defaults, 1 for
    // st2109 and 5 for reqResult.
    QCOMPARE(result.toMap(), (QVariantMap{{"actualStatus", 0},
                                          {"clFlags", 0},
                                          {"st2109", 1},
                                          {"reqCode2105", 0},
                                          {"reqResult", 5}}));
    QCOMPARE(result.toExternalMap(), result.toMap());

    // Each setter moves a member off its default. An empty product id counts as stored, so clean()
    // has to drop it and not merely blank it.
    LabelCheckResult changed;
    changed.setSt2109(0);
    changed.setReqResult(0);
    changed.setLct2100(fdf::LctCheck88);
    changed.setProductId(QString());
    changed.clean();
    QCOMPARE(changed, result);
}

void TestLabelCheck::resultQuantityForms()
{
    LabelCheckResult result;
    result.setQuantity(FixNumber(100000, qint64(100000)));

    const QVariantMap internal = result.toMap();
    QCOMPARE(internal.value("quantity").toMap(), quantityMap("100000", "100000"));
    const QVariantMap external = result.toExternalMap();
    // The external form writes the quantity as text with all five decimals of its multiplier,
    // where the internal form keeps the multiplier and value pair.
    QCOMPARE(external.value("quantity"), QVariant(QStringLiteral("1.00000")));

    QCOMPARE(LabelCheckResult(internal).quantity(), result.quantity());
    QCOMPARE(LabelCheckResult(external).quantity(), result.quantity());
    // Reading the text gives the multiplier 100000 again, so nothing changes when a result passes
    // through the external form.
    QCOMPARE(LabelCheckResult(external).quantity()->multiplier(), 100000u);

    // The point stays a point whatever the locale.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // 1234567 parts of 1/100000 are 12.34567. A Russian locale would print a comma here if the
    // default locale were used for the text.
    result.setQuantity(FixNumber(100000, qint64(1234567)));
    QCOMPARE(result.toExternalMap().value("quantity").toString(), QStringLiteral("12.34567"));
    // Puts the default locale back for the tests that follow.
    testsupport::useCLocale();
}

void TestLabelCheck::resultParseMapDefaults()
{
    // The always-read keys give 0 when missing, not the defaults 1 and 5.
    const LabelCheckResult result(QVariantMap{{"rawLabel", EAN13}});
    QCOMPARE(result.st2109(), quint8(0));
    QCOMPARE(result.reqResult(), 0u);
    QCOMPARE(result.reqCode2105(), quint8(0));
    QVERIFY(!result.reqDt().isValid());
    QCOMPARE(result.labelCode().type(), 1302);
}

void TestLabelCheck::productId_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("productId");

    // A plain EAN-13 gives no product id, while the GS1 code with a check part gives its text up
    // to the separator. Text of an unknown kind is its own id.
    QTest::newRow("EAN-13") << EAN13 << QString();
    QTest::newRow("GS1.0") << GS1_0 << GS1_0;
    QTest::newRow("GS1.M") << GS1_M << GS1_0;
    QTest::newRow("unknown kind") << QStringLiteral("abc") << QStringLiteral("abc");
}

void TestLabelCheck::productId()
{
    QFETCH(QString, raw);
    QFETCH(QString, productId);

    LabelCheckResult result;
    result.setRawLabel(raw);
    QCOMPARE(result.productId(), productId);
    // The id was only derived so far, so it must not show up in the map.
    QVERIFY(!result.toMap().contains("productId"));

    // A stored id, an empty one too, wins and is written.
    result.setProductId(QString());
    QCOMPARE(result.productId(), QString());
    QCOMPARE(result.toMap().value("productId"), QVariant(QString()));
}

void TestLabelCheck::parseB6()
{
    const LabelCheckData request(validRequest());
    LabelCheckResult result(request);

    // The records of the storage's answer to B6, as they come after its verdict byte.
    const QByteArray answer = QByteArray::fromHex("3408010002" // 2100 code type 2
                                                  "35080300928031" // 2101 product id "ТА1" in CP866
                                                  "3608010006" // 2102 mode 6
                                                  "3908010003" // 2105 request code 3
                                                  "3d08010002" // 2109 status 2
                                                  "42080400"
                                                  "0427e765" // 2114 2024-03-05 14:07:00
                                                  "d507010000" // 2005 request result 0
                                                  "3a0801000f" // 2106: not part of the answer
                                                  "3d08010004"); // 2109 again, overwriting
    // Nine records, as the repeated 2109 is kept as a separate one and the last value wins only
    // when the result is filled.
    const Stlv records = readRecords(answer);
    QCOMPARE(records.size(), 9);

    // Drops what earlier tests logged, so that the search below sees the warnings of this parseB6
    // call alone.
    capturedWarnings.clear();
    // The flags come in as an argument, 1 | 2 | 4 = 7. The 2106 record with 0f must not replace
    // them.
    result.parseB6(CheckLabelFlags(ClfLabelChecked | ClfLabelValid | ClfStatusChecked), records);

    QCOMPARE(result.lct2100(), fdf::LctCheck88);
    QCOMPARE(result.productId(), QStringLiteral("ТА1"));
    QCOMPARE(result.mode(), quint8(6));
    QCOMPARE(result.reqCode2105(), quint8(3));
    QCOMPARE(result.st2109(), quint8(4));
    // 0427e765 read low byte first is 0x65e72704 = 1709647620 seconds since 1970, which is
    // 14:07:00 in UTC. The local time expected here shows the same clock reading.
    QCOMPARE(result.reqDt(), QDateTime(QDate(2024, 3, 5), QTime(14, 7), Qt::LocalTime));
    QCOMPARE(result.reqResult(), 0u);
    QCOMPARE(int(result.clFlags().toInt()), 0x07);
    // What the answer does not name stays as the request gave it.
    QCOMPARE(result.actualStatus(), fdf::LpsPieceSold);
    QCOMPARE(result.quantity(), request.quantity());
    QCOMPARE(result.rawLabel(), GS1_M);

    // Known tags are logged as the tag and the value in hex, others as UNKNOWN TAG. The lines are
    // joined because only their content matters, not their order.
    const QString all = capturedWarnings.join(QLatin1Char('\n'));
    QVERIFY2(all.contains(QStringLiteral("2100: 02")), qPrintable(all));
    QVERIFY2(all.contains(QStringLiteral("2101: 928031")), qPrintable(all));
    QVERIFY2(all.contains(QStringLiteral("2114: 0427e765")), qPrintable(all));
    QVERIFY2(all.contains(QStringLiteral("UNKNOWN TAG: 2106")), qPrintable(all));
    QVERIFY2(!all.contains(QStringLiteral("UNKNOWN TAG: 2109")), qPrintable(all));

    // The stored values are written to the map and read back.
    const QVariantMap map = result.toMap();
    QCOMPARE(map.value("lct2100"), QVariant(2));
    QCOMPARE(map.value("productId").toString(), QStringLiteral("ТА1"));
    QCOMPARE(map.value("reqDt").toString(), QStringLiteral("2024-03-05T14:07:00Z"));
    QCOMPARE(LabelCheckResult(map), result);

    // Back to the storage with the marked item.
    QCOMPARE(rawForm(result.toTlv()).toHex(), QByteArray("42080400"
                                                         "0427e765"
                                                         "3a08010007"
                                                         "3d08010004"
                                                         "3908010003"
                                                         "d507010000"));
}

void TestLabelCheck::parseB6Empty()
{
    const LabelCheckResult before{LabelCheckData(validRequest())};
    // The flags are taken even when no records follow, and everything else stays untouched.
    // Setting the flags back must therefore make the result equal to its copy again.
    LabelCheckResult result(before);
    result.parseB6(CheckLabelFlags(ClfLabelChecked), Stlv());
    QCOMPARE(int(result.clFlags().toInt()), 1);
    QCOMPARE(result.st2109(), quint8(1));
    QCOMPARE(result.reqCode2105(), quint8(0));
    QCOMPARE(result.reqResult(), 5u);
    result.setClFlags(CheckLabelFlags());
    QCOMPARE(result, before);
}

void TestLabelCheck::parseB6WrongLengths()
{
    LabelCheckResult result;
    // The lengths in the records match their data, so they are read properly and it is parseB6
    // that meets values of an unexpected size.
    result.parseB6(CheckLabelFlags(),
                   readRecords(QByteArray::fromHex("340802000201" // 2100, two bytes
                                                   "d50702000100" // 2005, two bytes
                                                   "420803000102ff" // 2114, three bytes
                                                   "d307010001"))); // 2003: unknown here
    QCOMPARE(result.lct2100(), fdf::LctUnrecognized);
    // The type is now stored as 0 and therefore written, unlike a derived one, which the map
    // leaves out.
    QCOMPARE(result.toMap().value("lct2100"), QVariant(0));
    // A two-byte 2005 gives 0. Neither the default 5 is kept nor the low byte 1 used.
    QCOMPARE(result.reqResult(), 0u);
    QVERIFY(!result.reqDt().isValid());
    QCOMPARE(result.actualStatus(), fdf::LpsNone);
}

void TestLabelCheck::resultTlv_data()
{
    // Values streamed into these columns need the u suffix, because QtTest insists on the exact
    // type and a plain 0 is an int.
    QTest::addColumn<uint>("flags");
    QTest::addColumn<uint>("reqResult");
    QTest::addColumn<QDateTime>("reqDt");
    QTest::addColumn<QByteArray>("raw");

    // A result without a request time sends ffffffff in 2114. The expectation is hex text here,
    // not bytes, so only the actual side is converted in the test.
    QTest::newRow("default") << 0u << 5u << QDateTime()
                             << QByteArray("42080400ffffffff"
                                           "3a08010000"
                                           "3d08010001"
                                           "3908010000"
                                           "d507010005");
    // 2106 and 2005 have one byte each, so only the low one is sent: 0x105 becomes 05 and 0x1ff02
    // becomes 02.
    QTest::newRow("low bytes of flags and result")
        << 0x105u << 0x1ff02u << QDateTime(QDate(2024, 3, 5), QTime(14, 7), Qt::LocalTime)
        << QByteArray("420804000427e765"
                      "3a08010005"
                      "3d08010001"
                      "3908010000"
                      "d507010002");
}

void TestLabelCheck::resultTlv()
{
    QFETCH(uint, flags);
    QFETCH(uint, reqResult);
    QFETCH(QDateTime, reqDt);
    QFETCH(QByteArray, raw);

    LabelCheckResult result;
    result.setClFlags(CheckLabelFlags::fromInt(flags));
    result.setReqResult(reqResult);
    result.setReqDt(reqDt);
    QCOMPARE(rawForm(result.toTlv()).toHex(), raw);
}

void TestLabelCheck::resultMapRoundTrip()
{
    LabelCheckResult result{LabelCheckData(validRequest())};
    QuantityFraction third;
    third.setNominator(1);
    third.setDenominator(3);
    result.setFraction(third);
    result.setLct2100(fdf::LctCheck44Valid);
    result.setProductId(QStringLiteral("0104600000000008"));
    // Bit 0x100 does not fit the single byte of record 2106 but has to survive the map.
    result.setClFlags(CheckLabelFlags::fromInt(0x10f));
    result.setReqDt(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::LocalTime));
    result.setSt2109(2);
    result.setReqCode2105(7);
    result.setReqResult(1);

    QCOMPARE(LabelCheckResult(result.toMap()), result);
    // The external form must be readable too. Only the quantity changes its shape there; unit
    // stays a number and fraction a map.
    QCOMPARE(LabelCheckResult(result.toExternalMap()), result);
    QCOMPARE(result.toExternalMap().value("unit"), QVariant(0));
    QCOMPARE(result.toExternalMap().value("fraction").toMap(), fraction(1, 3));
}

void TestLabelCheck::resultMoves()
{
    LabelCheckResult filled{LabelCheckData(validRequest())};
    filled.setProductId(QStringLiteral("id"));
    filled.setLct2100(fdf::LctShortCode);
    filled.setReqDt(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::LocalTime));
    filled.setSt2109(3);

    LabelCheckResult source(filled);
    const LabelCheckResult moved(std::move(source));
    QCOMPARE(moved, filled);
    // Time, quantity and product id leave the source with the move, while the plain st2109 is
    // copied and stays at 3.
    QVERIFY(source.reqDt().isNull());
    QVERIFY(!source.quantity().has_value());
    QCOMPARE(source.productId(), QString());
    QCOMPARE(source.st2109(), quint8(3));

    LabelCheckResult target(filled);
    LabelCheckResult other;
    target = std::move(other);
    QVERIFY(target.reqDt().isNull());
    QCOMPARE(target.st2109(), quint8(1));
    // As with the request, move assignment exchanges these members, so other now holds the time
    // and id that target had before.
    QCOMPARE(other.reqDt(), filled.reqDt());
    QCOMPARE(other.productId(), QStringLiteral("id"));
}

// Provides a main() with a QCoreApplication only, as nothing here needs a GUI. The moc output has
// to be included below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestLabelCheck)
#include "tst_labelcheck.moc"
