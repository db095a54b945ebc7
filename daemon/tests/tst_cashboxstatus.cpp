/*
 * Checks a status record that gathers model, registration, storage, device and cash data with a
 * date-time and a not-printed flag: when it counts as fiscalised, what its two map forms and its
 * page hold, and how it compares, moves and reads back. The builder functions make one sample in
 * which model, registration and storage name the same register; a test then changes a part and
 * looks at the effect. Expected maps and pages are put together from the parts' own toMap,
 * toExternalMap and toHtml, so the composition is judged and not the contents of the parts.
 */
#include <QtTest>

#include <QJsonDocument>

#include "data/cashboxstatus.h"
#include "tests/testsupport.h"
#include "utils/formatutils.h"

namespace {

// The builders share this value because the fiscalised verdict needs matching serials; a different
// value in one of them would turn the sample into an unfiscalised register.
const QString CASHBOX_SERIAL = QStringLiteral("SN0001");

QByteArray json(const QVariantMap &map)
{
    return QJsonDocument::fromVariant(map).toJson(QJsonDocument::Compact);
}

// A storage at work under the register "SN0001": a complete status in the given phase.
FsFullStatus storage(quint8 phase = 3, bool cycleOpen = false)
{
    FsStatus s;
    s.setPhase(phase);
    s.setSerial(QStringLiteral("9999078900012345"));
    s.setCycleIsOpen(cycleOpen);
    FsFullStatus fs;
    fs.setStatus(s);
    fs.setVersion(QStringLiteral("fn-2.0"));
    fs.setCurrentFfd(4);
    fs.setSupportedFfd(4);
    fs.setCashboxSerial(CASHBOX_SERIAL);
    fs.setError(CoreApiConst::Ok);
    return fs;
}

RegData registration()
{
    RegData reg;
    reg.setRegNumber(QStringLiteral("0000000001012345"));
    reg.setSerial(CASHBOX_SERIAL);
    reg.setOwnerInn(QStringLiteral("7704211201"));
    reg.setOwnerName(QStringLiteral("ООО \"Ромашка\""));
    reg.setAddress(QStringLiteral("г. Москва, ул. Тверская, 1"));
    reg.setFsNumber(QStringLiteral("9999078900012345"));
    reg.setRegDocNumber(1);
    // The largest 32-bit unsigned value: a pass through a signed 32-bit int would turn it into -1
    // and break the round trips.
    reg.setFiscalCode(4294967295u);
    reg.setRegDt(QDateTime(QDate(2024, 3, 5), QTime(10, 0), Qt::UTC));
    return reg;
}

ModelData model(const QString &serial)
{
    ModelData m;
    m.setModel(17);
    m.setSrvModel(2);
    m.setModelName(QStringLiteral("Касса <1>"));
    m.setSerial(serial);
    m.setVersion(QStringLiteral("001"));
    return m;
}

// The model's serial is a parameter so that a test can make it disagree with the storage. The
// date-time and the not-printed flag stay at their defaults.
CashboxStatus sample(const QString &modelSerial, const FsFullStatus &fs = storage())
{
    CashboxStatus st;
    st.setModelData(model(modelSerial));
    st.setRegData(registration());
    DeviceStatus dev;
    dev.setDsn(QStringLiteral("D-1"));
    dev.setHw(QStringLiteral("hw1"));
    dev.setVersionCode(0x010203);
    dev.setVersionText(QStringLiteral("1.2.3"));
    st.setDev(dev);
    st.setFs(fs);
    CashStatusData cash;
    cash.setCycleIntroductions(2);
    cash.setCycleIntroductionSumm(150000);
    cash.setCash(150000);
    st.setCash(cash);
    return st;
}

// contains is needed because value() gives an invalid variant for a missing key too. Use it on
// maps taken straight from the status: after JSON the entry is a JSON null, which is a valid
// variant.
bool isNullUnder(const QVariantMap &map, const QString &key)
{
    return map.contains(key) && !map.value(key).isValid();
}

// The page as the nine steps build it, with or without the registration part.
QString expectedHtml(const CashboxStatus &st, bool withReg)
{
    QStringList lines{
        QStringLiteral("<html><head>"),
        QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">"),
        QStringLiteral("</head><body>"),
    };
    lines << st.modelData().toHtml(false).split(QLatin1Char('\n'));
    // The caller states whether the registration belongs on the page; asking the status would only
    // repeat the decision under test.
    if (withReg)
        lines << st.regData().toHtml().split(QLatin1Char('\n'));
    lines << st.fs().toHtml() << st.dev().toHtml() << st.cash().toHtml()
          << QStringLiteral("</body></html>");
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class TestCashboxStatus : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void defaults();
    void fiscalized_data();
    void fiscalized();
    void cycle();
    void equalityAndMove();
    void internalRoundTrip();
    void externalRoundTrip();
    void parseHasNotPrinted_data();
    void parseHasNotPrinted();
    void parseBadDt();
    void defaultFromExtMap();
};

