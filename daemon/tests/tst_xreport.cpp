/*
 * Tests XReport, a report record that can be turned into an external map, an internal map or HTML,
 * read back from the internal map, and reset. Small builders make fixed input records, and fill()
 * puts them into a report whose type was already chosen by its constructor. The slots then compare
 * the report's output with the same builders called again, so an expected value follows a builder
 * when that changes. A slot with a matching _data function runs once per table row, and reports
 * are local to a run, so no report state passes between tests.
 */
#include <QtTest>

#include "docs/xreport.h"
#include "utils/formatutils.h"

namespace {

// The position in this list is the bit number in the storage warnings word: index 0 is bit 0,
// index 6 is bit 6. warnings_data() builds its single-bit rows from that, so reordering the list
// breaks them.
const QStringList WARNING_KEYS = {"fsIsExpired", "fsIsNearExpired", "fsIsOwerFlow",
                                  "ofdTimedOut", "ofdLogicalError", "ofdCheckAccount",
                                  "ofdIsClosed"};

// Type 0 gives a report of type 201 and type 1 one of type 202. The non-default cycle and count
// let a comparison tell these counters from an empty FsCounters.
FsCounters counters(quint8 type)
{
    FsCounters result;
    result.setType(type);
    result.setCycle(12);
    result.setCount(345);
    return result;
}

ModelData model()
{
    ModelData result;
    result.setModel(1);
    result.setSrvModel(2);
    result.setModelName(QStringLiteral("ТОЛВА-01Ф"));
    result.setSerial(QStringLiteral("0000000000123456"));
    result.setVersion(QStringLiteral("102"));
    return result;
}

RegData regData()
{
    RegData result;
    result.setRegNumber(QStringLiteral("0000000001034770"));
    result.setSerial(QStringLiteral("0000000000123456"));
    result.setOwnerInn(QStringLiteral("1234567894"));
    result.setOwnerName(QStringLiteral("ООО Ромашка"));
    result.setAddress(QStringLiteral("г. Москва, ул. Тверская, 1"));
    result.setFsNumber(QStringLiteral("9999078900012345"));
    result.setTaxes(fdf::TaxOsn);
    return result;
}

// Shift, transport and notification records are left unset, and storageFigures() adds them itself.
// The last document number 4321 comes back as documentsCount, and the serial as fsNumber.
FsFullStatus status(quint32 warnings = 0)
{
    FsStatus fs;
    fs.setPhase(3);
    fs.setSerial(QStringLiteral("9999078900012345"));
    fs.setWarnings(warnings);
    fs.setLastFd(4321);
    FsFullStatus result;
    result.setStatus(fs);
    return result;
}

CashStatusData cash()
{
    CashStatusData result;
    result.setCycleIntroductions(2);
    result.setCycleIntroductionSumm(150000);
    result.setCash(99999);
    return result;
}

QDateTime reportDt()
{
    return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
}

// A report with every member set.
void fill(XReport &report)
{
    // Type and counters are not touched here, so the caller's constructor argument still decides
    // between a shift and a storage report.
    report.setDt(reportDt());
    report.setModel(model());
    report.setRegData(regData());
    report.setExternalId(QStringLiteral("ext-1"));
    report.setClientId(QStringLiteral("client-1"));
    // The outer spaces are deliberate input: externalKeys() checks that the header leaves the
    // report untrimmed.
    report.setHeader(QStringLiteral(" [b]Шапка[/b] "));
    report.setFooter(QStringLiteral("Подвал"));
    // 0x05 sets bits 0 and 2. clean() and externalKeys() compare against the same value, so change
    // them together.
    report.setStatus(status(0x05));
    report.setCashier(QStringLiteral("Иванов И.И."));
    report.setCashierInn(QStringLiteral("500100732259"));
    report.setAddress(QStringLiteral("Адрес"));
    report.setPlace(QStringLiteral("Магазин"));
    report.setCashStatus(cash());
}

// QVariantMap::value() also returns an invalid variant for a missing key, so contains() is needed
// to tell a key present with null from one that is absent.
bool isNull(const QVariantMap &map, const QString &key)
{
    return map.contains(key) && !map.value(key).isValid();
}

} // namespace

