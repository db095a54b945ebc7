/*
 * Packs the outcome of one command into a map and unpacks it on the other side. What the command
 * produced is not held in typed fields: the setters encode it into data_ under fixed keys, and the
 * getters decode it again on each call. setData therefore replaces everything stored by
 * setTransport, setOfdMessage, setErrorDump and setTicketResult, and must come before them.
 */
#include "fs/fsofdresponse.h"

#include "data/coreapiconst.h"
#include "data/recordhelpers.h"

namespace {

using record::hexBytes;
using record::hexText;
using record::subMap;

const QString KEY_CMD = QStringLiteral("cmd");
const QString KEY_ERROR = QStringLiteral("error");
const QString KEY_DATA = QStringLiteral("data");
const QString KEY_TRANSPORT = QStringLiteral("transport");
const QString KEY_OFD_MESSAGE = QStringLiteral("ofdMessage");
const QString KEY_TICKET_RESULT = QStringLiteral("ticketResult");
const QString KEY_ERROR_DUMP = QStringLiteral("errorDump");

} // namespace

FsOfdResponse::FsOfdResponse(const OfdFsCmd &cmd)
    : cmd_(cmd)
{}

FsOfdResponse::FsOfdResponse(const QVariantMap &map)
{
    parseMap(map);
}

bool FsOfdResponse::operator==(const FsOfdResponse &other) const
{
    return cmd_ == other.cmd_ && error_ == other.error_ && data_ == other.data_;
}

void FsOfdResponse::setError(fs::RepCode code)
{
    // The code is mapped before it is stored, so error_ may differ from the register's own number;
    // the quint32 overload skips this mapping.
    error_ = quint32(CoreApiConst::fromRepCode(code));
}

FsTransportState FsOfdResponse::transport() const
{
    return FsTransportState(subMap(data_, KEY_TRANSPORT));
}

void FsOfdResponse::setTransport(const FsTransportState &transport)
{
    data_.insert(KEY_TRANSPORT, transport.toMap());
}

QByteArray FsOfdResponse::ofdMessage() const
{
    return hexBytes(data_.value(KEY_OFD_MESSAGE));
}

void FsOfdResponse::setOfdMessage(const QByteArray &message)
{
    data_.insert(KEY_OFD_MESSAGE, hexText(message));
}

QByteArray FsOfdResponse::errorDump() const
{
    return hexBytes(data_.value(KEY_ERROR_DUMP));
}

void FsOfdResponse::setErrorDump(const QByteArray &dump)
{
    // Removing first keeps a dump of an earlier failure from staying when the new one is empty. If
    // it was the only entry, data_ becomes empty again and toMap leaves "data" out.
    data_.remove(KEY_ERROR_DUMP);
    if (!dump.isEmpty())
        data_.insert(KEY_ERROR_DUMP, hexText(dump));
}

TicketResult FsOfdResponse::ticketResult() const
{
    return TicketResult(subMap(data_, KEY_TICKET_RESULT));
}

void FsOfdResponse::setTicketResult(const TicketResult &result)
{
    data_.insert(KEY_TICKET_RESULT, result.toMap());
}

QVariantMap FsOfdResponse::toMap() const
{
    // A code above 0x7FFFFFFF goes out negative: 0xFFFFFFFF is written as -1, and parseMap turns
    // -1 back into 0xFFFFFFFF.
    QVariantMap map{
        {KEY_CMD, cmd_.toMap()},
        {KEY_ERROR, int(error_)},
    };
    // An empty ofdMessage still counts as data, because setOfdMessage leaves its key in the map.
    if (!data_.isEmpty())
        map.insert(KEY_DATA, data_);
    return map;
}

void FsOfdResponse::parseMap(const QVariantMap &map)
{
    cmd_.parseMap(subMap(map, KEY_CMD));
    // Written as a signed int: the 64-bit reading gives back every 32-bit code, whether it
    // comes back as an int or as a JSON number.
    error_ = quint32(map.value(KEY_ERROR).toLongLong());
    data_ = subMap(map, KEY_DATA);
}

CoreApiResult FsOfdResponse::toResult() const
{
    if (!cmd_.isValid())
        return CoreApiResult(CoreApiConst::ErrFsUnknownCommand);
    return CoreApiResult(CoreApiConst::Ok, QString(), toMap());
}
