/*
 * Turns the marking-code state into a QVariantMap and back under one set of keys, and compares two
 * states field by field. toMap writes all seven fields and parseMap overwrites all seven. A new
 * field has to be added to both and to operator==, or it is lost on the way or ignored in
 * comparisons.
 */
#include "fs/fslabelscheckstate.h"

namespace {

const QString KEY_CHECK_STATE = QStringLiteral("checkState");
const QString KEY_NOTIFICATION_STATE = QStringLiteral("notificationState");
const QString KEY_FLAGS = QStringLiteral("flags");
const QString KEY_RESULTS_COUNT = QStringLiteral("resultsCount");
const QString KEY_NOTIFICATED_COUNT = QStringLiteral("notificatedCount");
const QString KEY_WARNING = QStringLiteral("warning");
const QString KEY_NOTICATIONS = QStringLiteral("notications");

} // namespace

FsLabelsCheckState::FsLabelsCheckState() = default;

FsLabelsCheckState::FsLabelsCheckState(const QVariantMap &map)
{
    // The member initialisers run first, but parseMap replaces each of them, so the default check
    // state of 1 does not survive here.
    parseMap(map);
}

bool FsLabelsCheckState::operator==(const FsLabelsCheckState &other) const
{
    return checkState_ == other.checkState_ && notificationState_ == other.notificationState_
           && flags_ == other.flags_ && resultsCount_ == other.resultsCount_
           && notificatedCount_ == other.notificatedCount_ && warning_ == other.warning_
           && notications_ == other.notications_;
}

QVariantMap FsLabelsCheckState::toMap() const
{
    return {
        {KEY_CHECK_STATE, int(checkState_)},
        {KEY_NOTIFICATION_STATE, int(notificationState_)},
        {KEY_FLAGS, int(flags_)},
        {KEY_RESULTS_COUNT, int(resultsCount_)},
        {KEY_NOTIFICATED_COUNT, int(notificatedCount_)},
        {KEY_WARNING, int(warning_)},
        {KEY_NOTICATIONS, int(notications_)},
    };
}

void FsLabelsCheckState::parseMap(const QVariantMap &map)
{
    // toUInt gives 0 for a missing key, and the cast to quint8 keeps the low 8 bits: a map value
    // of 300 is stored as 44.
    checkState_ = quint8(map.value(KEY_CHECK_STATE).toUInt());
    notificationState_ = quint8(map.value(KEY_NOTIFICATION_STATE).toUInt());
    flags_ = map.value(KEY_FLAGS).toUInt();
    resultsCount_ = quint8(map.value(KEY_RESULTS_COUNT).toUInt());
    notificatedCount_ = quint8(map.value(KEY_NOTIFICATED_COUNT).toUInt());
    warning_ = quint8(map.value(KEY_WARNING).toUInt());
    notications_ = quint16(map.value(KEY_NOTICATIONS).toUInt());
}