class TestXReport : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the other tests. The C locale keeps text made through the default QLocale
    // independent of the machine's settings.
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void types_data();
    void types();
    void emptyTexts();
    void storageFigures();
    void warnings_data();
    void warnings();
    void externalKeys();
    void parseMapIgnores_data();
    void parseMapIgnores();
    void parseMapTexts();
    void roundTrip();
    void html();
    void clean();
};

void TestXReport::types_data()
{
    QTest::addColumn<int>("made");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("countersKey");

    const QString cycleTitle = QStringLiteral("Статистика за смену");
    const QString fsTitle = QStringLiteral("Статистика ФН");

    // made: 0 shift counters, 1 storage counters, 2 default, 3.. a document type.
    QTest::newRow("shift counters") << 0 << 201 << cycleTitle << "cycleCounters";
    QTest::newRow("storage counters") << 1 << 202 << fsTitle << "fsCounters";
    // A default report has type 255 and still takes the storage title and key; the doc type 3 row
    // shows the same fallback. In this table the shift variant belongs to type 201 alone.
    QTest::newRow("default") << 2 << 255 << fsTitle << "fsCounters";
    QTest::newRow("doc type 201") << 201 << 201 << cycleTitle << "cycleCounters";
    QTest::newRow("doc type 202") << 202 << 202 << fsTitle << "fsCounters";
    QTest::newRow("doc type 3") << 3 << 3 << fsTitle << "fsCounters";
}

void TestXReport::types()
{
    QFETCH(int, made);
    QFETCH(int, type);
    QFETCH(QString, title);
    QFETCH(QString, countersKey);

    // The second of slack lets a creation time that lies slightly behind the clock still pass.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    std::unique_ptr<XReport> report;
    if (made == 0 || made == 1)
        report = std::make_unique<XReport>(counters(quint8(made)));
    else if (made == 2)
        report = std::make_unique<XReport>();
    else
        report = std::make_unique<XReport>(fdf::DocType(made));

    QCOMPARE(report->type(), type);
    QCOMPARE(report->title(), title);
    QVERIFY(report->dt() >= before);
    // Reports built from a document type or by default must start with empty counters, even for
    // types 201 and 202.
    QCOMPARE(report->counters(), made <= 1 ? counters(quint8(made)) : FsCounters());

    const QVariantMap external = report->toExternalMap();
    // The counters appear under exactly one of the two keys, so the key not expected for this type
    // must be absent.
    const QString otherKey = countersKey == "fsCounters" ? "cycleCounters" : "fsCounters";
    QCOMPARE(external.value(countersKey).toMap(), report->counters().toCycleMap());
    QVERIFY(!external.contains(otherKey));
    QCOMPARE(external.value("type").toInt(), type);
    QCOMPARE(report->toMap().value("type").toInt(), type);
    // Without its own meta-object the class would inherit staticMetaObject, and the name would be
    // that of a base class.
    QCOMPARE(XReport::staticMetaObject.className(), "XReport");
}

void TestXReport::emptyTexts()
{
    XReport report(counters(0));
    const QVariantMap external = report.toExternalMap();
    const QVariantMap internal = report.toMap();
    // An empty cashier is null in the external map but an empty string in the internal one.
    for (const char *key : {"cashier", "cashierInn"}) {
        QVERIFY2(isNull(external, key), key);
        // The type is checked first because an invalid variant also converts to an empty string.
        QCOMPARE(internal.value(key).typeId(), QMetaType::QString);
        QCOMPARE(internal.value(key).toString(), QString());
    }
    // The other texts stay texts in both maps.
    for (const char *key : {"externalId", "clientId", "header", "footer", "address", "place"}) {
        QCOMPARE(external.value(key).typeId(), QMetaType::QString);
        QCOMPARE(internal.value(key).typeId(), QMetaType::QString);
    }

    report.setCashier(QStringLiteral("Иванов И.И."));
    report.setCashierInn(QStringLiteral("500100732259"));
    QCOMPARE(report.toExternalMap().value("cashier").toString(), QStringLiteral("Иванов И.И."));
    QCOMPARE(report.toExternalMap().value("cashierInn").toString(), QStringLiteral("500100732259"));
}

