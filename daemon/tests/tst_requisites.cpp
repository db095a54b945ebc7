/*
 * Converts agent, supplier and industry requisites between variant maps, objects and TLV records,
 * and checks the verdict, code and message that validation gives for each kind of bad field. The
 * expected records are hand-written hex, so writing and reading are each held against fixed bytes
 * and not against each other. Validation is table-driven: a data slot changes one field of a good
 * set at a time, and the matching test runs the row through the overload that reports a code and a
 * text. Each test builds its own objects, and only the locale set in initTestCase is shared.
 */
#include <QtTest>

#include "data/agentdata.h"
#include "tests/testsupport.h"

// Records below are written out by hand: tag and length little-endian, then the value; texts in
// CP866. Tags: 1223 C7 04, 1224 C8 04, 1260 EC 04, 1261 ED 04; 1005 ED 03, 1016 F8 03,
// 1026 02 04, 1044 14 04, 1073 31 04, 1074 32 04, 1075 33 04, 1171 93 04, 1225 C9 04,
// 1262 EE 04, 1263 EF 04, 1264 F0 04, 1265 F1 04.
// 1234567894 is a made-up taxpayer number with a correct check digit.
namespace {

// The check digit comes from weighting the first nine digits by 2, 4, 10, 3, 5, 9, 4, 6, 8: the
// sum is 279, 279 mod 11 is 4, and so the number ends in 4.
const QString INN10 = QStringLiteral("1234567894");
// Both numbers are 12 characters long, which is the length 0c00 in the phone entries of the
// records below.
const QString PHONE_A = QStringLiteral("+79001234567");
const QString PHONE_B = QStringLiteral("+74950000000");

// 1073 +79001234567, 1074 +74950000000
const char *const PAY_AGENT_HEX = "c7042000"
                                  "31040c002b3739303031323334353637"
                                  "32040c002b3734393530303030303030";
// 1073 +79001234567, 1075 +74950000000, 1005 "Москва", 1016 "1234567894  ", 1026 "Банк",
// 1044 "Оплата"
const char *const BANK_AGENT_HEX = "c7044c00"
                                   "31040c002b3739303031323334353637"
                                   "33040c002b3734393530303030303030"
                                   "ed0306008caee1aaa2a0"
                                   "f8030c00313233343536373839342020"
                                   "0204040081a0adaa"
                                   "140406008eafaba0e2a0";
// 1225 "ИП Иванов", 1171 +79001234567, 1171 +79007654321
const char *const PROVIDER_HEX = "c8042d00"
                                 "c9040900888f2088a2a0adaea2"
                                 "93040c002b3739303031323334353637"
                                 "93040c002b3739303037363534333231";
// 1262 "007", 1263 "05.03.2024", 1264 "12/34", 1265 "abc", under the record tag given first.
const char *const INDUSTRY_BODY_HEX = "2500"
                                      "ee040300303037"
                                      "ef040a0030352e30332e32303234"
                                      "f004050031322f3334"
                                      "f1040300616263";

// QVERIFY returns without a value when it fails, so it cannot be used in a function that returns a
// Tlv. A malformed constant therefore aborts the whole run through qFatal instead of failing a
// single test.
Tlv fromHex(const QByteArray &hex)
{
    Tlv tlv;
    if (!tlv.setRawData(QByteArray::fromHex(hex)))
        qFatal("bad raw record in test data");
    return tlv;
}

// Filled so that it is valid for both bank kinds and both payment kinds. It also has the phones of
// tag 1074, which the bank record does not carry, so agentParseTlv has to clear them before it
// compares.
QVariantMap bankAgentMap()
{
    return {
        {"operatorName", QStringLiteral("Банк")},      {"operatorInn", INN10},
        {"operatorAddress", QStringLiteral("Москва")}, {"bankOperation", QStringLiteral("Оплата")},
        {"agentPhones", QStringList{PHONE_A}},         {"paysOperatorPhones", QStringList{PHONE_A}},
        {"operatorPhones", QStringList{PHONE_B}}};
}

// Works on its own copy, so the base map stays whole for the next row. An invalid QVariant removes
// the key, which is how a row says that a field is missing; an empty string is a valid variant and
// would be stored.
QVariantMap with(QVariantMap map, const QString &key, const QVariant &value)
{
    if (value.isValid())
        map.insert(key, value);
    else
        map.remove(key);
    return map;
}

// Goes through the setters and not through a map, so an invalid QDate can be passed in directly.
IndustryProperty industry(const QString &fedId, const QDate &date, const QString &number,
                          const QString &value)
{
    IndustryProperty property;
    property.setFedId(fedId);
    property.setDocDt(date);
    property.setDocNumber(number);
    property.setValue(value);
    return property;
}

} // namespace

