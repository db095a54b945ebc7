#include "fs/archivelayout.h"

#include "utils/formatutils.h"

namespace archivelayout {

namespace {

// Date-time, document number and fiscal sign.
constexpr int HEADER_SIZE = 13;
constexpr int INN_SIZE = 12;
constexpr int REG_NUMBER_SIZE = 20;
// The fields between the date-time and the number in a registration-result answer.
constexpr int REG_SHORT_BODY = 34;
constexpr int REG_LONG_BODY = 47;

int signedByte(const QByteArray &bytes, int i)
{
    return static_cast<int>(static_cast<qint8>(bytes.at(i)));
}

// A registration-result answer holds the number and the sign at its end: dt, body, number,
// sign becomes dt, number, sign, body.
QByteArray toArchiveOrder(const QByteArray &data, int bodySize)
{
    return data.left(DT_SIZE) + data.right(8) + data.mid(DT_SIZE, bodySize);
}

bool readHeader(const QByteArray &data, Header &out)
{
    const QDateTime dt = readDt(data.left(DT_SIZE));
    if (!dt.isValid())
        return false;
    out.dt = dt;
    out.docNumber = FormatUtils::bytesToUInt32(data.mid(5, 4));
    out.fiscalCode = FormatUtils::bytesToUInt32(data.mid(9, 4));
    return true;
}

// The bytes up to the first zero byte as trimmed UTF-8.
QString readText(const QByteArray &bytes)
{
    const int end = bytes.indexOf('\0');
    return QString::fromUtf8(end < 0 ? bytes : bytes.left(end)).trimmed();
}

// Header and the two texts of the registration family, in archive order; false when a text is
// empty.
bool readRegistration(const QByteArray &bytes, Registration &out)
{
    if (!readHeader(bytes, out.header))
        return false;
    out.ownerInn = readText(bytes.mid(HEADER_SIZE, INN_SIZE));
    out.regNumber = readText(bytes.mid(HEADER_SIZE + INN_SIZE, REG_NUMBER_SIZE));
    return !out.ownerInn.isEmpty() && !out.regNumber.isEmpty();
}

} // namespace

QDateTime readDt(const QByteArray &bytes)
{
    if (bytes.size() < DT_SIZE)
        return QDateTime();
    const QDate date(2000 + signedByte(bytes, 0), signedByte(bytes, 1), signedByte(bytes, 2));
    const QTime time(signedByte(bytes, 3), signedByte(bytes, 4));
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::LocalTime);
}

bool decodeRegistration(const QByteArray &data, bool regResult, Registration &out)
{
    if (data.size() != REG_SHORT_SIZE)
        return false;
    const QByteArray bytes = regResult ? toArchiveOrder(data, REG_SHORT_BODY) : data;
    Registration r;
    if (!readRegistration(bytes, r))
        return false;
    r.taxes = static_cast<quint8>(bytes.at(45));
    r.mode = static_cast<quint8>(bytes.at(46));
    r.ffd = FFD_SHORT;
    out = r;
    return true;
}

bool decodeRegistrationLong(const QByteArray &data, bool regResult, Registration &out)
{
    if (data.size() != REG_LONG_SIZE)
        return false;
    const QByteArray bytes = regResult ? toArchiveOrder(data, REG_LONG_BODY) : data;
    Registration r;
    if (!readRegistration(bytes, r))
        return false;
    r.taxes = static_cast<quint8>(bytes.at(45));
    r.mode = static_cast<quint8>(bytes.at(46));
    r.extFlags = static_cast<quint8>(bytes.at(47));
    r.ofdInn = readText(bytes.mid(48, INN_SIZE));
    if (r.ofdInn.startsWith(QLatin1String("00000")))
        r.ofdInn.clear();
    r.ffd = FFD_12;
    out = r;
    return true;
}

bool decodeReRegistration(const QByteArray &data, bool regResult, Registration &out, quint8 &reason)
{
    if (data.size() != REREG_SHORT_SIZE)
        return false;
    // The reason follows the work mode: last in archive order, before the number and the sign
    // in a registration-result answer.
    const int reasonAt = regResult ? DT_SIZE + REG_SHORT_BODY : REG_SHORT_SIZE;
    QByteArray registration = data;
    registration.remove(reasonAt, 1);
    if (!decodeRegistration(registration, regResult, out))
        return false;
    reason = static_cast<quint8>(data.at(reasonAt));
    return true;
}

bool decodeReRegistrationLong(const QByteArray &data, bool regResult, Registration &out,
                              quint32 &reasons)
{
    if (data.size() != REREG_LONG_SIZE)
        return false;
    // A registration-result answer holds the reason bits before the number and the sign: move
    // them last, so that the first 60 bytes are that answer's registration layout.
    const int flagsAt = DT_SIZE + REG_LONG_BODY;
    const QByteArray bytes =
        regResult ? data.left(flagsAt) + data.mid(flagsAt + 4, 8) + data.mid(flagsAt, 4) : data;
    if (!decodeRegistrationLong(bytes.left(REG_LONG_SIZE), regResult, out))
        return false;
    reasons = FormatUtils::bytesToUInt32(bytes.mid(REG_LONG_SIZE, 4));
    return true;
}

bool decodeCloseReport(const QByteArray &data, Registration &out)
{
    if (data.size() != CLOSE_SIZE)
        return false;
    Registration r = out;
    if (!readRegistration(data, r))
        return false;
    out = r;
    return true;
}

bool decodeCheck(const QByteArray &data, Check &out)
{
    Check c;
    if (data.size() != CHECK_SIZE || !readHeader(data, c.header))
        return false;
    c.receiptType = static_cast<qint8>(data.at(13));
    c.amount = FormatUtils::bytesToFixNumber5(data.mid(14, 5), 100).value();
    out = c;
    return true;
}

bool decodeCycle(const QByteArray &data, Cycle &out)
{
    Cycle c;
    if (data.size() != CYCLE_SIZE || !readHeader(data, c.header))
        return false;
    c.cycle = FormatUtils::bytesToUInt16(data.mid(13, 2));
    out = c;
    return true;
}

bool decodeCycleState(const QByteArray &data, CycleState &out)
{
    CycleState s;
    if (data.size() != CYCLE_STATE_SIZE || !readHeader(data, s.header))
        return false;
    s.notSendedDocs = FormatUtils::bytesToUInt32(data.mid(13, 4));
    const QDate date(2000 + signedByte(data, 17), signedByte(data, 18), signedByte(data, 19));
    s.firstNotSendedDocDt =
        date.isValid() ? QDateTime(date, QTime(0, 0), Qt::LocalTime) : QDateTime();
    out = s;
    return true;
}

bool isReRegistrationSize(int size)
{
    return size == REREG_SHORT_SIZE || size == REREG_LONG_SIZE;
}

} // namespace archivelayout
