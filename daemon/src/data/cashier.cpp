/*
 * Holds a cashier account and converts it between its members, the register's binary catalog
 * record and variant maps. parse and toCatalogRecord are the two directions of the record and must
 * agree on its layout; text there is CP866 and integers are little-endian. toMap writes the
 * permissions as a number, toMapWithRights as named booleans, and parseMap accepts both. The
 * permission names come from one table that the writing and the reading side share.
 */
#include "data/cashier.h"

#include "fs/fscodecname.h"
#include "utils/cp866.h"
#include "utils/loghelpers.h"

#include <QDebug>
#include <QTextCodec>
#include <QtEndian>

namespace {

// Layout of the register's cashier catalog record.
constexpr int OFFSET_ID = 0;
// Each offset is the one before plus the size of that field. The id takes one byte and the three
// integers four each, so the name starts at 1 + 3 * 4 = 13; the INN ends at 333 + 12 = 345, which
// is CATALOG_RECORD_SIZE.
constexpr int OFFSET_PERMISSIONS = 1;
constexpr int OFFSET_PIN = 5;
constexpr int OFFSET_SERVER_ID = 9;
constexpr int OFFSET_NAME = 13;
constexpr int SIZE_NAME = 256;
constexpr int OFFSET_LOGIN = 269;
constexpr int SIZE_LOGIN = 32;
constexpr int OFFSET_PASSWORD = 301;
constexpr int SIZE_PASSWORD = 32;
constexpr int OFFSET_INN = 333;
constexpr int SIZE_INN = 12;
constexpr int SIZE_INT = 4;

constexpr quint32 RECEIPT_MASK = Cashier::Receipts | Cashier::ReturnReceipts;
constexpr quint32 CORRECTION_MASK = Cashier::Corrections | Cashier::ReturnCorrections;

const QString SUPER_USER_LOGIN = QStringLiteral("su");

// A text field of the record: cut at its first zero byte, decoded and trimmed.
QString readText(const QByteArray &record, int offset, int size)
{
    QByteArray field = record.mid(offset, size);
    const int zero = field.indexOf('\0');
    // The cut has to come before trimmed(), which removes white space but not zero padding. A
    // field without a zero byte is used at its full length.
    if (zero >= 0)
        field.truncate(zero);
    return cp866::decode(field).trimmed();
}

// A text cut or zero-padded to exactly size bytes.
QByteArray fixedField(const QByteArray &bytes, int size)
{
    QByteArray field = bytes.left(size);
    // left() has already limited the field to size, so the padding length is never negative; a
    // 10-digit INN in its 12-byte field gets two zeros.
    field.append(QByteArray(size - field.size(), '\0'));
    return field;
}

qint32 readInt(const QByteArray &record, int offset)
{
    // Does no bounds check of its own: parse must have checked the record size first.
    return qFromLittleEndian<qint32>(record.constData() + offset);
}

void appendInt(QByteArray &out, qint32 value)
{
    char bytes[SIZE_INT];
    qToLittleEndian<qint32>(value, bytes);
    out.append(bytes, SIZE_INT);
}

} // namespace

Cashier::Cashier()
    : id_(0),
      serverId_(0),
      permissions_(),
      pin_(0)
{}

Cashier::Cashier(const Cashier &other) = default;
Cashier::Cashier(Cashier &&other) noexcept = default;

Cashier::Cashier(const QVariantMap &map)
    : Cashier()
{
    parseMap(map);
}

Cashier::~Cashier() = default;

Cashier &Cashier::operator=(const Cashier &other) = default;
Cashier &Cashier::operator=(Cashier &&other) noexcept = default;

int Cashier::id() const
{
    return id_;
}
void Cashier::setId(const int &id)
{
    id_ = id;
}
int Cashier::serverId() const
{
    return serverId_;
}
void Cashier::setServerId(const int &serverId)
{
    serverId_ = serverId;
}
QString Cashier::login() const
{
    return login_;
}
void Cashier::setLogin(const QString &login)
{
    login_ = login;
}
QString Cashier::name() const
{
    return name_;
}
void Cashier::setName(const QString &name)
{
    name_ = name;
}
QString Cashier::password() const
{
    return password_;
}
void Cashier::setPassword(const QString &password)
{
    password_ = password;
}
const QString &Cashier::inn() const
{
    return inn_;
}
void Cashier::setInn(const QString &inn)
{
    inn_ = inn;
}
int Cashier::pin() const
{
    return pin_;
}
void Cashier::setPin(int pin)
{
    pin_ = pin;
}

Cashier::Permissions Cashier::permissions() const
{
    return hasAllPermissions() ? Permissions::fromInt(ALL_PERMISSIONS) : permissions_;
}

