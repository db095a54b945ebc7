/*
 * Pins down a cashier in the forms it travels in: a fixed record of 345 bytes, a variant map with
 * the rights as a number or as named booleans, and the same maps passed through JSON. One
 * reference cashier exists twice, as bytes in goldenRecord and through setters in goldenCashier,
 * and the two must be changed together. Rights follow two rules: permissions() and hasPermission()
 * widen id 20 or the login "su" to all 13 rights, while validity, activity and the written forms
 * go by the stored flags. The last tests swap the global message handler to see what parse writes
 * to the log.
 */
#include <QtTest>

#include <QJsonDocument>

#include "data/cashier.h"

// Lets the flags type travel in a data column, as in superUser_data. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(Cashier::Permissions)

namespace {

QByteArray zeros(int n)
{
    return QByteArray(n, '\0');
}

// Cashier 7 "Иванов И.И.", login "ivanov", password "secret", INN 500100732259, flags 0x0151,
// PIN 123456, server id -2.
QByteArray goldenRecord()
{
    // Layout by offset: id 0 (1 byte), flags 1, PIN 5 and server id 9 (4 bytes each), name 13
    // (256), login 269 (32), password 301 (32), INN 333 (12), which makes 345. Numbers are
    // little-endian: 123456 is 0x0001E240 and stands as 40 e2 01 00, and -2 stands as fe ff ff ff.
    // The name is in CP866, one byte per letter, hence 11 bytes and 245 zeros.
    return QByteArray::fromHex("07"
                               "51010000"
                               "40e20100"
                               "feffffff")
           + QByteArray::fromHex("88a2a0adaea2"
                                 "20"
                                 "882e882e")
           + zeros(256 - 11) + QByteArray::fromHex("6976616e6f76") + zeros(32 - 6)
           + QByteArray::fromHex("736563726574") + zeros(32 - 6)
           + QByteArray::fromHex("353030313030373332323539");
}

Cashier goldenCashier()
{
    Cashier c;
    c.setId(7);
    c.setName(QString::fromUtf8("Иванов И.И."));
    c.setLogin("ivanov");
    c.setPassword("secret");
    c.setInn("500100732259");
    // Bits 0, 4, 6 and 8: 0x1 + 0x10 + 0x40 + 0x100 = 0x151, the flags of goldenRecord.
    c.setPermissions(Cashier::Receipts | Cashier::ReturnReceipts | Cashier::CycleOpen
                     | Cashier::Corrections);
    c.setPin(123456);
    c.setServerId(-2);
    return c;
}

// Converts to JSON values and back without writing text. That is enough to lose the variant types:
// a uint, for example, returns as JSON's own kind of number.
QVariantMap viaJson(const QVariantMap &map)
{
    return QJsonDocument::fromVariant(map).toVariant().toMap();
}

struct LogEntry
{
    QtMsgType type;
    QString text;
};
// Global because a Qt message handler is a plain function and can carry no object. It keeps its
// entries after a LogCapture ends, until the next one clears it.
QList<LogEntry> captured;

// Messages are stored and not passed on, so they do not show in the test output.
void captureHandler(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    captured.append({type, text});
}

// Collects every message written while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        // Cleared before the handler goes in, so the list holds only what was written during this
        // object's life. Two captures must not overlap, as the second would wipe the entries of
        // the first.
        captured.clear();
        previous_ = qInstallMessageHandler(captureHandler);
    }
    // Puts the former handler back even when a failed QVERIFY returns early from the test, so
    // later messages reach Qt Test again.
    ~LogCapture() { qInstallMessageHandler(previous_); }

private:
    QtMessageHandler previous_;
};

// The names of the 13 rights in the rights map, by bit from the lowest.
const QStringList RIGHT_NAMES{"Receipts",
                              "Reports",
                              "Settings",
                              "Fiscalization",
                              "ReturnReceipts",
                              "WriteSerial",
                              "CycleOpen",
                              "CycleClose",
                              "Corrections",
                              "ReturnCorrections",
                              "OfflineNotifications",
                              "Cashiers",
                              "Catalogs"};
} // namespace

