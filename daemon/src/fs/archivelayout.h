#ifndef ARCHIVELAYOUT_H
#define ARCHIVELAYOUT_H

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The byte layouts of the documents that the fiscal storage's archive returns, decoded into
// plain records. The daemon's archive documents and the cashier program's own build of them
// both decode through these functions, so the layouts have one home.
//
// Every layout is little-endian and, in archive order, starts with the date-time (5 bytes:
// year - 2000, month, day, hour, minute, each a signed byte, local time), the document number
// (u32) and the fiscal sign (u32). An invalid date-time rejects the document. A
// registration-result answer (regResult true) holds the number and the sign after the other
// fields instead.
namespace archivelayout {

constexpr int DT_SIZE = 5;
constexpr int REG_SHORT_SIZE = 47;
constexpr int REREG_SHORT_SIZE = 48;
constexpr int REG_LONG_SIZE = 60;
constexpr int REREG_LONG_SIZE = 64;
constexpr int CLOSE_SIZE = 45;
constexpr int CHECK_SIZE = 19;
constexpr int CYCLE_SIZE = 15;
constexpr int CYCLE_STATE_SIZE = 20;

// Format version codes of the registration layouts.
constexpr quint8 FFD_SHORT = 2;
constexpr quint8 FFD_12 = 4;

struct Header
{
    QDateTime dt;
    quint32 docNumber = 0;
    quint32 fiscalCode = 0;
};

// Registration, re-registration and closing reports.
struct Registration
{
    Header header;
    QString ownerInn;
    QString regNumber;
    quint8 taxes = 0;
    quint8 mode = 0;
    quint8 extFlags = 0;
    QString ofdInn;
    quint8 ffd = FFD_SHORT;
};

struct Check
{
    Header header;
    qint8 receiptType = 0;
    // Kopecks.
    qint64 amount = 0;
};

struct Cycle
{
    Header header;
    quint16 cycle = 0;
};

struct CycleState
{
    Header header;
    quint32 notSendedDocs = 0;
    // Midnight of the 3-byte date; invalid when the date is.
    QDateTime firstNotSendedDocDt;
};

// The 5-byte date-time; invalid when its fields are or when fewer bytes are given.
QDateTime readDt(const QByteArray &bytes);

// Each decoder takes exactly its layout's size and is false for another size or an invalid
// date-time; the registration family is also false for an empty owner's taxpayer number or
// registration number. The record is written only when the decoder is true.

// 47 bytes, format version 2.
bool decodeRegistration(const QByteArray &data, bool regResult, Registration &out);
// 60 bytes, format version 4: then the extended flags and the operator's taxpayer number (one
// that starts with "00000" reads as empty).
bool decodeRegistrationLong(const QByteArray &data, bool regResult, Registration &out);
// 48 bytes: the short registration and a reason byte (after the work mode; before the number
// and the sign of a registration-result answer).
bool decodeReRegistration(const QByteArray &data, bool regResult, Registration &out,
                          quint8 &reason);
// 64 bytes: the long registration and a 32-bit reasons word (last in archive order, before the
// number and the sign of a registration-result answer).
bool decodeReRegistrationLong(const QByteArray &data, bool regResult, Registration &out,
                              quint32 &reasons);
// 45 bytes: the owner's taxpayer number and the registration number; `ffd` is left alone.
bool decodeCloseReport(const QByteArray &data, Registration &out);
bool decodeCheck(const QByteArray &data, Check &out);
bool decodeCycle(const QByteArray &data, Cycle &out);
bool decodeCycleState(const QByteArray &data, CycleState &out);

// A registration-result answer of this size is a re-registration report.
bool isReRegistrationSize(int size);

} // namespace archivelayout

#endif // ARCHIVELAYOUT_H
