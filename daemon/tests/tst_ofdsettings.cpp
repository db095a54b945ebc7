/*
 * Exercises OfdSettings, a value object with a server address, port, DNS server, timeouts and
 * names, together with its static table SUPPORTED_OFD. The first tests push values in through the
 * constructors, the setters or a QVariantMap and compare two views of the result, the getters and
 * toMap(). The views can differ, because some trimming and the timeout floors happen only on
 * reading. The later tests look up table rows by key and check their contents. The slots share no
 * state of their own; a slot ending in _data supplies the rows for the slot with the same base
 * name.
 */
#include <QtTest>

#include "data/ofdsettings.h"

namespace {

// Puts blanks around all the texts, so that a test can tell which of them the constructor trims
// and which it stores as given. Two calls give equal objects, which equalityIncludesDns() relies
// on.
OfdSettings padded()
{
    return OfdSettings(" 7700000001 ", "  ofd.example.invalid\t", 7001, " 192.0.2.53 ", 5000,
                       " https://check.example.invalid/ ", " Полное имя ", " Кратко ");
}

} // namespace

class TestOfdSettings : public QObject
{
    Q_OBJECT
private slots:
    void defaults();
    void defaultMapForm();
    void validity_data();
    void validity();
    void timeoutFloors_data();
    void timeoutFloors();
    void shortNameFallsBackToName();
    void eightFieldConstructorTrimsServers();
    void twelveFieldConstructor();
    void settersTrim();
    void mapConstructorStartsEmpty();
    void setMapConversions();
    void mapRoundTrip();
    void equalityIncludesDns();

    void knownOperatorLookups_data();
    void knownOperatorLookups();
    void knownOperatorDefaults();
    void knownOperatorsAreKeyedByOwnInn();
    void knownOperatorsReachNobody();
    void knownOperatorRows_data();
    void knownOperatorRows();
};

void TestOfdSettings::defaults()
{
    const OfdSettings s;
    QCOMPARE(s.inn(), QString());
    QCOMPARE(s.address(), QString());
    QCOMPARE(s.port(), quint16(0));
    QCOMPARE(s.dns(), QString());
    QCOMPARE(s.queryInterval(), 10000u);
    QVERIFY(!s.url().isEmpty());
    QVERIFY(s.url().contains(".invalid"));
    QCOMPARE(s.name(), QString());
    QCOMPARE(s.shortName(), QString());
    QCOMPARE(s.labelsAddress(), QString());
    QCOMPARE(s.labelsPort(), quint16(0));
    QCOMPARE(s.keysAddress(), QString());
    QCOMPARE(s.keysPort(), quint16(0));
    QCOMPARE(s.testTimeout(), 3000);
    QCOMPARE(s.keysTimeout(), 30000);
    QVERIFY(!s.isValid());
}

void TestOfdSettings::defaultMapForm()
{
    const QVariantMap map = OfdSettings().toMap();
    // A QVariantMap sorts its keys, so the expected list is alphabetical. The comparison is exact:
    // a key added to toMap() must be added here too, in its sorted place.
    QCOMPARE(map.keys(),
             (QStringList{"addr", "inn", "interval", "keysAddr", "keysPort", "keysTout",
                          "labelsAddr", "labelsPort", "name", "port", "sname", "testTout", "url"}));
    // A default object stores 64 blanks as its address, while address() trims them to an empty
    // string, as defaults() checks.
    QCOMPARE(map.value("addr").toString(), QString(64, ' '));
    QCOMPARE(map.value("interval").metaType(), QMetaType::fromType<uint>());
    QCOMPARE(map.value("interval").toUInt(), 10000u);
    // The port goes into the map as int although port() returns quint16. Comparing the type
    // catches a change that toInt() would convert away.
    QCOMPARE(map.value("port").metaType(), QMetaType::fromType<int>());
    QCOMPARE(map.value("testTout").toInt(), 3000);
    QCOMPARE(map.value("keysTout").toInt(), 30000);
}