void TestXReport::storageFigures()
{
    XReport report(counters(0));
    QVariantMap external = report.toExternalMap();
    // No shift record, no transport, no notifications.
    QCOMPARE(external.value("receiptsCount").toInt(), -1);
    QCOMPARE(external.value("cycleIsOpen").toBool(), false);
    // toBool() on an invalid variant gives false as well, so the type check proves that a real
    // boolean was written.
    QCOMPARE(external.value("cycleIsOpen").typeId(), QMetaType::Bool);
    QCOMPARE(external.value("notSendedDocs").toInt(), 0);
    QCOMPARE(external.value("notSendedNotifications").toInt(), 0);
    QCOMPARE(external.value("documentsCount").toUInt(), 0u);
    QVERIFY(isNull(external, "firstNotSendedDocDt"));
    QCOMPARE(external.value("fsNumber").toString(), QString());

    // The figures differ from one another (receipt 7, shift 12, messages 3, notifications 9), so a
    // value taken from the wrong record shows up.
    FsFullStatus fs = status();
    CycleStatus cycle;
    cycle.setOpened(true);
    cycle.setCycle(12);
    cycle.setReceipt(7);
    fs.setCycle(cycle);
    FsTransportState transport;
    transport.setMessagesCount(3);
    fs.setTransport(transport);
    FsNotificationsState notifications;
    notifications.setNotSendedCount(9);
    fs.setNotifications(notifications);
    report.setStatus(fs);

    external = report.toExternalMap();
    QCOMPARE(external.value("receiptsCount").toInt(), 7);
    QCOMPARE(external.value("cycleIsOpen").toBool(), true);
    QCOMPARE(external.value("notSendedDocs").toInt(), 3);
    QCOMPARE(external.value("notSendedNotifications").toInt(), 9);
    QCOMPARE(external.value("documentsCount").toUInt(), 4321u);
    QCOMPARE(external.value("fsNumber").toString(), QStringLiteral("9999078900012345"));
    // A transport without a valid first date still gives null.
    QVERIFY(isNull(external, "firstNotSendedDocDt"));

    // A UTC time gives the Z suffix and the same text in whatever time zone the test runs.
    transport.setFirstDocDt(QDateTime(QDate(2024, 3, 4), QTime(10, 0, 5), Qt::UTC));
    fs.setTransport(transport);
    report.setStatus(fs);
    QCOMPARE(report.toExternalMap().value("firstNotSendedDocDt").toString(),
             QStringLiteral("2024-03-04T10:00:05Z"));
}

void TestXReport::warnings_data()
{
    QTest::addColumn<quint32>("word");
    QTest::addColumn<QStringList>("set");

    // One row per bit; for example bit 3 gives the word 8 and expects just ofdTimedOut.
    for (int bit = 0; bit < WARNING_KEYS.size(); ++bit)
        QTest::addRow("bit %d", bit) << (quint32(1) << bit) << QStringList{WARNING_KEYS.at(bit)};
    QTest::newRow("none") << quint32(0) << QStringList();
    // 0x55 is binary 1010101, so bits 0, 2, 4 and 6 are set, which are indexes 0, 2, 4 and 6 of
    // WARNING_KEYS.
    QTest::newRow("0x55") << quint32(
        0x55) << QStringList{"fsIsExpired", "fsIsOwerFlow", "ofdLogicalError", "ofdIsClosed"};
    // Bit 7 has no key.
    QTest::newRow("0x80") << quint32(0x80) << QStringList();
}

void TestXReport::warnings()
{
    QFETCH(quint32, word);
    QFETCH(QStringList, set);

    XReport report;
    report.setStatus(status(word));
    const QVariantMap external = report.toExternalMap();
    // Walks the whole key list, not just the set ones, so a flag raised by a neighbouring bit
    // fails too.
    for (const QString &key : WARNING_KEYS) {
        QCOMPARE(external.value(key).typeId(), QMetaType::Bool);
        QVERIFY2(external.value(key).toBool() == set.contains(key), qPrintable(key));
    }
}