// Needed for the enum to be a test column and to be read back with QFETCH. It has to stand at
// global scope, before the first use.
Q_DECLARE_METATYPE(fdf::ItemPayAgentFlag)

class TestRequisites : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void agentMap();
    void agentSettersAndEquality();
    void agentValid_data();
    void agentValid();
    void agentBlankPhonesCountAsNone();
    void agentToTlv_data();
    void agentToTlv();
    void agentParseTlv();

    void providerMap();
    void providerValid_data();
    void providerValid();
    void providerTlv();

    void industryMap();
    void industryValid_data();
    void industryValid();
    void industryValidLogs();
    void industryTlv();
};

void TestRequisites::initTestCase()
{
    testsupport::useCLocale();
}

void TestRequisites::agentMap()
{
    // Each text has a different flaw: typographic quotes become plain ones, no-break spaces and a
    // byte order mark at the edges vanish, and a soft hyphen between two words turns into a blank.
    // Phone entries are trimmed and blank ones dropped, and a QVariantList is taken as well as a
    // QStringList.
    const QVariantMap request{
        {"operatorName", QStringLiteral("  \u00abБанк\u00bb\u00a0 ")},
        {"operatorInn", QStringLiteral(" 1234567894\u00a0")},
        {"operatorAddress", QStringLiteral("\ufeffМосква ")},
        {"bankOperation", QStringLiteral("Оплата\u00adсчета")},
        {"agentPhones", QStringList{QStringLiteral(" +79001234567 "), QStringLiteral("  ")}},
        {"paysOperatorPhones", QVariantList{QStringLiteral(""), PHONE_B}},
    };
    const AgentData data(request);
    QCOMPARE(data.operatorName(), QStringLiteral("\"Банк\""));
    QCOMPARE(data.operatorInn(), INN10);
    QCOMPARE(data.operatorAddress(), QStringLiteral("Москва"));
    QCOMPARE(data.bankOperation(), QStringLiteral("Оплата счета"));
    QCOMPARE(data.agentPhones(), QStringList{PHONE_A});
    QCOMPARE(data.paysOperatorPhones(), QStringList{PHONE_B});
    // The key was not in the map, which gives an empty list.
    QCOMPARE(data.operatorPhones(), QStringList());
    QVERIFY(!data.isEmpty());

    // There is no operatorPhones key here: empty fields are left out of the map instead of being
    // written empty.
    const QVariantMap expected{{"operatorName", QStringLiteral("\"Банк\"")},
                               {"operatorInn", INN10},
                               {"operatorAddress", QStringLiteral("Москва")},
                               {"bankOperation", QStringLiteral("Оплата счета")},
                               {"agentPhones", QStringList{PHONE_A}},
                               {"paysOperatorPhones", QStringList{PHONE_B}}};
    QCOMPARE(data.toMap(), expected);
    // Reading the cleaned map again must change nothing, so the cleaning has to be stable when
    // applied twice.
    QCOMPARE(AgentData(data.toMap()), data);

    // A missing key clears its field.
    AgentData cleared = data;
    // parseMap replaces the whole object and does not merge into it: only the number named here
    // survives.
    cleared.parseMap({{"operatorInn", INN10}});
    QCOMPARE(cleared.operatorName(), QString());
    QCOMPARE(cleared.agentPhones(), QStringList());
    QCOMPARE(cleared.toMap(), QVariantMap({{"operatorInn", INN10}}));

    QVERIFY(AgentData().isEmpty());
    QCOMPARE(AgentData().toMap(), QVariantMap());
    QVERIFY(AgentData(QVariantMap()).isEmpty());
}

void TestRequisites::agentSettersAndEquality()
{
    AgentData data;
    // The three texts are cleaned by their setters just as in the map: a zero-width space is
    // dropped, a no-break space becomes a plain one and the minus sign U+2212 becomes a hyphen.
    data.setOperatorName(QStringLiteral("Банк\u200b"));
    data.setOperatorAddress(QStringLiteral("ул.\u00a0Мира"));
    data.setBankOperation(QStringLiteral("\u2212"));
    // Taxpayer numbers and phones are kept as given.
    data.setOperatorInn(QStringLiteral(" 12\u00a0"));
    data.setAgentPhones({QStringLiteral(" +7 "), QString()});
    QCOMPARE(data.operatorName(), QStringLiteral("Банк"));
    QCOMPARE(data.operatorAddress(), QStringLiteral("ул. Мира"));
    QCOMPARE(data.bankOperation(), QStringLiteral("-"));
    QCOMPARE(data.operatorInn(), QStringLiteral(" 12\u00a0"));
    QCOMPARE(data.agentPhones(), QStringList({QStringLiteral(" +7 "), QString()}));
    // The map form drops blank phones and trims the others.
    QCOMPARE(data.toMap().value("agentPhones").toStringList(), QStringList{"+7"});

    AgentData other = data;
    QVERIFY(other == data);
    other.setOperatorPhones({PHONE_A});
    QVERIFY(other != data);
    // Starting again from the copy keeps the two changes apart, so each phone list alone must make
    // the objects unequal.
    other = data;
    other.setPaysOperatorPhones({PHONE_A});
    QVERIFY(other != data);
}

