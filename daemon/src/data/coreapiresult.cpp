/*
 * Holds the outcome of a service API request as a code, a uid, a description and a data map, and
 * converts it to and from a QVariantMap. The description is resolved late: descr_ may stay empty,
 * and descr() and toMap() then derive a text from the code through errorText, which asks the
 * message table and falls back to a numbered text. A fresh result holds ErrUnset, so one that was
 * never filled in does not pass for success.
 */
#include "data/coreapiresult.h"

#include <QCoreApplication>

#include <cmath>
#include <limits>

namespace {

// The result code of a map entry: a whole number, or a text of one, in the range of the
// signed or the unsigned 32-bit form of a code. Anything else is malformed.
bool readResultCode(const QVariant &value, CoreApiConst::ErrorCode &code)
{
    // Stays false for types the switch does not list, such as bool or an invalid variant, so these
    // are refused below.
    bool ok = false;
    qint64 number = 0;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        number = value.toLongLong(&ok);
        break;
    case QMetaType::ULongLong: {
        const qulonglong u = value.toULongLong(&ok);
        // Checked before the mask on the next line, which would otherwise turn 0x100000000 into 0,
        // that is, into Ok.
        ok = ok && u <= std::numeric_limits<quint32>::max();
        number = qint64(u & 0xFFFFFFFFu);
        break;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // Refuses infinities, NaN and fractions: 22.0 is accepted as 22, 22.5 is not.
        ok = std::isfinite(d) && std::floor(d) == d;
        // The bound keeps the conversion to qint64 defined; it lies far above the 32-bit range,
        // which is tested further down.
        if (ok && std::fabs(d) < 1e12)
            number = qint64(d);
        else
            ok = false;
        break;
    }
    default:
        break;
    }
    if (!ok || number < std::numeric_limits<qint32>::min()
        || number > qint64(std::numeric_limits<quint32>::max()))
        return false;
    // Both forms of a code meet here: 4294967295 and -1 each become -1.
    code = static_cast<CoreApiConst::ErrorCode>(static_cast<qint32>(static_cast<quint32>(number)));
    return true;
}

} // namespace

CoreApiResult::CoreApiResult()
    : result_(CoreApiConst::ErrUnset)
{}

CoreApiResult::CoreApiResult(const CoreApiConst::ErrorCode &result)
    : result_(result)
{}

CoreApiResult::CoreApiResult(const CoreApiConst::ErrorCode &result, const QString &descr)
    : result_(result),
      descr_(descr)
{}

CoreApiResult::CoreApiResult(const CoreApiConst::ErrorCode &result, const QString &descr,
                             const QVariantMap &data)
    : result_(result),
      descr_(descr),
      data_(data)
{}

// Missing keys give empty members. A missing or malformed result leaves ErrUnset, so a broken map
// is not read as success.
CoreApiResult::CoreApiResult(const QVariantMap &map)
    : result_(CoreApiConst::ErrUnset),
      uid_(map.value(QStringLiteral("uid")).toString()),
      descr_(map.value(QStringLiteral("descr")).toString()),
      data_(map.value(QStringLiteral("data")).toMap())
{
    const auto it = map.constFind(QStringLiteral("result"));
    if (it != map.constEnd() && !readResultCode(it.value(), result_))
        result_ = CoreApiConst::ErrUnset;
}

CoreApiResult::~CoreApiResult() = default;

bool CoreApiResult::isOk() const
{
    return result_ == CoreApiConst::Ok;
}

CoreApiConst::ErrorCode CoreApiResult::result() const
{
    return result_;
}

CoreApiResult &CoreApiResult::setResult(CoreApiConst::ErrorCode result)
{
    result_ = result;
    return *this;
}

QString CoreApiResult::uid() const
{
    return uid_;
}

CoreApiResult &CoreApiResult::setUid(const QString &uid)
{
    uid_ = uid;
    return *this;
}

CoreApiResult CoreApiResult::failure(CoreApiConst::ErrorCode code, const QString &text)
{
    return CoreApiResult(code, text.isEmpty() ? errorText(code) : text);
}

CoreApiResult CoreApiResult::badSum(const QString &key)
{
    // The key is appended to show which sum was wrong, so the description is longer than the
    // table's text.
    return CoreApiResult(CoreApiConst::ErrBadSumFormat,
                         errorText(CoreApiConst::ErrBadSumFormat) + QStringLiteral(": ") + key);
}

CoreApiResult CoreApiResult::notStarted()
{
    return CoreApiResult(CoreApiConst::ErrCoreServiceUnavailable,
                         QCoreApplication::translate("FrWorkingThread", "Сервис еще не запущен"));
}

QString CoreApiResult::descr() const
{
    if (!descr_.isEmpty())
        return descr_;
    if (result_ != CoreApiConst::Ok)
        return errorText(result_);
    return QString();
}

CoreApiResult &CoreApiResult::setDescr(const QString &descr)
{
    descr_ = descr;
    return *this;
}

QVariantMap CoreApiResult::data() const
{
    return data_;
}

CoreApiResult &CoreApiResult::setData(const QVariantMap &data)
{
    data_ = data;
    return *this;
}

bool CoreApiResult::operator==(const CoreApiResult &other) const
{
    // Compares the stored descr_, not descr(): a result with an empty description differs from one
    // holding the same derived text explicitly.
    return result_ == other.result_ && uid_ == other.uid_ && descr_ == other.descr_
           && data_ == other.data_;
}

bool CoreApiResult::operator!=(const CoreApiResult &other) const
{
    return !(*this == other);
}

QVariantMap CoreApiResult::toMap() const
{
    QVariantMap map;
    map.insert(QStringLiteral("result"), static_cast<qint32>(result_));
    // A failure carries a text even when none was set, while a success without one gets no such
    // key.
    if (!descr_.isEmpty() || result_ != CoreApiConst::Ok)
        map.insert(QStringLiteral("descr"), descr());
    if (!data_.isEmpty())
        map.insert(QStringLiteral("data"), data_);
    map.insert(QStringLiteral("uid"), uid_);
    return map;
}

QString CoreApiResult::errorText(CoreApiConst::ErrorCode code)
{
    if (code == CoreApiConst::Ok)
        return QString();
    if (const char *text = CoreApiConst::errorMessage(code))
        return QCoreApplication::translate("QObject", text);
    // Four hexadecimal digits, padded with zeros: ErrNoLink (0x1FD) gives "01fd", the text
    // refusalMessages lists for it.
    return QCoreApplication::translate("QObject", "Ошибка №%1")
        .arg(static_cast<qint64>(code), 4, 16, QLatin1Char('0'));
}

// Converts first, so reply 0x128 gets the text of ErrNotEnoughCash instead of a numbered one.
QString CoreApiResult::errorText(fs::RepCode code)
{
    return errorText(CoreApiConst::fromRepCode(code));
}
