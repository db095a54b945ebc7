/*
 * Checks how the daemon's settings pass between INI files, configuration objects and settings
 * transactions. Tests start in an emptied data directory, put raw text in a file or write through
 * a store, then read the values back through a store or as plain lines. ApiConfigStore fills
 * ApiConfig from api.cfg; CoreConfigStore keeps the port name and the receipt limit in the file
 * its filePath() names, and hands the limit out as ReceiptConfigData, which also builds the
 * settings transactions. Stores often get a scope of their own, so that they are destroyed before
 * the file is read.
 */
#include <QtTest>

#include "cfg/apiconfig.h"
#include "cfg/apiconfigstore.h"
#include "cfg/coreconfigstore.h"
#include "cfg/receiptconfigdata.h"
#include "tests/testsupport.h"
#include "utils/appdirectories.h"

#include <sys/stat.h>

namespace {

// The type bits of st_mode are masked off, while the set-id and sticky bits stay, so a comparison
// with 0600 rejects those too. A file that cannot be examined gives -1, which equals no mode.
int modeOf(const QString &path)
{
    struct stat st;
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

QString apiCfgPath()
{
    return AppDirectories().cfgPath() + "/api.cfg";
}

// Replaces the whole file. Leaving the function closes it, so the content is complete before the
// caller opens a store on it.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// The lines of one [GROUP] of an INI text, without blank lines.
QStringList groupLines(const QByteArray &text, const QString &group)
{
    // Reads the INI text by hand, so the tests see what is in the file and not what a store makes
    // of it. For "[API_CONFIG]\nzzz=1\n\n[OTHER]\nkey=value\n" and the group OTHER, the first
    // header leaves inside false, the second sets it, and the result is "key=value".
    QStringList lines;
    bool inside = false;
    for (const QString &line : QString::fromUtf8(text).split('\n')) {
        const QString l = line.trimmed();
        if (l.startsWith('[')) {
            inside = (l == '[' + group + ']');
            continue;
        }
        if (inside && !l.isEmpty())
            lines << l;
    }
    return lines;
}

CoreTransaction settingsRequest(CoreApiConst::RemoteCommand operation, const QVariantMap &params)
{
    CoreTransaction t;
    t.setOperation(operation);
    t.setParams(params);
    return t;
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void apiDefaultsWithoutFile();
    void apiAddresses_data();
    void apiAddresses();
    void apiFromFile_data();
    void apiFromFile();
    void apiEmptyMapAndEmptyGroup();
    void apiFromStringMap();
    void apiServerBounds_data();
    void apiServerBounds();
    void apiSaveKeepsOtherKeys();

    void receiptMapForms();
    void sectionRequests();

    void portName();
    void fallbackAccessPassword_data();
    void fallbackAccessPassword();
    void receiptCache();
    void readReceiptWithoutFile();
    void writeReceipt_data();
    void writeReceipt();
    void badSection_data();
    void badSection();
    void otherOperation();
    void twoStoresKeepBothGroups();
    void fileStaysPrivate();
};

void TestSettings::initTestCase()
{
    testsupport::useCLocale();
    // init() deletes the kelvo directory under the generic data location, which on Linux follows
    // this variable and falls back to the user's home. Failing here makes Qt Test skip the test
    // functions, so a run without the variable does not delete the user's own settings.
    QVERIFY(!qEnvironmentVariableIsEmpty("XDG_DATA_HOME"));
}

void TestSettings::init()
{
    QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/kelvo")
        .removeRecursively();
    // The directory was just removed, and writeFile() creates none, so it must be there again once
    // AppDirectories has been used.
    AppDirectories dirs;
    QVERIFY(QFileInfo(dirs.cfgPath()).isDir());
}

void TestSettings::apiDefaultsWithoutFile()
{
    const ApiConfig config = ApiConfigStore().load();
    // Without a file both services are on: options is a bit set, 1 for HTTP and 2 for UDP, as the
    // rows of apiFromFile_data() show, and 3 has both.
    QCOMPARE(config.options(), 3);
    QCOMPARE(config.httpPort(), quint16(8088));
    QCOMPARE(config.udpPort(), quint16(18093));
    QCOMPARE(config.udpBroadcastPort(), quint16(18095));
    QVERIFY(config.isHttpEnabled());
    QVERIFY(config.isUdpEnabled());
    QVERIFY(!QFile::exists(apiCfgPath()));
}

void TestSettings::apiAddresses_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("httpAddress");
    QTest::addColumn<QString>("udpAnswerAddress");

    QTest::newRow("defaults") << QByteArray("[API_CONFIG]\noptions=3\n") << QString()
                              << QStringLiteral("255.255.255.255");
    // The quotes keep the blanks around the second address in the INI value, so the expected text
    // shows that loading trims it.
    QTest::newRow("both set") << QByteArray("[API_CONFIG]\nhttpAddress=127.0.0.1\n"
                                            "udpAnswerAddress=\" 127.0.0.1 \"\n")
                              << QStringLiteral("127.0.0.1") << QStringLiteral("127.0.0.1");
}

void TestSettings::apiAddresses()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, httpAddress);
    QFETCH(QString, udpAnswerAddress);

    writeFile(apiCfgPath(), content);
    const ApiConfig config = ApiConfigStore().load();
    QCOMPARE(config.httpAddress(), httpAddress);
    QCOMPARE(config.udpAnswerAddress(), udpAnswerAddress);
}

