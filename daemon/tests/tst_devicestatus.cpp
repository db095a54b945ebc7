/*
 * Pins down how a device status record behaves as a value: its defaults, validity, equality,
 * conversion to and from variant maps, and rendering as HTML lines. Most tests start from one
 * fully populated sample and change or convert it. Two map forms matter: the plain one can be read
 * back in full, while the external one turns the level into locale-dependent percent text that
 * cannot. The default locale is process-wide state, so it is reset before each test.
 */
#include <QtTest>

#include "data/devicestatus.h"
#include "tests/testsupport.h"

namespace {

// Returns a fresh record on each call, so tests can alter one copy and compare it with another.
// The leading zeros in the serial text and the negative printer state are values that a careless
// conversion would lose.
DeviceStatus sample()
{
    DeviceStatus d;
    d.setDsn(QStringLiteral("0012345678"));
    d.setHw(QStringLiteral("HW-2"));
    d.setVersionCode(65793);
    d.setVersionText(QStringLiteral("1.1.1"));
    d.setIpAddress(QStringLiteral("192.168.0.5,10.0.0.7"));
    // A level is a scaled integer: 10000 with multiplier 100 means 100.00 percent.
    d.setAccumLevel(FixNumber(100, qint64(10000)));
    d.setPrinterStatus(-3);
    return d;
}

} // namespace

class TestDeviceStatus : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void defaults();
    void isValid_data();
    void isValid();
    void ipAddresses_data();
    void ipAddresses();
    void equality();
    void maps();
    void extMapUsesLocale();
    void mapRoundTrip();
    void parseMapMissingKeys();
    void html();
    void htmlEscapes();
};

// Qt Test calls this before each test function and each data row. Without it, the Russian locale
// set by extMapUsesLocale would remain the default for the tests that follow.
void TestDeviceStatus::init()
{
    testsupport::useCLocale();
}

void TestDeviceStatus::defaults()
{
    const DeviceStatus d;
    QVERIFY(d.dsn().isEmpty());
    QVERIFY(d.hw().isEmpty());
    QCOMPARE(d.versionCode(), quint32(0));
    QVERIFY(d.versionText().isEmpty());
    QVERIFY(d.ipAddress().isEmpty());
    // The initial level is 500 with multiplier 10, that is 50.0 percent, and not zero. The
    // multiplier also sets the decimals shown: 10 gives one, 100 gives two.
    QCOMPARE(d.accumLevel().multiplier(), quint32(10));
    QCOMPARE(d.accumLevel().value(), qint64(500));
    QCOMPARE(d.printerStatus(), 0);
    // A new record is invalid because its identifying fields are still empty.
    QVERIFY(!d.isValid());

    const QVariantMap ext = d.toExtMap();
    QCOMPARE(ext.value(QStringLiteral("accumLevel")).toString(), QStringLiteral("50.0%"));
    const QVariantMap level = d.toMap().value(QStringLiteral("accumLevel")).toMap();
    QCOMPARE(level.value(QStringLiteral("rm")).toInt(), 10);
    QCOMPARE(level.value(QStringLiteral("value")).toInt(), 500);
}

// Starting from one valid row, each further row blanks a single field. A record is valid when
// serial, hardware and version text are non-empty and the version code is not zero.
void TestDeviceStatus::isValid_data()
{
    QTest::addColumn<QString>("dsn");
    QTest::addColumn<QString>("hw");
    QTest::addColumn<quint32>("versionCode");
    QTest::addColumn<QString>("versionText");
    QTest::addColumn<bool>("valid");

    QTest::newRow("all set") << "1"
                             << "h" << 1u << "0.0.1" << true;
    QTest::newRow("version 0") << "1"
                               << "h" << 0u << "0.0.1" << false;
    QTest::newRow("no dsn") << ""
                            << "h" << 1u << "0.0.1" << false;
    QTest::newRow("no hw") << "1"
                           << "" << 1u << "0.0.1" << false;
    QTest::newRow("no version text") << "1"
                                     << "h" << 1u << "" << false;
}

void TestDeviceStatus::isValid()
{
    QFETCH(QString, dsn);
    QFETCH(QString, hw);
    QFETCH(quint32, versionCode);
    QFETCH(QString, versionText);
    QFETCH(bool, valid);

    DeviceStatus d;
    d.setDsn(dsn);
    d.setHw(hw);
    d.setVersionCode(versionCode);
    d.setVersionText(versionText);
    // Addresses, level and printer state play no part.
    d.setAccumLevel(FixNumber(0u, qint64(0)));
    // Deliberately unusual values, with the address left empty, show that the valid row stays
    // valid regardless.
    d.setPrinterStatus(7);
    QCOMPARE(d.isValid(), valid);
}

