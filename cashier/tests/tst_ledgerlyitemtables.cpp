// The tables and conversions that both receipt-item wrappers share: item-type names, the unit,
// VAT and payment lists, and the agent and industry map forms on a real receipt item.

#include "data/simplereceiptoperation.h"
#include "tests/testsupport.h"
#include "wrappers/receiptitemtables.h"

#include <QMetaEnum>
#include <QTest>

using T = ReceiptItemTables;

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
};

void TestLedgerlyItemTables::opTypeNames_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::newRow("0") << 0 << QString();
    QTest::newRow("1") << 1 << "ТОВАР";
    QTest::newRow("2") << 2 << "ПОДАКЦИЗНЫЙ ТОВАР";
    QTest::newRow("11") << 11 << "АГЕНСТКОЕ ВОЗНАГРАЖДЕНИЕ";
    QTest::newRow("27") << 27 << "ВЫДАЧА ДС";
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
    QCOMPARE(T::isKnownOpType(type), !name.isEmpty());
}

void TestLedgerlyItemTables::lists()
{
    // Units: 24 rows in code order; 255 reads "Другая" only in the plain item's list.
    const QList<int> codes = {0,  10, 11, 12, 20, 21, 22, 30, 31, 32, 40, 41,
                              42, 50, 51, 70, 71, 72, 73, 80, 81, 82, 83, 255};
    QCOMPARE(T::unitCodes(), codes);
    QCOMPARE(T::unitCodeSet().size(), 24);
    const QVariantList named = T::unitRows(true);
    const QVariantList bare = T::unitRows(false);
    QCOMPARE(named.size(), 24);
    QCOMPARE(named.first().toMap(), T::choiceRow(0, "шт."));
    QCOMPARE(named.at(2).toMap(), T::choiceRow(11, "кг"));
    QCOMPARE(named.at(13).toMap(), T::choiceRow(50, "кВт*ч"));
    QCOMPARE(named.last().toMap(), T::choiceRow(255, "Другая"));
    QCOMPARE(bare.last().toMap(), T::choiceRow(255, QString()));
    QCOMPARE(bare.mid(0, 23), named.mid(0, 23));
    QCOMPARE(T::unitName(99), QString());
    QCOMPARE(T::rowOfCode(named, 255), 23);
    QCOMPARE(T::rowOfCode(named, 99), -1);

    const QVariantList vat = T::vatRows();
    QCOMPARE(vat.size(), 12);
    QCOMPARE(vat.first().toMap(), T::choiceRow(1, "НДС 20%"));
    QCOMPARE(vat.at(5).toMap(), T::choiceRow(6, "БЕЗ НДС"));
    QCOMPARE(vat.last().toMap(), T::choiceRow(12, "НДС 22/122"));
    const QVariantList pay = T::payTypeRows();
    QCOMPARE(pay.size(), 7);
    QCOMPARE(pay.at(3).toMap(), T::choiceRow(4, "ПОЛНЫЙ РАСЧЕТ"));
    QCOMPARE(pay.last().toMap(), T::choiceRow(7, "ОПЛАТА КРЕДИТА"));

    // The enumerations are registered: the keys read back.
    QCOMPARE(QMetaEnum::fromType<T::ROperationType>().valueToKey(T::Cconsumption), "Cconsumption");
    QCOMPARE(QMetaEnum::fromType<T::VatRate>().keyCount(), 12);
    QCOMPARE(QMetaEnum::fromType<T::ItemPaymentType>().valueToKey(4), "FullPayment");
}

void TestLedgerlyItemTables::agentData_data()
{
    QTest::addColumn<int>("flag");
    QTest::addColumn<int>("storedFlag");
    QTest::addColumn<bool>("withAgentData");
    QTest::newRow("bank agent") << 1 << 1 << true;
    QTest::newRow("pay subagent") << 8 << 8 << true;
    QTest::newRow("attorney") << 16 << 16 << false;
    QTest::newRow("other agent") << 64 << 64 << false;
    QTest::newRow("two bits") << 3 << 0 << false;
    QTest::newRow("none") << 0 << 0 << false;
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
    T::setAgentData(op, {{"agentFlag", flag},
                         {"providerInn", " 7707083893 "},
                         {"providerData", provider},
                         {"agentData", agent}});
    QCOMPARE(int(op.agentFlag()), storedFlag);
    QCOMPARE(op.agentData().has_value(), withAgentData);
    QCOMPARE(op.providerData().has_value(), storedFlag != 0);
    const QVariantMap map = T::agentDataMap(op);
    if (storedFlag == 0) {
        QVERIFY(map.isEmpty());
        QVERIFY(op.providerInn().isEmpty());
        return;
    }
    QCOMPARE(map.value("agentFlag").toInt(), storedFlag);
    QCOMPARE(map.value("providerInn").toString(), "7707083893");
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

QTEST_GUILESS_MAIN(TestLedgerlyItemTables)
#include "tst_ledgerlyitemtables.moc"