// Qt Test calls this before each test function and again before each data row, so the setting is
// renewed even if a test changed it.
void TestCashboxStatus::init()
{
    testsupport::useCLocale();
}

void TestCashboxStatus::defaults()
{
    const CashboxStatus st;
    QVERIFY(!st.isFiscalized());
    QVERIFY(st.isNotFiscalized());
    QVERIFY(!st.cycleIsOpen());
    QVERIFY(!st.cycleIsOver());
    QVERIFY(!st.hasNotPrinted());
    QVERIFY(st.dt().isNull());
    QCOMPARE(st.fs(), FsFullStatus());

    const QVariantMap map = st.toMap();
    // keys() comes sorted, so the list must be alphabetical. A false hasNotPrinted and a null dt
    // are left out of this map, while reg keeps its key with a null value.
    QCOMPARE(map.keys(),
             QStringList({QStringLiteral("cashboxCash"), QStringLiteral("dev"),
                          QStringLiteral("fs"), QStringLiteral("model"), QStringLiteral("reg")}));
    QVERIFY(isNullUnder(map, QStringLiteral("reg")));

    const QVariantMap ext = st.toExtMap();
    // Two more entries than the internal map: here hasNotPrinted and dt are written even when
    // false and null.
    QCOMPARE(ext.size(), 7);
    QCOMPARE(ext.value(QStringLiteral("hasNotPrinted")), QVariant(false));
    QVERIFY(isNullUnder(ext, QStringLiteral("dt")));
    QVERIFY(isNullUnder(ext, QStringLiteral("reg")));
    QCOMPARE(ext.value(QStringLiteral("fs")).toMap(), FsFullStatus().toExternalMap());
}

// fiscalized and regShown are separate columns because they follow different rules: the verdict
// also needs the model's serial to match, while the page shows the registration on the strength of
// the storage alone.
void TestCashboxStatus::fiscalized_data()
{
    QTest::addColumn<QString>("modelSerial");
    QTest::addColumn<int>("phase");
    QTest::addColumn<bool>("hasStatus");
    QTest::addColumn<bool>("fiscalized");
    QTest::addColumn<bool>("regShown");

    QTest::newRow("serials equal once trimmed") << " SN0001 " << 3 << true << true << true;
    // The one row where the two answers part: the maps give a null reg and the page still shows
    // the registration.
    QTest::newRow("other register's serial") << "SN0002" << 3 << true << false << true;
    QTest::newRow("archive closed") << "SN0001" << 7 << true << true << true;
    QTest::newRow("phase 1") << "SN0001" << 1 << true << false << false;
    // The phase 3 of this row does not count, since clearStatus removes the status that holds it.
    QTest::newRow("no storage status") << "SN0001" << 3 << false << false << false;
}

void TestCashboxStatus::fiscalized()
{
    QFETCH(QString, modelSerial);
    QFETCH(int, phase);
    QFETCH(bool, hasStatus);
    QFETCH(bool, fiscalized);
    QFETCH(bool, regShown);

    FsFullStatus fs = storage(quint8(phase));
    if (!hasStatus)
        fs.clearStatus();
    const CashboxStatus st = sample(modelSerial, fs);
    QCOMPARE(st.isFiscalized(), fiscalized);
    QCOMPARE(st.isNotFiscalized(), !fiscalized);

    const QVariantMap map = st.toMap();
    const QVariantMap ext = st.toExtMap();
    if (fiscalized) {
        QCOMPARE(map.value(QStringLiteral("reg")).toMap(), registration().toMap());
        QCOMPARE(ext.value(QStringLiteral("reg")).toMap(), registration().toExternalMap());
    } else {
        QVERIFY(isNullUnder(map, QStringLiteral("reg")));
        QVERIFY(isNullUnder(ext, QStringLiteral("reg")));
    }

    const QString html = st.toHtml();
    QCOMPARE(html, expectedHtml(st, regShown));
    QCOMPARE(html.contains(registration().toHtml()), regShown);
    // The embedded forms escape their own texts; the page adds nothing of its own.
    QVERIFY(html.contains(QStringLiteral("Касса &lt;1&gt;")));
    QVERIFY(!html.contains(QStringLiteral("Касса <1>")));
}