// Code 0 stands for valid. A phone list that is missing gives 33, a field whose content is refused
// gives 1304, and a kind of agent that cannot be described at all gives 39. Apart from the rows
// for whole kinds, each failing row differs from the full map in one field, so the tag named in
// the message must belong to that field. Double and trailing blanks belong to the expected
// messages.
void TestRequisites::agentValid_data()
{
    QTest::addColumn<fdf::ItemPayAgentFlag>("flag");
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    using F = fdf::ItemPayAgentFlag;
    const QVariantMap full = bankAgentMap();
    const QVariant none;
    const QString noData = QStringLiteral("Некорректные данные агента. Перечень реквизитов для "
                                          "разных признаков агента смотрите в описании ФФД");

    QTest::newRow("bank agent") << F::BankPayAgent << full << 0 << QString();
    QTest::newRow("bank subagent") << F::BankPaySubagent << full << 0 << QString();
    // Twelve digits carry two check digits. For 1234567890 the weighted sums are 257 and 282,
    // which leave 4 and 7 modulo 11, hence the ending 47.
    QTest::newRow("12-digit INN") << F::BankPayAgent
                                  << with(full, "operatorInn", QStringLiteral("123456789047")) << 0
                                  << QString();
    // Payment agents need only these two phone lists; no name, number or address is asked for.
    QTest::newRow("pay agent without bank fields")
        << F::PayAgent
        << QVariantMap{{"agentPhones", QStringList{PHONE_A}},
                       {"paysOperatorPhones", QStringList{PHONE_B}}}
        << 0 << QString();
    QTest::newRow("pay subagent") << F::PaySubagent << full << 0 << QString();

    // These three kinds are refused with the same code and text whether the data is complete or
    // absent, so the verdict rests on the kind alone.
    for (F flag : {F::Attorney, F::CommissionAgent, F::OtherAgent}) {
        QTest::addRow("kind %d full", int(flag)) << flag << full << 39 << noData;
        QTest::addRow("kind %d empty", int(flag)) << flag << QVariantMap() << 39 << noData;
    }

    QTest::newRow("bank: no agent phones")
        << F::BankPayAgent << with(full, "agentPhones", none) << 33
        << QStringLiteral("Не хватает реквизита 1073 (телефон платежного агента) ");
    QTest::newRow("bank: no operator phones")
        << F::BankPayAgent << with(full, "operatorPhones", none) << 33
        << QStringLiteral("Не хватает реквизита 1075 (телефон оператора перевода) ");
    // The second number has 20 characters with its plus, one too many. The first is good, so the
    // check has to go through the entire list.
    QTest::newRow("bank: operator phone too long")
        << F::BankPaySubagent
        << with(full, "operatorPhones",
                QStringList{PHONE_B, QStringLiteral("+7900123456789012345")})
        << 1304
        << QStringLiteral("Реквизит 1075 (телефон оператора перевода)  не может содержать больше "
                          "19 символов");
    // This one has 19 characters counting the plus, 18 of them digits, which is exactly the limit
    // named in the message above.
    QTest::newRow("bank: 19-digit phone")
        << F::BankPayAgent
        << with(full, "operatorPhones", QStringList{QStringLiteral("+790012345678901234")}) << 0
        << QString();
    // A missing text counts as a bad value, 1304, and not as a missing tag as a missing phone list
    // does.
    QTest::newRow("bank: no address")
        << F::BankPayAgent << with(full, "operatorAddress", none) << 1304
        << QStringLiteral("Реквизит 1005 (адрес оператора перевода)  не может быть пустым");
    // One character above the limit of 256.
    QTest::newRow("bank: address too long")
        << F::BankPayAgent << with(full, "operatorAddress", QString(257, 'a')) << 1304
        << QStringLiteral("Реквизит 1005 (адрес оператора перевода)  не может содержать больше "
                          "256 символов");
    // Fails on its last digit: the first nine call for a 4, as in INN10. The refused value is put
    // at the end of the message.
    QTest::newRow("bank: bad INN")
        << F::BankPayAgent << with(full, "operatorInn", QStringLiteral("1234567890")) << 1304
        << QStringLiteral("Реквизит 1016 (ИНН оператора перевода) имеет некорректное значение "
                          "1234567890");
    // The same message with nothing after it, because the value it would quote is empty; the text
    // therefore ends in a blank.
    QTest::newRow("bank: no INN")
        << F::BankPaySubagent << with(full, "operatorInn", none) << 1304
        << QStringLiteral("Реквизит 1016 (ИНН оператора перевода) имеет некорректное значение ");
    QTest::newRow("bank: no name")
        << F::BankPayAgent << with(full, "operatorName", none) << 1304
        << QStringLiteral("Реквизит 1026 (наименование оператора перевода)  не может быть пустым");
    // 65 and 64, in the row after next, sit on either side of the limit.
    QTest::newRow("bank: name of 65")
        << F::BankPayAgent << with(full, "operatorName", QString(65, 'a')) << 1304
        << QStringLiteral("Реквизит 1026 (наименование оператора перевода)  не может содержать "
                          "больше 64 символов");
    QTest::newRow("bank: name of 64")
        << F::BankPayAgent << with(full, "operatorName", QString(64, 'a')) << 0 << QString();
    QTest::newRow("bank: operation of 25")
        << F::BankPayAgent << with(full, "bankOperation", QString(25, 'a')) << 1304
        << QStringLiteral("Реквизит 1044 (операция банковского платежного агента)  не может "
                          "содержать больше 24 символов");
    QTest::newRow("bank: no operation")
        << F::BankPayAgent << with(full, "bankOperation", none) << 1304
        << QStringLiteral("Реквизит 1044 (операция банковского платежного агента)  не может быть "
                          "пустым");

    QTest::newRow("pay: phone without plus")
        << F::PayAgent << with(full, "agentPhones", QStringList{QStringLiteral("79001234567")})
        << 1304
        << QStringLiteral("Реквизит 1073 (телефон платежного агента)  должен начинаться с '+'");
    QTest::newRow("pay: no pays operator phones")
        << F::PayAgent << with(full, "paysOperatorPhones", none) << 33
        << QStringLiteral("Не хватает реквизита 1074 (телефон оператора по приему платежей) ");
    // Blanks inside a number are refused, while the brackets and hyphens in the next row pass.
    // Here too it is the second entry of the list that is at fault.
    QTest::newRow("pay: spaced phone")
        << F::PaySubagent
        << with(full, "paysOperatorPhones", QStringList{PHONE_B, QStringLiteral("+7 900 123")})
        << 1304
        << QStringLiteral("Реквизит 1074 (телефон оператора по приему платежей)  имеет "
                          "некорректное значение +7 900 123");
    QTest::newRow("pay: punctuated phone")
        << F::PayAgent << with(full, "agentPhones", QStringList{QStringLiteral("+7(900)123-45-67")})
        << 0 << QString();
    // The bank fields do not matter to payment agents.
    QTest::newRow("pay: bad INN ignored")
        << F::PayAgent << with(full, "operatorInn", QStringLiteral("1")) << 0 << QString();
}

