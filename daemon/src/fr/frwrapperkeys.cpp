// The storage's marking-check keys and the export of notifications made offline.
#include "fr/frwrapper.h"
#include "fs/fsofflinenotificationsinfo.h"
#include "utils/cp866.h"
#include "utils/formatutils.h"
#include "utils/loghelpers.h"

#include <QDebug>

namespace {

const FsRwTimeout ADDRESS_TIMEOUT{2000, 1000};
const FsRwTimeout KEYS_DATA_TIMEOUT{5000, 1000};
const FsRwTimeout KEYS_WRITE_TIMEOUT{20000, 1000};
const FsRwTimeout EXPORT_TIMEOUT{10000, 2000};
const fs::RepCode REP_BAD_RECORD = 0x50B;
const fs::RepCode REP_REFUSED = 0x520;
const fs::RepCode REP_SERVICE_ERROR = 0x523;
const fs::RepCode REP_UNKNOWN_ANSWER = 0x524;
const quint8 SUB_COUNT = 0x00;
const quint8 SUB_CONFIRM = 0x01;

// A 16-bit number and a 32-bit number from the start of a reply; what the reply lacks is 0.
void readCountAndNumber(const QByteArray &data, quint16 &count, quint32 &number)
{
    count = FormatUtils::bytesToUInt16(data.mid(0, 2));
    number = FormatUtils::bytesToUInt32(data.mid(2, 4));
}

} // namespace

// wantStatus chooses both the request byte and how the reply is read: true sends 0 and expects
// exactly one status byte, false sends 1 and expects text. The output not asked for is left
// untouched.
fs::RepCode FsWrapper::getKeysAddress(bool wantStatus, fs::KeysStatus &status, QString &address)
{
    FsRep rep;
    const fs::RepCode code =
        command(0xD7, QByteArray(1, wantStatus ? '\x00' : '\x01'), rep, ADDRESS_TIMEOUT);
    const QByteArray data = rep.data();
    qWarning().noquote() << "Keys address" << (wantStatus ? "true" : "false")
                         << logbinary(data, "UTF-8");
    if (code != fs::REP_OK)
        return code;
    if (wantStatus) {
        if (data.size() != 1)
            return fs::REP_BAD_DATA;
        status = fs::KeysStatus(data.at(0));
        return code;
    }
    // The text ends at the first zero byte, so anything after it is cut off; a reply without one
    // is taken whole.
    const int end = int(data.indexOf('\0'));
    address = cp866::decode(end < 0 ? data : data.left(end));
    return code;
}

fs::RepCode FsWrapper::getKeysData(const QDateTime &moment, QByteArray &request)
{
    request.clear();
    FsRep rep;
    const fs::RepCode code = command(0xD0, fs::toFsDateTime(moment), rep, KEYS_DATA_TIMEOUT);
    // Filled before the result is looked at, so after a failure request may hold data from the
    // error reply. Callers must go by the return code, not by whether request is empty.
    request = rep.data();
    if (code == fs::REP_OK) {
        qWarning().noquote() << "Keys request" << logbinary(request, "UTF-8")
                             << logbinary(rep.data(), "UTF-8")
                             << logbinary(rep.toRawData(), "UTF-8");
    }
    return code;
}

