/*
 * Checks how the small records nested in a receipt are validated, read from and written to variant
 * maps, and packed into TLV bytes: two extra requisites, the buyer, the correction basis and the
 * non-cash payments. Table-driven slots get their rows from a function ending in _data, and the
 * slot without that suffix fetches one row and compares the record with it. Expected bytes are
 * spelled out in hex, so an encoder and a parser that drift together are still caught. The slots
 * share no fields, only the constants, the helpers and the C locale that is set before the first
 * of them.
 */
#include <QtTest>

#include "data/cardpaymentinfo.h"
#include "data/receiptdataclasses.h"
#include "tests/testsupport.h"

using CoreApiConst::ErrorCode;

namespace {

using testsupport::hex;
using testsupport::useCLocale;

// Used to stand on both sides of a length limit: chars(64) must pass where chars(65) must fail.
// The letter is plain ASCII, so cleaning and trimming have nothing to change and the length stays
// exactly n.
QString chars(int n)
{
    return QString(n, QLatin1Char('a'));
}

// Takes a whole record as hex: two bytes of tag and two of length, both low byte first, then the
// value. "3C04 0F00" therefore opens tag 0x043C = 1084 with 15 bytes of value. The outer length
// has to be recounted by hand when a child is added or changed.
Tlv rawTlv(const char *text)
{
    Tlv t;
    // A mistyped literal stops the whole run here. Otherwise a parser test could pass merely
    // because it was handed an empty record.
    if (!t.setRawData(hex(text)))
        qFatal("bad raw record in the test: %s", text);
    return t;
}

// Starts with a space because it is glued to a field label. Some labels below end with a space of
// their own and some do not; the comparison is on the full text, so the doubled space in the
// expected message matters.
const QString NOT_EMPTY = QStringLiteral(" не может быть пустым");
QString tooLong(int n)
{
    return QStringLiteral(" не может содержать больше %1 символов").arg(n);
}

// Both numbers carry correct check digits, so changing one digit makes them unusable as good
// samples. For the first, the weights 2, 4, 10, 3, 5, 9, 4, 6, 8 over the leading nine digits give
// 267, and 267 mod 11 = 3, which is the last digit.
const QString VALID_INN10 = QStringLiteral("7707083893");
const QString VALID_INN12 = QStringLiteral("500100732259");

// A buyer identified by name and INN, with an address but no birth date or document. Tests copy it
// and spoil one field, so each of them depends on this base being valid.
BuyerInfo innBuyer()
{
    BuyerInfo b;
    b.setName(QStringLiteral("Иванов"));
    b.setInn(VALID_INN10);
    b.setAddress(QStringLiteral("Msk"));
    return b;
}

// The other way to identify a buyer: no INN and no address, but a birth date and a document. The
// code and the citizenship are parameters because the code decides whether citizenship is checked
// and written.
BuyerInfo documentBuyer(const QString &docCode, const QString &citizenship)
{
    BuyerInfo b;
    b.setName(QStringLiteral("Петров"));
    b.setBirthDay(QDate(2000, 1, 2));
    b.setDocCode(docCode);
    b.setDocData(QStringLiteral("AB123"));
    b.setCitizenship(citizenship);
    return b;
}

// The sum is given in hundredths, so payment(150000) is 1500.00. Zero and negative sums are
// accepted here on purpose; the refusal is expected from isValid().
CardPaymentInfo payment(qint64 kopecks, quint8 way = 1, const QString &ids = QString(),
                        const QString &additional = QString())
{
    CardPaymentInfo p;
    p.setAmount(100, kopecks);
    p.setWay(way);
    p.setIds(ids);
    p.setAdditional(additional);
    return p;
}

} // namespace

// Qt Test finds the private slots by name: initTestCase() runs once before the others, and a slot
// ending in _data runs before its namesake, which is then called once per row. A renamed _data
// slot loses its partner, and the QFETCH calls then have no table to read.
class TestSubrecords : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void userParamValidity_data();
    void userParamValidity();
    void userParamMaps();
    void userParamTlv();

    void operationalParamValidity_data();
    void operationalParamValidity();
    void operationalParamMaps();
    void operationalParamTlv();

    void buyerIsEmpty_data();
    void buyerIsEmpty();
    void buyerValidity_data();
    void buyerValidity();
    void buyerMaps();
    void buyerTlv_data();
    void buyerTlv();
    void buyerParseTlv();

    void correctionValidity_data();
    void correctionValidity();
    void correctionMaps();
    void correctionTlv();

    void paymentValidity_data();
    void paymentValidity();
    void paymentMaps();
    void paymentTlv_data();
    void paymentTlv();
    void paymentParseTlv();

    void paymentsValidity();
    void paymentsMapsKeepOnlyValid();
    void paymentsTextLimitIsOneLimit();
    void paymentsTlv();
    void paymentsRows();
};

void TestSubrecords::initTestCase()
{
    // Done once for the whole run, so that number and date texts do not depend on the settings of
    // the machine.
    useCLocale();
}

// ---- Additional user requisite (1084)

void TestSubrecords::userParamValidity_data()
{
    // QFETCH looks a column up by this name and insists on the same type, which is checked only at
    // run time. Renaming or retyping a column means changing the QFETCH in the partner slot too.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("allowEmpty");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("msg");

    const QString name =
        QStringLiteral("Наименование дополнительного реквизита пользователя (1085)");
    const QString value = QStringLiteral("Значение дополнительного реквизита пользователя (1086)");
    // allowEmpty matters only when both fields are empty. As soon as one is set, the other is
    // required even with allowEmpty true, which the next two half-filled rows show.
    QTest::newRow("empty allowed") << ""
                                   << "" << true << 0 << "";
    QTest::newRow("empty refused") << ""
                                   << "" << false << 1304 << name + NOT_EMPTY;
    QTest::newRow("no name") << ""
                             << "v" << true << 1304 << name + NOT_EMPTY;
    QTest::newRow("no value") << "n"
                              << "" << true << 1304 << value + NOT_EMPTY;
    // The limits are inclusive, 64 for the name and 256 for the value, so the last accepted and
    // the first refused length stand side by side.
    QTest::newRow("name 64") << chars(64) << "v" << false << 0 << "";
    QTest::newRow("name 65") << chars(65) << "v" << false << 1304 << name + tooLong(64);
    QTest::newRow("value 256") << "n" << chars(256) << false << 0 << "";
    QTest::newRow("value 257") << "n" << chars(257) << false << 1304 << value + tooLong(256);
}