void TestDeviceStatus::ipAddresses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("list");

    // Splitting an empty text gives a list with one empty string, not an empty list, so callers
    // can't use the list's size to detect a missing address.
    QTest::newRow("empty") << "" << QStringList{QString()};
    QTest::newRow("one") << "10.0.0.1" << QStringList{"10.0.0.1"};
    QTest::newRow("two") << "10.0.0.1,192.168.1.2" << QStringList{"10.0.0.1", "192.168.1.2"};
    // Empty parts are kept, so positions in the list match positions in the text.
    QTest::newRow("two commas") << "10.0.0.1,,192.168.1.2"
                                << QStringList{"10.0.0.1", "", "192.168.1.2"};
    QTest::newRow("trailing comma") << "10.0.0.1," << QStringList{"10.0.0.1", ""};
}

void TestDeviceStatus::ipAddresses()
{
    QFETCH(QString, text);
    QFETCH(QStringList, list);

    DeviceStatus d;
    d.setIpAddress(text);
    QCOMPARE(d.ipAddress(), text);
    QCOMPARE(d.ipAddresses(), list);
}

void TestDeviceStatus::equality()
{
    DeviceStatus a = sample();
    DeviceStatus b = sample();
    QVERIFY(a == b);
    // Levels compare by numeric value, not by stored parts: 500/10 and 5000/100 are both 50,
    // whereas 5001/100 is 50.01 and differs.
    a.setAccumLevel(FixNumber(10, qint64(500)));
    b.setAccumLevel(FixNumber(100, qint64(5000)));
    QVERIFY(a == b);
    b.setAccumLevel(FixNumber(100, qint64(5001)));
    QVERIFY(a != b);

    // Applies one change to a fresh sample and reports whether it became unequal. The lambdas
    // passed in must capture nothing, since they convert to a plain function pointer. A field
    // added to the class needs its own line here.
    const auto differsAfter = [](void (*change)(DeviceStatus &)) {
        DeviceStatus d = sample();
        change(d);
        return d != sample();
    };
    QVERIFY(differsAfter([](DeviceStatus &d) { d.setDsn(QStringLiteral("x")); }));
    QVERIFY(differsAfter([](DeviceStatus &d) { d.setHw(QStringLiteral("x")); }));
    QVERIFY(differsAfter([](DeviceStatus &d) { d.setVersionCode(2); }));
    QVERIFY(differsAfter([](DeviceStatus &d) { d.setVersionText(QStringLiteral("x")); }));
    QVERIFY(differsAfter([](DeviceStatus &d) { d.setIpAddress(QStringLiteral("x")); }));
    QVERIFY(differsAfter([](DeviceStatus &d) { d.setPrinterStatus(0); }));
}

void TestDeviceStatus::maps()
{
    const DeviceStatus d = sample();
    const QVariantMap map = d.toMap();
    // QVariantMap returns its keys sorted, so this list must be alphabetical. It also fails when a
    // key is added or removed.
    QCOMPARE(map.keys(), (QStringList{"accumLevel", "dsn", "hw", "ipAddresses", "printerStatus",
                                      "versionCode", "versionText"}));
    QCOMPARE(map.value("dsn").toString(), QStringLiteral("0012345678"));
    QCOMPARE(map.value("hw").toString(), QStringLiteral("HW-2"));
    QCOMPARE(map.value("versionCode").toUInt(), 65793u);
    QCOMPARE(map.value("versionText").toString(), QStringLiteral("1.1.1"));
    // Despite the plural key, the addresses travel as one comma-separated text.
    QCOMPARE(map.value("ipAddresses").toString(), QStringLiteral("192.168.0.5,10.0.0.7"));
    QCOMPARE(map.value("printerStatus").toInt(), -3);
    // The level is a nested map holding multiplier and value separately, which is what lets it be
    // restored exactly.
    QCOMPARE(map.value("accumLevel").toMap(),
             (QVariantMap{{"rm", QStringLiteral("100")}, {"value", QStringLiteral("10000")}}));

    const QVariantMap ext = d.toExtMap();
    QCOMPARE(ext.keys(), map.keys());
    QCOMPARE(ext.value("accumLevel").toString(), QStringLiteral("100.00%"));
    // Apart from the level, both forms must agree entry by entry.
    for (const QString &key : map.keys()) {
        if (key != QLatin1String("accumLevel"))
            QCOMPARE(ext.value(key), map.value(key));
    }
}

void TestDeviceStatus::extMapUsesLocale()
{
    // The external form follows the default locale at the time of the call, so the decimal
    // separator becomes a comma.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QCOMPARE(DeviceStatus().toExtMap().value("accumLevel").toString(), QStringLiteral("50,0%"));
}

