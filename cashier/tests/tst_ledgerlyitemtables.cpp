// The tables and conversions that both receipt-item wrappers share (item-type names, the unit,
// VAT and payment lists, the agent and industry map forms on a real receipt item) and the plain
// item's wrapper over register statuses set here.

#include "data/cashboxstatus.h"
#include "data/simplereceiptoperation.h"
#include "support/signallog.h"
#include "support/statussupport.h"
#include "tests/testsupport.h"
#include "wrappers/cashboxstatuswrapper.h"
#include "wrappers/receiptitemtables.h"
#include "wrappers/receiptoperationwrapper.h"
#include "wrappers/simplereceiptoperationwrapper.h"

#include <QMetaEnum>
#include <QSignalSpy>
#include <QTest>

using T = ReceiptItemTables;

// Checks the shared item tables first as plain functions and then through the plain item's wrapper
// that builds on them. Slots ending in _data supply rows to the slot of the same name, which reads
// them with QFETCH. Most wrapper checks make their own wrapper and watch its signals, so the order
// of calls within a slot matters wherever signal counts add up. The register status is the one
// state shared between slots: it decides which item types a wrapper offers, so it has to be set
// before the wrapper builds its list.
class TestLedgerlyItemTables : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::useCLocale(); }
    void opTypeNames_data();
    void opTypeNames();
    void lists();
    void agentData_data();
    void agentData();
    void industryProps();
    void wrapperNew();
    void wrapperEnums_data();
    void wrapperEnums();
    void opTypeList_data();
    void opTypeList();
    void wrapperFields();
    void wrapperSetData();
    void wrapperBarcode_data();
    void wrapperBarcode();
    void wrapperSave();
    // Qt Test calls this after each slot and after each data row, so registration flags set by one
    // row do not reach the wrapper of the next.
    void cleanup() { CashboxStatusWrapper::setStatus(CashboxStatus()); }
};

namespace {

using W = SimpleReceiptOperationWrapper;

// Keeps the order of the rows, so comparing the result checks order as well as content. A row
// without a "code" key would read as 0.
QList<int> codes(const QVariantList &rows)
{
    QList<int> list;
    for (const QVariant &row : rows)
        list << row.toMap().value("code").toInt();
    return list;
}

// Both ends are included: range(9, 27) gives 19 codes. The list is empty when from is greater than
// to.
QList<int> range(int from, int to)
{
    QList<int> list;
    for (int i = from; i <= to; ++i)
        list << i;
    return list;
}

// The GS1 group separator, a control character that does not show when printed in a failure
// message.
const QString GS = QString(QChar(0x1D));
// A complete code with a correct check digit: weights 1 and 3 over the first twelve digits sum to
// 89, and the final 1 brings that to 90.
const QString EAN13 = QStringLiteral("4006381333931");
// Three parts joined by GS. The same character in front of a plain EAN-13 is dropped by the
// parser, while this whole text is refused as a marking code.
const QString GS1_M = QStringLiteral("010460043993125621JgXJ5.T") + GS + QStringLiteral("91EE06")
                      + GS + QStringLiteral("92AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHEwkKlg=");

} // namespace

void TestLedgerlyItemTables::opTypeNames_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::newRow("0") << 0 << QString();
    QTest::newRow("1") << 1 << "ТОВАР";
    QTest::newRow("2") << 2 << "ПОДАКЦИЗНЫЙ ТОВАР";
    QTest::newRow("11") << 11 << "АГЕНСТКОЕ ВОЗНАГРАЖДЕНИЕ";
    QTest::newRow("27") << 27 << "ВЫДАЧА ДС";
    // An empty name marks a code that has no type. 28 and 29 are the gap between 27 and 30, and 34
    // is the first code past the end.
    QTest::newRow("28") << 28 << QString();
    QTest::newRow("29") << 29 << QString();
    QTest::newRow("30") << 30 << "АТНМ";
    QTest::newRow("33") << 33 << "ТМ";
    QTest::newRow("34") << 34 << QString();
    QTest::newRow("255") << 255 << QString();
}

void TestLedgerlyItemTables::opTypeNames()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QCOMPARE(opTypeName(T::ROperationType(type)), name);
    // The expected answer comes from the name column, so the name table and the known-type check
    // must agree: 28 has no name and must be unknown, 30 has one and must be known.
    QCOMPARE(T::isKnownOpType(type), !name.isEmpty());
}