void TestSubrecords::userParamValidity()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(bool, allowEmpty);
    QFETCH(int, code);
    QFETCH(QString, msg);

    ReceiptAdditionalUserParam p;
    p.setName(name);
    p.setValue(value);
    // A previous fault must not survive a passing check.
    testsupport::verifyValidity([&](auto &c, auto &m) { return p.isValid(allowEmpty, c, m); }, code,
                                msg);
}

void TestSubrecords::userParamMaps()
{
    // An empty record gives a map with no keys at all, not keys with empty texts.
    QVERIFY(ReceiptAdditionalUserParam().toMap().isEmpty());

    // Look-alike characters are cleaned; the texts are not trimmed.
    const ReceiptAdditionalUserParam p(QVariantMap{{"name", QStringLiteral("Size\u00A0")},
                                                   {"value", QStringLiteral("\u00ABXL\u00BB")}});
    // The no-break space became an ordinary one and was kept at the end. Trimming would have left
    // "Size", so this line tells cleaning from trimming.
    QCOMPARE(p.name(), QStringLiteral("Size "));
    QCOMPARE(p.value(), QStringLiteral("\"XL\""));
    const QVariantMap expected{{"name", QStringLiteral("Size ")},
                               {"value", QStringLiteral("\"XL\"")}};
    QCOMPARE(p.toMap(), expected);
    // Cleaning a text that is already clean changes nothing, so a record survives being written to
    // a map and read back.
    QCOMPARE(ReceiptAdditionalUserParam(p.toMap()), p);

    ReceiptAdditionalUserParam set;
    // The setter cleans as well, turning U+2212 into a plain hyphen, so a value does not depend on
    // whether it came from a map or from code.
    set.setName(QStringLiteral("a\u2212b"));
    QCOMPARE(set.name(), QStringLiteral("a-b"));
    QVERIFY(set != p);

    // A missing key clears the field.
    ReceiptAdditionalUserParam cleared = p;
    cleared.parseMap(QVariantMap{{"name", "only"}});
    QCOMPARE(cleared.name(), QStringLiteral("only"));
    QVERIFY(cleared.value().isEmpty());
}

void TestSubrecords::userParamTlv()
{
    ReceiptAdditionalUserParam p;
    // Tag 0 with an empty value is how these records say that there is nothing to write. Code that
    // collects children can test the tag.
    QCOMPARE(p.toTlv().tag(), quint16(0));
    QVERIFY(p.toTlv().value().isEmpty());

    p.setName(QStringLiteral("Size"));
    p.setValue(QStringLiteral("Чай"));
    const Tlv tlv = p.toTlv();
    // The length 0F00 is 15: child 1085 takes 4 + 4 bytes and child 1086 takes 4 + 3. The Cyrillic
    // text needs one byte per letter, as in code page 866; UTF-8 would need six bytes for it.
    QCOMPARE(tlv.toRawData().toHex(), hex("3C040F00 3D040400 53697A65 3E040300 97A0A9").toHex());

    ReceiptAdditionalUserParam back;
    back.parseTlv(tlv);
    QCOMPARE(back, p);

    // A bare child 1085 is not the container 1084, so parsing must drop what the record held from
    // the previous call instead of keeping it or picking the name up.
    back.parseTlv(rawTlv("3D040400 53697A65"));
    QCOMPARE(back, ReceiptAdditionalUserParam());
}

// ---- Operational requisite (1270)

void TestSubrecords::operationalParamValidity_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QDateTime>("dt");
    QTest::addColumn<QString>("data");
    QTest::addColumn<bool>("allowEmpty");
    QTest::addColumn<int>("errCode");
    QTest::addColumn<QString>("msg");

    const QDateTime dt(QDate(2024, 3, 5), QTime(14, 7, 9));
    const QString badTime = QStringLiteral(
        "Некорректное значение даты операции (1273) операционного реквизита чека (1270)");
    const QString data =
        QStringLiteral("Реквизит 'данные операции' (1272) операционного реквизита чека (1270)");
    QTest::newRow("empty allowed") << 0 << QDateTime() << "" << true << 0 << "";
    // Neither the time nor the data is set here, and the message is about the time, so the time is
    // checked first.
    QTest::newRow("empty refused") << 0 << QDateTime() << "" << false << 1304 << badTime;
    // The code counts as content: with 5 in it the record is no longer empty, allowEmpty stops
    // helping and the time becomes required.
    QTest::newRow("code alone") << 5 << QDateTime() << "" << true << 1304 << badTime;
    QTest::newRow("no data") << 0 << dt << "" << true << 1304 << data + NOT_EMPTY;
    QTest::newRow("data 64") << 0 << dt << chars(64) << false << 0 << "";
    QTest::newRow("data 65") << 0 << dt << chars(65) << false << 1304 << data + tooLong(64);
}

void TestSubrecords::operationalParamValidity()
{
    QFETCH(int, code);
    QFETCH(QDateTime, dt);
    QFETCH(QString, data);
    QFETCH(bool, allowEmpty);
    QFETCH(int, errCode);
    QFETCH(QString, msg);

    ReceiptOperationalParam p;
    // The table carries the code as int, and it is narrowed to the one byte the record stores.
    p.setCode(quint8(code));
    p.setDt(dt);
    p.setData(data);
    testsupport::verifyValidity([&](auto &c, auto &m) { return p.isValid(allowEmpty, c, m); },
                                errCode, msg);
}

