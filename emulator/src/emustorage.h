#ifndef EMUSTORAGE_H
#define EMUSTORAGE_H

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>

#include <functional>

class EmuJsonReader;
struct EmuState;

// The emulated fiscal storage's status, counters and queues: what the status, exchange,
// marking and keys commands answer. Tests read and set the fields directly; the state file
// keeps the status, the counters, the queues and the keys status and address.
struct EmuStorage
{
    static constexpr int COUNTERS_SIZE = 354;
    static constexpr int MAX_BLOCK_SIZE = 1024;

    // One message waiting for the operator or the marking service, or one notification made
    // offline.
    struct Message
    {
        quint32 number = 0;
        QDateTime dt;
        QByteArray bytes;
    };

    // 0x32: expiry date, registrations left and made.
    QDate expiry = QDate(2030, 1, 1);
    quint8 regsLeft = 29;
    quint8 regsMade = 1;
    // 0x33: 16 bytes of version and the type byte (0 a debug storage).
    QByteArray version = "emu-fs-1.0";
    quint8 versionType = 1;
    // 0x35.
    QByteArray errorDump = QByteArray::fromHex("0102030405");
    // 0x3A: current and highest format version codes.
    quint8 ffdCurrent = 4;
    quint8 ffdSupported = 4;
    // 0x3B.
    quint16 expiredDays = 1000;
    // 0x3D: documents that still fit, free buffer, and the free marking-code buffer when set.
    quint32 docsLeft = 250000;
    quint32 bufferFree = 1 << 20;
    bool hasLabelBuffer = true;
    quint8 labelBufferFree = 50;
    // 0x3F, 48 bytes.
    QByteArray release = "EMU FS RELEASE 1";
    // 0x10 with the shift flag of the state.
    quint16 cycleNumber = 0;
    quint16 receiptNumber = 0;
    // 0x21 sets it; bit 0 of the 0x20 status.
    bool connected = false;
    // 0x36 per counters type; a type never written answers zeros. The shift number of the
    // reply (its first two bytes) is the archive's current shift, or 0 with countersWithoutShift.
    QMap<quint8, QByteArray> counters;
    bool countersWithoutShift = false;
    // The payment sums of the corrections per counters type, which the 0x36 reply does not
    // carry but the totals of the reports do (1133): for each operation type 1 to 4 the cash,
    // card, prepayment, postpayment and barter sums, 6 bytes each, little-endian.
    static constexpr int CORRECTION_PAYMENTS_SIZE = 4 * 5 * 6;
    QMap<quint8, QByteArray> correctionPayments;

    // The operator's queue, one message per committed document, and the numbers whose ticket
    // came back.
    QList<Message> ofdQueue;
    bool ofdReading = false;
    QList<quint32> ticketed;
    // What 0x26 answers: the operator's code and one record.
    quint8 ticketOfdCode = 0;
    QByteArray ticketRecord = QByteArray::fromHex("b40704000a0b0c0d");
    // Called with the document number of every accepted ticket, on the serving thread with the
    // emulator locked: it must not call the emulator's own locking methods.
    std::function<void(quint32)> onTicket;

    // The marking service's queue and what 0xBF and 0xBA answer.
    QList<Message> notifications;
    bool notificationReading = false;
    QByteArray notificationTicketAnswer = QByteArray(1, '\0');
    quint8 notificationStatus = 0;
    quint8 notificationMemPercent = 0;

    // Marking: the 8-byte label-check state (0xB0), the answer to 0xB0 00 (0x501 when
    // b0Unknown), the 2-byte verdicts of 0xB1 by code, the byte of 0xB2, the request of 0xB5
    // and the answer of 0xB6. With b6Echo set, 0xB6 answers the server's answer it is given:
    // its first byte is the result word, the rest the records, so a fake label server chooses
    // the word.
    QByteArray labelsState = QByteArray(8, '\0');
    bool b0Unknown = false;
    quint8 b0Flag = 0;
    QMap<QByteArray, QByteArray> verdicts;
    // A code of no verdict of its own is accepted (check result 0, reason 1), as a storage
    // with valid check keys answers; a script or the control socket gives the failing ones.
    QByteArray defaultVerdict = QByteArray::fromHex("0001");
    quint8 b2Byte = 0;
    QByteArray b5Request = QByteArray::fromHex("5a5a0001");
    QByteArray b6Answer = QByteArray(1, '\0');
    bool b6Echo = false;
    // The codes the storage checked (0xB1) and did not discard (0xB2 0) since the last 0xB3,
    // kept with the state: a marked item (0x1B7) whose marking-code record (2007) holds another
    // code is refused with 0x53E, as a storage refuses a code it never checked. checking is the
    // code of the last 0xB1, which 0xB2 0 discards.
    QList<QByteArray> checkedCodes;
    QByteArray checking;

    // Keys: status (0x501 when keysStatusUnknown), address (CP866 bytes, a NUL follows), the
    // request of 0xD0, and the replies 0xD1 gives in turn (0 once they are used up).
    bool keysStatusUnknown = false;
    quint8 keysStatus = 0;
    QByteArray keysAddress = "keys.example.org:7790";
    QByteArray keysRequest = QByteArray::fromHex("4b4559530001");
    QList<QPair<quint16, QByteArray>> keysRun;
    // A command answered normally skip more times, then once with this result and data.
    struct Failure
    {
        int skip = 0;
        quint16 result = 0;
        QByteArray data;
    };
    QMap<quint16, Failure> failures;

    // Offline notifications to export (0xD3-0xD6), the one being read, the confirmations.
    QList<Message> offline;
    int offlineIndex = -1;
    QList<QPair<quint32, quint16>> confirmations;

    // A committed document: its message joins the operator's queue.
    void commitDocument(quint32 number, const QDateTime &dt, const QByteArray &message);
    // A committed receipt of operation type 1 to 4: count and total of its block, in every
    // counters type.
    void addReceipt(quint8 operationType, qint64 totalKopecks);

    // Answers a storage command; false for a code this part of the storage does not serve.
    bool execute(quint16 code, const QByteArray &data, const EmuState &state, quint16 &result,
                 QByteArray &reply);
    // The families of execute: status, exchange and counters (0x10 to 0x3F); the marking
    // codes and notifications (0xB0 to 0xBF, 0x1B7); the keys and the offline notifications
    // (0xD0 to 0xD7).
    bool executeStatus(quint16 code, const QByteArray &data, const EmuState &state, quint16 &result,
                       QByteArray &reply);
    bool executeMarking(quint16 code, const QByteArray &data, quint16 &result, QByteArray &reply);
    bool executeKeysAndOffline(quint16 code, const QByteArray &data, quint16 &result,
                               QByteArray &reply);

    QJsonObject toJson() const;
    // The members a state file's storage object holds; those it lacks stay as they are.
    void fromJson(const EmuJsonReader &r);
};

#endif // EMUSTORAGE_H
