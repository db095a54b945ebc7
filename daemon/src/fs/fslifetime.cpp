/*
 * Moves the storage's lifetime between the object and two map forms. toMap is the form parseMap
 * reads back, and it is all or nothing, as isValid decides. toExternalMap does not ask isValid and
 * reports each value on its own.
 */
#include "fs/fslifetime.h"

namespace {

const QString KEY_EXPIRED_DT = QStringLiteral("expiredDt");
const QString KEY_AVAILABLE_REGS = QStringLiteral("availableRegs");
const QString KEY_REGS_COUNT = QStringLiteral("regsCount");
const QString KEY_EXPIRED_DAYS = QStringLiteral("expiredDays");

} // namespace

FsLifeTime::FsLifeTime() = default;

FsLifeTime::FsLifeTime(const QVariantMap &map)
{
    parseMap(map);
}

bool FsLifeTime::operator==(const FsLifeTime &other) const
{
    return expiredDt_ == other.expiredDt_ && availableRegs_ == other.availableRegs_
           && regsCount_ == other.regsCount_ && expiredDays_ == other.expiredDays_;
}

bool FsLifeTime::isValid() const
{
    return expiredDt_.isValid() && availableRegs_ > 0;
}

QVariantMap FsLifeTime::toMap() const
{
    // An invalid state is dropped whole: a good date with availableRegs 0 gives an empty map,
    // which parseMap turns into a null date, zero counts and -1 days.
    if (!isValid())
        return QVariantMap();
    return {
        {KEY_EXPIRED_DT, expiredDt_.toString(Qt::ISODate)},
        {KEY_AVAILABLE_REGS, availableRegs_},
        {KEY_REGS_COUNT, regsCount_},
        {KEY_EXPIRED_DAYS, expiredDays_},
    };
}

QVariantMap FsLifeTime::toExternalMap() const
{
    return {
        {KEY_EXPIRED_DT,
         expiredDt_.isValid() ? QVariant(expiredDt_.toString(Qt::ISODate)) : QVariant()},
        {KEY_AVAILABLE_REGS, availableRegs_},
        {KEY_REGS_COUNT, regsCount_},
        {KEY_EXPIRED_DAYS, expiredDays_ >= 0 ? QVariant(expiredDays_) : QVariant()},
    };
}

void FsLifeTime::parseMap(const QVariantMap &map)
{
    // Missing or malformed text gives an invalid QDate, and isValid is then false whatever the
    // counts are.
    expiredDt_ = QDate::fromString(map.value(KEY_EXPIRED_DT).toString(), Qt::ISODate);
    availableRegs_ = map.value(KEY_AVAILABLE_REGS).toInt();
    regsCount_ = map.value(KEY_REGS_COUNT).toInt();
    // 0 is a real number of days, so an absent key cannot be left to toInt, which would give 0.
    expiredDays_ = map.contains(KEY_EXPIRED_DAYS) ? map.value(KEY_EXPIRED_DAYS).toInt() : -1;
}