void TestLedgerlyItemTables::lists()
{
    // Units: 24 rows in code order; 255 reads "Другая" only in the plain item's list.
    const QList<int> codes = {0,  10, 11, 12, 20, 21, 22, 30, 31, 32, 40, 41,
                              42, 50, 51, 70, 71, 72, 73, 80, 81, 82, 83, 255};
    // Within this slot the local list hides the helper function codes(), so the helper cannot be
    // called here.
    QCOMPARE(T::unitCodes(), codes);
    // The set is as large as the list, so no unit code occurs twice.
    QCOMPARE(T::unitCodeSet().size(), 24);
    const QVariantList named = T::unitRows(true);
    const QVariantList bare = T::unitRows(false);
    QCOMPARE(named.size(), 24);
    QCOMPARE(named.first().toMap(), T::choiceRow(0, "шт."));
    QCOMPARE(named.at(2).toMap(), T::choiceRow(11, "кг"));
    QCOMPARE(named.at(13).toMap(), T::choiceRow(50, "кВт*ч"));
    QCOMPARE(named.last().toMap(), T::choiceRow(255, "Другая"));
    QCOMPARE(bare.last().toMap(), T::choiceRow(255, QString()));
    // Rows 0 to 22 are the same in both lists, which leaves the last row, code 255, as the only
    // difference.
    QCOMPARE(bare.mid(0, 23), named.mid(0, 23));
    QCOMPARE(T::unitName(99), QString());
    // The result is a position, not a code: 255 sits in row 23. A missing code gives -1 here,
    // whereas the wrapper's itemUnit() turns an unknown unit into row 0.
    QCOMPARE(T::rowOfCode(named, 255), 23);
    QCOMPARE(T::rowOfCode(named, 99), -1);

    const QVariantList vat = T::vatRows();
    QCOMPARE(vat.size(), 12);
    QCOMPARE(vat.first().toMap(), T::choiceRow(1, "НДС 20%"));
    // Codes start at 1 and positions at 0, so position 5 holds code 6.
    QCOMPARE(vat.at(5).toMap(), T::choiceRow(6, "БЕЗ НДС"));
    QCOMPARE(vat.last().toMap(), T::choiceRow(12, "НДС 22/122"));
    const QVariantList pay = T::payTypeRows();
    QCOMPARE(pay.size(), 7);
    QCOMPARE(pay.at(3).toMap(), T::choiceRow(4, "ПОЛНЫЙ РАСЧЕТ"));
    QCOMPARE(pay.last().toMap(), T::choiceRow(7, "ОПЛАТА КРЕДИТА"));

    // The enumerations are registered: the keys read back.
    QCOMPARE(QMetaEnum::fromType<T::ROperationType>().valueToKey(T::Cconsumption), "Cconsumption");
    // Must stay equal to the number of rows in vatRows(); a new rate needs both an enumerator and
    // a row.
    QCOMPARE(QMetaEnum::fromType<T::VatRate>().keyCount(), 12);
    QCOMPARE(QMetaEnum::fromType<T::ItemPaymentType>().valueToKey(4), "FullPayment");
}

// flag is what the form sends, storedFlag what the item must hold afterwards, and withAgentData
// whether the agent block survives for that kind of agent.
void TestLedgerlyItemTables::agentData_data()
{
    QTest::addColumn<int>("flag");
    QTest::addColumn<int>("storedFlag");
    QTest::addColumn<bool>("withAgentData");
    QTest::newRow("bank agent") << 1 << 1 << true;
    QTest::newRow("pay subagent") << 8 << 8 << true;
    QTest::newRow("attorney") << 16 << 16 << false;
    QTest::newRow("other agent") << 64 << 64 << false;
    // 3 is 1 and 2 together. An item takes one agent kind, so the combination is stored as 0, the
    // same as no agent.
    QTest::newRow("two bits") << 3 << 0 << false;
    QTest::newRow("none") << 0 << 0 << false;
    // The flag is cut to one byte: 257 is 256 + 1, so 1 remains and the item is treated like the
    // bank agent row.
    QTest::newRow("byte wraps") << 257 << 1 << true;
}

