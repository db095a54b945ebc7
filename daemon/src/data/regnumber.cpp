/*
 * Checks and generates registration numbers bound to an owner's INN and a register's serial.
 * Checking and generating build the covered bytes with the same helpers, so a number from generate
 * passes check as long as the serial has at most 20 characters. An object only stores its three
 * texts; validity is worked out afresh on each isValid call, so changing the INN or serial through
 * a setter can make a held value stop matching.
 */
#include "data/regnumber.h"

#include "utils/crc.h"

#include <QRandomGenerator>

namespace {

constexpr int FULL_LENGTH = 16;
constexpr int MIN_LENGTH = 7;
constexpr int HEAD_LENGTH = 10;
constexpr int CHECK_LENGTH = FULL_LENGTH - HEAD_LENGTH;
constexpr int INN_LENGTH = 12;
constexpr int SERIAL_LENGTH = 20;
constexpr int DATA_LENGTH = HEAD_LENGTH + INN_LENGTH + SERIAL_LENGTH;

const QByteArray FS_FIELD_TAIL = QByteArrayLiteral("    ");

QByteArray leftPadded(QByteArray bytes, int length)
{
    // Longer input comes back uncut, so callers that need an exact length test it themselves.
    if (bytes.size() < length)
        bytes.prepend(QByteArray(length - bytes.size(), '0'));
    return bytes;
}

// The bytes the check value covers. A serial longer than 20 characters is not cut, so the
// result is then longer than DATA_LENGTH.
QByteArray checkData(const QByteArray &head, const QString &serial, const Inn &inn)
{
    QByteArray innPart = inn.value().toLatin1();
    if (innPart.size() != INN_LENGTH)
        innPart.prepend("00");
    return head + innPart + leftPadded(serial.toLatin1(), SERIAL_LENGTH);
}

quint16 checkValue(const QByteArray &data)
{
    // Static, so the calculator is built once, on the first call.
    static const Crc<quint16> crc;
    return crc.calc(reinterpret_cast<const uchar *>(data.constData()), data.size());
}

} // namespace

RegNumber::RegNumber() = default;

RegNumber::RegNumber(const QString &regNumber, const QString &serial, const QString &inn)
    : inn_(inn),
      serial_(serial)
{
    // Set in the body because normalized reads inn_ and serial_, which are declared after value_
    // and so are not yet built when value_ is initialised.
    value_ = normalized(regNumber);
}

// All bits set is above MAX_NUMBER, which makes generate draw the number at random.
RegNumber::RegNumber(const QString &serial, const QString &inn)
    : RegNumber(serial, inn, ~quint64(0))
{}

RegNumber::RegNumber(const QString &serial, const QString &inn, quint64 number)
    : value_(generate(serial, inn, number)),
      inn_(inn),
      serial_(serial)
{}

bool RegNumber::isValid() const
{
    return check(value_, serial_, inn_);
}

void RegNumber::setValue(const QString &value)
{
    value_ = value;
}

void RegNumber::setInn(const QString &inn)
{
    inn_.setValue(inn);
}

void RegNumber::setSerial(const QString &serial)
{
    serial_ = serial;
}

bool RegNumber::operator==(const RegNumber &other) const
{
    return value_ == other.value_ && inn_ == other.inn_ && serial_ == other.serial_;
}

bool RegNumber::check(const QString &regNumber, const QString &serial, const Inn &inn)
{
    if (regNumber.size() < MIN_LENGTH || !inn.isValid(false) || regNumber.size() > FULL_LENGTH)
        return false;
    // A short number gains zeros at the front: "1234567" becomes "0000000001234567", with head
    // "0000000001" and check part "234567".
    const QByteArray full = leftPadded(regNumber.toLatin1(), FULL_LENGTH);
    bool ok = false;
    const uint tail = QString::fromLatin1(full.mid(HEAD_LENGTH, CHECK_LENGTH)).toUInt(&ok, 10);
    if (!ok)
        return false;
    const QByteArray data = checkData(full.left(HEAD_LENGTH), serial, inn);
    // Refuses a serial over 20 characters, which leftPadded passes through whole.
    if (data.size() != DATA_LENGTH)
        return false;
    return checkValue(data) == quint16(tail & 0xFFFF);
}

QString RegNumber::normalized(const QString &regNumber) const
{
    if (!check(regNumber, serial_, inn_))
        return QString();
    if (regNumber.size() < FULL_LENGTH)
        return QString(FULL_LENGTH - regNumber.size(), QLatin1Char('0')) + regNumber;
    return regNumber;
}

QString RegNumber::generate(const QString &serial, const QString &inn, quint64 number)
{
    // The draw is a 32-bit value, at most 4294967295, so it fits the ten characters.
    if (number > MAX_NUMBER)
        number = QRandomGenerator::system()->generate();
    const Inn owner(inn);
    if (!owner.isValid(false))
        return QString();
    const QByteArray head = QByteArray::number(number).rightJustified(HEAD_LENGTH, '0');
    const quint16 crc = checkValue(checkData(head, serial, owner));
    // A 16-bit value has at most five digits, so the six-character part begins with "0": 37959 is
    // written as "037959".
    return QString::fromLatin1(head)
           + QString::number(crc).rightJustified(CHECK_LENGTH, QLatin1Char('0'));
}

QByteArray RegNumber::toFsBytes() const
{
    if (!isValid())
        return QByteArray();
    // setValue may have stored a short form that still passes isValid, so it is padded here.
    const QString full = value_.size() == FULL_LENGTH ? value_ : normalized(value_);
    return full.toLatin1() + FS_FIELD_TAIL;
}