void TestRequisites::agentValid()
{
    QFETCH(fdf::ItemPayAgentFlag, flag);
    QFETCH(QVariantMap, map);
    QFETCH(int, code);
    QFETCH(QString, message);

    // Built from the map, so the values have been through the cleaning before they are judged.
    const AgentData data(map);
    // The short overload must come to the same verdict as the one that reports a code and a text.
    QCOMPARE(data.isValid(flag), code == 0);
    testsupport::verifyValidity(
        [&](auto &err, auto &text) { return data.isValid(flag, err, text); }, code, message);
}

void TestRequisites::agentBlankPhonesCountAsNone()
{
    AgentData data(bankAgentMap());
    // The setter keeps the entry, so the list is not empty; validation must still treat it as
    // having no phone.
    data.setAgentPhones({QStringLiteral("   ")});
    CoreApiConst::ErrorCode err = CoreApiConst::Ok;
    QString text;
    QVERIFY(!data.isValid(fdf::ItemPayAgentFlag::PayAgent, err, text));
    QCOMPARE(err, CoreApiConst::ErrMissingTags);
    QCOMPARE(text, QStringLiteral("Не хватает реквизита 1073 (телефон платежного агента) "));

    // A value that is not one agent kind passes without a look, leaving code and text alone.
    for (quint8 flag : {quint8(0), quint8(3), quint8(0x80), quint8(0xff)}) {
        // Set again on each pass to values the check would not leave by chance, so that any write
        // to them shows. Even an empty AgentData passes for these flags.
        err = CoreApiConst::ErrUnset;
        text = QStringLiteral("old");
        QVERIFY(AgentData().isValid(fdf::ItemPayAgentFlag(flag), err, text));
        QCOMPARE(err, CoreApiConst::ErrUnset);
        QCOMPARE(text, QStringLiteral("old"));
    }
}