void TestSettings::apiFromFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("options");
    QTest::addColumn<int>("httpPort");
    QTest::addColumn<bool>("http");
    QTest::addColumn<bool>("udp");

    QTest::newRow("options 0") << QByteArray("[API_CONFIG]\noptions=0\n") << 0 << 8088 << false
                               << false;
    QTest::newRow("options 1") << QByteArray("[API_CONFIG]\noptions=1\n") << 1 << 8088 << true
                               << false;
    QTest::newRow("options 2") << QByteArray("[API_CONFIG]\noptions=2\n") << 2 << 8088 << false
                               << true;
    QTest::newRow("port 0") << QByteArray("[API_CONFIG]\noptions=3\nhttpPort=0\n") << 3 << 0
                            << false << true;
    // The port is cut to 16 bits, not refused: 70000 - 65536 = 4464, and HTTP stays on. Text that
    // is no number becomes 0 in the next row, which switches HTTP off just as an explicit 0 does.
    QTest::newRow("port 70000") << QByteArray("[API_CONFIG]\nhttpPort=70000\n") << 3 << 4464 << true
                                << true;
    QTest::newRow("port not a number")
        << QByteArray("[API_CONFIG]\nhttpPort=80x\n") << 3 << 0 << false << true;
    // udpPort and udpBroadcastPort in the file are ignored: the test expects the fixed 18093 and
    // 18095 for this row too. The options=0 of another group must not reach the result, so options
    // stays 3.
    QTest::newRow("other keys and groups")
        << QByteArray("[API_CONFIG]\nhttpPort=9000\nudpPort=1\nudpBroadcastPort=2\nfoo=bar\n"
                      "[OTHER]\noptions=0\n")
        << 3 << 9000 << true << true;
}

void TestSettings::apiFromFile()
{
    QFETCH(QByteArray, content);
    QFETCH(int, options);
    QFETCH(int, httpPort);
    QFETCH(bool, http);
    QFETCH(bool, udp);

    writeFile(apiCfgPath(), content);
    const ApiConfig config = ApiConfigStore().load();
    QCOMPARE(config.options(), options);
    QCOMPARE(int(config.httpPort()), httpPort);
    QCOMPARE(config.isHttpEnabled(), http);
    QCOMPARE(config.isUdpEnabled(), udp);
    QCOMPARE(config.udpPort(), quint16(18093));
    QCOMPARE(config.udpBroadcastPort(), quint16(18095));
}

void TestSettings::apiEmptyMapAndEmptyGroup()
{
    // An empty map is not the same as an empty group in the file: the map gives options 0 and port
    // 0, the file the defaults 3 and 8088. Braces are needed here, since ApiConfig
    // fromMap(QVariantMap()) would declare a function.
    const ApiConfig fromMap{QVariantMap()};
    QCOMPARE(fromMap.options(), 0);
    QCOMPARE(fromMap.httpPort(), quint16(0));
    QCOMPARE(fromMap.udpPort(), quint16(18093));
    QCOMPARE(fromMap.udpBroadcastPort(), quint16(18095));

    const ApiConfig fromTexts{QVariantMap{{"options", "1"}, {"httpPort", "8090"}}};
    QCOMPARE(fromTexts.options(), 1);
    QCOMPARE(fromTexts.httpPort(), quint16(8090));

    writeFile(apiCfgPath(), "[API_CONFIG]\n");
    const ApiConfig fromGroup = ApiConfigStore().load();
    QCOMPARE(fromGroup.options(), 3);
    QCOMPARE(fromGroup.httpPort(), quint16(8088));
}

