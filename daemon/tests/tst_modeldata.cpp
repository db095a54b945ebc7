/*
 * Checks how a model record is read from a 66-byte device answer, from setters and from a variant
 * map, and how it is written back as maps and HTML. Device bytes come from one hex constant that
 * answer() can patch, while sample() supplies a filled record for comparisons. QTest runs the
 * private slots one after another; a slot ending in _data fills a table, and the slot of the same
 * name without the suffix then runs once per row. The slots share no state, so their order does
 * not matter.
 */
#include <QtTest>

#include <QJsonDocument>

#include "data/modeldata.h"

namespace {
// The register's model answer, field by field:
//   model 0x0136, service model 0x00010203,
//   serial "12", zero, "34", zeros (20 bytes),
//   model name "ККТ" zero "-350 Ф " in CP866, zeros (32 bytes),
//   version "351" and zeros (8 bytes).
const char MODEL_ANSWER[] = "3601"
                            "03020100"
                            "3132003334"
                            "00000000000000000000"
                            "0000000000"
                            "8A8A92002D33353020942000000000000000000000000000"
                            "0000000000000000"
                            "3335310000000000";

// The version field starts at byte 58 (2 + 4 + 20 + 32) and is 8 bytes wide. A versionHex that
// decodes to another size would shift the total away from 66, and the parser would refuse the
// whole answer. An empty argument keeps the version "351".
QByteArray answer(const QByteArray &versionHex = QByteArray())
{
    QByteArray data = QByteArray::fromHex(MODEL_ANSWER);
    if (!versionHex.isEmpty())
        data.replace(58, 8, QByteArray::fromHex(versionHex));
    return data;
}

// Gives the six fields set here values that differ from their defaults, so one that gets lost or
// reset shows up in a comparison. The version has exactly three characters because setVersion()
// would replace any other length.
ModelData sample()
{
    ModelData m;
    m.setModel(7);
    m.setSrvModel(3);
    m.setModelName(QStringLiteral("Модель"));
    m.setSerial(QStringLiteral("0099"));
    m.setVersion(QStringLiteral("abc"));
    m.setSign(QStringLiteral("s1"));
    return m;
}
} // namespace

class TestModelData : public QObject
{
    Q_OBJECT
private slots:
    void defaults();
    void parseDeviceData();
    void parseDeviceDataVersion_data();
    void parseDeviceDataVersion();
    void parseDeviceDataWrongLength_data();
    void parseDeviceDataWrongLength();
    void setVersion_data();
    void setVersion();
    void isValid_data();
    void isValid();
    void equality();
    void maps();
    void parseMap();
    void html();
    void htmlEscapes();
};

void TestModelData::defaults()
{
    const ModelData m;
    QCOMPARE(m.model(), quint16(0));
    QCOMPARE(m.srvModel(), 0);
    QVERIFY(m.modelName().isEmpty());
    QVERIFY(m.serial().isEmpty());
    QVERIFY(m.sign().isEmpty());
    // A fresh record holds three zero characters, not "350"; that fallback appears only when a
    // version is set or read.
    QCOMPARE(m.version(), QString(3, QChar(0)));
    QVERIFY(!m.isValid());
}

void TestModelData::parseDeviceData()
{
    const QByteArray data = answer();
    QCOMPARE(data.size(), 66);
    ModelData m;
    // The device answer has no field for the sign, so parsing must leave an earlier one in place.
    m.setSign(QStringLiteral("kept"));
    QVERIFY(m.parseDeviceData(data));
    // Numbers arrive low byte first: 36 01 gives 0x0136, and 03 02 01 00 gives 0x00010203.
    QCOMPARE(m.model(), quint16(0x0136));
    QCOMPARE(m.srvModel(), 0x00010203);
    QCOMPARE(m.serial(), QStringLiteral("1234"));
    // Zero bytes go wherever they stand; the register's spaces stay.
    QCOMPARE(m.modelName(), QStringLiteral("ККТ-350 Ф "));
    QCOMPARE(m.version(), QStringLiteral("351"));
    QCOMPARE(m.sign(), QStringLiteral("kept"));
    QVERIFY(m.isValid());

    // A negative service model.
    QByteArray negative = data;
    // Bytes 2 to 5 hold the service model, and FE FF FF FF read as a signed 32-bit number is -2.
    // Parsing succeeds even so, because judging the value is left to isValid().
    negative.replace(2, 4, QByteArray::fromHex("FEFFFFFF"));
    QVERIFY(m.parseDeviceData(negative));
    QCOMPARE(m.srvModel(), -2);
    QVERIFY(!m.isValid());
}