void TestOfdSettings::validity_data()
{
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<bool>("valid");

    QTest::newRow("address and port") << QVariantMap{{"addr", "192.0.2.1"}, {"port", 7777}} << true;
    QTest::newRow("no port") << QVariantMap{{"addr", "192.0.2.1"}} << false;
    QTest::newRow("no address") << QVariantMap{{"port", 7777}} << false;
    // These are the same 64 blanks a default object stores. They count as no address even with a
    // usable port.
    QTest::newRow("blank address")
        << QVariantMap{{"addr", QString(64, ' ')}, {"port", 7777}} << false;
    // Only the low 16 bits survive in a quint16, so 65536 becomes 0, and port 0 counts as no port.
    QTest::newRow("port wraps to 0")
        << QVariantMap{{"addr", "192.0.2.1"}, {"port", 65536}} << false;
}

void TestOfdSettings::validity()
{
    QFETCH(QVariantMap, map);
    QFETCH(bool, valid);
    QCOMPARE(OfdSettings(map).isValid(), valid);
}

void TestOfdSettings::timeoutFloors_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("test");
    QTest::addColumn<int>("keys");

    // The limit is exclusive. A stored 1000 is replaced by 3000 or 30000, depending on the
    // timeout, while 1001 is returned as it is, even for the keys timeout, whose default is far
    // higher.
    QTest::newRow("1000") << 1000 << 3000 << 30000;
    QTest::newRow("1001") << 1001 << 1001 << 1001;
    QTest::newRow("0") << 0 << 3000 << 30000;
    QTest::newRow("-5") << -5 << 3000 << 30000;
    QTest::newRow("60000") << 60000 << 60000 << 60000;
}

void TestOfdSettings::timeoutFloors()
{
    QFETCH(int, stored);
    QFETCH(int, test);
    QFETCH(int, keys);

    OfdSettings s;
    s.setTestTimeout(stored);
    s.setKeysTimeout(stored);
    QCOMPARE(s.testTimeout(), test);
    QCOMPARE(s.keysTimeout(), keys);
    // The map keeps what was stored; the floor applies on reading only.
    QCOMPARE(s.toMap().value("testTout").toInt(), stored);
    QCOMPARE(s.toMap().value("keysTout").toInt(), stored);
}

void TestOfdSettings::shortNameFallsBackToName()
{
    OfdSettings s;
    s.setName("Общество с ограниченной ответственностью Пример");
    QCOMPARE(s.shortName(), s.name());
    // The fallback happens in the getter only. The map still holds the empty short name, so the
    // full name is not saved as if it were the short one.
    QCOMPARE(s.toMap().value("sname").toString(), QString());
    s.setShortName("Пример");
    QCOMPARE(s.shortName(), QStringLiteral("Пример"));
}

void TestOfdSettings::eightFieldConstructorTrimsServers()
{
    const OfdSettings s = padded();
    const QVariantMap map = s.toMap();
    // The address is read from the map because address() trims as well and would hide whether the
    // constructor did.
    QCOMPARE(map.value("addr").toString(), QStringLiteral("ofd.example.invalid"));
    QCOMPARE(s.dns(), QStringLiteral("192.0.2.53"));
    QCOMPARE(s.port(), quint16(7001));
    QCOMPARE(s.queryInterval(), 5000u);
    // The other texts are kept as given.
    QCOMPARE(s.inn(), QStringLiteral(" 7700000001 "));
    // The URL is stored with its blanks and stripped by url() on reading, so the map and the
    // getter differ here.
    QCOMPARE(map.value("url").toString(), QStringLiteral(" https://check.example.invalid/ "));
    QCOMPARE(s.url(), QStringLiteral("https://check.example.invalid/"));
    QCOMPARE(s.name(), QStringLiteral(" Полное имя "));
    QCOMPARE(s.shortName(), QStringLiteral(" Кратко "));
    // The inn works the other way round: the getter returns the blanks, and toMap() removes them.
    QCOMPARE(map.value("inn").toString(), QStringLiteral("7700000001"));
    QCOMPARE(s.labelsAddress(), QString());
    QCOMPARE(s.keysPort(), quint16(0));
    QCOMPARE(s.testTimeout(), 3000);
    QCOMPARE(s.keysTimeout(), 30000);
}