void TestSettings::apiFromStringMap()
{
    ApiConfig config;
    // Shows that fromStringMap() rebuilds the object instead of merging: the UDP port set here is
    // back at 18093 afterwards, and in the second call the missing httpPort gives 0 rather than
    // the earlier 4464.
    config.setUdpPort(1);
    config.fromStringMap({{"options", "2"}, {"httpPort", "70000"}});
    QCOMPARE(config.options(), 2);
    QCOMPARE(config.httpPort(), quint16(4464));
    QCOMPARE(config.udpPort(), quint16(18093));
    config.fromStringMap({{"options", "x"}});
    QCOMPARE(config.options(), 0);
    QCOMPARE(config.httpPort(), quint16(0));
    config.setOptions(5);
    config.setHttpPort(81);
    // The UDP ports are not part of the string form. The addresses are empty because the last map
    // had none, while the bounds of the server come out with their defaults in that case.
    const QMap<QString, QString> expected{{"options", "5"},
                                          {"httpPort", "81"},
                                          {"httpAddress", ""},
                                          {"udpAnswerAddress", ""},
                                          {"maxWaitingRequests", "64"},
                                          {"headTimeout", "30"},
                                          {"bodyTimeout", "60"},
                                          {"idleTimeout", "120"},
                                          {"maxConnections", "256"},
                                          {"maxBodiesInFlight", "16777216"},
                                          {"maxWaitingRequestsPerAddress", "16"},
                                          {"maxConnectionsPerAddress", "32"}};
    QCOMPARE(config.toStringMap(), expected);
}

void TestSettings::apiServerBounds_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QList<qint64>>("bounds");

    // In the order in which apiServerBounds() collects the getters; a new bound has to be added at
    // the same place in both.
    const QList<qint64> defaults{64, 30, 60, 120, 256, 16777216, 16, 32};
    QTest::newRow("no keys") << QByteArray("[API_CONFIG]\noptions=3\n") << defaults;
    QTest::newRow("all set") << QByteArray("[API_CONFIG]\nmaxWaitingRequests=4\nheadTimeout=1\n"
                                           "bodyTimeout=2\nidleTimeout=3\nmaxConnections=5\n"
                                           "maxBodiesInFlight=4096\n"
                                           "maxWaitingRequestsPerAddress=2\n"
                                           "maxConnectionsPerAddress=3\n")
                             << QList<qint64>{4, 1, 2, 3, 5, 4096, 2, 3};
    // Bounds do not wrap like the port: 99999999999, too large for 32 bits, gives the default 120
    // and no cut-off value. The two keys left out here get their defaults as well.
    QTest::newRow("zero, negative and text give the default")
        << QByteArray("[API_CONFIG]\nmaxWaitingRequests=0\nheadTimeout=-1\nbodyTimeout=x\n"
                      "idleTimeout=99999999999\nmaxWaitingRequestsPerAddress=0\n"
                      "maxConnectionsPerAddress=-2\n")
        << defaults;
}

void TestSettings::apiServerBounds()
{
    QFETCH(QByteArray, content);
    QFETCH(QList<qint64>, bounds);

    writeFile(apiCfgPath(), content);
    const ApiConfig config = ApiConfigStore().load();
    const QList<qint64> read{config.maxWaitingRequests(),
                             config.headTimeout(),
                             config.bodyTimeout(),
                             config.idleTimeout(),
                             config.maxConnections(),
                             config.maxBodiesInFlight(),
                             config.maxWaitingRequestsPerAddress(),
                             config.maxConnectionsPerAddress()};
    QCOMPARE(read, bounds);
}

void TestSettings::apiSaveKeepsOtherKeys()
{
    writeFile(apiCfgPath(), "[API_CONFIG]\nzzz=1\n\n[OTHER]\nkey=value\n");
    {
        // The store is destroyed at the end of this scope, so the file is read after whatever it
        // writes on closing.
        ApiConfigStore store;
        store.save(ApiConfig());
    }
    const QByteArray text = readFile(apiCfgPath());
    const QStringList lines = groupLines(text, "API_CONFIG");
    QVERIFY2(lines.contains("options=3") && lines.contains("httpPort=8088"), text.constData());
    QVERIFY(lines.contains("zzz=1"));
    QCOMPARE(groupLines(text, "OTHER"), QStringList{"key=value"});
}

