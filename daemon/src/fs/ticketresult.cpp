/*
 * Carries the outcome of handing a ticket to the storage and converts it to and from a map of
 * plain values. Binary parts travel as hex text: the operator's message as one raw record with its
 * header, the marking service's records as separate tag and value pairs. Optional parts are left
 * out when empty, and parseMap turns their absence back into empty fields, so an object can be
 * reused.
 */
#include "fs/ticketresult.h"

#include "data/recordhelpers.h"

#include <QVariantList>

namespace {

using record::hexBytes;
using record::hexText;
using record::lowByte;

const QString KEY_FS_CODE = QStringLiteral("fsCode");
const QString KEY_OFD_CODE = QStringLiteral("ofdCode");
const QString KEY_OFD_MESSAGE = QStringLiteral("ofdMessage");
const QString KEY_OISM_PROPS = QStringLiteral("oismProps");
const QString KEY_TAG = QStringLiteral("tag");
const QString KEY_VALUE = QStringLiteral("value");

} // namespace

TicketResult::TicketResult() = default;

TicketResult::TicketResult(const QVariantMap &map)
{
    parseMap(map);
}

bool TicketResult::operator==(const TicketResult &other) const
{
    return fsCode_ == other.fsCode_ && ofdCode_ == other.ofdCode_
           && ofdMessage_ == other.ofdMessage_ && oismProps_ == other.oismProps_;
}

QVariantMap TicketResult::toMap() const
{
    QVariantMap map{
        {KEY_FS_CODE, int(fsCode_)},
        {KEY_OFD_CODE, int(ofdCode_)},
    };
    // A default record has tag 0 and is not valid, so the key is left out.
    if (ofdMessage_.isValid())
        map.insert(KEY_OFD_MESSAGE, hexText(ofdMessage_.toRawData()));
    if (!oismProps_.isEmpty()) {
        QVariantList props;
        props.reserve(oismProps_.size());
        for (const Tlv &tlv : oismProps_)
            props.append(
                QVariantMap{{KEY_TAG, uint(tlv.tag())}, {KEY_VALUE, hexText(tlv.value())}});
        map.insert(KEY_OISM_PROPS, props);
    }
    return map;
}

void TicketResult::parseMap(const QVariantMap &map)
{
    fsCode_ = lowByte(map.value(KEY_FS_CODE));
    ofdCode_ = lowByte(map.value(KEY_OFD_CODE));
    // A malformed record leaves tag 0 and an empty value.
    ofdMessage_.setRawData(hexBytes(map.value(KEY_OFD_MESSAGE)));
    // The loop below appends, so records from an earlier parse must go first.
    oismProps_.clear();
    const QVariantList props = map.value(KEY_OISM_PROPS).toList();
    for (const QVariant &entry : props) {
        const QVariantMap prop = entry.toMap();
        // The mask keeps the low 16 bits: 0x10005 becomes tag 5. An entry without keys is still
        // appended, as tag 0 with no value.
        oismProps_.append(Tlv::fromBytes(quint16(prop.value(KEY_TAG).toUInt() & 0xFFFF),
                                         hexBytes(prop.value(KEY_VALUE))));
    }
}