void TestSubrecords::operationalParamMaps()
{
    // Covers three conversions at once. The code keeps its low byte (263 - 256 = 7), the offset is
    // applied to the time (14:07:09+03:00 is 11:07:09 UTC), and the data is both cleaned and
    // trimmed, unlike the texts of the user requisite above.
    const ReceiptOperationalParam p(
        QVariantMap{{"code", 263}, {"dt", "2024-03-05T14:07:09+03:00"}, {"data", "  op\u00A01  "}});
    QCOMPARE(p.code(), quint8(7));
    QCOMPARE(p.dt(), QDateTime(QDate(2024, 3, 5), QTime(11, 7, 9), QTimeZone::utc()));
    QCOMPARE(p.data(), QStringLiteral("op 1"));
    QVERIFY(p.isFilled());
    // The time is written back with the +03:00 it came with, not converted to UTC or to the
    // machine's zone. The comparison with the UTC value above cannot show this, since QDateTime
    // compares moments.
    const QVariantMap expected{{"code", 7},
                               {"dt", QStringLiteral("2024-03-05T14:07:09+03:00")},
                               {"data", QStringLiteral("op 1")}};
    QCOMPARE(p.toMap(), expected);
    QCOMPARE(ReceiptOperationalParam(p.toMap()), p);

    // A time without data is not filled and is not written.
    const ReceiptOperationalParam timeOnly(QVariantMap{{"code", 1}, {"dt", "05.03.2024 14:07"}});
    QVERIFY(timeOnly.dt().isValid());
    QVERIFY(!timeOnly.isFilled());
    QVERIFY(!timeOnly.isEmpty());
    QVERIFY(timeOnly.toMap().isEmpty());
    QCOMPARE(timeOnly.toTlv().tag(), quint16(0));

    // An unreadable time leaves an invalid QDateTime rather than raising an error, so the fault
    // shows up later, in isValid(). The absent code reads as 0.
    const ReceiptOperationalParam unreadable(QVariantMap{{"dt", "yesterday"}, {"data", "x"}});
    QVERIFY(!unreadable.dt().isValid());
    QCOMPARE(unreadable.code(), quint8(0));
    QVERIFY(ReceiptOperationalParam(QVariantMap()).isEmpty());
}