void TestSettings::receiptMapForms()
{
    ReceiptConfigData data;
    QCOMPARE(data.maxAmount().multiplier(), quint32(100));
    QCOMPARE(data.maxAmount().value(), qint64(0));

    // parseMap() counts in hundredths, so "500" is 5.00, while the string map holds the decimal
    // form. The two must not be mixed up: "12,34" below becomes 1234 through fromStringMap(), but
    // "5.00" through parseMap() means no limit.
    data.parseMap({{"maxAmount", "500"}});
    QCOMPARE(data.maxAmount().value(), qint64(500));
    QCOMPARE(data.toMap(), (QVariantMap{{"maxAmount", qlonglong(500)}}));
    // QVariant compares numbers of different types by value, so the comparison above would also
    // pass for an int. The type is checked apart.
    QCOMPARE(data.toMap().value("maxAmount").typeId(), int(QMetaType::LongLong));
    QCOMPARE(data.toStringMap().value("maxAmount"), QStringLiteral("5.00"));

    // Hundredths only: a decimal point, a fraction or a missing key give no limit.
    data.parseMap({{"maxAmount", "5.00"}});
    QCOMPARE(data.maxAmount().value(), qint64(0));
    data.parseMap({{"maxAmount", 250.0}});
    QCOMPARE(data.maxAmount().value(), qint64(250));
    data.parseMap({{"maxAmount", 2.5}});
    QCOMPARE(data.maxAmount().value(), qint64(0));
    data.parseMap({{"maxAmount", 7}});
    data.parseMap({});
    QCOMPARE(data.maxAmount().value(), qint64(0));

    data.fromStringMap({{"maxAmount", "12,34"}});
    QCOMPARE(data.maxAmount().value(), qint64(1234));
    data.fromStringMap({});
    QCOMPARE(data.maxAmount().value(), qint64(0));

    ReceiptConfigData other;
    other.setMaxAmount(FixNumber(100, qint64(1)));
    QVERIFY(data != other);
    ReceiptConfigData copy(other);
    QVERIFY(copy == other);
    copy.swap(data);
    QCOMPARE(copy.maxAmount().value(), qint64(0));
    QCOMPARE(data.maxAmount().value(), qint64(1));
    other = copy;
    QVERIFY(other == copy);
}

void TestSettings::sectionRequests()
{
    ReceiptConfigData data;
    data.setMaxAmount(FixNumber(100, qint64(500)));

    const CoreTransaction write = data.toWriteTransaction("login", "pw");
    QCOMPARE(write.operation(), CoreApiConst::OpWriteSettings);
    QCOMPARE(write.cashierLogin(), QStringLiteral("login"));
    QCOMPARE(write.cashierPassword(), QStringLiteral("pw"));
    QVERIFY(!write.uid().isEmpty());
    QCOMPARE(write.params(), (QVariantMap{{"section", "RECEIPT"},
                                          {"value", QVariantMap{{"maxAmount", qlonglong(500)}}}}));

    const CoreTransaction read = data.toReadTransaction("login", "pw");
    QCOMPARE(read.operation(), CoreApiConst::OpReadSettings);
    QCOMPARE(read.params(), (QVariantMap{{"section", "RECEIPT"}}));
    QVERIFY(!read.uid().isEmpty());
    QVERIFY(read.uid() != write.uid());

    // A result has the same section and value layout as the parameters of a write, so one reader
    // can take both.
    const CoreApiResult result = data.toResult();
    QCOMPARE(int(result.result()), 0);
    QCOMPARE(result.descr(), QString());
    QCOMPARE(result.data(), (QVariantMap{{"section", "RECEIPT"},
                                         {"value", QVariantMap{{"maxAmount", qlonglong(500)}}}}));

    // The caller owns the section, hence the unique_ptr. Names are matched with their case, and
    // CORE gives null although the file has such a group, so settings transactions cannot reach
    // it.
    std::unique_ptr<IServiceConfigData> section(CoreConfigStore::createSection("RECEIPT"));
    QVERIFY(section);
    QCOMPARE(section->sectionName(), QStringLiteral("RECEIPT"));
    QCOMPARE(section->keys(), QStringList{"maxAmount"});
    QVERIFY(!CoreConfigStore::createSection("receipt"));
    QVERIFY(!CoreConfigStore::createSection("CORE"));
}