void Cashier::setPermissions(Permissions permissions)
{
    permissions_ = permissions;
}

void Cashier::setPermission(Permission flag, bool on)
{
    // Changes the stored flags only; taking a flag from the super user does not show in
    // permissions().
    permissions_.setFlag(flag, on);
}

bool Cashier::isSuperUser() const
{
    // The match is exact and case-sensitive. parse trims the login it reads, while parseMap and
    // setLogin keep it as given.
    return login_ == SUPER_USER_LOGIN;
}

bool Cashier::hasAllPermissions() const
{
    return id_ == SUPER_USER_ID || isSuperUser();
}

bool Cashier::hasServerId() const
{
    return serverId_ != 0;
}

bool Cashier::hasPermission(Permission flag) const
{
    // testFlag: a flag of 0 holds only when no flag is set.
    return permissions().testFlag(flag);
}

bool Cashier::canReceipts() const
{
    // Either flag is enough: with ReturnReceipts alone, 0x0010 & 0x0011 gives 0x0010, which is not
    // 0.
    return (permissions_.toInt() & RECEIPT_MASK) != 0;
}

bool Cashier::canCorrections() const
{
    return (permissions_.toInt() & CORRECTION_MASK) != 0;
}

bool Cashier::isActive() const
{
    return permissions_.toInt() != 0;
}

bool Cashier::isValid() const
{
    // The server id and the INN may be missing. A super user without stored flags is not valid,
    // because isActive looks at those flags.
    return id_ >= 1 && !login_.isEmpty() && !password_.isEmpty() && !name_.isEmpty() && isActive()
           && pin_ != 0;
}

bool Cashier::operator==(const Cashier &other) const
{
    return id_ == other.id_ && serverId_ == other.serverId_ && login_ == other.login_
           && name_ == other.name_ && password_ == other.password_ && inn_ == other.inn_
           && permissions_ == other.permissions_ && pin_ == other.pin_;
}

bool Cashier::operator!=(const Cashier &other) const
{
    return !(*this == other);
}

bool Cashier::operator<(const Cashier &other) const
{
    // Only id and login decide the order, so two cashiers that differ in name alone are equivalent
    // when sorted, although operator== tells them apart.
    if (id_ != other.id_)
        return id_ < other.id_;
    return login_ < other.login_;
}

bool Cashier::parse(const QByteArray &record)
{
    if (record.size() != CATALOG_RECORD_SIZE) {
        qWarning().noquote() << "Cashier record of wrong size:" << record.size();
        return false;
    }
    // The PIN and the password never reach the log.
    QByteArray logged = record;
    // Works on a copy, so the real values are still read below; zeros of equal length keep the
    // other fields at their offsets in the logged bytes.
    logged.replace(OFFSET_PIN, SIZE_INT, QByteArray(SIZE_INT, '\0'));
    logged.replace(OFFSET_PASSWORD, SIZE_PASSWORD, QByteArray(SIZE_PASSWORD, '\0'));
    qWarning().noquote() << "Cashier record:" << logbinary(logged, FsCodecName.constData());

    // The id is a signed byte: 0xFF is read as -1, and toCatalogRecord writes -1 as 0xFF again.
    id_ = static_cast<qint8>(record.at(OFFSET_ID));
    permissions_ = Permissions::fromInt(static_cast<quint32>(readInt(record, OFFSET_PERMISSIONS)));
    pin_ = readInt(record, OFFSET_PIN);
    serverId_ = readInt(record, OFFSET_SERVER_ID);
    name_ = readText(record, OFFSET_NAME, SIZE_NAME);
    login_ = readText(record, OFFSET_LOGIN, SIZE_LOGIN);
    password_ = readText(record, OFFSET_PASSWORD, SIZE_PASSWORD);
    inn_ = readText(record, OFFSET_INN, SIZE_INN);
    return true;
}

QByteArray Cashier::toCatalogRecord() const
{
    QByteArray out;
    out.reserve(CATALOG_RECORD_SIZE);
    // The OFFSET constants are not used when writing: the order of the appends and their exact
    // sizes alone put each field in its place. Only the low byte of the id is kept.
    out.append(static_cast<char>(id_ & 0xFF));
    appendInt(out, static_cast<qint32>(permissions_.toInt()));
    appendInt(out, pin_);
    appendInt(out, serverId_);
    // Name, login and password end with a zero byte; the INN fills its field without one.
    out.append(fixedField(cp866::encode(name_), SIZE_NAME - 1)).append('\0');
    out.append(fixedField(cp866::encode(login_), SIZE_LOGIN - 1)).append('\0');
    out.append(fixedField(cp866::encode(password_), SIZE_PASSWORD - 1)).append('\0');
    // A 12-digit INN fills the field completely; a shorter one is zero-padded, and readText cuts
    // the padding off.
    out.append(fixedField(cp866::encode(inn_), SIZE_INN));
    return out;
}