// The version follows another rule than the serial and the name: the text ends at the first zero
// byte and must then have exactly three characters, otherwise it becomes "350". So 00 31 32 33
// gives "350", although dropping the zero would leave "123", and 31 32 33 00 34 35 gives "123".
void TestModelData::parseDeviceDataVersion_data()
{
    QTest::addColumn<QByteArray>("versionHex");
    QTest::addColumn<QString>("version");
    QTest::newRow("three and zeros") << QByteArray("4131320000000000") << "A12";
    QTest::newRow("five characters") << QByteArray("3132333435000000") << "350";
    QTest::newRow("eight, no zero") << QByteArray("3132333435363738") << "350";
    QTest::newRow("two characters") << QByteArray("3132000000000000") << "350";
    QTest::newRow("zero first") << QByteArray("0031323300000000") << "350";
    QTest::newRow("three after a break") << QByteArray("3100323334000000") << "350";
    QTest::newRow("three, then more after a zero") << QByteArray("3132330034350000") << "123";
}

void TestModelData::parseDeviceDataVersion()
{
    QFETCH(QByteArray, versionHex);
    QFETCH(QString, version);
    ModelData m;
    QVERIFY(m.parseDeviceData(answer(versionHex)));
    QCOMPARE(m.version(), version);
}

// The accepted length is exactly 66, so the rows stand one byte below it, one above it, and at
// nothing at all.
void TestModelData::parseDeviceDataWrongLength_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("empty") << 0;
    QTest::newRow("65") << 65;
    QTest::newRow("67") << 67;
}

void TestModelData::parseDeviceDataWrongLength()
{
    QFETCH(int, size);
    QByteArray data = answer();
    data.resize(size);
    // resize() leaves an added byte uninitialised, so byte 66 gets a fixed value to keep the run
    // repeatable.
    if (size > 66)
        data[66] = '\x01';
    // Starting from a filled record shows that a refused answer changes no field.
    ModelData m = sample();
    QVERIFY(!m.parseDeviceData(data));
    QVERIFY(m == sample());
}

// The length is counted in characters, not bytes: "абв" takes six bytes in UTF-8 but has three
// characters, so it is kept.
void TestModelData::setVersion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("version");
    QTest::newRow("three") << "1.2"
                           << "1.2";
    QTest::newRow("two") << "12"
                         << "350";
    QTest::newRow("four") << "1234"
                          << "350";
    QTest::newRow("empty") << ""
                           << "350";
    QTest::newRow("cyrillic") << "абв"
                              << "абв";
}

void TestModelData::setVersion()
{
    QFETCH(QString, text);
    QFETCH(QString, version);
    // The record starts with "abc", so a result of "350" proves that unsuitable text replaces the
    // old version instead of being ignored.
    ModelData m = sample();
    m.setVersion(text);
    QCOMPARE(m.version(), version);
}

// Each false row breaks one condition and keeps the others met, so a failure points at its cause.
// The serial is measured after trimming: 2 + 20 + 1 = 23 characters pass because 20 remain, while
// 21 without spaces do not.
void TestModelData::isValid_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("srvModel");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<bool>("valid");
    const QString twenty = QStringLiteral("12345678901234567890");
    QTest::newRow("20 characters between spaces") << 1 << 1 << "M"
                                                  << "  " + twenty + " " << true;
    QTest::newRow("21 characters") << 1 << 1 << "M" << twenty + "1" << false;
    QTest::newRow("only spaces") << 1 << 1 << "M"
                                 << "   " << false;
    QTest::newRow("no serial") << 1 << 1 << "M"
                               << "" << false;
    QTest::newRow("service model 0") << 1 << 0 << "M"
                                     << "1" << false;
    QTest::newRow("service model negative") << 1 << -1 << "M"
                                            << "1" << false;
    QTest::newRow("model 0") << 0 << 1 << "M"
                             << "1" << false;
    QTest::newRow("no name") << 1 << 1 << ""
                             << "1" << false;
}

void TestModelData::isValid()
{
    QFETCH(int, model);
    QFETCH(int, srvModel);
    QFETCH(QString, name);
    QFETCH(QString, serial);
    QFETCH(bool, valid);
    ModelData m;
    // The column is int because the rows stream plain int literals and QTest wants the streamed
    // type to match the column, hence the cast here.
    m.setModel(quint16(model));
    m.setSrvModel(srvModel);
    m.setModelName(name);
    m.setSerial(serial);
    QCOMPARE(m.isValid(), valid);
}