void TestLedgerlyItemTables::agentData()
{
    QFETCH(int, flag);
    QFETCH(int, storedFlag);
    QFETCH(bool, withAgentData);
    const QVariantMap provider{{"name", "ООО Поставщик"}, {"phones", QStringList{"+79990000001"}}};
    const QVariantMap agent{{"operatorName", "Оператор"},
                            {"agentPhones", QStringList{"+79990000002"}},
                            {"operatorPhones", QStringList{"+79990000003"}}};
    SimpleReceiptOperation op;
    // Whatever was there goes first.
    T::setAgentData(op, {{"agentFlag", 4}, {"providerInn", "7707083893"}, {"agentData", agent}});
    // The call above left a flag and an INN behind. For the rows that store 0, a conversion that
    // merely skipped the bad flag would keep them and fail the checks below.
    T::setAgentData(op, {{"agentFlag", flag},
                         {"providerInn", " 7707083893 "},
                         {"providerData", provider},
                         {"agentData", agent}});
    QCOMPARE(int(op.agentFlag()), storedFlag);
    QCOMPARE(op.agentData().has_value(), withAgentData);
    // Provider data stays for every agent kind in the rows, unlike agent data, which 16 and 64
    // drop.
    QCOMPARE(op.providerData().has_value(), storedFlag != 0);
    const QVariantMap map = T::agentDataMap(op);
    if (storedFlag == 0) {
        QVERIFY(map.isEmpty());
        QVERIFY(op.providerInn().isEmpty());
        // Ends the row here, so the reset with an empty map below is tried only on items that hold
        // an agent.
        return;
    }
    QCOMPARE(map.value("agentFlag").toInt(), storedFlag);
    // The INN went in with a blank on each side and must come back trimmed.
    QCOMPARE(map.value("providerInn").toString(), "7707083893");
    // The expected map also passes through ProviderData, so both sides have the form that class
    // writes rather than the form typed above.
    QCOMPARE(map.value("providerData").toMap(), ProviderData(provider).toMap());
    QCOMPARE(map.contains("agentData"), withAgentData);
    if (withAgentData)
        QCOMPARE(map.value("agentData").toMap(), AgentData(agent).toMap());

    // An empty map resets to no agent.
    T::setAgentData(op, {});
    QCOMPARE(int(op.agentFlag()), 0);
    QVERIFY(T::agentDataMap(op).isEmpty());
}

void TestLedgerlyItemTables::industryProps()
{
    IndustryProperty a;
    a.setFedId("1");
    a.setDocDt(QDate(2024, 3, 1));
    a.setDocNumber("12");
    a.setValue("знач");
    // The two properties differ only in the fedId, so the checks by position below would notice
    // entries that changed places.
    IndustryProperty b = a;
    b.setFedId("72");
    const QVariantList list = T::industryPropsList({a, b});
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(1).toMap(), b.toMap());
    const QList<IndustryProperty> back = T::industryPropsFromList(list);
    QCOMPARE(back.size(), 2);
    QCOMPARE(back.at(0).toMap(), a.toMap());
    QCOMPARE(back.at(1).fedId(), QString("72"));
    QVERIFY(T::industryPropsFromList({}).isEmpty());
}

void TestLedgerlyItemTables::wrapperNew()
{
    W w;
    QCOMPARE(w.index(), -1);
    QCOMPARE(w.opType(), W::ROTInvalid);
    // A new item has type 0, which is not a row of the type list, hence no row is selected.
    QCOMPARE(w.opTypeIndex(), -1);
    QCOMPARE(w.payType(), W::FullPayment);
    // Reads the same value through the meta-object, which also needs the property and its enum
    // type to be registered correctly.
    QCOMPARE(w.property("payType").value<W::ItemPaymentType>(), W::FullPayment);
    QCOMPARE(w.itemUnit(), 0);
    QCOMPARE(w.itemUnitModel().first().toMap().value("name").toString(), "шт.");
    QCOMPARE(w.itemUnitModel().last().toMap().value("name").toString(), "Другая");
    QCOMPARE(w.priceStr(), QString());
    QCOMPARE(w.quantityStr(), "1");
    QCOMPARE(w.exciseTaxStr(), QString());
    QVERIFY(w.agentData().isEmpty());
    QCOMPARE(w.vatModel(), T::vatRows());
    QCOMPARE(w.payTypeModel(), T::payTypeRows());
    QCOMPARE(w.labelText(), "КТ Н\n");
}