void TestSubrecords::operationalParamTlv()
{
    ReceiptOperationalParam p;
    p.setCode(7);
    p.setDt(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    p.setData(QStringLiteral("op1"));
    const Tlv tlv = p.toTlv();
    // The time goes out as its wall clock counted as if it were UTC: 0D27E765 read low byte first
    // is 0x65E7270D = 1709647629, which is 14:07:09 on 5 March 2024 in UTC. The result is thus the
    // same in any time zone. The length 20 is 5 + 8 + 7.
    QCOMPARE(tlv.toRawData().toHex(),
             hex("F6041400 F704010007 F90404000D27E765 F80403006F7031").toHex());

    ReceiptOperationalParam back;
    back.parseTlv(tlv);
    QCOMPARE(back.code(), quint8(7));
    // Date and time are compared apart, because a comparison of whole QDateTime values would also
    // depend on the zone the parser gives the result.
    QCOMPARE(back.dt().date(), QDate(2024, 3, 5));
    QCOMPARE(back.dt().time(), QTime(14, 7, 9));
    QCOMPARE(back.data(), QStringLiteral("op1"));

    // This is only a child, not the container 1270. The record filled by the previous call must
    // end up empty, its code included.
    back.parseTlv(rawTlv("F704010007"));
    QVERIFY(back.isEmpty());
}

// ---- Buyer (1256)

void TestSubrecords::buyerIsEmpty_data()
{
    QTest::addColumn<BuyerInfo>("buyer");
    QTest::addColumn<bool>("empty");

    // The rows remove one part at a time from a complete buyer. What counts as filled is a name
    // together with either an INN or all three of birth date, document code and document data.
    BuyerInfo noName = innBuyer();
    noName.setName(QString());
    BuyerInfo noDate = documentBuyer(QStringLiteral("21"), QString());
    noDate.setBirthDay(QDate());
    BuyerInfo noCode = documentBuyer(QString(), QString());
    BuyerInfo noData = documentBuyer(QStringLiteral("21"), QString());
    noData.setDocData(QString());
    // Copied from the buyer without document data, so the INN text alone makes it non-empty.
    // Emptiness looks only at whether a text is there; "1" is refused later by the validity check.
    BuyerInfo badInn = noData;
    badInn.setInn(QStringLiteral("1"));

    QTest::newRow("default") << BuyerInfo() << true;
    QTest::newRow("name and inn") << innBuyer() << false;
    QTest::newRow("no name") << noName << true;
    QTest::newRow("document") << documentBuyer(QStringLiteral("21"), QString()) << false;
    QTest::newRow("no birth date") << noDate << true;
    QTest::newRow("no document code") << noCode << true;
    QTest::newRow("no document data") << noData << true;
    QTest::newRow("any inn text") << badInn << false;
}

void TestSubrecords::buyerIsEmpty()
{
    QFETCH(BuyerInfo, buyer);
    QFETCH(bool, empty);
    // Both map writers must agree with isEmpty(). A buyer that lacks a required part is written as
    // an empty map, so its other fields are not seen by the reader.
    QCOMPARE(buyer.isEmpty(), empty);
    QCOMPARE(buyer.toMap().isEmpty(), empty);
    QCOMPARE(buyer.toExternalMap().isEmpty(), empty);
}

void TestSubrecords::buyerValidity_data()
{
    QTest::addColumn<BuyerInfo>("buyer");
    QTest::addColumn<bool>("allowEmpty");
    QTest::addColumn<QString>("msg");

    BuyerInfo longName = innBuyer();
    longName.setName(chars(257));
    BuyerInfo badInn = innBuyer();
    // One above the valid number in the last digit. The length is still right, so only the check
    // digit can refuse it.
    badInn.setInn(QStringLiteral("7707083894"));
    BuyerInfo longAddress = innBuyer();
    longAddress.setAddress(chars(300));
    BuyerInfo inn12NoAddress = innBuyer();
    inn12NoAddress.setInn(VALID_INN12);
    inn12NoAddress.setAddress(QString());
    // With an INN, birth date and document are not looked at.
    BuyerInfo innAndBadDocument = innBuyer();
    innAndBadDocument.setDocCode(QStringLiteral("99"));
    // Such a buyer counts as empty, yet with allowEmpty false the message names the missing birth
    // date. The checks run in order and stop at the first missing part, while a buyer without a
    // name is stopped at the name.
    BuyerInfo noDate = documentBuyer(QStringLiteral("21"), QString());
    noDate.setBirthDay(QDate());
    noDate.setInn(QString());
    noDate.setDocData(QStringLiteral("x"));
    BuyerInfo longCode = documentBuyer(chars(33), QString());
    BuyerInfo longData = documentBuyer(QStringLiteral("21"), QString());
    longData.setDocData(chars(65));
    // Without an INN the address is not looked at.
    BuyerInfo documentLongAddress = documentBuyer(QStringLiteral("21"), QString());
    documentLongAddress.setAddress(chars(300));

    const QString name = QStringLiteral("Покупатель (1227) ");
    const QString citizenship = QStringLiteral("Реквизит 1244 (гражданство) ");
    const QString exact3 = QStringLiteral(" должно содержать в точности 3 cимволов");

    QTest::newRow("empty allowed") << BuyerInfo() << true << "";
    QTest::newRow("empty refused") << BuyerInfo() << false << name + NOT_EMPTY;
    QTest::newRow("name 257") << longName << false << name + tooLong(256);
    QTest::newRow("inn 10") << innBuyer() << false << "";
    // The address is optional next to an INN; only its length is limited.
    QTest::newRow("inn 12 without address") << inn12NoAddress << false << "";
    QTest::newRow("bad inn")
        << badInn << false
        << QStringLiteral("Реквизит 1228 (ИНН покупателя) имеет некорректное значение: 7707083894");
    QTest::newRow("address 300") << longAddress << false
                                 << QStringLiteral("Реквизит 1254 (адрес покупателя) ")
                                        + tooLong(256);
    QTest::newRow("inn, document ignored") << innAndBadDocument << false << "";
    QTest::newRow("no birth date")
        << noDate << false << QStringLiteral("Не указан реквизит 1243 (дата рождения покупателя)");
    QTest::newRow("no document code")
        << documentBuyer(QString(), QString()) << false
        << QStringLiteral("Реквизит 1245 (код вида документа)") + NOT_EMPTY;
    QTest::newRow("document code 33")
        << longCode << false << QStringLiteral("Реквизит 1245 (код вида документа)") + tooLong(32);
    QTest::newRow("unknown document code")
        << documentBuyer(QStringLiteral("30"), QString()) << false
        << QStringLiteral("Реквизит 1245 (код вида документа) имеет некорректное значение: 30");
    QTest::newRow("document data 65")
        << longData << false << QStringLiteral("Реквизит 1246 (данные документа) ") + tooLong(64);
    // For code 21 the citizenship is not checked, so even six letters pass. For codes 31, 38 and
    // 40 below it may be empty or exactly three characters.
    QTest::newRow("citizen, any citizenship")
        << documentBuyer(QStringLiteral("21"), "RUSSIA") << false << "";
    QTest::newRow("citizen, address ignored") << documentLongAddress << false << "";
    QTest::newRow("foreign, no citizenship")
        << documentBuyer(QStringLiteral("31"), "") << false << "";
    QTest::newRow("foreign, 3 letters")
        << documentBuyer(QStringLiteral("40"), "643") << false << "";
    // Too short and too long give different texts: two characters bring the "exactly 3" message,
    // four bring the common length message with 3 as the limit.
    QTest::newRow("foreign, 2 letters")
        << documentBuyer(QStringLiteral("31"), "DE") << false << citizenship + exact3;
    QTest::newRow("foreign, 4 letters")
        << documentBuyer(QStringLiteral("38"), "DEUT") << false << citizenship + tooLong(3);
}

void TestSubrecords::buyerValidity()
{
    QFETCH(BuyerInfo, buyer);
    QFETCH(bool, allowEmpty);
    QFETCH(QString, msg);

    // The form without arguments refuses an empty buyer, so it can be compared only with rows that
    // refuse it too. In the "empty allowed" row the two forms rightly differ.
    if (!allowEmpty)
        QCOMPARE(buyer.isValid(), msg.isEmpty());
    testsupport::verifyValidity([&](auto &c, auto &m) { return buyer.isValid(allowEmpty, c, m); },
                                msg.isEmpty() ? 0 : 1304, msg);
}

void TestSubrecords::buyerMaps()
{
    // Reading from a map trims every text, the INN included, and a no-break space inside the
    // document data becomes an ordinary one.
    const BuyerInfo b(QVariantMap{{"name", "  Иванов\u00A0"},
                                  {"inn", " 7707083893 "},
                                  {"birthDay", "1990-12-31"},
                                  {"citizenship", " 643 "},
                                  {"docCode", " 21 "},
                                  {"docData", " 4500\u00A0123456 "},
                                  {"address", " Msk "}});
    QCOMPARE(b.name(), QStringLiteral("Иванов"));
    QCOMPARE(b.inn(), VALID_INN10);
    QCOMPARE(b.birthDay(), QDate(1990, 12, 31));
    QCOMPARE(b.citizenship(), QStringLiteral("643"));
    QCOMPARE(b.docCode(), QStringLiteral("21"));
    QCOMPARE(b.docData(), QStringLiteral("4500 123456"));
    QCOMPARE(b.address(), QStringLiteral("Msk"));
    const QVariantMap expected{
        {"name", QStringLiteral("Иванов")},         {"inn", VALID_INN10},
        {"birthDay", QStringLiteral("1990-12-31")}, {"citizenship", QStringLiteral("643")},
        {"docCode", QStringLiteral("21")},          {"docData", QStringLiteral("4500 123456")},
        {"address", QStringLiteral("Msk")}};
    QCOMPARE(b.toMap(), expected);
    QCOMPARE(b.toExternalMap(), expected);
    QCOMPARE(BuyerInfo(b.toMap()), b);

    // The INN is kept as given by its setter, other texts are cleaned.
    BuyerInfo set;
    set.setInn(QStringLiteral("77\u00A0"));
    set.setDocData(QStringLiteral("77\u00A0"));
    QCOMPARE(set.inn(), QStringLiteral("77\u00A0"));
    QCOMPARE(set.docData(), QStringLiteral("77 "));

    // Name and INN only: the rest is empty text internally and null for API clients.
    BuyerInfo innOnly;
    innOnly.setName(QStringLiteral("Иванов"));
    innOnly.setInn(VALID_INN10);
    // Once a buyer counts as filled, all seven keys are present, also those with nothing in them.
    // Readers may rely on the set of keys.
    const QVariantMap internal = innOnly.toMap();
    QCOMPARE(internal.size(), 7);
    QCOMPARE(internal.value("birthDay"), QVariant(QString()));
    // Pins the type as well as the value: internally a missing date is a text with nothing in it,
    // not a null or an invalid date. The external form below must give null for the same field.
    QCOMPARE(internal.value("birthDay").typeId(), QMetaType::QString);
    const QVariantMap external = innOnly.toExternalMap();
    QCOMPARE(external.size(), 7);
    QCOMPARE(external.value("name"), QVariant(QStringLiteral("Иванов")));
    QCOMPARE(external.value("inn"), QVariant(VALID_INN10));
    for (const char *key : {"birthDay", "citizenship", "docCode", "docData", "address"}) {
        QVERIFY2(external.contains(key), key);
        QVERIFY2(external.value(key).isNull(), key);
    }

    // Every key is read: a missing key clears, an unreadable date is invalid.
    BuyerInfo cleared = b;
    // The birth date is accepted as year-month-day only; the dotted form that the operational
    // requisite can read is refused here.
    cleared.parseMap(QVariantMap{{"name", "x"}, {"birthDay", "31.12.1990"}});
    QCOMPARE(cleared.name(), QStringLiteral("x"));
    QVERIFY(cleared.inn().isEmpty());
    QVERIFY(!cleared.birthDay().isValid());
    QVERIFY(cleared.address().isEmpty());
}

void TestSubrecords::buyerTlv_data()
{
    QTest::addColumn<BuyerInfo>("buyer");
    QTest::addColumn<QByteArray>("raw");

    // Document fields are filled in on purpose. With an INN present they must not reach the bytes,
    // so the result holds only the name and the INN.
    BuyerInfo inn12 = innBuyer();
    inn12.setInn(VALID_INN12);
    inn12.setAddress(QString());
    inn12.setBirthDay(QDate(2000, 1, 2));
    inn12.setDocCode(QStringLiteral("21"));
    inn12.setDocData(QStringLiteral("x"));
    BuyerInfo invalid = documentBuyer(QStringLiteral("31"), QStringLiteral("DE"));

    // The INN field is always 12 bytes: a ten-digit number is filled up with two spaces (2020), a
    // twelve-digit one fills it exactly. The total is 10 + 16 + 7 = 33 = 0x21.
    QTest::newRow("inn and address")
        << innBuyer()
        << hex("E8042100 CB040600 88A2A0ADAEA2 CC040C00 373730373038333839332020 E6040300 4D736B");
    QTest::newRow("inn 12, document not written")
        << inn12 << hex("E8041A00 CB040600 88A2A0ADAEA2 CC040C00 353030313030373332323539");
    // Follows the validity check, where the INN also takes precedence. The length 1A is 26, that
    // is 10 for the name and 16 for the INN.
    QTest::newRow("foreign document with citizenship")
        << documentBuyer(QStringLiteral("31"), QStringLiteral("643"))
        << hex("E8042E00 CB040600 8FA5E2E0AEA2 DB040A00 30322E30312E32303030 DD040200 3331"
               " DE040500 4142313233 DC040300 363433");
    // Differs from the row above only in the document code. The seven bytes of the citizenship
    // child are gone, and the length drops from 46 (2E) to 39 (27).
    QTest::newRow("citizen document, citizenship not written")
        << documentBuyer(QStringLiteral("21"), QStringLiteral("643"))
        << hex("E8042700 CB040600 8FA5E2E0AEA2 DB040A00 30322E30312E32303030 DD040200 3231"
               " DE040500 4142313233");
    // A citizenship of two characters makes the whole buyer invalid, and nothing at all is
    // written. A payment behaves differently and is written even when invalid.
    QTest::newRow("invalid") << invalid << QByteArray();
    QTest::newRow("empty") << BuyerInfo() << QByteArray();
}

void TestSubrecords::buyerTlv()
{
    QFETCH(BuyerInfo, buyer);
    QFETCH(QByteArray, raw);

    const Tlv tlv = buyer.toTlv();
    QCOMPARE(tlv.toRawData().toHex(), raw.toHex());
    if (raw.isEmpty())
        QCOMPARE(tlv.tag(), quint16(0));
}

void TestSubrecords::buyerParseTlv()
{
    // Texts are trimmed, an unrelated child is ignored, the later of two names wins.
    const Tlv tlv =
        rawTlv("E8043C00 CB040300 414243 CB040600 8FA5E2E0AEA2 DB040A00 30322E30312E32303030"
               " DD040200 3331 DE040700 20414231323320 DC040300 363433 B3040100 01");
    // Starts from a filled buyer so that leftovers would show: the parsed record has no INN and no
    // address, and the comparison fails if either survives.
    BuyerInfo b = innBuyer();
    b.parseTlv(tlv);
    QCOMPARE(b, documentBuyer(QStringLiteral("31"), QStringLiteral("643")));

    BuyerInfo inn;
    // The two spaces added to the INN on writing must be trimmed on reading, or the number would
    // come back 12 characters long and the buyers would differ.
    inn.parseTlv(innBuyer().toTlv());
    QCOMPARE(inn, innBuyer());

    inn.parseTlv(rawTlv("CB040300 414243"));
    QCOMPARE(inn, BuyerInfo());
}

// ---- Correction basis (1174)

void TestSubrecords::correctionValidity_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("independent");
    QTest::addColumn<QString>("msg");

    const QDate d(2024, 3, 5);
    const QString order = QStringLiteral("Реквизит 1179 (номер предписания налогового органа)");
    QTest::newRow("no date") << QDate() << "12" << false
                             << QStringLiteral(
                                    "Реквизит 1178 (дата совершения корректируемого расчета) имеет "
                                    "некорректное значение ");
    // The number is required only when the correction was ordered. The upper limit of 32 holds in
    // both cases, as the last row shows.
    QTest::newRow("own initiative, no number") << d << "" << true << "";
    QTest::newRow("order without number") << d << "" << false << order + NOT_EMPTY;
    QTest::newRow("number 32") << d << chars(32) << false << "";
    QTest::newRow("number 33") << d << chars(33) << false << order + tooLong(32);
    QTest::newRow("own initiative, number 33") << d << chars(33) << true << order + tooLong(32);
}

