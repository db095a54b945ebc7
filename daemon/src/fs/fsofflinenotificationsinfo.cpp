/*
 * Fills the export counters from either the storage's binary answer or a map, and writes them to a
 * map. parseFsData takes all four values or none and reports which, while parseMap has no failure
 * result and puts 0 where a key is missing.
 */
#include "fs/fsofflinenotificationsinfo.h"

#include "utils/formatutils.h"

namespace {

// toMap and parseMap share these constants, so the spelling of the texts is part of the map format
// and has to stay as it is.
const QString KEY_NOT_SENDED_COUNT = QStringLiteral("notSendedCount");
const QString KEY_FIST_NOT_SENDED = QStringLiteral("fistNotSended");
const QString KEY_SESSION_NOT_SENDED_COUNT = QStringLiteral("sessionNotSendedCount");
const QString KEY_FIST_SESSION_NOT_SENDED = QStringLiteral("fistSessionNotSended");

} // namespace

FsOfflineNotificationsInfo::FsOfflineNotificationsInfo() = default;

FsOfflineNotificationsInfo::FsOfflineNotificationsInfo(const QVariantMap &map)
{
    parseMap(map);
}

bool FsOfflineNotificationsInfo::operator==(const FsOfflineNotificationsInfo &other) const
{
    return notSendedCount_ == other.notSendedCount_ && fistNotSended_ == other.fistNotSended_
           && sessionNotSendedCount_ == other.sessionNotSendedCount_
           && fistSessionNotSended_ == other.fistSessionNotSended_;
}

bool FsOfflineNotificationsInfo::parseFsData(const QByteArray &data)
{
    // The size is tested before the first assignment, so a refused answer leaves the old counters
    // whole and each mid below gets its full width.
    if (data.size() != FS_DATA_SIZE)
        return false;
    // The fields lie at offsets 0, 2, 6 and 8 and end at byte 12. The bytes 05 00, 0A 00 00 00, 02
    // 00, 0C 00 00 00 give 5, 10, 2 and 12.
    notSendedCount_ = FormatUtils::bytesToUInt16(data.mid(0, 2));
    fistNotSended_ = FormatUtils::bytesToUInt32(data.mid(2, 4));
    sessionNotSendedCount_ = FormatUtils::bytesToUInt16(data.mid(6, 2));
    fistSessionNotSended_ = FormatUtils::bytesToUInt32(data.mid(8, 4));
    return true;
}

QVariantMap FsOfflineNotificationsInfo::toMap() const
{
    return {
        {KEY_NOT_SENDED_COUNT, int(notSendedCount_)},
        {KEY_FIST_NOT_SENDED, fistNotSended_},
        {KEY_SESSION_NOT_SENDED_COUNT, int(sessionNotSendedCount_)},
        {KEY_FIST_SESSION_NOT_SENDED, fistSessionNotSended_},
    };
}

void FsOfflineNotificationsInfo::parseMap(const QVariantMap &map)
{
    notSendedCount_ = quint16(map.value(KEY_NOT_SENDED_COUNT).toUInt());
    fistNotSended_ = map.value(KEY_FIST_NOT_SENDED).toUInt();
    sessionNotSendedCount_ = quint16(map.value(KEY_SESSION_NOT_SENDED_COUNT).toUInt());
    fistSessionNotSended_ = map.value(KEY_FIST_SESSION_NOT_SENDED).toUInt();
}
