#ifndef FRCOMMANDTYPES_H
#define FRCOMMANDTYPES_H

// What the register command set needs around its class: the results, the tag list and the
// time-outs. Both builds of FsWrapper take it.
#include "data/fdfconstants.h"
#include "data/registrationflags1290.h"
#include "fr/frmsg.h"
#include "fr/fsprefix.h"
#include "fs/fsarchivereportbase.h"
#include "fs/fsrepcode.h"
#include "fs/tlv.h"

#include <QDateTime>
#include <QStringList>

#include <functional>
#include <optional>

class BaseRegDoc;
class CashStatusData;
class FixNumber;
class FrApi;
class FsCounters;
class FsFullStatus;
class FsLabelsCheckState;
class FsNotificationsState;
class FsOfdResponse;
class FsOfflineNotificationsInfo;
class Inn;
class LabelCode;
class ModelData;
class OfdFsCmd;
class PrintBitmap;
class RegData;
class RegNumber;

namespace fs {

// Results this layer gives itself; every other code is the register's, passed through.
enum : RepCode {
    REP_OK = 0,
    // The request's data do not fit the 16-bit length field; nothing was sent.
    REP_TOO_LARGE = 0x1FB,
    // A model record or firmware version that does not parse.
    REP_BAD_MODEL = 0x1FC,
    // No link: the port did not open, no reply came, or the frame failed before its code.
    REP_NO_LINK = 0x1FD,
    // A serial number that is not a non-zero decimal of the build's length; nothing was sent.
    REP_BAD_SERIAL = 0x116,
    // Storage error 8: the requested data are absent.
    REP_NO_DATA = 0x508,
    // A reply the decoder rejected, or one whose CRC did not match.
    REP_BAD_REPLY = 0x5FD,
    // A reply of the wrong size or content for the command.
    REP_BAD_DATA = 0x5FF
};

// No trusted reply came: the register may or may not have done what was asked. A code of the
// register itself is an answer; these are the link's own.
inline bool replyUntrusted(RepCode code)
{
    return code == REP_NO_LINK || code == REP_BAD_REPLY || code == REP_BAD_DATA;
}

} // namespace fs

// The registration parameters that readRegData and readRegDoc ask for, one by one in this
// order.
extern const QList<quint16> FfdTagList;

// The read and write time-outs of one register command, in ms.
struct FsRwTimeout
{
    quint32 readTimeout;
    quint32 writeTimeout;
};

#endif // FRCOMMANDTYPES_H