void TestDeviceStatus::mapRoundTrip()
{
    const DeviceStatus d = sample();
    QCOMPARE(DeviceStatus(d.toMap()), d);

    // The external form carries the level as text, which is not read back.
    const DeviceStatus fromExt(d.toExtMap());
    // The level is lost and becomes 0 with multiplier 0, not the constructor's 500 with multiplier
    // 10; the other fields checked here survive.
    QVERIFY(fromExt != d);
    QCOMPARE(fromExt.accumLevel().multiplier(), quint32(0));
    QCOMPARE(fromExt.accumLevel().value(), qint64(0));
    QCOMPARE(fromExt.dsn(), d.dsn());
    QCOMPARE(fromExt.printerStatus(), d.printerStatus());

    // A level of 0 with multiplier 0 is what an unreadable level turns into anyway, so for such a
    // record even the external form round-trips.
    DeviceStatus noLevel = sample();
    noLevel.setAccumLevel(FixNumber(0u, qint64(0)));
    QCOMPARE(DeviceStatus(noLevel.toExtMap()), noLevel);
    QCOMPARE(DeviceStatus(noLevel.toMap()), noLevel);
}

void TestDeviceStatus::parseMapMissingKeys()
{
    DeviceStatus d = sample();
    // Parsing replaces the whole record instead of merging into it: hardware, addresses and the
    // rest of the sample are cleared because their keys are absent. Numbers given as text are
    // converted, including negative ones.
    d.parseMap({{"dsn", "A1"}, {"versionCode", "12"}, {"printerStatus", "-4"}});
    QCOMPARE(d.dsn(), QStringLiteral("A1"));
    QVERIFY(d.hw().isEmpty());
    QCOMPARE(d.versionCode(), 12u);
    QVERIFY(d.versionText().isEmpty());
    QVERIFY(d.ipAddress().isEmpty());
    QCOMPARE(d.accumLevel().multiplier(), quint32(0));
    QCOMPARE(d.accumLevel().value(), qint64(0));
    QCOMPARE(d.printerStatus(), -4);

    // Text that isn't a number gives version code 0, and a level given as text counts as missing.
    // The serial set by the previous call is cleared too.
    d.parseMap({{"versionCode", "not a number"}, {"accumLevel", "50%"}});
    QCOMPARE(d.versionCode(), 0u);
    QVERIFY(d.dsn().isEmpty());
    QCOMPARE(d.accumLevel().multiplier(), quint32(0));
}

void TestDeviceStatus::html()
{
    // The exact lines and their order are fixed: heading, table start, three rows, table end.
    // Version code and version text share one row, joined by a slash. Hardware, level and printer
    // state are not shown.
    const QStringList expected{
        "<p align=\"center\"><b>Об устройстве</b></p>",
        "<table align=\"center\" width=100%><tbody>",
        "<tr><td>DSN:</td><td align=\"right\">0012345678</td></tr>",
        "<tr><td>APK:</td><td align=\"right\">65793/1.1.1</td></tr>",
        "<tr><td>IP адреса:</td><td align=\"right\">192.168.0.5,10.0.0.7</td></tr>",
        "</tbody></table><hr>",
    };
    QCOMPARE(sample().toHtml(), expected);
}

void TestDeviceStatus::htmlEscapes()
{
    DeviceStatus d;
    d.setDsn(QStringLiteral("<b>1</b>"));
    d.setVersionText(QStringLiteral("1 & \"2\""));
    d.setIpAddress(QStringLiteral("<script>"));
    // %1 in a value is not taken for a placeholder.
    d.setHw(QStringLiteral("%1"));
    const QStringList lines = d.toHtml();
    // The line count stays at six whatever the values contain, so indexes 2, 3 and 4 below are the
    // serial, version and address rows.
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines.at(2),
             QStringLiteral("<tr><td>DSN:</td><td align=\"right\">&lt;b&gt;1&lt;/b&gt;</td></tr>"));
    // The version code was never set, hence the 0 before the slash. Ampersands and quotes are
    // escaped as well as angle brackets.
    QCOMPARE(
        lines.at(3),
        QStringLiteral("<tr><td>APK:</td><td align=\"right\">0/1 &amp; &quot;2&quot;</td></tr>"));
    QCOMPARE(lines.at(4),
             QStringLiteral("<tr><td>IP адреса:</td><td align=\"right\">&lt;script&gt;</td></tr>"));

    // Values that look like placeholders must come out literally. If the row were filled by
    // successive arg calls, a %1 or %2 inside an earlier value could be replaced by a later one.
    d.setDsn(QStringLiteral("%2"));
    d.setVersionText(QStringLiteral("%1"));
    const QStringList placeholders = d.toHtml();
    QCOMPARE(placeholders.at(2),
             QStringLiteral("<tr><td>DSN:</td><td align=\"right\">%2</td></tr>"));
    QCOMPARE(placeholders.at(3),
             QStringLiteral("<tr><td>APK:</td><td align=\"right\">0/%1</td></tr>"));
}

// Creates a core application without any GUI, so the tests can run on a machine with no display.
QTEST_GUILESS_MAIN(TestDeviceStatus)
#include "tst_devicestatus.moc"