// An empty hex string means that no record is written at all.
void TestRequisites::agentToTlv_data()
{
    QTest::addColumn<fdf::ItemPayAgentFlag>("flag");
    QTest::addColumn<QByteArray>("hex");

    using F = fdf::ItemPayAgentFlag;
    // Agent and subagent give the same bytes, so the kind cannot be read back from a record. The
    // length 4c00 is 76: two phones of 16 with their headers, then 10 for the address, 16 for the
    // number, 8 for the name and 10 for the operation. The taxpayer number is padded with blanks
    // to 12 characters.
    QTest::newRow("bank agent") << F::BankPayAgent << QByteArray(BANK_AGENT_HEX);
    QTest::newRow("bank subagent") << F::BankPaySubagent << QByteArray(BANK_AGENT_HEX);
    // The length 2000 is 32, two phone entries of 4 header bytes and 12 characters each.
    QTest::newRow("pay agent") << F::PayAgent << QByteArray(PAY_AGENT_HEX);
    QTest::newRow("pay subagent") << F::PaySubagent << QByteArray(PAY_AGENT_HEX);
    QTest::newRow("attorney") << F::Attorney << QByteArray();
    QTest::newRow("commission agent") << F::CommissionAgent << QByteArray();
    QTest::newRow("other agent") << F::OtherAgent << QByteArray();
    QTest::newRow("no agent") << F::NoAgent << QByteArray();
    // 3 has two flag bits set, so it names no single kind and nothing is written.
    QTest::newRow("two kinds") << F(3) << QByteArray();
}

void TestRequisites::agentToTlv()
{
    QFETCH(fdf::ItemPayAgentFlag, flag);
    QFETCH(QByteArray, hex);

    // All rows use the same filled object; the flag alone decides which of its fields go into the
    // record.
    AgentData data(bankAgentMap());
    // Made different from the agent's phones, so that mixing up tags 1073 and 1074 would show in
    // the bytes.
    data.setPaysOperatorPhones({PHONE_B});
    // Blank phones are left out of the record.
    data.setAgentPhones({PHONE_A, QStringLiteral("  ")});
    const Tlv tlv = data.toTlv(flag);
    QCOMPARE(tlv.toRawData().toHex(), hex);
    // An empty raw form alone could hide a tag that was set, so the record is also compared with a
    // default one.
    if (hex.isEmpty())
        QCOMPARE(tlv, Tlv());
}

void TestRequisites::agentParseTlv()
{
    AgentData data;
    data.parseTlv(fromHex(BANK_AGENT_HEX));
    AgentData expected(bankAgentMap());
    // A bank record has no tag 1074, so the field comes back empty. The rest must match
    // bankAgentMap(), including the taxpayer number without its padding.
    expected.setPaysOperatorPhones({});
    QCOMPARE(data, expected);

    // Children of one tag come out last first; text is trimmed, blank entries stay.
    data.parseTlv(fromHex("c7041500"
                          "310403002b3731"
                          "310405002b37322020"
                          "31040100"
                          "20"));
    // The record holds +71, then +72 with two blanks, then a lone blank: 7 + 9 + 5 = 21 bytes, the
    // length 1500. Read back to front and trimmed this gives an empty entry, +72 and +71. An empty
    // QString compares equal to a null one.
    QCOMPARE(data.agentPhones(), QStringList({QString(), "+72", "+71"}));
    // The name from the record parsed before is gone, so parsing replaces the object and does not
    // add to it.
    QCOMPARE(data.operatorName(), QString());

    // Another tag leaves everything empty.
    data = AgentData(bankAgentMap());
    // The object is filled beforehand to prove that a foreign record clears it instead of leaving
    // the old values.
    data.parseTlv(fromHex(PROVIDER_HEX));
    QVERIFY(data.isEmpty());
}