void TestOfdSettings::twelveFieldConstructor()
{
    const OfdSettings s("7700000001", "192.0.2.1", 1, "192.0.2.53", 10000, "u", "n", "s",
                        " 192.0.2.2 ", 2, " 192.0.2.3 ", 3);
    // This constructor stores the labels and keys addresses untrimmed, and their getters return
    // them that way.
    QCOMPARE(s.labelsAddress(), QStringLiteral(" 192.0.2.2 "));
    QCOMPARE(s.labelsPort(), quint16(2));
    QCOMPARE(s.keysAddress(), QStringLiteral(" 192.0.2.3 "));
    QCOMPARE(s.keysPort(), quint16(3));
    // The timeouts are not arguments here. The map shows 3000 and 30000 as stored values, not as
    // results of the floor.
    QCOMPARE(s.toMap().value("testTout").toInt(), 3000);
    QCOMPARE(s.toMap().value("keysTout").toInt(), 30000);
}

void TestOfdSettings::settersTrim()
{
    OfdSettings s;
    s.setInn(" 7700000001 ");
    s.setAddress(" 192.0.2.1 ");
    s.setDns(" 192.0.2.53 ");
    s.setUrl(" https://x.invalid/ ");
    s.setName(" n ");
    s.setShortName(" s ");
    s.setLabelsAddress(" 192.0.2.2 ");
    s.setKeysAddress(" 192.0.2.3 ");
    const QVariantMap map = s.toMap();
    QCOMPARE(map.value("inn").toString(), QStringLiteral("7700000001"));
    QCOMPARE(map.value("addr").toString(), QStringLiteral("192.0.2.1"));
    QCOMPARE(map.value("url").toString(), QStringLiteral("https://x.invalid/"));
    // Unlike the address and the URL, the names and the labels and keys addresses keep their
    // blanks when set.
    QCOMPARE(map.value("name").toString(), QStringLiteral(" n "));
    QCOMPARE(map.value("sname").toString(), QStringLiteral(" s "));
    QCOMPARE(map.value("labelsAddr").toString(), QStringLiteral(" 192.0.2.2 "));
    QCOMPARE(map.value("keysAddr").toString(), QStringLiteral(" 192.0.2.3 "));
    QCOMPARE(s.dns(), QStringLiteral("192.0.2.53"));
}

void TestOfdSettings::mapConstructorStartsEmpty()
{
    // An object built from an empty map does not get the values of the default constructor: the
    // interval is 0 instead of 10000 and the address is empty instead of 64 blanks. The timeouts
    // are stored as 0 as well, but the floor still makes the getters return 3000 and 30000.
    const OfdSettings s{QVariantMap{}};
    const QVariantMap map = s.toMap();
    QCOMPARE(map.value("addr").toString(), QString());
    QCOMPARE(map.value("url").toString(), QString());
    QCOMPARE(s.queryInterval(), 0u);
    QCOMPARE(map.value("testTout").toInt(), 0);
    QCOMPARE(s.testTimeout(), 3000);
    QCOMPARE(s.keysTimeout(), 30000);
    QCOMPARE(s.dns(), QString());
    QVERIFY(!s.isValid());
}

void TestOfdSettings::setMapConversions()
{
    OfdSettings s;
    s.setDns("192.0.2.53");
    // Numbers may arrive as text, such as "15000", and are converted. Ports are cut to 16 bits:
    // 70000 - 65536 = 4464 and 65537 - 65536 = 1.
    s.setMap({{"inn", " 7700000001 "},
              {"addr", " 192.0.2.1 "},
              {"port", 70000},
              {"interval", "15000"},
              {"labelsAddr", " 192.0.2.2 "},
              {"labelsPort", "19082"},
              {"keysAddr", " 192.0.2.3 "},
              {"keysPort", 65537},
              {"testTout", "2500"}});
    QCOMPARE(s.port(), quint16(4464));
    QCOMPARE(s.queryInterval(), 15000u);
    QCOMPARE(s.labelsPort(), quint16(19082));
    QCOMPARE(s.keysPort(), quint16(1));
    QCOMPARE(s.testTimeout(), 2500);
    QCOMPARE(s.keysTimeout(), 30000);
    const QVariantMap map = s.toMap();
    QCOMPARE(map.value("inn").toString(), QStringLiteral("7700000001"));
    // setMap() keeps the blanks around the address, which setAddress() would remove; address()
    // hides them on reading.
    QCOMPARE(map.value("addr").toString(), QStringLiteral(" 192.0.2.1 "));
    QCOMPARE(s.address(), QStringLiteral("192.0.2.1"));
    // The two extra addresses are treated differently: the labels address loses its blanks on the
    // way in, the keys address does not.
    QCOMPARE(s.labelsAddress(), QStringLiteral("192.0.2.2"));
    QCOMPARE(s.keysAddress(), QStringLiteral(" 192.0.2.3 "));
    // The DNS server has no key and stays.
    QCOMPARE(s.dns(), QStringLiteral("192.0.2.53"));
    QVERIFY(!map.contains("dns"));
}