class TestCashier : public QObject
{
    Q_OBJECT
private slots:
    void defaults();
    void catalogRecordGolden();
    void parseTextFields();
    void parseNegativeId();
    void wrongLengths_data();
    void wrongLengths();
    void writeLimits();
    void superUser_data();
    void superUser();
    void hasPermissionZeroFlag();
    void storedFlagTests();
    void setPermission();
    void validity_data();
    void validity();
    void comparison();
    void toMapForms();
    void toMapWithRights();
    void parseMapPermissions_data();
    void parseMapPermissions();
    void parseMapFields();
    void jsonRoundTrip();
    void parseCashiers();
    void logDumpBlanksSecrets();
    void logWrongSizeBySizeOnly();
};

void TestCashier::defaults()
{
    const Cashier c;
    QCOMPARE(c.id(), 0);
    QCOMPARE(c.serverId(), 0);
    QVERIFY(c.login().isEmpty() && c.name().isEmpty() && c.password().isEmpty()
            && c.inn().isEmpty());
    // Id 0 with an empty login falls under neither widening rule, so this is the stored value.
    QCOMPARE(c.permissions().toInt(), 0u);
    QCOMPARE(c.pin(), 0);
    QVERIFY(!c.isActive());
    QVERIFY(!c.isValid());
    QVERIFY(!c.hasServerId());
}

void TestCashier::catalogRecordGolden()
{
    const QByteArray golden = goldenRecord();
    QCOMPARE(golden.size(), 345);
    // Compared as hex so that a mismatch prints readable bytes.
    QCOMPARE(goldenCashier().toCatalogRecord().toHex(), golden.toHex());

    Cashier parsed;
    QVERIFY(parsed.parse(golden));
    QCOMPARE(parsed.id(), 7);
    QCOMPARE(parsed.name(), QString::fromUtf8("Иванов И.И."));
    QCOMPARE(parsed.login(), QStringLiteral("ivanov"));
    QCOMPARE(parsed.password(), QStringLiteral("secret"));
    QCOMPARE(parsed.inn(), QStringLiteral("500100732259"));
    QCOMPARE(parsed.permissions().toInt(), 0x0151u);
    QCOMPARE(parsed.pin(), 123456);
    QCOMPARE(parsed.serverId(), -2);
    QVERIFY(parsed == goldenCashier());
    QVERIFY(parsed.isActive() && parsed.isValid());
}

void TestCashier::parseTextFields()
{
    // Each replacement below keeps the field's length; otherwise the record would no longer have
    // 345 bytes and parse would refuse it.
    QByteArray record = goldenRecord();
    // A name with no zero byte in its 256 bytes is read whole.
    record.replace(13, 256, QByteArray(256, 'N'));
    // Texts padded with spaces are trimmed; a text ends at its first zero byte.
    record.replace(269, 32, QByteArray("  su  ") + zeros(2) + QByteArray("junk") + zeros(20));
    // Eight bytes, a space, "1234" and three spaces, plus four zeros fill the 12-byte field; the
    // spaces on both sides go.
    record.replace(333, 12, QByteArray::fromHex("2031323334202020") + zeros(4));

    Cashier c;
    QVERIFY(c.parse(record));
    QCOMPARE(c.name(), QString(256, 'N'));
    QCOMPARE(c.login(), QStringLiteral("su"));
    QCOMPARE(c.inn(), QStringLiteral("1234"));
    // Trimming on reading has an effect on rights: the padded login becomes "su" and gives
    // super-user standing, while setLogin with " su" does not (see superUser_data).
    QVERIFY(c.isSuperUser());
}