void TestRequisites::providerMap()
{
    // A no-break space inside the name becomes a plain blank, and the null phone is dropped from
    // the list.
    const ProviderData data(
        QVariantMap{{"name", QStringLiteral(" ИП\u00a0Иванов ")},
                    {"phones", QStringList{QStringLiteral(" +79001234567"), QString(), PHONE_B}}});
    QCOMPARE(data.name(), QStringLiteral("ИП Иванов"));
    QCOMPARE(data.phones(), QStringList({PHONE_A, PHONE_B}));
    QVERIFY(!data.isEmpty());
    QCOMPARE(data.toMap(), QVariantMap({{"name", QStringLiteral("ИП Иванов")},
                                        {"phones", QStringList({PHONE_A, PHONE_B})}}));
    QCOMPARE(ProviderData(data.toMap()), data);

    ProviderData setByHand;
    setByHand.setName(QStringLiteral("\u00abООО\u00bb"));
    // The setter leaves phones untouched, blank entry included; trimming and dropping happen only
    // on the way into the map, as the check on toMap() shows.
    setByHand.setPhones({QStringLiteral(" +7 "), QStringLiteral(" ")});
    QCOMPARE(setByHand.name(), QStringLiteral("\"ООО\""));
    QCOMPARE(setByHand.phones(), QStringList({QStringLiteral(" +7 "), QStringLiteral(" ")}));
    QCOMPARE(setByHand.toMap().value("phones").toStringList(), QStringList{"+7"});
    QVERIFY(setByHand != data);

    // Both parts or nothing.
    ProviderData nameOnly;
    nameOnly.setName(QStringLiteral("ИП Иванов"));
    // A supplier with only one of its two parts counts as empty, and its map is empty too, so the
    // name is not passed on.
    QVERIFY(nameOnly.isEmpty());
    QCOMPARE(nameOnly.toMap(), QVariantMap());
    ProviderData phonesOnly(QVariantMap{{"phones", QStringList{PHONE_A}}});
    QVERIFY(phonesOnly.isEmpty());
    QCOMPARE(phonesOnly.toMap(), QVariantMap());
}

// With allowEmpty a supplier that isEmpty() reports as empty passes unchecked, and that includes
// one with only a name or only phones.
void TestRequisites::providerValid_data()
{
    QTest::addColumn<bool>("allowEmpty");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("phones");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    const QString name = QStringLiteral("ИП Иванов");
    const QString missingPhone = QStringLiteral("Не хватает реквизита 1171 (телефон поставщика) ");
    QTest::newRow("valid") << false << name << QStringList{PHONE_A, PHONE_B} << 0 << QString();
    QTest::newRow("name only, empty allowed") << true << name << QStringList() << 0 << QString();
    QTest::newRow("phones only, empty allowed")
        << true << QString() << QStringList{PHONE_A} << 0 << QString();
    QTest::newRow("name only") << false << name << QStringList() << 33 << missingPhone;
    // A list with one blank entry is not an empty list, so allowEmpty does not help here: the data
    // is checked, and the blank phone counts as missing.
    QTest::newRow("blank phone") << true << name << QStringList{" "} << 33 << missingPhone;
    // The name follows the rule for texts, 1304, while missing phones give 33.
    QTest::newRow("no name") << false << QString() << QStringList{PHONE_A} << 1304
                             << QStringLiteral("Реквизит 1225 (наименование поставщика)  не "
                                               "может быть пустым");
    QTest::newRow("name of 257") << false << QString(257, 'a') << QStringList{PHONE_A} << 1304
                                 << QStringLiteral("Реквизит 1225 (наименование поставщика)  не "
                                                   "может содержать больше 256 символов");
    QTest::newRow("name of 256") << false << QString(256, 'a') << QStringList{PHONE_A} << 0
                                 << QString();
    // The second entry is the bad one, so each phone in the list has to be looked at.
    QTest::newRow("phone without plus")
        << false << name << QStringList{PHONE_A, QStringLiteral("8900")} << 1304
        << QStringLiteral("Реквизит 1171 (телефон поставщика)  должен начинаться с '+'");
    // Has its plus and is short enough, but is refused for its value.
    QTest::newRow("zero phone") << false << name << QStringList{QStringLiteral("+0")} << 1304
                                << QStringLiteral("Реквизит 1171 (телефон поставщика)  имеет "
                                                  "некорректное значение +0");
}

void TestRequisites::providerValid()
{
    QFETCH(bool, allowEmpty);
    QFETCH(QString, name);
    QFETCH(QStringList, phones);
    QFETCH(int, code);
    QFETCH(QString, message);

    ProviderData data;
    data.setName(name);
    data.setPhones(phones);
    // isValid() without arguments does not allow an empty supplier, so it can only be compared on
    // the rows that do not allow one either.
    if (!allowEmpty)
        QCOMPARE(data.isValid(), code == 0);
    testsupport::verifyValidity(
        [&](auto &err, auto &text) { return data.isValid(allowEmpty, err, text); }, code, message);
}