// Both wrappers must expose the same keys and values, so one slot checks them with a flag to
// choose the class.
void TestLedgerlyItemTables::wrapperEnums_data()
{
    QTest::addColumn<bool>("marked");
    QTest::newRow("plain item") << false;
    QTest::newRow("marked item") << true;
}

void TestLedgerlyItemTables::wrapperEnums()
{
    QFETCH(bool, marked);
    using Keys = QList<QPair<QByteArray, int>>;
    const Keys opTypes = {{"ROTInvalid", 0},
                          {"Product", 1},
                          {"ExcisableProduct", 2},
                          {"Job", 3},
                          {"Service", 4},
                          {"GameRate", 5},
                          {"GamePrize", 6},
                          {"Lottery", 7},
                          {"LotteryPrize", 8},
                          {"RiaRights", 9},
                          {"PrepaymentOp", 10},
                          {"AgentCommission", 11},
                          {"Fine", 12},
                          {"Another", 13},
                          {"PropertyRight", 14},
                          {"NonReleaseIncome", 15},
                          {"AnotherPayments", 16},
                          {"TradeFee", 17},
                          {"SpaFee", 18},
                          {"Deposit", 19},
                          {"Cconsumption", 20},
                          {"PensionContribution", 21},
                          {"PensionContribution2", 22},
                          {"MedicalContribution", 23},
                          {"MedicalContribution2", 24},
                          {"SocialContribution", 25},
                          {"CasinoPayment", 26},
                          {"PaymentOfMoney", 27},
                          {"ExcisableLabledWitoutCodeProduct", 30},
                          {"ExcisableLabledProduct", 31},
                          {"LabledWitoutCodeProduct", 32},
                          {"LabledProduct", 33}};
    const Keys vatRates = {{"Vat20", 1},    {"Vat10", 2},     {"Vat20_120", 3}, {"Vat10_110", 4},
                           {"Vat0", 5},     {"VatNone", 6},   {"Vat5", 7},      {"Vat7", 8},
                           {"Vat5_105", 9}, {"Vat7_107", 10}, {"Vat22", 11},    {"Vat22_122", 12}};
    const Keys payTypes = {{"FullPrepayment", 1}, {"Prepayment", 2},     {"Advance", 3},
                           {"FullPayment", 4},    {"PartialPayment", 5}, {"Credit", 6},
                           {"CrediPayment", 7}};
    const QMetaObject &meta =
        marked ? ReceiptOperationWrapper::staticMetaObject : W::staticMetaObject;
    const QByteArray className = meta.className();
    // Each entry holds the enum name, the property that uses it, the expected keys, and the meta
    // type of the enum as C++ sees it in the chosen wrapper.
    const QList<std::tuple<QByteArray, QByteArray, Keys, QMetaType>> enums = {
        {"ROperationType", "opType", opTypes,
         marked ? QMetaType::fromType<ReceiptOperationWrapper::ROperationType>()
                : QMetaType::fromType<W::ROperationType>()},
        {"VatRate", "vatRate", vatRates,
         marked ? QMetaType::fromType<ReceiptOperationWrapper::VatRate>()
                : QMetaType::fromType<W::VatRate>()},
        {"ItemPaymentType", "payType", payTypes,
         marked ? QMetaType::fromType<ReceiptOperationWrapper::ItemPaymentType>()
                : QMetaType::fromType<W::ItemPaymentType>()},
    };
    for (const auto &[name, property, keys, type] : enums) {
        // The class's own enumerator, not one reached through a base.
        const int index = meta.indexOfEnumerator(name.constData());
        // The lookup also searches base classes, whose enumerators have indexes below the offset,
        // and gives -1 for an unknown name. This one comparison rejects both.
        QVERIFY2(index >= meta.enumeratorOffset(), name.constData());
        const QMetaEnum e = meta.enumerator(index);
        QCOMPARE(QByteArray(e.scope()), className);
        QVERIFY(!e.isFlag());
        Keys read;
        for (int i = 0; i < e.keyCount(); ++i)
            read.append({QByteArray(e.key(i)), e.value(i)});
        // Compared as a list, so the order in which the keys are declared counts, not just their
        // values.
        QCOMPARE(read, keys);

        const QMetaProperty p = meta.property(meta.indexOfProperty(property.constData()));
        QVERIFY2(p.isValid() && p.isEnumType(), property.constData());
        // The type name must carry the class: for the plain item, the opType property reads
        // "SimpleReceiptOperationWrapper::ROperationType".
        QCOMPARE(QByteArray(p.typeName()), className + "::" + name);
        QCOMPARE(p.metaType(), type);
        QCOMPARE(QByteArray(p.enumerator().name()), name);
        QCOMPARE(QByteArray(p.enumerator().scope()), className);
    }
}