void TestCashboxStatus::cycle()
{
    CashboxStatus st = sample(CASHBOX_SERIAL, storage(3, true));
    FsFullStatus fs = st.fs();
    // One hour here and two days below lie well to either side of the limit for an open cycle, so
    // the time the test takes cannot tip the result.
    fs.setCycleOpenDt(QDateTime::currentDateTime().addSecs(-3600));
    st.setFs(fs);
    QVERIFY(st.cycleIsOpen());
    QVERIFY(!st.cycleIsOver());

    fs.setCycleOpenDt(QDateTime::currentDateTime().addDays(-2));
    st.setFs(fs);
    QVERIFY(st.cycleIsOver());

    // A closed cycle is not over either: over means open for too long, not ended.
    st.setFs(storage(3, false));
    QVERIFY(!st.cycleIsOpen());
    QVERIFY(!st.cycleIsOver());
}

void TestCashboxStatus::equalityAndMove()
{
    const CashboxStatus base = sample(CASHBOX_SERIAL);
    QVERIFY(base == sample(CASHBOX_SERIAL));

    // Each entry differs from base in one part alone. The entry with the date-time must stay last,
    // because the move checks below fetch it with last().
    QList<CashboxStatus> changed;
    CashboxStatus st = base;
    st.setModelData(model(QStringLiteral("SN0002")));
    changed << st;
    st = base;
    st.setRegData(RegData());
    changed << st;
    st = base;
    st.setDev(DeviceStatus());
    changed << st;
    st = base;
    st.setFs(storage(1));
    changed << st;
    st = base;
    st.setCash(CashStatusData());
    changed << st;
    st = base;
    st.setHasNotPrinted(true);
    changed << st;
    st = base;
    st.setDt(QDateTime(QDate(2024, 3, 5), QTime(10, 0), Qt::UTC));
    changed << st;
    for (const CashboxStatus &other : std::as_const(changed)) {
        QVERIFY(other != base);
        QVERIFY(!(other == base));
    }

    // A move takes the date-time over and leaves the records with the source.
    CashboxStatus source = changed.last();
    const CashboxStatus moved(std::move(source));
    QCOMPARE(moved, changed.last());
    // source is read after the move on purpose: its records must still equal those of base.
    QCOMPARE(source.modelData(), base.modelData());
    QCOMPARE(source.fs(), base.fs());
    CashboxStatus target;
    target = std::move(source);
    // source has been moved from once already, so one record is compared here and not the whole
    // status.
    QCOMPARE(target.regData(), base.regData());
    QCOMPARE(source.regData(), base.regData());
}

void TestCashboxStatus::internalRoundTrip()
{
    CashboxStatus st = sample(CASHBOX_SERIAL);
    st.setHasNotPrinted(true);
    st.setDt(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::LocalTime));

    const QVariantMap map = st.toMap();
    // The internal map writes the integer 1 and not a boolean, and leaves the key out when the
    // flag is false.
    QCOMPARE(map.value(QStringLiteral("hasNotPrinted")), QVariant(1));
    QCOMPARE(map.value(QStringLiteral("dt")).toString(), FormatUtils::dtToFullIsoStr(st.dt()));
    QCOMPARE(CashboxStatus(map), st);

    // As the HTTP answer carries it.
    const QVariantMap viaJson = QJsonDocument::fromJson(json(map)).toVariant().toMap();
    const CashboxStatus back(viaJson);
    QVERIFY(back.hasNotPrinted());
    QCOMPARE(back.dt(), st.dt());
    QVERIFY(back.isFiscalized());
    QCOMPARE(back.regData().toMap(), st.regData().toMap());
    // Comparing the pages also covers the storage, device and cash parts, which are not checked
    // singly.
    QCOMPARE(back.toHtml(), st.toHtml());
}