void TestRequisites::providerTlv()
{
    ProviderData data;
    data.setName(QStringLiteral("ИП Иванов"));
    data.setPhones({PHONE_A, QStringLiteral(" "), QStringLiteral("+79007654321")});
    // The blank phone is not written. The length 2d00 is 45: 13 for the name with its header and
    // 16 for each of the two phones.
    QCOMPARE(data.toTlv().toRawData().toHex(), QByteArray(PROVIDER_HEX));

    ProviderData read;
    read.parseTlv(fromHex(PROVIDER_HEX));
    QCOMPARE(read.name(), QStringLiteral("ИП Иванов"));
    // Entries with the same tag come back in reverse, so a supplier that is written and read once
    // has its phones in the opposite order.
    QCOMPARE(read.phones(), QStringList({QStringLiteral("+79007654321"), PHONE_A}));

    // Nothing is written for an invalid supplier.
    data.setPhones({});
    QCOMPARE(data.toTlv(), Tlv());
    data.setPhones({QStringLiteral("8900")});
    QCOMPARE(data.toTlv(), Tlv());

    // read still holds the supplier from above, so equality with a default object proves that the
    // foreign tag cleared it.
    read.parseTlv(fromHex(PAY_AGENT_HEX));
    QCOMPARE(read, ProviderData());
}

void TestRequisites::industryMap()
{
    // The date is an ISO text under the key "date" and is trimmed before it is read; the other
    // fields are cleaned as the texts of the other classes are.
    const IndustryProperty property(QVariantMap{{"fedId", QStringLiteral(" 7 ")},
                                                {"date", QStringLiteral(" 2024-03-05 ")},
                                                {"docNumber", QStringLiteral("12/34\u00a0")},
                                                {"value", QStringLiteral("\u00ababc\u00bb")}});
    QCOMPARE(property.fedId(), QStringLiteral("7"));
    QCOMPARE(property.docDt(), QDate(2024, 3, 5));
    QCOMPARE(property.docNumber(), QStringLiteral("12/34"));
    QCOMPARE(property.value(), QStringLiteral("\"abc\""));
    QCOMPARE(property.toMap(), QVariantMap({{"fedId", QStringLiteral("7")},
                                            {"date", QStringLiteral("2024-03-05")},
                                            {"docNumber", QStringLiteral("12/34")},
                                            {"value", QStringLiteral("\"abc\"")}}));
    QCOMPARE(IndustryProperty(property.toMap()), property);

    // Without a date the map still carries its key.
    const IndustryProperty noDate(QVariantMap{{"fedId", "1"}, {"value", "x"}});
    QVERIFY(!noDate.docDt().isValid());
    // The value is an empty string and not an invalid variant, so a reader finds the key with
    // nothing in it.
    QCOMPARE(noDate.toMap().value("date"), QVariant(QString()));
    // The document number was not given either, yet it has its key: a property that is not empty
    // writes all four.
    QCOMPARE(noDate.toMap().size(), 4);

    // No authority or no value: empty.
    QVERIFY(IndustryProperty(QVariantMap{{"fedId", "1"}}).isEmpty());
    QCOMPARE(IndustryProperty(QVariantMap{{"fedId", "1"}}).toMap(), QVariantMap());
    QVERIFY(IndustryProperty(QVariantMap{{"value", "x"}}).isEmpty());
    QVERIFY(property != noDate);
}

// The rows follow the four fields in turn. With allowEmpty a property without an authority or
// without a value passes before any field is judged.
void TestRequisites::industryValid_data()
{
    QTest::addColumn<bool>("allowEmpty");
    QTest::addColumn<QString>("fedId");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    const QDate date(2024, 3, 5);
    const QString badId =
        QStringLiteral("Реквизит 1262 (идентификатор ФОИВ) имеет некорректное значение ");
    QTest::newRow("7") << false << "7" << date << "1"
                       << "v" << 0 << QString();
    QTest::newRow("72") << false << "72" << date << "1"
                        << "v" << 0 << QString();
    // Leading zeros are accepted up to three characters, so 7 and 007 both pass.
    QTest::newRow("007") << false << "007" << date << "1"
                         << "v" << 0 << QString();
    // 72 passes and 73 does not, which fixes the upper end of the range; the 0 in the next row
    // lies below the lower end.
    QTest::newRow("73") << false << "73" << date << "1"
                        << "v" << 1304 << badId + "73";
    QTest::newRow("0") << false << "0" << date << "1"
                       << "v" << 1304 << badId + "0";
    QTest::newRow("letters") << false << "ab" << date << "1"
                             << "v" << 1304 << badId + "ab";
    // Its number, 12, is within the range, but four characters are too many.
    QTest::newRow("0012") << false << "0012" << date << "1"
                          << "v" << 1304 << badId + "0012";
    QTest::newRow("no id") << false << "" << date << "1"
                           << "v" << 1304 << badId;
    // The same data as in the row before; allowEmpty alone turns the refusal into a pass.
    QTest::newRow("no id, empty allowed") << true << "" << date << "1"
                                          << "v" << 0 << QString();
    // 99 would be refused as an authority, but without a value the property is empty and the field
    // is not looked at.
    QTest::newRow("no value, empty allowed") << true << "99" << QDate() << ""
                                             << "" << 0 << QString();
    QTest::newRow("no date")
        << false << "7" << QDate() << "1"
        << "v" << 1304
        << QStringLiteral("Реквизит 1263 (дата документа основания) имеет некорректное значение ");
    QTest::newRow("no number")
        << false << "7" << date << ""
        << "v" << 1304
        << QStringLiteral("Реквизит 1264 (номер документа основания)  не может быть пустым");
    // 33 characters against a limit of 32; the next row has exactly 32 and passes.
    QTest::newRow("number of 33")
        << false << "7" << date << QString(33, '1') << "v" << 1304
        << QStringLiteral("Реквизит 1264 (номер документа основания)  не может содержать больше "
                          "32 символов");
    QTest::newRow("number of 32") << false << "7" << date << QString(32, '1') << "v" << 0
                                  << QString();
    QTest::newRow("value of 257")
        << false << "7" << date << "1" << QString(257, 'v') << 1304
        << QStringLiteral("Реквизит 1265 (значение отраслевого реквизита)  не может содержать "
                          "больше 256 символов");
    // The same gap that allowEmpty would let through is reported when a value is required.
    QTest::newRow("no value")
        << false << "7" << date << "1"
        << "" << 1304
        << QStringLiteral("Реквизит 1265 (значение отраслевого реквизита)  не может быть пустым");
}