void TestSubrecords::correctionValidity()
{
    QFETCH(QDate, date);
    QFETCH(QString, number);
    QFETCH(bool, independent);
    QFETCH(QString, msg);

    CorrectionReason r;
    r.setDate(date);
    r.setDocNumber(number);
    r.setIsIndependent(independent);
    QCOMPARE(r.isValid(), msg.isEmpty());
    // Success leaves what the caller had.
    const bool valid = msg.isEmpty();
    testsupport::verifyValidity(r, valid, valid ? int(testsupport::STALE_CODE) : 1304,
                                valid ? testsupport::STALE_MESSAGE : msg);
}

void TestSubrecords::correctionMaps()
{
    const CorrectionReason r(QVariantMap{
        {"date", " 2024-03-05 "}, {"isIndependent", false}, {"docNumber", " 12\u00A0a "}});
    QCOMPARE(r.date(), QDate(2024, 3, 5));
    QCOMPARE(r.docNumber(), QStringLiteral("12 a"));
    QVERIFY(!r.isIndependent());
    const QVariantMap expected{{"date", QStringLiteral("2024-03-05")},
                               {"isIndependent", false},
                               {"docNumber", QStringLiteral("12 a")}};
    QCOMPARE(r.toMap(), expected);
    QCOMPARE(CorrectionReason(r.toMap()), r);

    // There is no month 13, so the date is invalid, and the absent flag reads as false.
    const CorrectionReason missing(QVariantMap{{"date", "2024-13-01"}});
    QVERIFY(!missing.date().isValid());
    QVERIFY(!missing.isIndependent());
    QVERIFY(missing.docNumber().isEmpty());
    // The keys are treated differently: the date is written even when invalid, as an empty text,
    // while an empty number leaves its key out.
    const QVariantMap written{{"date", QString()}, {"isIndependent", false}};
    QCOMPARE(missing.toMap(), written);

    CorrectionReason blanks;
    // Blanks alone count as no number, so the key is left out here as well.
    blanks.setDocNumber(QStringLiteral("   "));
    blanks.setIsIndependent(true);
    QVERIFY(!blanks.toMap().contains("docNumber"));
    QCOMPARE(blanks.toMap().value("isIndependent"), QVariant(true));
}