void TestLedgerlyItemTables::opTypeList_data()
{
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<QList<int>>("types");
    // Codes 9 to 27 are offered whatever the flags; the rows differ only in codes 1 to 8.
    const QList<int> tail = range(9, 27);
    QTest::newRow("flags clear") << 0u << (QList<int>{1, 3, 4} + tail);
    QTest::newRow("excisable") << 0x40u << (QList<int>{1, 2, 3, 4} + tail);
    QTest::newRow("strict forms") << 0x04u << (QList<int>{3, 4} + tail);
    // 0x44 is 0x40 and 0x04 together. Strict forms win: type 2, which 0x40 alone adds, stays out
    // along with type 1.
    QTest::newRow("strict forms, excisable") << 0x44u << (QList<int>{3, 4} + tail);
    // 0xC00 is 0x400 and 0x800. The next row has 0x800 alone and keeps only 7 and 8, so 5 and 6
    // depend on 0x400.
    QTest::newRow("games and lottery") << 0xC00u << (QList<int>{1, 3, 4, 5, 6, 7, 8} + tail);
    QTest::newRow("lottery") << 0x800u << (QList<int>{1, 3, 4, 7, 8} + tail);
    // Gives the same list as clear flags: the plain item never offers types 30 to 33 here.
    QTest::newRow("marked goods") << 0x100u << (QList<int>{1, 3, 4} + tail);
}

void TestLedgerlyItemTables::opTypeList()
{
    QFETCH(quint32, flags);
    QFETCH(QList<int>, types);
    // Has to come before the model is first read, because the list is not rebuilt afterwards.
    ledgerlytest::setRegistrationFlags(flags);
    W w;
    QCOMPARE(codes(w.opTypeModel()), types);
    if (flags == 0)
        QCOMPARE(w.opTypeModel().size(), 22);
    QCOMPARE(w.opTypeModel().first().toMap().value("name").toString(),
             opTypeName(W::ROperationType(types.first())));
    // Built once: a later status leaves the list as it is.
    ledgerlytest::setRegistrationFlags(0x04);
    // A rebuilt list would lose type 1 under 0x04, so the "flags clear" row would start at 3
    // instead of 1.
    QCOMPARE(codes(w.opTypeModel()), types);
}

