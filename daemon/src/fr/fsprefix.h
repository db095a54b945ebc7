#ifndef FSPREFIX_H
#define FSPREFIX_H

#include <QByteArray>
#include <QtGlobal>

class FsReq;

namespace fs {

// How a command carries the cashier number (data byte 0) and the access password (data bytes
// 1-4) in front of its own parameters.
enum class PrefixForm {
    None, // no cashier prefix
    Stored, // the stored cashier and password as they are
    Resolved, // cashier 0xFF for 0, the password with the fallback for cashier 255
    Clock // 0xFF and the fallback password when either stored value is 0
};

// The one table of prefixed commands: it decides both the prefix a command gets and which
// bytes its dumps blank.
PrefixForm prefixForm(quint16 code);

// The request frame for a dump: the password of a prefixed command, and the PIN and password of
// a cashier record written to catalogue 1, as zero bytes.
QByteArray maskedRequestFrame(const FsReq &req);
// A received reply frame for a dump: the PIN and password of a cashier record read from
// catalogue 1 as zero bytes. The request tells what the reply holds.
QByteArray maskedReplyFrame(const QByteArray &raw, const FsReq &req);

} // namespace fs

#endif // FSPREFIX_H