QVariantMap Cashier::toMap() const
{
    QVariantMap map;
    map.insert(QStringLiteral("id"), id_);
    // Written as unsigned decimal text, so -1 becomes "4294967295"; parseMap reads it as unsigned
    // and casts it back to -1. The PIN goes the same way.
    map.insert(QStringLiteral("serverId"), QString::number(static_cast<quint32>(serverId_)));
    map.insert(QStringLiteral("login"), login_);
    if (!name_.isEmpty())
        map.insert(QStringLiteral("name"), name_);
    map.insert(QStringLiteral("password"), password_);
    if (!inn_.isEmpty())
        map.insert(QStringLiteral("inn"), inn_);
    map.insert(QStringLiteral("permissions"), static_cast<uint>(permissions_.toInt()));
    map.insert(QStringLiteral("pin"), QString::number(static_cast<quint32>(pin_)));
    return map;
}

QVariantMap Cashier::toMapWithRights(bool withPassword) const
{
    QVariantMap map = toMap();
    if (!withPassword)
        map.remove(QStringLiteral("password"));
    QVariantMap rights;
    // Every known name is written, true or false, and the insert below replaces the number that
    // toMap put under the same key.
    for (const auto &entry : permissionNames())
        rights.insert(entry.second, permissions_.testFlag(entry.first));
    map.insert(QStringLiteral("permissions"), rights);
    return map;
}

void Cashier::parseMap(const QVariantMap &map)
{
    // A missing key gives 0 or an empty text, so a partial map resets the other fields instead of
    // leaving them as they were.
    id_ = map.value(QStringLiteral("id")).toInt();
    serverId_ = static_cast<int>(map.value(QStringLiteral("serverId")).toUInt());
    login_ = map.value(QStringLiteral("login")).toString();
    name_ = map.value(QStringLiteral("name")).toString();
    password_ = map.value(QStringLiteral("password")).toString();
    inn_ = map.value(QStringLiteral("inn")).toString().trimmed();
    pin_ = static_cast<int>(map.value(QStringLiteral("pin")).toUInt());

    permissions_ = Permissions();
    const auto it = map.constFind(QStringLiteral("permissions"));
    if (it == map.constEnd())
        return;
    if (it->typeId() == QMetaType::QVariantMap) {
        const QVariantMap rights = it->toMap();
        // Only names of the table are looked up: unknown keys are ignored and missing ones count
        // as false. Receipts and CycleOpen set to true give 0x0001 | 0x0040 = 0x0041.
        for (const auto &entry : permissionNames()) {
            const auto right = rights.constFind(entry.second);
            if (right != rights.constEnd() && right->toBool())
                permissions_ |= entry.first;
        }
    } else {
        // The number form that toMap writes: 65 is 0x0041, Receipts and CycleOpen. Bits without a
        // name are kept too.
        permissions_ = Permissions::fromInt(it->toUInt());
    }
}

QList<Cashier> Cashier::parseCashiers(const QVariantMap &map)
{
    QList<Cashier> result;
    const auto it = map.constFind(QStringLiteral("cashiers"));
    if (it == map.constEnd())
        return result;
    const QVariantList list = it->toList();
    result.reserve(list.size());
    // An element that is not a map still adds a cashier with the defaults, so the result has as
    // many entries as the list.
    for (const QVariant &item : list)
        result.append(Cashier(item.toMap()));
    return result;
}

const QList<QPair<Cashier::Permission, QString>> &Cashier::permissionNames()
{
    // These texts are keys of the map form: renaming one makes parseMap miss that right in maps
    // written earlier. A new flag needs an entry here and its bit in ALL_PERMISSIONS.
    static const QList<QPair<Permission, QString>> names = {
        {Receipts, QStringLiteral("Receipts")},
        {Reports, QStringLiteral("Reports")},
        {Settings, QStringLiteral("Settings")},
        {Fiscalization, QStringLiteral("Fiscalization")},
        {ReturnReceipts, QStringLiteral("ReturnReceipts")},
        {WriteSerial, QStringLiteral("WriteSerial")},
        {CycleOpen, QStringLiteral("CycleOpen")},
        {CycleClose, QStringLiteral("CycleClose")},
        {Corrections, QStringLiteral("Corrections")},
        {ReturnCorrections, QStringLiteral("ReturnCorrections")},
        {OfflineNotifications, QStringLiteral("OfflineNotifications")},
        {Cashiers, QStringLiteral("Cashiers")},
        {Catalogs, QStringLiteral("Catalogs")},
    };
    return names;
}