void TestOfdSettings::mapRoundTrip()
{
    // The DNS server is left empty because the map does not carry it while equality compares it; a
    // set value would be lost on the way and the objects would differ.
    OfdSettings s("7700000001", "192.0.2.1", 7001, QString(), 10000, "https://x.invalid/", "n", "s",
                  "192.0.2.2", 19082, "192.0.2.3", 31101);
    // The map carries -5 as stored, not the 3000 that testTimeout() returns for it.
    s.setTestTimeout(-5);
    s.setKeysTimeout(45000);
    QCOMPARE(OfdSettings(s.toMap()), s);
}

void TestOfdSettings::equalityIncludesDns()
{
    OfdSettings a = padded();
    OfdSettings b = padded();
    QCOMPARE(a, b);
    b.setDns("192.0.2.54");
    QVERIFY(a != b);
    // Equal maps do not mean equal objects, so comparing toMap() results cannot replace the
    // operator.
    QCOMPARE(a.toMap(), b.toMap());
}

void TestOfdSettings::knownOperatorLookups_data()
{
    QTest::addColumn<QString>("inn");
    QTest::addColumn<QString>("shortName");
    QTest::addColumn<int>("port");

    QTest::newRow("Такском") << "7704211201"
                             << "Такском" << 7777;
    QTest::newRow("Эвотор") << "9715260691"
                            << "Эвотор ОФД" << 21101;
    QTest::newRow("quotes kept") << "5902034504"
                                 << "Удостоверяющий центр \"ИнитПро\"" << 9999;
    QTest::newRow("Яндекс") << "7704358518"
                            << "Яндекс.ОФД" << 12345;
    QTest::newRow("test operator") << "7714731464"
                                   << "Атлас (ТЕСТ)" << 19086;
    // An empty short name marks a row whose lookup must fail. The two rows after this one show
    // that the key is matched exactly, without trimming.
    QTest::newRow("unknown") << "7700000001" << QString() << 0;
    QTest::newRow("space before") << " 7704211201" << QString() << 0;
    QTest::newRow("space after") << "7704211201 " << QString() << 0;
}

void TestOfdSettings::knownOperatorLookups()
{
    QFETCH(QString, inn);
    QFETCH(QString, shortName);
    QFETCH(int, port);

    const auto it = OfdSettings::SUPPORTED_OFD.constFind(inn);
    if (shortName.isEmpty()) {
        QVERIFY(it == OfdSettings::SUPPORTED_OFD.constEnd());
        // The end iterator must not be dereferenced, so a row that expects no entry stops here.
        return;
    }
    QVERIFY(it != OfdSettings::SUPPORTED_OFD.constEnd());
    QCOMPARE(it->shortName(), shortName);
    // QCOMPARE needs the same type on both sides, hence the cast from quint16 to the int column.
    QCOMPARE(int(it->port()), port);
    QCOMPARE(it->inn(), inn);
}

void TestOfdSettings::knownOperatorDefaults()
{
    const OfdSettings s = OfdSettings::SUPPORTED_OFD.value("7704211201");
    QCOMPARE(s.name(), QStringLiteral("Общество с ограниченной ответственностью Такском"));
    QCOMPARE(s.queryInterval(), 10000u);
    QCOMPARE(s.labelsAddress(), QString());
    QCOMPARE(s.keysAddress(), QString());
    QCOMPARE(s.labelsPort(), quint16(0));
    QCOMPARE(s.keysPort(), quint16(0));
    QCOMPARE(s.testTimeout(), 3000);
    QCOMPARE(s.keysTimeout(), 30000);
    QVERIFY(s.isValid());

    const OfdSettings test = OfdSettings::SUPPORTED_OFD.value("7714731464");
    QCOMPARE(test.name(), QStringLiteral("Тестовый ОФД Атлас кард"));
    QCOMPARE(test.labelsPort(), quint16(21701));
    QCOMPARE(test.keysPort(), quint16(31101));
    QCOMPARE(test.url(), test.address() + ":63188");
}