void TestRequisites::industryValid()
{
    QFETCH(bool, allowEmpty);
    QFETCH(QString, fedId);
    QFETCH(QDate, date);
    QFETCH(QString, number);
    QFETCH(QString, value);
    QFETCH(int, code);
    QFETCH(QString, message);

    const IndustryProperty property = industry(fedId, date, number, value);
    // The lambda takes its two arguments by reference, so verifyValidity can hand in its own
    // variables and look at what was written to them.
    testsupport::verifyValidity(
        [&](auto &err, auto &text) { return property.isValid(allowEmpty, err, text); }, code,
        message);
}

void TestRequisites::industryValidLogs()
{
    // Has to be announced before the call that logs. The test fails if the warning never comes, so
    // this checks that even a good verdict is logged, and as a warning.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("true"));
    QVERIFY(industry("7", QDate(2024, 3, 5), "1", "v").isValid());
    // The pattern has to match the logged text as it is, including the two words that run
    // together. The brackets are escaped to be taken literally, and since the dot does not match a
    // line break, verdict, error text and the tag of the missing date must stand on one line.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("false.*Некорректный реквизитпереданный ККТ в ФН "
                                            "\\(18h\\).*1263"));
    QVERIFY(!industry("7", QDate(), "1", "v").isValid());
}

void TestRequisites::industryTlv()
{
    // The authority is given as 7 but the record holds 007, and the date is written as day, month
    // and year with dots. The body length 2500 is 37, from entries of 7, 14, 9 and 7 bytes.
    const IndustryProperty property = industry("7", QDate(2024, 3, 5), "12/34", "abc");
    QCOMPARE(property.toTlv(IndustryProperty::ITEM_TAG).toRawData().toHex(),
             QByteArray("ec04") + INDUSTRY_BODY_HEX);
    // Item and receipt records differ only in their tag; the body is the same.
    QCOMPARE(property.toTlv(IndustryProperty::RECEIPT_TAG).toRawData().toHex(),
             QByteArray("ed04") + INDUSTRY_BODY_HEX);
    // 1262 is the tag of a field inside the record and not of a record, so nothing is built for
    // it.
    QCOMPARE(property.toTlv(1262), Tlv());
    // An authority out of range makes the property invalid, and an invalid property is not written
    // at all.
    QCOMPARE(industry("73", QDate(2024, 3, 5), "12/34", "abc").toTlv(IndustryProperty::ITEM_TAG),
             Tlv());

    // Read back with the authority in its padded form.
    for (const char *tag : {"ec04", "ed04"}) {
        IndustryProperty read;
        read.parseTlv(fromHex(QByteArray(tag) + INDUSTRY_BODY_HEX));
        // The padding is not undone, so a property written with 7 does not compare equal to the
        // one read back.
        QCOMPARE(read, industry("007", QDate(2024, 3, 5), "12/34", "abc"));
    }

    // Starts out filled, and the body is a good one under the supplier's tag, so only the tag
    // check can be what empties the object.
    IndustryProperty read = property;
    read.parseTlv(fromHex(QByteArray("c804") + INDUSTRY_BODY_HEX));
    QCOMPARE(read, IndustryProperty());
}

QTEST_GUILESS_MAIN(TestRequisites)
#include "tst_requisites.moc"