void TestCashier::parseNegativeId()
{
    QByteArray record = goldenRecord();
    // The id byte is read as signed: 0x81 is 129, and 129 - 256 gives -127. The flags are
    // untouched, so the cashier is active, but an id below 1 is not valid.
    record[0] = char(0x81);
    Cashier c;
    c.parse(record);
    QCOMPARE(c.id(), -127);
    QVERIFY(c.isActive());
    QVERIFY(!c.isValid());

    record[0] = char(0xFF);
    c.parse(record);
    QCOMPARE(c.id(), -1);
}

void TestCashier::wrongLengths_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("344") << goldenRecord().left(344);
    QTest::newRow("346") << goldenRecord() + zeros(1);
}

// A record one byte short or long is refused as a whole. parse must leave the object as it was,
// which is why both an empty and a filled cashier are tried.
void TestCashier::wrongLengths()
{
    QFETCH(QByteArray, record);
    Cashier empty;
    QVERIFY(!empty.parse(record));
    QVERIFY(empty == Cashier());
    QVERIFY(!empty.isActive() && !empty.isValid());

    Cashier filled = goldenCashier();
    QVERIFY(!filled.parse(record));
    QVERIFY(filled == goldenCashier());
}

void TestCashier::writeLimits()
{
    const QByteArray empty = Cashier().toCatalogRecord();
    QCOMPARE(empty, zeros(345));

    Cashier c;
    // Only the low byte fits the record: 300 is 0x12C, so 2c is written and 44 read back.
    c.setId(300);
    // Login and password keep the last of their 32 bytes as a zero, so 40 letters are cut to 31,
    // while the 31 of the password just fit.
    c.setLogin(QString(40, 'L'));
    c.setPassword(QString(31, 'P'));
    c.setName(QString(300, QChar(0x42f))); // "Я", 0x9F in CP866
    c.setInn("12345678901");
    c.setPermissions(Cashier::Permissions::fromInt(0xFFFFFFFFu));
    c.setPin(-1);
    const QByteArray r = c.toCatalogRecord();
    QCOMPARE(r.size(), 345);
    QCOMPARE(r.left(13).toHex(), QByteArray("2c"
                                            "ffffffff"
                                            "ffffffff"
                                            "00000000"));
    // The writer fills at most 255 of the 256 bytes and ends with a zero, although the reader also
    // accepts a name that fills all 256.
    QCOMPARE(r.mid(13, 256), QByteArray(255, char(0x9f)) + zeros(1));
    QCOMPARE(r.mid(269, 32), QByteArray(31, 'L') + zeros(1));
    QCOMPARE(r.mid(301, 32), QByteArray(31, 'P') + zeros(1));
    QCOMPARE(r.mid(333, 12).toHex(), QByteArray("3132333435363738393031"
                                                "00"));

    // A 12-character INN fills its field; a longer one is cut to 12 bytes.
    c.setInn("1234567890123");
    QCOMPARE(c.toCatalogRecord().mid(333), QByteArray("123456789012"));

    // What survives the cut reads back: the id as its low byte, the login as 31 bytes.
    Cashier back;
    back.parse(r);
    QCOMPARE(back.id(), 44);
    QCOMPARE(back.login(), QString(31, 'L'));
    QCOMPARE(back.name(), QString(255, QChar(0x42f)));
    QCOMPARE(back.pin(), -1);
    QCOMPARE(back.permissions().toInt(), 0xFFFFFFFFu);
}

// superUser and all are separate columns because id 20 gets all rights without being a super user,
// while the login "su" gives both. The full set is 8191, that is 2^13 - 1, one bit for each of the
// 13 rights. The login must match exactly: other case or a leading space makes an ordinary
// cashier.
void TestCashier::superUser_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("login");
    QTest::addColumn<Cashier::Permissions>("stored");
    QTest::addColumn<bool>("superUser");
    QTest::addColumn<bool>("all");
    QTest::addColumn<uint>("permissions");

    const Cashier::Permissions none;
    const Cashier::Permissions reports(Cashier::Reports);
    QTest::newRow("id 20, no flags") << 20 << "admin" << none << false << true << 8191u;
    QTest::newRow("id 20, reports") << 20 << "admin" << reports << false << true << 8191u;
    QTest::newRow("su, id 5") << 5 << "su" << none << true << true << 8191u;
    QTest::newRow("SU is ordinary") << 5 << "SU" << reports << false << false << 2u;
    QTest::newRow("Su is ordinary") << 5 << "Su" << none << false << false << 0u;
    QTest::newRow("su with spaces is ordinary") << 5 << " su" << none << false << false << 0u;
    // The id rule holds for 20 itself, not for ids from 20 upwards.
    QTest::newRow("id 21") << 21 << "x" << reports << false << false << 2u;
}

