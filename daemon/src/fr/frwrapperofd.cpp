// Messages for the operator and the marking service read in blocks, their tickets handed back,
// and the exchange threads' storage commands run on the register thread.
#include "fr/frwrapper.h"
#include "fs/fsofdresponse.h"
#include "fs/ofdfscmd.h"
#include "fs/ticketresult.h"
#include "utils/formatutils.h"

#include <QDebug>

namespace {

// Moves messages out of the storage and tickets back into it, and offers both as one entry point
// for queued commands. The two kinds of message share readInBlocks, which runs a start command,
// block commands and an end command, and cancels the reading when it breaks off before the end
// command. execOfdCmd picks the method by the command's type and folds its outputs, its code and
// sometimes an error dump into one response.
const FsRwTimeout SHORT_TIMEOUT{2000, 1000};
const FsRwTimeout TICKET_TIMEOUT{20000, 1000};
const int MAX_BLOCK_SIZE = 1024;
const fs::RepCode REP_BAD_TYPE = 0x501;
const fs::RepCode REP_FS_ERROR = 0x503;
const fs::RepCode REP_REFUSED = 0x520;

} // namespace

// Holds all that differs between the two readings: the command codes, their time-outs and the
// method that gives up. The end command has no time-out of its own here and uses SHORT_TIMEOUT.
struct FsWrapper::BlockRead
{
    quint16 start;
    quint16 block;
    quint16 end;
    FsRwTimeout startTimeout;
    FsRwTimeout blockTimeout;
    // Abandons the reading on the storage.
    fs::RepCode (FsWrapper::*cancel)();
};

fs::RepCode FsWrapper::readInBlocks(const BlockRead &read, QByteArray &message)
{
    message.clear();
    FsRep rep;
    fs::RepCode code = command(read.start, QByteArray(), rep, read.startTimeout);
    // The reading is cancelled even when the start itself fails. The cancel's own result is
    // dropped, so the caller gets the code of the command that failed.
    if (code != fs::REP_OK) {
        (this->*read.cancel)();
        return code;
    }
    // A payload shorter than 2 bytes reads as an empty message.
    const int total = FormatUtils::bytesToUInt16(rep.data().left(2));
    qWarning().noquote() << "Message length" << total;
    // A total of 0 skips the loop and goes straight to the end command. For 2500 bytes the
    // requests are 1024 at offset 0, 1024 at 1024 and 452 at 2048.
    while (message.size() < total) {
        // The offset follows the bytes received, not those asked for, so a short block is
        // continued where it stopped. The total comes from two bytes, which keeps offset and
        // length within 16 bits.
        const int offset = int(message.size());
        const int length = qMin(total - offset, MAX_BLOCK_SIZE);
        qWarning().noquote() << "Message block" << offset << total << length;
        const QByteArray params = FormatUtils::uInt16ToBytes(quint16(offset))
                                  + FormatUtils::uInt16ToBytes(quint16(length));
        FsRep blockRep;
        code = command(read.block, params, blockRep, read.blockTimeout);
        if (code != fs::REP_OK) {
            (this->*read.cancel)();
            return code;
        }
        // A block without data would ask for the same block for ever.
        if (blockRep.data().isEmpty())
            break;
        message.append(blockRep.data());
    }
    // Catches both an empty block that ended the loop early and a last block longer than asked.
    // The bytes gathered so far stay in message, so a caller must look at the code first.
    if (message.size() != total) {
        (this->*read.cancel)();
        return fs::REP_BAD_DATA;
    }
    // The message stays filled whatever the end command answers.
    return command(read.end, QByteArray(), SHORT_TIMEOUT);
}

fs::RepCode FsWrapper::readMessageForOfd(QByteArray &message)
{
    static const BlockRead READ{0x22,           0x23,         0x25,
                                TICKET_TIMEOUT, {3000, 1000}, &FsWrapper::cancelMessageReading};
    return readInBlocks(READ, message);
}

fs::RepCode FsWrapper::readNotification(QByteArray &notification)
{
    static const BlockRead READ{0xBB,           0xBC,          0xBE,
                                TICKET_TIMEOUT, {10000, 1000}, &FsWrapper::cancelNotification};
    return readInBlocks(READ, notification);
}