// One wrapper goes through all the steps and the spies keep counting, so a step inserted in the
// middle shifts the counts checked after it.
void TestLedgerlyItemTables::wrapperFields()
{
    W w;
    QSignalSpy units(&w, &W::itemUnitChanged);
    QSignalSpy quantities(&w, &W::quantityChanged);
    QSignalSpy prices(&w, &W::priceChanged);
    QSignalSpy excises(&w, &W::exciseTaxChanged);

    // Units are rows; 23 is the code 255; an unknown code reads row 0.
    w.setItemUnit(23);
    QCOMPARE(int(w.operation()->unit()), 255);
    QCOMPARE(w.itemUnit(), 23);
    w.operation()->setUnit(fdf::ItemUnit(99));
    QCOMPARE(w.itemUnit(), 0);
    w.operation()->setUnit(fdf::ItemUnit::Gram);
    // Drops the signals of the setup above, so that the count below covers just the two calls that
    // follow.
    units.clear();
    w.setItemUnit(0);
    QCOMPARE(int(w.operation()->unit()), 0);
    // 40 is a unit code but not a row, as the rows end at 23. The call is ignored, which leaves
    // one signal, from the change of Gram to row 0.
    w.setItemUnit(40);
    QCOMPARE(units.count(), 1);

    // Types: rows of the list; out-of-range rows change nothing.
    w.setOpType(W::LabledProduct);
    // The type is held although the plain item's list does not contain it, so it has no row.
    QCOMPARE(w.opTypeIndex(), -1);
    w.setOpTypeIndex(-1);
    // With clear flags the list has 22 rows, 0 to 21, so 22 is the first row past the end.
    w.setOpTypeIndex(22);
    QCOMPARE(w.opType(), W::LabledProduct);
    w.setOpTypeIndex(2);
    // The list starts 1, 3, 4, so row 2 is code 4, not code 2.
    QCOMPARE(w.opType(), W::Service);

    // Quantities at three decimals, held at the item's multiplier.
    w.setQuantityStr("2,5");
    QCOMPARE(w.quantity().multiplier(), SimpleReceiptOperation::QUANTITY_MULTIPLIER);
    // 2.5 at a multiplier of 100000 is 250000. The text was typed with a comma, and a point is
    // accepted below as well.
    QCOMPARE(w.quantity().value(), 250000);
    QCOMPARE(w.quantityStr(), "2,500");
    QCOMPARE(quantities.count(), 1);
    // 2500 / 1000 is again 2.5. Quantities are compared by value, not by multiplier, so neither
    // this call nor the next one emits.
    w.setQuantity(FixNumber(1000, qint64(2500)));
    w.setQuantityStr("2.5");
    QCOMPARE(quantities.count(), 1);
    w.setQuantityStr("2");
    QCOMPARE(w.quantityStr(), "2");
    w.setQuantity(FixNumber(100000, qint64(212346)));
    // 212346 / 100000 is 2.12346, which becomes 2.123 at three decimals and is held as 212300.
    QCOMPARE(w.quantity().value(), 212300);
    w.setQuantityStr("abc");
    QCOMPARE(w.quantityStr(), QString());

    // Prices: a text that is no number is 0, as the missing price is.
    w.setPriceStr("x");
    QCOMPARE(prices.count(), 0);
    w.setPriceStr("45,5");
    // Prices are shown with a point, while quantities are shown with a comma.
    QCOMPARE(w.priceStr(), "45.50");
    QCOMPARE(prices.count(), 1);

    // Excise: "0" is kept, 0.01 and the empty text remove it.
    w.setExciseTaxStr(QString());
    QCOMPARE(excises.count(), 0);
    w.setExciseTaxStr("0");
    QCOMPARE(w.exciseTaxStr(), "0.00");
    // One unit at multiplier 100, that is 0.01, which clears the tax instead of storing it.
    w.setExciseTax(FixNumber(100, qint64(1)));
    QCOMPARE(w.exciseTaxStr(), QString());
    w.setExciseTax(FixNumber(100, qint64(250)));
    QCOMPARE(w.exciseTax().value(), 250);
    w.setExciseTaxStr(QString());
    QVERIFY(!w.operation()->exciseTax().has_value());
    // The four changes are: "0" stored, removed by 0.01, 2.50 stored, removed by the empty text.
    // The first call, with nothing to remove, does not count.
    QCOMPARE(excises.count(), 4);

    // Agent data through the shared conversion.
    w.setAgentData({{"agentFlag", 16},
                    {"providerInn", "1234567894"},
                    {"providerData", QVariantMap{{"name", "П"}}},
                    {"agentData", QVariantMap{{"operatorName", "О"}}}});
    QCOMPARE(w.agentData().value("agentFlag").toInt(), 16);
    QVERIFY(!w.agentData().contains("agentData"));
    // Two bits at once are no valid kind, so the attorney stored just before is replaced by no
    // agent.
    w.setAgentData({{"agentFlag", 3}});
    QCOMPARE(int(w.operation()->agentFlag()), 0);

    // Industry requisites: every write emits.
    QSignalSpy props(&w, &W::industryPropsChanged);
    IndustryProperty p;
    p.setFedId("3");
    p.setValue("v");
    w.setIndustryProps(QList<IndustryProperty>{p});
    w.setIndustryProps(w.industryPropsList());
    // The second write put back the list just read, and it still counts.
    QCOMPARE(props.count(), 2);
    // value(0) gives a default property for an empty list, so a lost entry fails the comparison
    // instead of stopping the program.
    QCOMPARE(w.industryProperties().value(0).fedId(), "3");
}