void TestCashier::superUser()
{
    QFETCH(int, id);
    QFETCH(QString, login);
    QFETCH(Cashier::Permissions, stored);
    QFETCH(bool, superUser);
    QFETCH(bool, all);
    QFETCH(uint, permissions);

    Cashier c;
    c.setId(id);
    c.setLogin(login);
    c.setPermissions(stored);
    QCOMPARE(c.isSuperUser(), superUser);
    QCOMPARE(c.hasAllPermissions(), all);
    QCOMPARE(c.permissions().toInt(), permissions);
    for (int bit = 0; bit < RIGHT_NAMES.size(); ++bit) {
        const auto right = static_cast<Cashier::Permission>(1u << bit);
        QCOMPARE(c.hasPermission(right), bool(permissions & (1u << bit)));
    }

    // Only permissions and hasPermission apply the rule: every other reader sees the stored flags.
    QCOMPARE(c.isActive(), stored.toInt() != 0);
    // The rows store either nothing or Reports, so this stays false even for cashiers whose
    // permissions() include Receipts.
    QCOMPARE(c.canReceipts(), false);
    QCOMPARE(c.toMap().value("permissions").toUInt(), stored.toInt());
    // Reports is bit 1, value 2, written little-endian at offset 1. The short conditional works
    // only while the rows store no other flag.
    QCOMPARE(c.toCatalogRecord().mid(1, 4), QByteArray::fromHex(stored ? "02000000" : "00000000"));
    const QVariantMap rights = c.toMapWithRights(false).value("permissions").toMap();
    QCOMPARE(rights.size(), 13);
    for (int bit = 0; bit < RIGHT_NAMES.size(); ++bit)
        QCOMPARE(rights.value(RIGHT_NAMES.at(bit)).toBool(), bool(stored.toInt() & (1u << bit)));
    // With these three filled in, and each row having a positive id and a login, the stored flags
    // alone decide validity.
    c.setPin(1);
    c.setPassword("p");
    c.setName("n");
    QCOMPARE(c.isValid(), stored.toInt() != 0);
}

// Asking for the empty flag is true only when the cashier has no rights at all, counted after
// widening. Id 3 without flags gives true and with Catalogs false; id 20 gives false even with
// nothing stored, since its rights count as 8191.
void TestCashier::hasPermissionZeroFlag()
{
    const auto zero = static_cast<Cashier::Permission>(0);
    Cashier c;
    c.setId(3);
    QVERIFY(c.hasPermission(zero));
    c.setPermission(Cashier::Catalogs, true);
    QVERIFY(!c.hasPermission(zero));
    c.setPermissions({});
    c.setId(20);
    QVERIFY(!c.hasPermission(zero));
}

void TestCashier::storedFlagTests()
{
    Cashier c;
    c.setId(2);
    c.setPermissions(Cashier::ReturnReceipts);
    // canReceipts accepts either Receipts or ReturnReceipts, and canCorrections likewise either
    // Corrections or ReturnCorrections; one flag of the pair is enough.
    QVERIFY(c.canReceipts());
    QVERIFY(!c.canCorrections());
    c.setPermissions(Cashier::ReturnCorrections);
    QVERIFY(!c.canReceipts());
    QVERIFY(c.canCorrections());
    c.setPermissions(Cashier::Corrections | Cashier::Receipts);
    QVERIFY(c.canReceipts() && c.canCorrections());
    // All rights but the two pairs: 17 is 1 + 16 for receipts, 768 is 256 + 512 for corrections.
    // The other nine must not let either test pass.
    c.setPermissions(Cashier::Permissions::fromInt(8191u & ~(17u | 768u)));
    QVERIFY(!c.canReceipts() && !c.canCorrections());
    QVERIFY(c.isActive());
    // A negative server id counts as present; the default 0 is the value that means none.
    c.setServerId(-5);
    QVERIFY(c.hasServerId());
}