void TestSettings::portName()
{
    {
        CoreConfigStore store;
        QCOMPARE(store.defaultFrPortName(), QString());
        QVERIFY(!store.receiptConfig().maxAmount().value());
    }
    writeFile(CoreConfigStore::filePath(), "[CORE]\ndefaultFrPortName=\"  /dev/ttyS3  \"\n");
    QCOMPARE(CoreConfigStore().defaultFrPortName(), QStringLiteral("/dev/ttyS3"));

    // The temporary store is gone at the end of the statement, so the next line finds the finished
    // file. That line reads the raw text, which shows that the setter trimmed the blanks before
    // storing and not just the getter on reading.
    CoreConfigStore().setDefaultFrPortName("  /dev/ttyUSB0 ");
    QCOMPARE(groupLines(readFile(CoreConfigStore::filePath()), "CORE"),
             QStringList{"defaultFrPortName=/dev/ttyUSB0"});
    QCOMPARE(CoreConfigStore().defaultFrPortName(), QStringLiteral("/dev/ttyUSB0"));
}

void TestSettings::fallbackAccessPassword_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<quint32>("expected");

    // The same number is expected for a missing file, a missing key and an unusable value. The
    // usable values here have eight hexadecimal digits in either case: seven digits fall back, but
    // 00000000 counts as a real 0.
    QTest::newRow("no file") << QByteArray() << quint32(0x5A1C7E03);
    QTest::newRow("no key") << QByteArray("[CORE]\ndefaultFrPortName=x\n") << quint32(0x5A1C7E03);
    QTest::newRow("set") << QByteArray("[CORE]\nfallbackAccessPassword=0BADF00D\n")
                         << quint32(0x0BADF00D);
    QTest::newRow("lower case") << QByteArray("[CORE]\nfallbackAccessPassword=deadbeef\n")
                                << quint32(0xDEADBEEF);
    QTest::newRow("zero") << QByteArray("[CORE]\nfallbackAccessPassword=00000000\n") << quint32(0);
    QTest::newRow("seven digits") << QByteArray("[CORE]\nfallbackAccessPassword=1234567\n")
                                  << quint32(0x5A1C7E03);
    QTest::newRow("not hex") << QByteArray("[CORE]\nfallbackAccessPassword=1234567G\n")
                             << quint32(0x5A1C7E03);
    QTest::newRow("other group") << QByteArray("[RECEIPT]\nfallbackAccessPassword=11111111\n")
                                 << quint32(0x5A1C7E03);
}

void TestSettings::fallbackAccessPassword()
{
    QFETCH(QByteArray, content);
    QFETCH(quint32, expected);
    if (!content.isEmpty())
        writeFile(CoreConfigStore::filePath(), content);
    QCOMPARE(CoreConfigStore().fallbackAccessPassword(), expected);
}

void TestSettings::receiptCache()
{
    // This store stays open through the whole test, and the next line fills its cache with 0. The
    // amounts written later, 700 and 900, differ, so each reading tells which source it came from.
    CoreConfigStore store;
    QCOMPARE(store.receiptConfig().maxAmount().value(), qint64(0));

    // Another writer's change is not seen while the cache holds.
    {
        CoreConfigStore other;
        ReceiptConfigData data;
        data.setMaxAmount(FixNumber(100, qint64(700)));
        other.setReceiptConfig(data);
        QCOMPARE(other.receiptConfig().maxAmount().value(), qint64(700));
    }
    QCOMPARE(store.receiptConfig().maxAmount().value(), qint64(0));
    // A new store starts without a cache and sees 700, so the 0 above is the kept value and not a
    // lost write.
    QCOMPARE(CoreConfigStore().receiptConfig().maxAmount().value(), qint64(700));

    // A read transaction leaves the cache alone, a write transaction drops it.
    const CoreApiResult read = store.processSettingsRequest(
        settingsRequest(CoreApiConst::OpReadSettings, {{"section", "RECEIPT"}}));
    QCOMPARE(read.data().value("value").toMap().value("maxAmount").toLongLong(), qlonglong(700));
    QCOMPARE(store.receiptConfig().maxAmount().value(), qint64(0));
    store.processSettingsRequest(
        settingsRequest(CoreApiConst::OpWriteSettings,
                        {{"section", "RECEIPT"}, {"value", QVariantMap{{"maxAmount", 900}}}}));
    QCOMPARE(store.receiptConfig().maxAmount().value(), qint64(900));

    QVERIFY(store.invalidateSection("RECEIPT"));
    QVERIFY(!store.invalidateSection("CORE"));
}