void TestXReport::externalKeys()
{
    // Counters of type 1 are why fsCounters, and not cycleCounters, stands in the expected list.
    XReport report(counters(1));
    fill(report);
    QStringList keys = WARNING_KEYS;
    keys << "type"
         << "address"
         << "place"
         << "documentsCount"
         << "receiptsCount"
         << "cycleIsOpen"
         << "notSendedDocs"
         << "notSendedNotifications"
         << "firstNotSendedDocDt"
         << "model"
         << "reg"
         << "dt"
         << "fsNumber"
         << "externalId"
         << "clientId"
         << "header"
         << "footer"
         << "fsCounters"
         << "cashier"
         << "cashierInn"
         << "cashStatus";
    // QVariantMap::keys() returns keys in ascending order, so the expected list has to be sorted.
    // The comparison is exact: an extra key fails as well as a missing one.
    keys.sort();
    const QVariantMap external = report.toExternalMap();
    QCOMPARE(external.keys(), keys);
    QCOMPARE(external.value("model").toMap(), model().toExtMap());
    QCOMPARE(external.value("reg").toMap(), regData().toExternalMap());
    QCOMPARE(external.value("cashStatus").toMap(), cash().toExtMap());
    QCOMPARE(external.value("dt").toString(), FormatUtils::dtToFullIsoStr(reportDt()));
    QCOMPARE(external.value("header").toString(), QStringLiteral(" [b]Шапка[/b] "));

    // Here the counters have one key whatever the type, and the status is kept as a whole record
    // instead of being spread into figures and flags.
    QStringList internalKeys = {"type",     "model",      "reg",     "dt",       "externalId",
                                "clientId", "header",     "footer",  "counters", "status",
                                "cashier",  "cashierInn", "address", "place",    "cashStatus"};
    internalKeys.sort();
    const QVariantMap internal = report.toMap();
    QCOMPARE(internal.keys(), internalKeys);
    QCOMPARE(internal.value("counters").toMap(), counters(1).toMap());
    QCOMPARE(internal.value("status").toMap(), status(0x05).toMap());
    QCOMPARE(internal.value("model").toMap(), model().toMap());
}

void TestXReport::parseMapIgnores_data()
{
    QTest::addColumn<QVariantMap>("map");

    // The base map has type 202, which parseMap() accepts. The rows derived from it change nothing
    // but the type, so that alone must cause the refusal.
    QVariantMap full;
    {
        XReport source(counters(1));
        full = source.toMap();
    }
    QVariantMap type255 = full;
    type255.insert("type", 255);
    QVariantMap type3 = full;
    type3.insert("type", 3);
    QVariantMap noType = full;
    noType.remove("type");

    QTest::newRow("type 255") << type255;
    QTest::newRow("type 3") << type3;
    QTest::newRow("no type") << noType;
    QTest::newRow("empty") << QVariantMap();
}

void TestXReport::parseMapIgnores()
{
    QFETCH(QVariantMap, map);

    // Filled with other values than the source map holds, so even a partly applied map would alter
    // toMap().
    XReport report(counters(0));
    fill(report);
    const QVariantMap before = report.toMap();
    report.parseMap(map);
    QCOMPARE(report.toMap(), before);
}

void TestXReport::parseMapTexts()
{
    XReport report(counters(0));
    fill(report);
    // The report starts as type 201 and must switch to 202. The text " 42 " is given twice to show
    // the difference: the external id is trimmed to "42", the header keeps its spaces. The cashier
    // and date are left out on purpose, since missing keys must clear what fill() had set.
    const QVariantMap map = {{"type", 202},      {"externalId", " 42 "}, {"clientId", " c7 "},
                             {"header", " 42 "}, {"footer", " f "},      {"address", " a "},
                             {"place", " p "},   {"cashierInn", " 1 "}};
    report.parseMap(map);
    QCOMPARE(report.type(), 202);
    QCOMPARE(report.externalId(), QStringLiteral("42"));
    QCOMPARE(report.clientId(), QStringLiteral("c7"));
    QCOMPARE(report.header(), QStringLiteral(" 42 "));
    QCOMPARE(report.footer(), QStringLiteral(" f "));
    QCOMPARE(report.address(), QStringLiteral(" a "));
    QCOMPARE(report.place(), QStringLiteral(" p "));
    QCOMPARE(report.cashierInn(), QStringLiteral(" 1 "));
    // Missing keys: an empty cashier, an invalid date-time, records of empty maps.
    QCOMPARE(report.cashier(), QString());
    QVERIFY(!report.dt().isValid());
    // Compared with a record that has parsed an empty map, so the check holds whatever that parse
    // leaves in it.
    ModelData emptyModel;
    emptyModel.parseMap(QVariantMap());
    QCOMPARE(report.model(), emptyModel);
    QCOMPARE(report.regData(), RegData(QVariantMap()));
    QCOMPARE(report.cashStatus(), CashStatusData());
}