void TestSubrecords::correctionTlv()
{
    CorrectionReason r;
    r.setDate(QDate(2024, 3, 5));
    r.setDocNumber(QStringLiteral("12-a"));
    // The date is stored as midnight UTC: 8060E665 read low byte first is 0x65E66080 = 1709596800,
    // the start of 5 March 2024. The length 16 is two children of 4 + 4 bytes each.
    QCOMPARE(r.toTlv().toRawData().toHex(),
             hex("96041000 9A040400 8060E665 9B040400 31322D61").toHex());

    // On own initiative the order number is not written.
    r.setIsIndependent(true);
    QCOMPARE(r.toTlv().toRawData().toHex(), hex("96040800 9A040400 8060E665").toHex());

    // The date is the one part the record cannot do without: when it is invalid, the container
    // itself is not written.
    r.setDate(QDate());
    QCOMPARE(r.toTlv().tag(), quint16(0));

    // Reading back: the number trimmed, the flag left as it was.
    CorrectionReason back;
    // Set before parsing because the bytes of 1174 as used here carry no such flag. The caller has
    // to set it separately; parsing touches only the date and the number.
    back.setIsIndependent(true);
    back.parseTlv(rawTlv("96041200 9A040400 8060E665 9B040600 2031322D6120"));
    QCOMPARE(back.date(), QDate(2024, 3, 5));
    QCOMPARE(back.docNumber(), QStringLiteral("12-a"));
    QVERIFY(back.isIndependent());

    // A bare child 1178 clears the date and the number, but again not the flag.
    back.parseTlv(rawTlv("9A040400 8060E665"));
    QVERIFY(!back.date().isValid());
    QVERIFY(back.docNumber().isEmpty());
    QVERIFY(back.isIndependent());
}

// ---- Non-cash payments (1235, 1234)

void TestSubrecords::paymentValidity_data()
{
    QTest::addColumn<CardPaymentInfo>("payment");
    QTest::addColumn<QString>("msg");

    const QString amount = QStringLiteral("Некорректное значение суммы оплаты безналичными (1082)");
    const QString ids =
        QStringLiteral("Некорректное значение идентификаторов безналичной оплаты (1237)");
    const QString additional =
        QStringLiteral("Некорректное значение дополнительных сведений о безналичной оплате (1238)");
    CardPaymentInfo noMultiplier = payment(5);
    // A zero multiplier gives the amount no unit, so it is refused although its value 5 is
    // positive.
    noMultiplier.setAmount(0, 5);

    QTest::newRow("0.01") << payment(1) << "";
    QTest::newRow("0.00") << payment(0) << amount;
    QTest::newRow("negative") << payment(-100) << amount;
    QTest::newRow("empty amount") << noMultiplier << amount;
    // The sum is checked first, then the ids, then the additional text, and only the first fault
    // is reported. The "ids before additional" row pins the second half of that order.
    QTest::newRow("amount before texts") << payment(0, 1, chars(300)) << amount;
    // The last accepted length is 255 for both texts, one less than the 256 allowed for the
    // buyer's name and address.
    QTest::newRow("ids 255") << payment(1, 1, chars(255)) << "";
    QTest::newRow("ids 256") << payment(1, 1, chars(256)) << ids;
    QTest::newRow("ids 257") << payment(1, 1, chars(257)) << ids;
    QTest::newRow("additional 255") << payment(1, 1, "", chars(255)) << "";
    QTest::newRow("additional 256") << payment(1, 1, "", chars(256)) << additional;
    QTest::newRow("ids before additional") << payment(1, 1, chars(256), chars(256)) << ids;
    QTest::newRow("any way") << payment(1, 255) << "";
}

void TestSubrecords::paymentValidity()
{
    // Inside this function the fetched variable hides the helper payment(), so the helper cannot
    // be called here.
    QFETCH(CardPaymentInfo, payment);
    QFETCH(QString, msg);

    QCOMPARE(payment.isValid(), msg.isEmpty());
    // Success leaves what the caller had.
    const bool valid = msg.isEmpty();
    testsupport::verifyValidity(payment, valid, valid ? int(testsupport::STALE_CODE) : 1304,
                                valid ? testsupport::STALE_MESSAGE : msg);
}