void TestSettings::readReceiptWithoutFile()
{
    CoreConfigStore store;
    const CoreApiResult result = store.processSettingsRequest(
        settingsRequest(CoreApiConst::OpReadSettings, {{"section", "RECEIPT"}}));
    QCOMPARE(int(result.result()), 0);
    QCOMPARE(result.descr(), QString());
    // The JSON text shows the type as well: the amount must be the number 0, not the string "0".
    QCOMPARE(
        QJsonDocument(QJsonObject::fromVariantMap(result.data())).toJson(QJsonDocument::Compact),
        QByteArray(R"({"section":"RECEIPT","value":{"maxAmount":0}})"));
}

void TestSettings::writeReceipt_data()
{
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<qlonglong>("stored");

    QTest::newRow("500") << QVariantMap{{"section", "RECEIPT"},
                                        {"value", QVariantMap{{"maxAmount", 500}}}}
                         << qlonglong(500);
    QTest::newRow("from json") << QJsonDocument::fromJson(
                                      R"({"section":"RECEIPT","value":{"maxAmount":500}})")
                                      .toVariant()
                                      .toMap()
                               << qlonglong(500);
    // This and the following rows are accepted, not refused: a value that gives no amount in
    // hundredths stores 0 and so removes the earlier limit.
    QTest::newRow("no value") << QVariantMap{{"section", "RECEIPT"}} << qlonglong(0);
    QTest::newRow("value without key")
        << QVariantMap{{"section", "RECEIPT"}, {"value", QVariantMap{{"other", 5}}}}
        << qlonglong(0);
    QTest::newRow("value not a map")
        << QVariantMap{{"section", "RECEIPT"}, {"value", "500"}} << qlonglong(0);
    QTest::newRow("decimal text") << QVariantMap{{"section", "RECEIPT"},
                                                 {"value", QVariantMap{{"maxAmount", "5.00"}}}}
                                  << qlonglong(0);
}

void TestSettings::writeReceipt()
{
    QFETCH(QVariantMap, params);
    QFETCH(qlonglong, stored);

    // A limit set before: every write replaces it.
    writeFile(CoreConfigStore::filePath(), "[RECEIPT]\nmaxAmount=12345\n");
    {
        CoreConfigStore store;
        const CoreApiResult result =
            store.processSettingsRequest(settingsRequest(CoreApiConst::OpWriteSettings, params));
        QCOMPARE(int(result.result()), 0);
        QCOMPARE(result.descr(), QString());
        QCOMPARE(result.data().value("section").toString(), QStringLiteral("RECEIPT"));
        QCOMPARE(result.data().value("value").toMap(), (QVariantMap{{"maxAmount", stored}}));
        QCOMPARE(store.receiptConfig().maxAmount(), FixNumber(100, stored));
    }
    // Read after the store is closed. The group must hold this one line: a second maxAmount beside
    // the old 12345 would fail here.
    QCOMPARE(groupLines(readFile(CoreConfigStore::filePath()), "RECEIPT"),
             QStringList{QStringLiteral("maxAmount=%1").arg(stored)});
    QCOMPARE(CoreConfigStore().receiptConfig().maxAmount().value(), qint64(stored));
}

void TestSettings::badSection_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<QString>("descr");

    const QString text = QStringLiteral("Указан некорректный раздел настроек: ");
    // Each operation code gets its own three rows; the code in hexadecimal starts the row name,
    // such as "2025 CORE", to keep the names apart.
    for (int op : {0x2025, 0x2026}) {
        const QByteArray tag = QByteArray::number(op, 16);
        QTest::newRow(tag + " lower case")
            << op << QVariantMap{{"section", "receipt"}, {"value", QVariantMap{{"maxAmount", 1}}}}
            << text + "receipt";
        QTest::newRow(tag + " CORE")
            << op << QVariantMap{{"section", "CORE"}, {"value", QVariantMap{{"maxAmount", 1}}}}
            << text + "CORE";
        QTest::newRow(tag + " missing") << op << QVariantMap{} << text;
    }
}