void TestCashboxStatus::externalRoundTrip()
{
    CashboxStatus st = sample(CASHBOX_SERIAL);
    st.setHasNotPrinted(true);
    st.setDt(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::LocalTime));

    const QVariantMap ext = st.toExtMap();
    QCOMPARE(ext.value(QStringLiteral("hasNotPrinted")), QVariant(true));
    const CashboxStatus back(QJsonDocument::fromJson(json(ext)).toVariant().toMap());
    QVERIFY(back.hasNotPrinted());
    QCOMPARE(back.dt(), st.dt());
    QCOMPARE(back.modelData().serial(), CASHBOX_SERIAL);
    QCOMPARE(back.regData().toMap(), st.regData().toMap());
    // The storage's external map carries no register serial: the storage reads back as
    // fiscalised, the register status does not, and the page still shows the registration.
    QVERIFY(back.fs().isFiscalized());
    QVERIFY(back.fs().cashboxSerial().isEmpty());
    QVERIFY(!back.isFiscalized());
    // The external form therefore does not survive a second trip: written again, it gives a null
    // reg although regData is still filled.
    QVERIFY(isNullUnder(back.toExtMap(), QStringLiteral("reg")));
    QVERIFY(back.toHtml().contains(registration().toHtml()));

    // The key is present with the value false, so the parser must read the value and not just find
    // the key.
    st.setHasNotPrinted(false);
    QVERIFY(!CashboxStatus(st.toExtMap()).hasNotPrinted());
}

// Both 1 and 5 count as true, so the flag is a test against zero and not a comparison with 1; a
// null and a missing key count as false.
void TestCashboxStatus::parseHasNotPrinted_data()
{
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<bool>("expected");

    const QString key = QStringLiteral("hasNotPrinted");
    QTest::newRow("absent") << QVariantMap() << false;
    QTest::newRow("1") << QVariantMap{{key, 1}} << true;
    QTest::newRow("5") << QVariantMap{{key, 5}} << true;
    QTest::newRow("0") << QVariantMap{{key, 0}} << false;
    QTest::newRow("true") << QVariantMap{{key, true}} << true;
    QTest::newRow("false") << QVariantMap{{key, false}} << false;
    QTest::newRow("null") << QVariantMap{{key, QVariant()}} << false;
}

void TestCashboxStatus::parseHasNotPrinted()
{
    QFETCH(QVariantMap, map);
    QFETCH(bool, expected);

    CashboxStatus st;
    // Starting from the opposite value makes an untouched field fail: in the absent row the flag
    // begins as true and must be cleared.
    st.setHasNotPrinted(!expected);
    st.parseMap(map);
    QCOMPARE(st.hasNotPrinted(), expected);
}

// parseMap replaces the whole status and does not merge: a map holding only an unreadable dt
// clears the date-time and resets the sample's records as well.
void TestCashboxStatus::parseBadDt()
{
    CashboxStatus st = sample(CASHBOX_SERIAL);
    st.setDt(QDateTime::currentDateTime());
    st.parseMap({{QStringLiteral("dt"), QStringLiteral("yesterday")}});
    QVERIFY(st.dt().isNull());
    // Every member reads its empty map: a model record without "version" takes the
    // product's number, a storage status without "error" has error 0.
    ModelData emptyModel;
    emptyModel.setVersion(QString());
    QCOMPARE(st.modelData().version(), ModelData::DEFAULT_VERSION);
    QCOMPARE(st.modelData(), emptyModel);
    QCOMPARE(st.regData(), RegData());
    FsFullStatus emptyFs;
    emptyFs.setError(CoreApiConst::Ok);
    QCOMPARE(st.fs(), emptyFs);
    QCOMPARE(st.dev(), DeviceStatus(QVariantMap()));
    QCOMPARE(st.cash(), CashStatusData());
}

// The external map of an empty status holds nulls for reg and dt; they must read back as absent
// data, not as a blank registration on the page.
void TestCashboxStatus::defaultFromExtMap()
{
    const CashboxStatus rebuilt(CashboxStatus().toExtMap());
    QVERIFY(!rebuilt.isFiscalized());
    QVERIFY(!rebuilt.hasNotPrinted());
    QVERIFY(rebuilt.dt().isNull());
    const QString html = rebuilt.toHtml();
    QCOMPARE(html, expectedHtml(rebuilt, false));
    QVERIFY(!html.contains(RegData().toHtml()));
    // And the same through the JSON of an HTTP answer.
    const CashboxStatus viaJson(
        QJsonDocument::fromJson(json(CashboxStatus().toExtMap())).toVariant().toMap());
    // After JSON the nulls are no longer invalid variants, and the outcome must be the same.
    QVERIFY(!viaJson.isFiscalized());
    QCOMPARE(viaJson.toHtml(), expectedHtml(viaJson, false));
}

// Supplies main() with a core application and no GUI. The moc include below is needed because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestCashboxStatus)

#include "tst_cashboxstatus.moc"