// The form of the reply data depends on the result code, so it is read case by case. The outputs
// are cleared first and filled just for the code they belong to: detail for 0x520, answerCode and
// text for 0x523.
fs::RepCode FsWrapper::writeKeysData(const QByteArray &answer, quint8 &detail, quint16 &answerCode,
                                     QString &text)
{
    detail = 0;
    answerCode = 0;
    text.clear();
    FsRep rep;
    const fs::RepCode code = command(0xD1, answer, rep, KEYS_WRITE_TIMEOUT);
    qWarning().noquote() << "Keys answer" << QString::number(code, 16)
                         << QString::number(rep.repCode(), 16);
    const QByteArray data = rep.data();
    switch (code) {
    case REP_REFUSED:
        // at(0) needs a byte to read. A refusal without one comes back as REP_BAD_DATA, so the
        // caller no longer sees 0x520, though the log line above still shows it.
        if (data.isEmpty())
            return fs::REP_BAD_DATA;
        detail = quint8(data.at(0));
        break;
    case REP_SERVICE_ERROR: {
        answerCode = FormatUtils::bytesToUInt16(data.mid(0, 2));
        // The length counts bytes before decoding: a field of 3 over five text bytes keeps the
        // first three, and a field of 50 over twenty keeps the twenty.
        const int length = FormatUtils::bytesToUInt16(data.mid(2, 2));
        // No more text than the reply holds, whatever its length field says.
        text = cp866::decode(data.mid(4, length));
        break;
    }
    case REP_UNKNOWN_ANSWER:
        qWarning().noquote() << "Keys answer not understood" << logbinary(answer, "UTF-8");
        break;
    default:
        break;
    }
    return code;
}

fs::RepCode FsWrapper::getOfflineNotificationsState(quint8 mode, FsOfflineNotificationsInfo &state)
{
    state = FsOfflineNotificationsInfo();
    FsRep rep;
    const fs::RepCode code = command(0xD3, QByteArray(1, char(mode)), rep, EXPORT_TIMEOUT);
    if (code != fs::REP_OK)
        return code;
    // Parsed into a separate object, so a reply that breaks off halfway leaves state freshly reset
    // rather than partly filled.
    FsOfflineNotificationsInfo parsed;
    if (!parsed.parseFsData(rep.data()))
        return fs::REP_BAD_DATA;
    state = parsed;
    return code;
}

// Opens an export: the caller needs length to know how far to read with
// readOfflineNotificationBlock. Both outputs are 0 after a failure.
fs::RepCode FsWrapper::beginOfflineNotification(quint8 mode, quint16 &length, quint32 &number)
{
    length = 0;
    number = 0;
    FsRep rep;
    const fs::RepCode code = command(0xD4, QByteArray(1, char(mode)), rep, EXPORT_TIMEOUT);
    if (code == fs::REP_OK)
        readCountAndNumber(rep.data(), length, number);
    return code;
}

// Fetches one piece; moving offset forward until the whole notification is read is up to the
// caller.
fs::RepCode FsWrapper::readOfflineNotificationBlock(quint16 offset, quint16 length,
                                                    QByteArray &block, quint16 &rejectedTag)
{
    rejectedTag = 0;
    block.clear();
    FsRep rep;
    const QByteArray params =
        FormatUtils::uInt16ToBytes(offset) + FormatUtils::uInt16ToBytes(length);
    const fs::RepCode code = command(0xD5, params, rep, EXPORT_TIMEOUT);
    // On 0x50B the first two reply bytes give the tag; a shorter reply leaves rejectedTag at 0, as
    // other failures do.
    if (code == fs::REP_OK)
        block = rep.data();
    else if (code == REP_BAD_RECORD && rep.data().size() >= 2)
        rejectedTag = FormatUtils::bytesToUInt16(rep.data().left(2));
    return code;
}

fs::RepCode FsWrapper::getUnconfirmedNotifications(quint16 &count, quint32 &number)
{
    count = 0;
    number = 0;
    FsRep rep;
    const fs::RepCode code = command(0xD6, QByteArray(1, char(SUB_COUNT)), rep, EXPORT_TIMEOUT);
    if (code == fs::REP_OK)
        readCountAndNumber(rep.data(), count, number);
    return code;
}

// Shares command 0xD6 with getUnconfirmedNotifications; the first byte, 1 here and 0 there, tells
// the two apart. The crc is sent as passed in, so the caller must have worked it out beforehand.
fs::RepCode FsWrapper::confirmOfflineNotification(quint32 number, quint16 crc)
{
    const QByteArray params = QByteArray(1, char(SUB_CONFIRM)) + FormatUtils::uInt32ToBytes(number)
                              + FormatUtils::uInt16ToBytes(crc);
    return command(0xD6, params, EXPORT_TIMEOUT);
}