void TestSettings::badSection()
{
    QFETCH(int, operation);
    QFETCH(QVariantMap, params);
    QFETCH(QString, descr);

    writeFile(CoreConfigStore::filePath(), "[CORE]\ndefaultFrPortName=/dev/ttyS0\n");
    // The bytes are kept to compare at the end: a refused request, even one carrying a value, must
    // leave the file exactly as it was.
    const QByteArray before = readFile(CoreConfigStore::filePath());
    {
        CoreConfigStore store;
        const CoreApiResult result = store.processSettingsRequest(
            settingsRequest(CoreApiConst::RemoteCommand(operation), params));
        QCOMPARE(int(result.result()), 70);
        QCOMPARE(result.descr(), descr);
        QVERIFY(result.data().isEmpty());
    }
    QCOMPARE(readFile(CoreConfigStore::filePath()), before);
}

void TestSettings::otherOperation()
{
    CoreConfigStore store;
    const CoreApiResult result = store.processSettingsRequest(
        settingsRequest(CoreApiConst::OpGetStatus, {{"section", "RECEIPT"}}));
    QCOMPARE(int(result.result()), 5);
    QCOMPARE(result.descr(), CoreApiResult::errorText(CoreApiConst::ErrBadTransactionType));
}

void TestSettings::twoStoresKeepBothGroups()
{
    {
        // Both stores are open at once, and each changes its own group. Locals are destroyed in
        // reverse order, so receipt closes before port; neither may write back an older copy of
        // the other's group.
        CoreConfigStore port;
        CoreConfigStore receipt;
        port.setDefaultFrPortName("/dev/ttyS1");
        receipt.processSettingsRequest(
            settingsRequest(CoreApiConst::OpWriteSettings,
                            {{"section", "RECEIPT"}, {"value", QVariantMap{{"maxAmount", 500}}}}));
    }
    {
        // One flushed first, the other later, each over the other's file.
        CoreConfigStore first;
        first.setDefaultFrPortName("/dev/ttyS2");
        CoreConfigStore second;
        ReceiptConfigData data;
        data.setMaxAmount(FixNumber(100, qint64(600)));
        second.setReceiptConfig(data);
    }
    // The values of the second block must be left, one line to each group. groupLines() joins the
    // lines of a repeated group, so a doubled one would show as well.
    const QByteArray text = readFile(CoreConfigStore::filePath());
    QCOMPARE(groupLines(text, "CORE"), QStringList{"defaultFrPortName=/dev/ttyS2"});
    QCOMPARE(groupLines(text, "RECEIPT"), QStringList{"maxAmount=600"});
    CoreConfigStore reader;
    QCOMPARE(reader.defaultFrPortName(), QStringLiteral("/dev/ttyS2"));
    QCOMPARE(reader.receiptConfig().maxAmount().value(), qint64(600));
}

void TestSettings::fileStaysPrivate()
{
    const QString path = CoreConfigStore::filePath();
    QVERIFY(!QFile::exists(path));
    {
        CoreConfigStore store;
        // The constructor alone already creates the file, and it is private from the start, before
        // a value is stored.
        QCOMPARE(modeOf(path), 0600);
        store.setDefaultFrPortName("/dev/ttyS0");
    }
    // Checked again after the store has closed, since a rewrite that puts a new file in the old
    // one's place would bring that file's own mode.
    QCOMPARE(modeOf(path), 0600);
    {
        CoreConfigStore store;
        store.processSettingsRequest(
            settingsRequest(CoreApiConst::OpWriteSettings,
                            {{"section", "RECEIPT"}, {"value", QVariantMap{{"maxAmount", 1}}}}));
    }
    QCOMPARE(modeOf(path), 0600);

    // A file left readable by others is made private again.
    QVERIFY(chmod(QFile::encodeName(path).constData(), 0644) == 0);
    // The write must both tighten 0644 to 0600 and keep its value; the last check guards against a
    // file made private but left unchanged.
    CoreConfigStore().setDefaultFrPortName("/dev/ttyS9");
    QCOMPARE(modeOf(path), 0600);
    QCOMPARE(CoreConfigStore().defaultFrPortName(), QStringLiteral("/dev/ttyS9"));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