void TestCashier::setPermission()
{
    Cashier c;
    c.setPermission(Cashier::Settings, true);
    c.setPermission(Cashier::Catalogs, true);
    QCOMPARE(c.permissions().toInt(), 4u | 4096u);
    c.setPermission(Cashier::Settings, false);
    QCOMPARE(c.permissions().toInt(), 4096u);
    c.setPermission(Cashier::Settings, false);
    QCOMPARE(c.permissions().toInt(), 4096u);
}

void TestCashier::validity_data()
{
    QTest::addColumn<Cashier>("cashier");
    QTest::addColumn<bool>("valid");

    const Cashier good = goldenCashier();
    QTest::newRow("complete") << good << true;
    // c is set back to good before nearly every case, so a row lacks one thing only. The id 0 row
    // builds on the id 1 row, which differs from good in the id alone.
    Cashier c = good;
    c.setInn(QString());
    QTest::newRow("no INN") << c << true;
    c = good;
    c.setId(1);
    QTest::newRow("id 1") << c << true;
    c.setId(0);
    QTest::newRow("id 0") << c << false;
    c = good;
    c.setLogin(QString());
    QTest::newRow("no login") << c << false;
    c = good;
    c.setPassword(QString());
    QTest::newRow("no password") << c << false;
    c = good;
    c.setName(QString());
    QTest::newRow("no name") << c << false;
    c = good;
    c.setPermissions({});
    QTest::newRow("no flags") << c << false;
    c = good;
    c.setPin(0);
    QTest::newRow("pin 0") << c << false;
}

void TestCashier::validity()
{
    QFETCH(Cashier, cashier);
    QFETCH(bool, valid);
    QCOMPARE(cashier.isValid(), valid);
}

void TestCashier::comparison()
{
    const Cashier a = goldenCashier();
    Cashier b = a;
    QVERIFY(a == b && !(a != b));
    b.setPin(a.pin() + 1);
    QVERIFY(a != b);
    b = a;
    // One trailing space makes the cashiers differ, so setInn keeps the text as given; trimming
    // happens in parse and parseMap.
    b.setInn(a.inn() + " ");
    QVERIFY(a != b);
    b = a;
    b.setLogin("Ivanov");
    QVERIFY(a != b);

    // Order goes by id first and by login only between equal ids: low comes first despite its
    // login "z", and "a" comes before "b" at id 4.
    Cashier low;
    low.setId(-3);
    low.setLogin("z");
    Cashier mid1;
    mid1.setId(4);
    mid1.setLogin("b");
    Cashier mid2;
    mid2.setId(4);
    mid2.setLogin("a");
    QVERIFY(low < mid1);
    QVERIFY(mid2 < mid1);
    QVERIFY(!(mid1 < mid2));
    // std::sort needs a strict order, in which nothing is less than itself.
    QVERIFY(!(mid1 < mid1));
    Cashiers list{mid1, low, mid2};
    std::sort(list.begin(), list.end());
    QCOMPARE(list.at(0).id(), -3);
    QCOMPARE(list.at(1).login(), QStringLiteral("a"));
}