// The second record is rebuilt before each change, so exactly one field differs at a time. The
// sign counts for equality too, even though the external map leaves it out.
void TestModelData::equality()
{
    const ModelData a = sample();
    QVERIFY(a == sample());
    QVERIFY(!(a != sample()));
    ModelData b = sample();
    b.setSign(QStringLiteral("s2"));
    QVERIFY(a != b);
    b = sample();
    b.setVersion(QStringLiteral("abd"));
    QVERIFY(a != b);
    b = sample();
    b.setSrvModel(4);
    QVERIFY(a != b);
}

void TestModelData::maps()
{
    // Comparing text is stable because both QVariantMap and JSON objects hand out their keys in
    // sorted order, whatever order they were inserted in.
    const ModelData m = sample();
    QCOMPARE(QJsonDocument::fromVariant(m.toMap()).toJson(QJsonDocument::Compact),
             QByteArray(R"({"model":7,"modelName":"Модель","serial":"0099","sign":"s1",)"
                        R"("srvModel":3,"version":"abc"})"));
    QCOMPARE(QJsonDocument::fromVariant(m.toExtMap()).toJson(QJsonDocument::Compact),
             QByteArray(R"({"model":7,"modelName":"Модель","serial":"0099",)"
                        R"("srvModel":3,"version":"abc"})"));
    QCOMPARE(ModelData(m.toMap()), m);
    // The external form loses only the sign.
    ModelData ext(m.toExtMap());
    QVERIFY(ext.sign().isEmpty());
    ext.setSign(m.sign());
    QCOMPARE(ext, m);
}

void TestModelData::parseMap()
{
    ModelData m = sample();
    // An empty map resets the record instead of leaving it alone. The missing version is treated
    // like an empty text and becomes "350", unlike the three zero characters of a new record.
    m.parseMap(QVariantMap());
    QCOMPARE(m.model(), quint16(0));
    QCOMPARE(m.srvModel(), 0);
    QVERIFY(m.modelName().isEmpty());
    QVERIFY(m.serial().isEmpty());
    QVERIFY(m.sign().isEmpty());
    QCOMPARE(m.version(), QStringLiteral("350"));

    // A JSON answer: numbers arrive as doubles.
    const QVariantMap json =
        QJsonDocument::fromJson(
            R"({"model":70000,"srvModel":-4,"modelName":"X","serial":" 7 ","version":"12"})")
            .toVariant()
            .toMap();
    m.parseMap(json);
    // Only the low 16 bits of the model survive: 70000 - 65536 = 4464. The serial keeps its
    // spaces, since trimming happens only when validity is judged.
    QCOMPARE(m.model(), quint16(4464));
    QCOMPARE(m.srvModel(), -4);
    QCOMPARE(m.modelName(), QStringLiteral("X"));
    QCOMPARE(m.serial(), QStringLiteral(" 7 "));
    QCOMPARE(m.version(), QStringLiteral("350"));
}

void TestModelData::html()
{
    ModelData m;
    QVERIFY(m.parseDeviceData(answer()));
    // The fragment ends at the rule without a line break; the full page adds its own before the
    // closing body tag.
    const QString fragment = QStringLiteral("<h1 align=\"center\">ККТ-350 Ф </h1>\n"
                                            "<p align=\"center\"><b>1234</b></p>\n"
                                            "<p align=\"center\">ВЕРСИЯ<b>: 351</b></p>\n"
                                            "<hr>");
    QCOMPARE(m.toHtml(false), fragment);
    QCOMPARE(
        m.toHtml(true),
        QStringLiteral("<html><head>\n"
                       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\n"
                       "</head><body>\n")
            + fragment + QStringLiteral("\n</body></html>"));
}

void TestModelData::htmlEscapes()
{
    // The model number stays 0, so this record is not valid, and HTML is produced all the same.
    // The version text is three characters long on purpose: any other length would turn into "350"
    // and leave nothing to escape.
    ModelData m;
    m.setModelName(QStringLiteral("A&B <i>"));
    m.setSerial(QStringLiteral("\"1\""));
    m.setVersion(QStringLiteral("<b>"));
    QCOMPARE(m.toHtml(false).split(QLatin1Char('\n')),
             QStringList({QStringLiteral("<h1 align=\"center\">A&amp;B &lt;i&gt;</h1>"),
                          QStringLiteral("<p align=\"center\"><b>&quot;1&quot;</b></p>"),
                          QStringLiteral("<p align=\"center\">ВЕРСИЯ<b>: &lt;b&gt;</b></p>"),
                          QStringLiteral("<hr>")}));
}

QTEST_GUILESS_MAIN(TestModelData)
#include "tst_modeldata.moc"