fs::RepCode FsWrapper::sendOfdTicket(const QByteArray &ticket, quint8 &fsCode, quint8 &ofdCode,
                                     Tlv &tlv, QByteArray &errorDump)
{
    fsCode = 0;
    ofdCode = 0;
    tlv.clear();
    errorDump.clear();
    FsRep rep;
    const fs::RepCode code = command(0x26, ticket, rep, TICKET_TIMEOUT);
    // A refusal also brings a payload, and the code decides whose byte comes first: on success it
    // is ofdCode, on a refusal fsCode. The other one stays 0.
    if (code == fs::REP_OK || code == REP_REFUSED) {
        const QByteArray data = rep.data();
        if (data.isEmpty())
            return fs::REP_BAD_DATA;
        if (code == fs::REP_OK)
            ofdCode = quint8(data.at(0));
        else
            fsCode = quint8(data.at(0));
        // What follows the first byte is taken as one record. If it does not parse, the record is
        // left empty and the ticket's code is still returned.
        if (!tlv.setRawData(data.mid(1)))
            tlv.clear();
        return code;
    }
    // Other failures fetch the dump at once. Its own result is ignored, so the ticket's code is
    // what goes back.
    getErrorDump(errorDump);
    return code;
}

fs::RepCode FsWrapper::sendNotificationTicket(const QByteArray &ticket, quint8 &status,
                                              Tlv::Stlv &list)
{
    status = 0;
    list.clear();
    FsRep rep;
    const fs::RepCode code = command(0xBF, ticket, rep, TICKET_TIMEOUT);
    if (code != fs::REP_OK && code != REP_REFUSED)
        return code;
    if (rep.data().isEmpty())
        return fs::REP_BAD_DATA;
    // The first byte is taken over only on a refusal; after a success status stays 0, though the
    // reply must still not be empty.
    if (code == REP_REFUSED)
        status = quint8(rep.data().at(0));
    return code;
}

FsOfdResponse FsWrapper::execOfdCmd(const OfdFsCmd &cmd)
{
    FsOfdResponse response(cmd);
    fs::RepCode code = fs::REP_OK;
    // Set by the cases that want a dump after a storage error. The cancels go without one, and the
    // OFD ticket brings the dump sendOfdTicket has read.
    bool dumpOnFsError = false;
    switch (cmd.type()) {
    case OfdFsCmd::TYPE_TRANSPORT_STATE: {
        std::optional<FsTransportState> state;
        code = getTransportState(state);
        // After a failed read a default state goes out; the error set below tells it from a real
        // one.
        response.setTransport(state.value_or(FsTransportState()));
        dumpOnFsError = true;
        break;
    }
    case OfdFsCmd::TYPE_SET_CONNECTED:
        code = setConnectionStatus(cmd.connected());
        dumpOnFsError = true;
        break;
    case OfdFsCmd::TYPE_READ_OFD_MESSAGE:
    case OfdFsCmd::TYPE_READ_OISM_MESSAGE: {
        QByteArray message;
        code = cmd.type() == OfdFsCmd::TYPE_READ_OFD_MESSAGE ? readMessageForOfd(message)
                                                             : readNotification(message);
        // Set whatever the code, so after a broken reading it may hold only the first blocks.
        response.setOfdMessage(message);
        dumpOnFsError = true;
        break;
    }
    case OfdFsCmd::TYPE_CANCEL_OFD_MESSAGE:
        code = cancelMessageReading();
        break;
    case OfdFsCmd::TYPE_CANCEL_OISM_MESSAGE:
        code = cancelNotification();
        break;
    case OfdFsCmd::TYPE_OFD_TICKET: {
        quint8 fsCode = 0;
        quint8 ofdCode = 0;
        Tlv tlv;
        QByteArray dump;
        code = sendOfdTicket(cmd.ticket(), fsCode, ofdCode, tlv, dump);
        TicketResult result;
        result.setFsCode(fsCode);
        result.setOfdCode(ofdCode);
        result.setOfdMessage(tlv);
        response.setTicketResult(result);
        response.setErrorDump(dump);
        break;
    }
    case OfdFsCmd::TYPE_OISM_TICKET: {
        quint8 status = 0;
        Tlv::Stlv list;
        code = sendNotificationTicket(cmd.ticket(), status, list);
        TicketResult result;
        // This ticket's status travels in the same field as the OFD's code.
        result.setOfdCode(status);
        response.setTicketResult(result);
        break;
    }
    default:
        // An unknown type is answered without sending anything to the storage.
        response.setError(quint32(REP_BAD_TYPE));
        return response;
    }
    response.setError(code);
    // Asked for after this one error code only, and before another command goes to the storage. If
    // the dump cannot be read, the response gets an empty one.
    if (dumpOnFsError && code == REP_FS_ERROR) {
        QByteArray dump;
        getErrorDump(dump);
        response.setErrorDump(dump);
    }
    return response;
}