void TestCashier::toMapForms()
{
    const QVariantMap map = goldenCashier().toMap();
    // serverId and pin are written as unsigned 32-bit numbers in text: -2 becomes 2^32 - 2 =
    // 4294967294. The flags stay a number, 0x151.
    const QVariantMap expected{
        {"id", 7},
        {"serverId", QStringLiteral("4294967294")},
        {"login", QStringLiteral("ivanov")},
        {"name", QString::fromUtf8("Иванов И.И.")},
        {"password", QStringLiteral("secret")},
        {"inn", QStringLiteral("500100732259")},
        {"permissions", 0x151u},
        {"pin", QStringLiteral("123456")},
    };
    QCOMPARE(map, expected);
    // The map comparison lets equal numbers of different types match, so the type has to be
    // checked by itself.
    QCOMPARE(map.value("permissions").typeId(), int(QMetaType::UInt));
    QCOMPARE(map.value("serverId").typeId(), int(QMetaType::QString));

    Cashier bare;
    bare.setServerId(-1);
    bare.setPin(-1);
    const QVariantMap bareMap = bare.toMap();
    // Empty name and inn are left out, while an empty login and password keep their keys.
    QVERIFY(!bareMap.contains("name"));
    QVERIFY(!bareMap.contains("inn"));
    QCOMPARE(bareMap.value("serverId"), QVariant(QStringLiteral("4294967295")));
    QCOMPARE(bareMap.value("pin"), QVariant(QStringLiteral("4294967295")));
    QCOMPARE(bareMap.keys(),
             (QStringList{"id", "login", "password", "permissions", "pin", "serverId"}));
}

void TestCashier::toMapWithRights()
{
    const Cashier c = goldenCashier();
    const QVariantMap without = c.toMapWithRights(false);
    QVERIFY(!without.contains("password"));
    QCOMPARE(without.value("login"), QVariant("ivanov"));
    QCOMPARE(c.toMapWithRights(true).value("password"), QVariant("secret"));

    const QVariant rightsValue = without.value("permissions");
    // The key is the same as in toMap but holds a map instead of a number; parseMap tells the two
    // forms apart by that.
    QCOMPARE(rightsValue.typeId(), int(QMetaType::QVariantMap));
    const QVariantMap rights = rightsValue.toMap();
    QCOMPARE(rights.size(), 13);
    for (int bit = 0; bit < RIGHT_NAMES.size(); ++bit) {
        const QVariant value = rights.value(RIGHT_NAMES.at(bit));
        QCOMPARE(value.typeId(), int(QMetaType::Bool));
        QCOMPARE(value.toBool(), bool(0x151u & (1u << bit)));
    }
}

// A number may come as int, text or double, and what cannot be read gives 0. In an object each
// right is read by name and its value as a boolean, texts included: "false" and "0" are off,
// "true" and 1 are on, unknown names are skipped. Reports and Catalogs thus give 2 + 4096.
void TestCashier::parseMapPermissions_data()
{
    QTest::addColumn<QVariantMap>("map");
    QTest::addColumn<uint>("flags");

    QTest::newRow("absent") << QVariantMap{{"id", 3}} << 0u;
    QTest::newRow("number") << QVariantMap{{"permissions", 17}} << 17u;
    QTest::newRow("text") << QVariantMap{{"permissions", "17"}} << 17u;
    QTest::newRow("double") << QVariantMap{{"permissions", 8191.0}} << 8191u;
    QTest::newRow("not a number") << QVariantMap{{"permissions", "abc"}} << 0u;
    QTest::newRow("object") << QVariantMap{{"permissions", QVariantMap{{"Receipts", true},
                                                                       {"CycleOpen", "false"}}}}
                            << 1u;
    QTest::newRow("object texts") << QVariantMap{{"permissions", QVariantMap{{"Reports", "true"},
                                                                             {"Settings", "0"},
                                                                             {"Catalogs", 1},
                                                                             {"Unknown", true}}}}
                                  << (2u | 4096u);
    QTest::newRow("object all false")
        << QVariantMap{{"permissions", QVariantMap{{"Receipts", false}}}} << 0u;
    QTest::newRow("empty object") << QVariantMap{{"permissions", QVariantMap{}}} << 0u;
}