void TestSubrecords::paymentMaps()
{
    // The sum may use a comma and have spaces around it: " 12,5 " becomes 1250 hundredths. The way
    // keeps its low byte, 258 - 256 = 2.
    const CardPaymentInfo p(QVariantMap{
        {"amount", " 12,5 "}, {"wayType", 258}, {"ids", " id\u00A01 "}, {"additional", "  more "}});
    QCOMPARE(p.amount(), FixNumber(100, qint64(1250)));
    QCOMPARE(p.amount().multiplier(), quint32(100));
    QCOMPARE(p.way(), quint8(2));
    // Trimmed, not cleaned: the no-break space inside stays.
    QCOMPARE(p.ids(), QStringLiteral("id\u00A01"));
    QCOMPARE(p.additional(), QStringLiteral("more"));

    const QVariantMap internal = p.toMap();
    QCOMPARE(internal.keys(), QStringList({"additional", "amount", "ids", "wayType"}));
    // Internally the sum is a map of multiplier and value, 100 and 1250, which can be read back
    // exactly. API clients get the text "12.50" instead.
    const QVariantMap amount = internal.value("amount").toMap();
    QCOMPARE(amount.value("rm").toInt(), 100);
    QCOMPARE(amount.value("value").toLongLong(), 1250);
    QCOMPARE(internal.value("wayType"), QVariant(2));
    QCOMPARE(CardPaymentInfo(internal), p);
    const QVariantMap external = p.toExternalMap();
    QCOMPARE(external.value("amount"), QVariant(QStringLiteral("12.50")));
    QCOMPARE(external.value("ids"), QVariant(QStringLiteral("id\u00A01")));

    // A map form is taken at two decimals, as sent or not at all; a JSON number is not a sum.
    const CardPaymentInfo fromMapForm(
        QVariantMap{{"amount", QVariantMap{{"rm", "1000"}, {"value", "1500"}}}});
    QCOMPARE(fromMapForm.amount().multiplier(), quint32(100));
    QCOMPARE(fromMapForm.amount().value(), qint64(150));
    CardPaymentInfo inexact;
    CoreApiConst::ErrorCode read = CoreApiConst::Ok;
    inexact.parseMap(QVariantMap{{"amount", QVariantMap{{"rm", "1000"}, {"value", "1505"}}}},
                     &read);
    QCOMPARE(read, CoreApiConst::ErrBadSumFormat);
    QCOMPARE(inexact.amount().value(), qint64(0));
    QVERIFY(!inexact.isValid());
    // The constructor has no way to return an error, so a refused sum is noticed only through the
    // zero amount and isValid().
    const CardPaymentInfo number(QVariantMap{{"amount", 5.0}, {"wayType", 1}});
    QCOMPARE(number.amount().value(), qint64(0));
    QVERIFY(!number.isValid());

    // Reading starts from the defaults.
    CardPaymentInfo reread = p;
    reread.parseMap(QVariantMap{{"amount", "1"}});
    // Only the sum is given, so the way falls back to 0 and both texts are emptied, although the
    // payment had them before.
    QCOMPARE(reread, payment(100, 0));

    CardPaymentInfo cleaned = p;
    cleaned.clean();
    QCOMPARE(cleaned, CardPaymentInfo());
    QCOMPARE(cleaned.amount().multiplier(), quint32(100));
}

void TestSubrecords::paymentTlv_data()
{
    QTest::addColumn<CardPaymentInfo>("payment");
    QTest::addColumn<QByteArray>("raw");

    CardPaymentInfo roubles = payment(0, 0);
    // Five with a multiplier of 1 means five whole units. Written at two decimals this is 500 =
    // 0x01F4, the bytes F401.
    roubles.setAmount(1, 5);

    // Sums are stored low byte first in as few bytes as they need: 1 takes one byte, 150000 =
    // 0x0249F0 takes three (F04902). Empty texts add no child, while the sum and the way are
    // written even when zero.
    QTest::newRow("0.01, no texts") << payment(1) << hex("D3040A00 3A04010001 D404010001");
    QTest::newRow("all children")
        << payment(150000, 2, "A1", QStringLiteral("Чай"))
        << hex("D3041900 3A040300F04902 D404010002 D50402004131 D604030097A0A9");
    // Writing does not validate. Whoever sends the bytes has to call isValid() first.
    QTest::newRow("invalid still written")
        << payment(0, 3) << hex("D3040A00 3A04010000 D404010003");
    QTest::newRow("whole roubles go out in kopecks")
        << roubles << hex("D3040B00 3A040200F401 D404010000");
}

void TestSubrecords::paymentTlv()
{
    QFETCH(CardPaymentInfo, payment);
    QFETCH(QByteArray, raw);
    QCOMPARE(payment.toTlv().toRawData().toHex(), raw.toHex());
}

void TestSubrecords::paymentParseTlv()
{
    // Children in any order; an unrelated child is ignored; texts as decoded.
    CardPaymentInfo p = payment(7, 7, "x", "y");
    // The parsed text " A1" keeps its leading space, while the map reader trims and the buyer's
    // TLV reader does too.
    p.parseTlv(
        rawTlv("D3041F00 D604030097A0A9 B3040100 01 D5040300 204131 3A040300F04902 D404010002"));
    QCOMPARE(p, payment(150000, 2, QStringLiteral(" A1"), QStringLiteral("Чай")));
    QCOMPARE(p.amount().multiplier(), quint32(100));

    // Tag 0x04D2 is 1234, the list, not a single payment 1235, so the payment goes back to its
    // defaults.
    p.parseTlv(rawTlv("D2040400 01020304"));
    QCOMPARE(p, CardPaymentInfo());
}

