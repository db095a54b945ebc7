/*
 * Holds the state of the exchange with the OFD and converts it to and from maps. The status is a
 * set of bits that isConnected() and hasMessageForOfd() test one at a time. toMap() is the form
 * meant for parseMap(), while toExternalMap() shows the reading mark as a boolean and an invalid
 * time as null.
 */
#include "fs/fstransportstate.h"

#include "utils/formatutils.h"

namespace {

const QString KEY_STATUS = QStringLiteral("status");
const QString KEY_OFD_MESSAGE_READING = QStringLiteral("ofdMessageReading");
const QString KEY_MESSAGES_COUNT = QStringLiteral("messagesCount");
const QString KEY_FIRST_DOC_NUMBER = QStringLiteral("firstDocNumber");
const QString KEY_FIRST_DOC_DT = QStringLiteral("firstDocDt");

} // namespace

FsTransportState::FsTransportState() = default;

FsTransportState::FsTransportState(const QVariantMap &map)
{
    parseMap(map);
}

bool FsTransportState::operator==(const FsTransportState &other) const
{
    return status_ == other.status_ && ofdMessageReading_ == other.ofdMessageReading_
           && messagesCount_ == other.messagesCount_ && firstDocNumber_ == other.firstDocNumber_
           && firstDocDt_ == other.firstDocDt_;
}

bool FsTransportState::isConnected() const
{
    // Masking leaves the other status bits out of the answer, so several can be set at once.
    return (status_ & STATUS_CONNECTED) != 0;
}

bool FsTransportState::hasMessageForOfd() const
{
    return (status_ & STATUS_HAS_MESSAGE_FOR_OFD) != 0;
}

QVariantMap FsTransportState::toMap() const
{
    // Unset values are written too, so a reader finds each key even for a default state.
    return {
        {KEY_STATUS, int(status_)},
        {KEY_OFD_MESSAGE_READING, int(ofdMessageReading_)},
        {KEY_MESSAGES_COUNT, int(messagesCount_)},
        {KEY_FIRST_DOC_NUMBER, firstDocNumber_},
        {KEY_FIRST_DOC_DT, FormatUtils::dtToFullIsoStr(firstDocDt_)},
    };
}

QVariantMap FsTransportState::toExternalMap() const
{
    // The time's key stays in the map with a null value when there is no valid time, so readers
    // should test the value and not the key's presence.
    return {
        {KEY_STATUS, int(status_)},
        {KEY_OFD_MESSAGE_READING, ofdMessageReading_ != 0},
        {KEY_MESSAGES_COUNT, int(messagesCount_)},
        {KEY_FIRST_DOC_NUMBER, firstDocNumber_},
        {KEY_FIRST_DOC_DT,
         firstDocDt_.isValid() ? QVariant(FormatUtils::dtToFullIsoStr(firstDocDt_)) : QVariant()},
    };
}

// Each field that operator== compares is assigned here, so nothing of the earlier state remains
// and no clearing is needed first.
void FsTransportState::parseMap(const QVariantMap &map)
{
    status_ = map.value(KEY_STATUS).toUInt();
    // The mark is reduced to 0 or 1, so both the number of toMap() and the boolean of
    // toExternalMap() can be read: 1 and true both give 1.
    ofdMessageReading_ = map.contains(KEY_OFD_MESSAGE_READING)
                             ? quint8(map.value(KEY_OFD_MESSAGE_READING).toBool() ? 1 : 0)
                             : quint8(0);
    messagesCount_ = quint16(map.value(KEY_MESSAGES_COUNT).toUInt());
    firstDocNumber_ = map.value(KEY_FIRST_DOC_NUMBER).toUInt();
    // A missing key and a null value both become an empty text, so strToDt() receives the same
    // input for either.
    firstDocDt_ = FormatUtils::strToDt(map.value(KEY_FIRST_DOC_DT).toString());
}