// The internal map read back into a report of the same type gives the same report.
void TestXReport::roundTrip()
{
    for (quint8 countersType : {quint8(0), quint8(1)}) {
        XReport source(counters(countersType));
        fill(source);
        // Built from the type alone, the target starts with empty counters, so equal counters
        // later prove that they came from the map.
        XReport target(fdf::DocType(source.type()));
        target.parseMap(source.toMap());

        QCOMPARE(target.type(), source.type());
        QCOMPARE(target.dt(), source.dt());
        QCOMPARE(target.model(), source.model());
        QCOMPARE(target.regData(), source.regData());
        QCOMPARE(target.counters(), source.counters());
        QCOMPARE(target.status(), source.status());
        QCOMPARE(target.cashStatus(), source.cashStatus());
        QCOMPARE(target.externalId(), source.externalId());
        QCOMPARE(target.clientId(), source.clientId());
        QCOMPARE(target.header(), source.header());
        QCOMPARE(target.footer(), source.footer());
        QCOMPARE(target.cashier(), source.cashier());
        QCOMPARE(target.cashierInn(), source.cashierInn());
        QCOMPARE(target.address(), source.address());
        QCOMPARE(target.place(), source.place());
        QCOMPARE(target.toMap(), source.toMap());
    }
}

void TestXReport::html()
{
    XReport report(counters(0));
    fill(report);
    // Comparing lists of lines makes a failure point to the first differing line instead of to the
    // whole page.
    const QStringList lines = report.toHtml().split('\n');

    QStringList expected = {
        "<html><head>", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">",
        "</head><body>"};
    // The order matters: model, registration data, title and date, counters, cash. The header,
    // footer and cashier set by fill() get no lines of their own in the page.
    expected << model().toHtml(false).split('\n') << regData().toHtml().split('\n');
    expected << "<h3 align=\"center\"><b>Статистика за смену</b></h3>"
             << "<p align=\"right\">05.03.2024 14:07</p>";
    expected << counters(0).toHtml().split('\n');
    // Added as a single entry, unlike the blocks above, so this HTML must contain no line break or
    // the lists differ in length.
    expected << cash().toHtml();
    expected << "</body></html>";
    QCOMPARE(lines, expected);
    // The line comparison would miss a carriage return coming from a nested record's toHtml(), as
    // the expected lines would contain it too.
    QVERIFY(!report.toHtml().contains('\r'));

    XReport fsReport(counters(1));
    QVERIFY(fsReport.toHtml().contains("<h3 align=\"center\"><b>Статистика ФН</b></h3>"));
}

void TestXReport::clean()
{
    XReport report(counters(1));
    fill(report);
    // A date far in the past makes it visible that clean() sets a new time rather than keeping the
    // old one.
    report.setDt(QDateTime(QDate(2001, 1, 1), QTime(0, 0)));
    report.clean();

    // The type falls from 202 to 255, the value of a default report.
    QCOMPARE(report.type(), 255);
    QVERIFY(report.dt() > QDateTime(QDate(2001, 1, 1), QTime(0, 0)));
    QCOMPARE(report.model(), ModelData());
    QCOMPARE(report.regData(), RegData());
    QCOMPARE(report.counters(), FsCounters());
    QCOMPARE(report.cashStatus(), CashStatusData());
    for (const QString &text :
         {report.externalId(), report.clientId(), report.header(), report.footer(),
          report.cashier(), report.cashierInn(), report.address(), report.place()}) {
        QCOMPARE(text, QString());
    }
    // The storage status is kept.
    QCOMPARE(report.status(), status(0x05));
}

// Runs the tests under QCoreApplication, with no GUI. The moc include that follows is needed
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestXReport)
#include "tst_xreport.moc"