void TestSubrecords::paymentsValidity()
{
    CardPaymentsInfo list;
    QVERIFY(!list.isValid());
    // Any code that success would not produce will do; it is set beforehand to see whether
    // isValid() touches it.
    ErrorCode code = CoreApiConst::ErrBadSumFormat;
    QString msg = QStringLiteral("earlier");
    // An empty list is invalid, but the code and message stay as they were. The caller has to rely
    // on the return value, not on the code, to notice this case.
    QVERIFY(!list.isValid(code, msg));
    QCOMPARE(int(code), 2);
    QCOMPARE(msg, QStringLiteral("earlier"));

    // The faults are in the second and the third payment. The message expected is that of the
    // second, so the list reports the first bad payment it meets.
    list.parseMap(QVariantList{payment(100).toMap(), payment(200, 1, "", chars(256)).toMap(),
                               payment(0).toMap()});
    QVERIFY(!list.isValid());
    QVERIFY(!list.isValid(code, msg));
    QCOMPARE(int(code), 1304);
    QCOMPARE(msg, QStringLiteral(
                      "Некорректное значение дополнительных сведений о безналичной оплате (1238)"));

    // The same index twice is intended: after the first removal the payment with the zero sum
    // moves from place 2 to place 1.
    list.removeAt(1);
    list.removeAt(1);
    code = CoreApiConst::ErrBadSumFormat;
    QVERIFY(list.isValid(code, msg));
    QCOMPARE(int(code), 2);
    QVERIFY(list.isValid());
}

void TestSubrecords::paymentsMapsKeepOnlyValid()
{
    const QVariantList request{QVariantMap{{"amount", "10.00"}, {"wayType", 1}, {"ids", "A"}},
                               QVariantMap{{"wayType", 2}, {"ids", "B"}}};
    const CardPaymentsInfo list(request);
    // Reading keeps every entry, also the one without a sum, so that isValid() can still refuse
    // the list. The filtering happens only on writing, and a list that is read and written again
    // may therefore get shorter.
    QCOMPARE(list.payments().size(), 2);
    QCOMPARE(list.payments().at(1).amount(), FixNumber(100, qint64(0)));
    QCOMPARE(list.payments().at(1).ids(), QStringLiteral("B"));

    const QVariantList internal = list.toMap();
    QCOMPARE(internal.size(), 1);
    QCOMPARE(internal.at(0).toMap(), payment(1000, 1, "A").toMap());
    const QVariantList external = list.toExternalMap();
    QCOMPARE(external.size(), 1);
    QCOMPARE(external.at(0).toMap().value("amount"), QVariant(QStringLiteral("10.00")));

    QCOMPARE(CardPaymentsInfo(internal).payments(), QList<CardPaymentInfo>{payment(1000, 1, "A")});
    QVERIFY(CardPaymentsInfo(QVariantList()).isEmpty());
}

// A payment that passes the receipt's check is also in the map forms: one length limit.
void TestSubrecords::paymentsTextLimitIsOneLimit()
{
    // Two lengths on each side of the limit, tried once in the ids and once in the additional
    // text. At 255 the check passes and both map forms hold one payment; at 256 the check fails
    // and both are empty.
    for (int n : {254, 255, 256, 257}) {
        for (bool inIds : {true, false}) {
            const CardPaymentInfo p = inIds ? payment(1, 1, chars(n)) : payment(1, 1, "", chars(n));
            CardPaymentsInfo list;
            list.addEmpty();
            list.setPayment(0, p);
            ErrorCode code = CoreApiConst::Ok;
            QString msg;
            const bool passes = list.isValid(code, msg);
            QCOMPARE(passes, n <= 255);
            QCOMPARE(list.toMap().size(), passes ? 1 : 0);
            QCOMPARE(list.toExternalMap().size(), passes ? 1 : 0);
        }
    }
}

void TestSubrecords::paymentsTlv()
{
    CardPaymentsInfo list;
    QCOMPARE(list.toTlv().tag(), quint16(0));
    QVERIFY(list.toTlv().value().isEmpty());

    list.addEmpty();
    // A fresh payment has a zero sum and is invalid, yet it is written. The TLV form does not
    // filter as the map forms do. The length 14 is the 4-byte header of 1235 plus its 10 bytes.
    QCOMPARE(list.toTlv().toRawData().toHex(),
             hex("D2040E00 D3040A00 3A04010000 D404010000").toHex());

    list.setPayment(0, payment(1));
    list.addEmpty();
    list.setPayment(1, payment(150000, 2, "A1", QStringLiteral("Чай")));
    const Tlv tlv = list.toTlv();
    // The payments follow one another in list order, each with its own header: 14 + 29 = 43 =
    // 0x2B.
    QCOMPARE(tlv.toRawData().toHex(),
             hex("D2042B00 D3040A00 3A04010001 D404010001"
                 " D3041900 3A040300F04902 D404010002 D50402004131 D604030097A0A9")
                 .toHex());

    CardPaymentsInfo back;
    back.parseTlv(tlv);
    QCOMPARE(back, list);

    // One payment among an unrelated child.
    back.parseTlv(rawTlv("D2041300 B3040100 01 D3040A00 3A04010001 D404010001"));
    QCOMPARE(back.payments(), QList<CardPaymentInfo>{payment(1)});

    // A payment outside its list container is not picked up, and the payments of the previous call
    // are dropped.
    back.parseTlv(rawTlv("D3040A00 3A04010001 D404010001"));
    QVERIFY(back.isEmpty());
}

void TestSubrecords::paymentsRows()
{
    CardPaymentsInfo list(QVariantList{payment(100).toMap(), payment(200).toMap()});
    list.addEmpty();
    QCOMPARE(list.payments().size(), 3);
    QCOMPARE(list.payments().last(), CardPaymentInfo());

    // Setting only replaces an existing place. With three payments the last valid index is 2;
    // index 3 is refused and does not append, so a new row needs addEmpty() first.
    QVERIFY(list.setPayment(2, payment(300)));
    QCOMPARE(list.payments().at(2), payment(300));
    QVERIFY(!list.setPayment(3, payment(400)));
    QVERIFY(!list.setPayment(-1, payment(400)));

    QVERIFY(list.removeAt(0));
    // The later payments move down by one, so indexes kept by a caller are out of date after a
    // removal. That is why removeAt(2) fails next, with two payments left.
    QCOMPARE(list.payments(), (QList<CardPaymentInfo>{payment(200), payment(300)}));
    QVERIFY(!list.removeAt(2));
    QVERIFY(!list.removeAt(-1));
    QCOMPARE(list.payments().size(), 2);

    const CardPaymentsInfo copy = list;
    QVERIFY(copy == list);
    // Changing the list must not reach the copy taken before, so the two have to differ from here
    // on.
    list.setPayment(0, payment(201));
    QVERIFY(copy != list);
}

// Runs the tests on a QCoreApplication, so no display is needed. The moc include after it is
// required because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestSubrecords)
#include "tst_subrecords.moc"