void TestCashier::parseMapPermissions()
{
    QFETCH(QVariantMap, map);
    QFETCH(uint, flags);
    Cashier c = goldenCashier();
    c.parseMap(map);
    // The flags are read through toMap because it gives the stored value, which permissions() may
    // widen. The cashier starts with 0x151, so a result of 0 proves that old flags are cleared.
    QCOMPARE(c.toMap().value("permissions").toUInt(), flags);
    QCOMPARE(c.isActive(), flags != 0);
}

void TestCashier::parseMapFields()
{
    // Every field is overwritten; a missing key clears it.
    Cashier c = goldenCashier();
    c.parseMap({});
    QVERIFY(c == Cashier());

    // Values above the signed range wrap round to negative: 4294967295 - 2^32 is -1 and 4294967294
    // - 2^32 is -2, the reverse of what toMap writes. Of the texts only the INN is trimmed; spaces
    // may belong to a login, name or password and are kept.
    const Cashier fromMap(QVariantMap{
        {"id", "-4"},
        {"serverId", "4294967295"},
        {"login", " ivan "},
        {"name", QString::fromUtf8(" Пётр ")},
        {"password", " pw "},
        {"inn", " 7707083893 "},
        {"permissions", 1},
        {"pin", 4294967294.0},
    });
    QCOMPARE(fromMap.id(), -4);
    QCOMPARE(fromMap.serverId(), -1);
    QCOMPARE(fromMap.login(), QStringLiteral(" ivan "));
    QCOMPARE(fromMap.name(), QString::fromUtf8(" Пётр "));
    QCOMPARE(fromMap.password(), QStringLiteral(" pw "));
    QCOMPARE(fromMap.inn(), QStringLiteral("7707083893"));
    QCOMPARE(fromMap.pin(), -2);

    const Cashier numbers(QVariantMap{{"serverId", 12}, {"pin", "4321"}});
    QCOMPARE(numbers.serverId(), 12);
    QCOMPARE(numbers.pin(), 4321);

    // The map form reads back into the same cashier.
    QVERIFY(Cashier(goldenCashier().toMap()) == goldenCashier());
    QVERIFY(Cashier(goldenCashier().toMapWithRights(true)) == goldenCashier());
    Cashier noPassword = goldenCashier();
    noPassword.setPassword(QString());
    // Reading a map without the password gives an empty one, so using it to update a cashier would
    // lose the stored password.
    QVERIFY(Cashier(goldenCashier().toMapWithRights(false)) == noPassword);
}

void TestCashier::jsonRoundTrip()
{
    // Through JSON text, as the HTTP routes carry it: numbers come back as double or qlonglong.
    Cashier c = goldenCashier();
    // A negative PIN travels as the text 4294967289 and must come back as -7.
    c.setPin(-7);
    c.setPermissions(Cashier::Permissions::fromInt(8191u));
    QVERIFY(Cashier(viaJson(c.toMap())) == c);
    QVERIFY(Cashier(viaJson(c.toMapWithRights(true))) == c);

    // Input as a client may write it: plain numbers for serverId and pin, some rights missing and
    // no INN. Missing rights count as off, and the cashier is still valid.
    const QVariantMap parsed =
        QJsonDocument::fromJson(
            R"({"id": 9, "serverId": 77, "login": "k", "name": "K", "password": "p",
            "pin": 1234, "permissions": {"Receipts": true, "Corrections": true, "Reports": false}})")
            .toVariant()
            .toMap();
    const Cashier k(parsed);
    QCOMPARE(k.id(), 9);
    QCOMPARE(k.serverId(), 77);
    QCOMPARE(k.pin(), 1234);
    QCOMPARE(k.permissions().toInt(), 1u | 256u);
    QVERIFY(k.isValid());
}