void TestLedgerlyItemTables::wrapperSetData()
{
    W w;
    QVariantMap map = w.data();
    map.insert("countryCode", "643");
    ledgerlytest::SignalLog log(&w);
    w.setData(map);
    // The map is the item's own data with just the country code added, yet these signals come, in
    // this order: setData() announces the fields without checking whether they changed. The
    // country code itself has no signal in the list.
    QCOMPARE(log.names(), QStringList({"opTypeChanged", "opTypeIndexChanged", "nameChanged",
                                       "vatRateChanged", "payTypeChanged", "priceChanged",
                                       "quantityChanged", "industryPropsChanged"}));
    QCOMPARE(w.countryCode(), "643");
}

void TestLedgerlyItemTables::wrapperBarcode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<int>("codeType");
    QTest::newRow("ean13") << EAN13 << "КТ EAN-13\n" + EAN13 << false << 1302;
    // The separator in front and the line end behind are stripped before the code is recognised.
    QTest::newRow("gs and crlf") << GS + EAN13 + "\r\n"
                                 << "КТ EAN-13\n" + EAN13 << false << 1302;
    QTest::newRow("lf cr lf") << EAN13 + "\n\r\n"
                              << "КТ EAN-13\n" + EAN13 << false << 1302;
    // The five digits stay in the label although they form no recognised code, so typing by hand
    // shows its progress.
    QTest::newRow("part typed") << EAN13.left(5) << "КТ Н\n" + EAN13.left(5) << false << 1300;
    QTest::newRow("empty") << QString() << "КТ Н\n" << false << 1300;
    QTest::newRow("marking code") << GS1_M << "КТ Н\n" << true << 1302;
}

void TestLedgerlyItemTables::wrapperBarcode()
{
    QFETCH(QString, text);
    QFETCH(QString, label);
    QFETCH(bool, refused);
    QFETCH(int, codeType);
    W w;
    // Each row starts from an item that already has a code. The "empty" row thus proves that the
    // old code is removed, not merely that none was set.
    w.parseBarcode(EAN13);
    QSignalSpy errors(&w, &W::error);
    // Made after the first scan, so its signals are not in the log.
    ledgerlytest::SignalLog log(&w);
    w.parseBarcode(text);
    QCOMPARE(w.labelText(), label);
    QCOMPARE(errors.count(), refused ? 1 : 0);
    if (refused)
        QCOMPARE(errors.at(0).at(0).toString(),
                 "Отсканирован код маркировки. Воспользуйтесь интерфейсом для продажи "
                 "маркированных товаров!");
    // The signal is the last one even for a refused code, so a view bound to it refreshes in that
    // case too.
    QCOMPARE(log.names().last(), "barcodeChanged");
    QCOMPARE(w.operation()->productCode()->type(), codeType);
    // The operation still has a product code object after an empty text, as the line above reads
    // its type, but data() must leave it out.
    if (text.isEmpty())
        QVERIFY(!w.data().contains("productCode"));
}

void TestLedgerlyItemTables::wrapperSave()
{
    W w;
    QSignalSpy errors(&w, &W::error);
    QSignalSpy saved(&w, &W::saveData);
    QSignalSpy finished(&w, &W::finish);
    // A new item has no valid type, so saving is refused and the error text names the requisite.
    QVERIFY(!w.save());
    QCOMPARE(errors.value(0).value(0).toString(),
             "Реквизит 1212 (признак предмета расчета) отсутствует или содержит некорректное "
             "значение");
    w.setOpType(W::Product);
    w.setName("Хлеб");
    w.setVatRate(W::Vat10);
    w.setPriceStr("45.50");
    // The index is not part of the item's own checks; it travels with saveData to tell the
    // receiver which row to update.
    w.setIndex(3);
    QVERIFY(w.save());
    // Counted since the start of the slot, so it also shows that the refused save above sent
    // nothing.
    QCOMPARE(saved.count(), 1);
    QCOMPARE(saved.at(0).at(0).toInt(), 3);
    QCOMPARE(saved.at(0).at(1).toMap(), w.data());
    QCOMPARE(finished.count(), 1);
}

// Runs with a core application and no GUI, so code that needs a window or a screen cannot be
// tested here. The moc file is included because the Q_OBJECT class is declared in this source
// file.
QTEST_GUILESS_MAIN(TestLedgerlyItemTables)
#include "tst_ledgerlyitemtables.moc"
