/*
 * Wraps one storage request as a type number plus a parameter map, and converts it to and from the
 * map that travels inside a CoreTransaction. The exchange side fills the parameters through the
 * setters and calls toTransaction; parseMap rebuilds the command from such a map. Validity depends
 * on the type alone, so missing parameters do not stop a command from being sent.
 */
#include "fs/ofdfscmd.h"

#include "data/recordhelpers.h"

namespace {

using record::hexBytes;
using record::hexText;
using record::lowByte;

const QString KEY_CMD = QStringLiteral("cmd");
const QString KEY_PARAMS = QStringLiteral("params");
const QString KEY_CONNECTED = QStringLiteral("connected");
const QString KEY_TICKET = QStringLiteral("ticket");

} // namespace

OfdFsCmd::OfdFsCmd() = default;

OfdFsCmd::OfdFsCmd(quint8 type)
    : type_(type)
{}

OfdFsCmd::OfdFsCmd(const QVariantMap &map)
{
    parseMap(map);
}

bool OfdFsCmd::operator==(const OfdFsCmd &other) const
{
    return type_ == other.type_ && params_ == other.params_;
}

bool OfdFsCmd::isValid() const
{
    // The range tests here and below need the enum values to stay contiguous and grouped by
    // server.
    return type_ >= TYPE_TRANSPORT_STATE && type_ <= TYPE_OISM_TICKET;
}

bool OfdFsCmd::isOfdCmd() const
{
    return type_ >= TYPE_SET_CONNECTED && type_ <= TYPE_OFD_TICKET;
}

bool OfdFsCmd::isOismCmd() const
{
    return type_ >= TYPE_READ_OISM_MESSAGE && type_ <= TYPE_OISM_TICKET;
}

bool OfdFsCmd::connected() const
{
    return params_.value(KEY_CONNECTED).toInt() != 0;
}

void OfdFsCmd::setConnected(bool connected)
{
    params_.insert(KEY_CONNECTED, connected ? 1 : 0);
}

QByteArray OfdFsCmd::ticket() const
{
    return hexBytes(params_.value(KEY_TICKET));
}

void OfdFsCmd::setTicket(const QByteArray &ticket)
{
    // Drops an earlier "connected" too. With an empty ticket nothing is left, so toMap writes no
    // "params" key.
    params_.clear();
    if (!ticket.isEmpty())
        params_.insert(KEY_TICKET, hexText(ticket));
}

QVariantMap OfdFsCmd::toMap() const
{
    QVariantMap map;
    if (!isValid())
        return map;
    map.insert(KEY_CMD, int(type_));
    if (!params_.isEmpty())
        map.insert(KEY_PARAMS, params_);
    return map;
}

void OfdFsCmd::parseMap(const QVariantMap &map)
{
    // Only the low byte counts: 259 (0x0103) becomes type 3 and passes isValid.
    type_ = lowByte(map.value(KEY_CMD));
    params_ = map.value(KEY_PARAMS).toMap();
}

CoreTransaction OfdFsCmd::toTransaction() const
{
    CoreTransaction transaction;
    if (!isValid())
        return transaction;
    // The exchange threads hold no cashier credentials: the transaction carries none.
    transaction.setOperation(CoreApiConst::OpOfdExchange);
    transaction.setParams(toMap());
    transaction.genUid();
    return transaction;
}