void TestCashier::parseCashiers()
{
    QVERIFY(Cashier::parseCashiers({}).isEmpty());
    QVERIFY(Cashier::parseCashiers({{"cashiers", QVariantList{}}}).isEmpty());

    // The list is not filtered: the entry with id 0 is invalid and still keeps its place.
    const QVariantMap map{{"cashiers", QVariantList{goldenCashier().toMap(),
                                                    QVariantMap{{"id", 0}, {"login", "broken"}},
                                                    QVariantMap{{"id", 20}, {"login", "admin"}}}}};
    const Cashiers list = Cashier::parseCashiers(map);
    QCOMPARE(list.size(), 3);
    QVERIFY(list.at(0) == goldenCashier());
    QCOMPARE(list.at(1).login(), QStringLiteral("broken"));
    QVERIFY(!list.at(1).isValid());
    QCOMPARE(list.at(2).id(), 20);
    // Nothing is stored for this cashier, so it has all rights by its id and is nevertheless not
    // active.
    QCOMPARE(list.at(2).permissions().toInt(), 8191u);
    QVERIFY(!list.at(2).isActive());

    // The same list through JSON text.
    QCOMPARE(Cashier::parseCashiers(viaJson(map)), list);
}

void TestCashier::logDumpBlanksSecrets()
{
    QByteArray record = goldenRecord();
    // A password of the full 31 bytes, every one of which must be blanked.
    record.replace(301, 31, QByteArray("Zq9Zq9Zq9Zq9Zq9Zq9Zq9Zq9Zq9Zq9Z"));
    Cashier c;
    {
        LogCapture capture;
        QVERIFY(c.parse(record));
    }
    // Blanking concerns the log only; the parsed cashier keeps the full password.
    QCOMPARE(c.password(), QStringLiteral("Zq9Zq9Zq9Zq9Zq9Zq9Zq9Zq9Zq9Zq9Z"));
    // One warning for a record that was read successfully. The list is checked after the capture
    // has ended, so messages of the checks themselves do not get into it.
    QCOMPARE(captured.size(), 1);
    QCOMPARE(captured.at(0).type, QtWarningMsg);
    const QString dump = captured.at(0).text;
    QVERIFY2(dump.contains(QRegularExpression("Bytearrray size = +345")), qPrintable(dump));

    // The rest of the record is there: id, flags, server id, login.
    QVERIFY(dump.contains("07 51 01 00 00 00 00 00 "));
    // The leading 00 is the last byte of the blanked PIN, directly followed by the server id -2.
    QVERIFY(dump.contains("00 fe ff ff ff"));
    // The login is looked for in two pieces, "iva" as hex and "nov" as text, so its six bytes need
    // not stand together in the dump.
    QVERIFY(dump.contains("69 76 61"));
    QVERIFY(dump.contains("nov"));
    // Neither the PIN (40 e2 01 00) nor any byte of the password, in hex or as text.
    QVERIFY(!dump.contains("40 e2"));
    QVERIFY(!dump.contains("Zq9"));
    // The password repeats Z, q, 9, so two neighbouring bytes of it form one of three pairs: 5a
    // 71, 71 39 or 39 5a. Searching for all three finds even a short piece left in the hex part.
    QVERIFY(!dump.contains("5a 71"));
    QVERIFY(!dump.contains("71 39"));
    QVERIFY(!dump.contains("39 5a"));
}

// With a wrong length the field offsets cannot be relied on for blanking, so the message may name
// the size, 346, but none of the content: neither the password as text, nor its first two bytes 73
// 65, nor the PIN.
void TestCashier::logWrongSizeBySizeOnly()
{
    QByteArray record = goldenRecord() + QByteArray("x");
    Cashier c;
    {
        LogCapture capture;
        QVERIFY(!c.parse(record));
    }
    QCOMPARE(captured.size(), 1);
    QCOMPARE(captured.at(0).type, QtWarningMsg);
    const QString text = captured.at(0).text;
    QVERIFY2(text.contains("346"), qPrintable(text));
    QVERIFY(!text.contains("secret"));
    QVERIFY(!text.contains("73 65"));
    QVERIFY(!text.contains("40 e2"));
}

QTEST_GUILESS_MAIN(TestCashier)
#include "tst_cashier.moc"