void TestOfdSettings::knownOperatorsAreKeyedByOwnInn()
{
    // A key listed twice would leave one entry and lower the count, so the size must be changed
    // together with the table.
    QCOMPARE(OfdSettings::SUPPORTED_OFD.size(), 20);
    for (auto it = OfdSettings::SUPPORTED_OFD.cbegin(); it != OfdSettings::SUPPORTED_OFD.cend();
         ++it)
        QCOMPARE(it->inn(), it.key());
    // The real operator keeps its own row.
    QCOMPARE(OfdSettings::SUPPORTED_OFD.value("9715260691").name(),
             QStringLiteral("Общество с ограниченной ответственностью Эвотор ОФД"));
}

void TestOfdSettings::knownOperatorsReachNobody()
{
    // Accepts an empty host, loopback, the 192.0.2.x range or a name ending in .invalid. A table
    // row with another host fails, and the message shows its inn.
    const auto placeholder = [](const QString &host) {
        return host.isEmpty() || host == "127.0.0.1" || host.startsWith("192.0.2.")
               || host.endsWith(".invalid");
    };
    for (const OfdSettings &s : OfdSettings::SUPPORTED_OFD) {
        QVERIFY2(placeholder(s.address()), qPrintable(s.inn()));
        QVERIFY2(placeholder(s.labelsAddress()), qPrintable(s.inn()));
        QVERIFY2(placeholder(s.keysAddress()), qPrintable(s.inn()));
        QCOMPARE(s.dns(), QStringLiteral("192.0.2.53"));
        // The URL is searched rather than matched at its end, since it may carry a scheme and a
        // closing slash or be a bare address with a port.
        QVERIFY2(s.url().contains(".invalid") || s.url().startsWith("192.0.2."),
                 qPrintable(s.inn()));
    }
}

void TestOfdSettings::knownOperatorRows_data()
{
    QTest::addColumn<QString>("inn");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shortName");

    QTest::newRow("7704211201") << "7704211201"
                                << "ofd-7704211201.invalid" << 7777
                                << "https://check-7704211201.invalid/"
                                << "Общество с ограниченной ответственностью Такском"
                                << "Такском";
    QTest::newRow("7801392271") << "7801392271"
                                << "192.0.2.11" << 7001 << "https://check-7801392271.invalid/"
                                << "Общества с ограниченной ответственностью КОРУС Консалтинг СНГ"
                                << "КОРУС Консалтинг СНГ";
    // The number in the check host is not the key of the row, so the URL cannot be derived from
    // the inn.
    QTest::newRow("7802870820, checked on another page")
        << "7802870820"
        << "192.0.2.18" << 21101 << "https://check-7710007966.invalid/"
        << "Общество с ограниченной ответственностью \"Дримкас\""
        << "Дримкас";
    QTest::newRow("6658497833, bare host check address")
        << "6658497833"
        << "ofd-6663003127.invalid" << 7777 << "check-6658497833.invalid"
        << "Общество с ограниченной ответственностью \"Контур НТТ\""
        << "Контур НТТ";
    QTest::newRow("7714731464, test operator") << "7714731464"
                                               << "192.0.2.20" << 19086 << "192.0.2.20:63188"
                                               << "Тестовый ОФД Атлас кард"
                                               << "Атлас (ТЕСТ)";
}

void TestOfdSettings::knownOperatorRows()
{
    QFETCH(QString, inn);
    QFETCH(QString, address);
    QFETCH(int, port);
    QFETCH(QString, url);
    QFETCH(QString, name);
    QFETCH(QString, shortName);
    // value() returns a default object for a missing key, so the key is checked first to make a
    // missing row fail clearly.
    QVERIFY(OfdSettings::SUPPORTED_OFD.contains(inn));
    const OfdSettings s = OfdSettings::SUPPORTED_OFD.value(inn);
    QCOMPARE(s.inn(), inn);
    QCOMPARE(s.address(), address);
    QCOMPARE(int(s.port()), port);
    QCOMPARE(s.url(), url);
    QCOMPARE(s.name(), name);
    QCOMPARE(s.shortName(), shortName);
    QCOMPARE(s.dns(), QStringLiteral("192.0.2.53"));
    QCOMPARE(s.queryInterval(), 10000u);
}

// Runs the tests without creating an application object. The .moc include must follow, because the
// Q_OBJECT class is defined in a source file.
QTEST_APPLESS_MAIN(TestOfdSettings)
#include "tst_ofdsettings.moc"
