/*
 * Converts the notification exchange state to an inner and an external map and reads it back. Both
 * maps start from numbersMap and then add the date-time, the one field they may write differently.
 * A new number therefore goes into numbersMap once, and also into parseMap and operator==.
 */
#include "fs/fsnotificationsstate.h"

#include "utils/formatutils.h"

namespace {

const QString KEY_STATUS = QStringLiteral("status");
const QString KEY_NOT_SENDED_COUNT = QStringLiteral("notSendedCount");
const QString KEY_FIRST_NOTIFICATION = QStringLiteral("firstNotification");
const QString KEY_FIRST_NOTIFICATION_DT = QStringLiteral("firstNotificationDt");
const QString KEY_MEM_FULL_PERCENT = QStringLiteral("memFullPercent");

} // namespace

FsNotificationsState::FsNotificationsState() = default;

FsNotificationsState::FsNotificationsState(const QVariantMap &map)
{
    parseMap(map);
}

bool FsNotificationsState::operator==(const FsNotificationsState &other) const
{
    return status_ == other.status_ && notSendedCount_ == other.notSendedCount_
           && firstNotification_ == other.firstNotification_
           && firstNotificationDt_ == other.firstNotificationDt_
           && memFullPercent_ == other.memFullPercent_;
}

QVariantMap FsNotificationsState::numbersMap() const
{
    // firstNotificationDt is left out because its form depends on the caller: toMap and
    // toExternalMap must each insert it, or the key is missing from their result.
    return {
        {KEY_STATUS, int(status_)},
        {KEY_NOT_SENDED_COUNT, int(notSendedCount_)},
        {KEY_FIRST_NOTIFICATION, firstNotification_},
        {KEY_MEM_FULL_PERCENT, int(memFullPercent_)},
    };
}

QVariantMap FsNotificationsState::toMap() const
{
    QVariantMap map = numbersMap();
    map.insert(KEY_FIRST_NOTIFICATION_DT, FormatUtils::dtToFullIsoStr(firstNotificationDt_));
    return map;
}

QVariantMap FsNotificationsState::toExternalMap() const
{
    QVariantMap map = numbersMap();
    map.insert(KEY_FIRST_NOTIFICATION_DT, firstNotificationDt_.isValid() ? QVariant(
                                              FormatUtils::dtToFullIsoStr(firstNotificationDt_))
                                                                         : QVariant());
    return map;
}

void FsNotificationsState::parseMap(const QVariantMap &map)
{
    status_ = quint8(map.value(KEY_STATUS).toInt());
    // The cast keeps the low 16 bits: 70000 in the map is stored as 4464.
    notSendedCount_ = quint16(map.value(KEY_NOT_SENDED_COUNT).toUInt());
    firstNotification_ = map.value(KEY_FIRST_NOTIFICATION).toUInt();
    // A missing key, a null and an empty text all reach strToDt as an empty string, so an invalid
    // date-time is read alike from both map forms.
    firstNotificationDt_ = FormatUtils::strToDt(map.value(KEY_FIRST_NOTIFICATION_DT).toString());
    memFullPercent_ = quint8(map.value(KEY_MEM_FULL_PERCENT).toUInt());
}
