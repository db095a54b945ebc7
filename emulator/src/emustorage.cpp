/*
 * Answers the storage commands of the emulated device from the fields of EmuStorage. A command
 * enters through execute, which first looks for a planned failure and then offers the code to
 * three families in turn until one returns true. Refusals travel in result, while a false return
 * means only that no family knows the code. Documents join the operator's queue through
 * commitDocument, are read in blocks and leave when a ticket arrives; the notification queue is
 * read by the same helper. toJson and fromJson carry the lasting part of the fields, and reading
 * positions, scripted answers and planned failures are not among it.
 */
#include "emustorage.h"
#include "emubytes.h"
#include "emucounters.h"
#include "emujsonreader.h"

#include "emustate.h"

#include <QJsonArray>
#include <QtEndian>

namespace {

using emubytes::le;
using emubytes::leAt;

// These go into result while the handler still returns true, since the command was recognised and
// merely refused.
const quint16 CODE_UNKNOWN = 0x501;
const quint16 CODE_WRONG_STATE = 0x502;
const quint16 CODE_NO_DATA = 0x508;
// A marking code that the storage never checked (3Eh).
const quint16 CODE_CODE_NOT_CHECKED = 0x53E;
// The marked-goods data and the marking code in it.
const quint16 TAG_LABEL_DATA = 2007;
const quint16 TAG_LABEL_CODE = 2000;
const int SERIAL_SIZE = 16;
const int VERSION_SIZE = 16;
const int RELEASE_SIZE = 48;

// Used by both toJson and fromJson, so a changed name loses the value from existing state files. A
// field without a key here starts from its initial value after a load.
const char KEY_EXPIRY[] = "expiry";
const char KEY_REGS_LEFT[] = "regsLeft";
const char KEY_REGS_MADE[] = "regsMade";
const char KEY_VERSION[] = "version";
const char KEY_VERSION_TYPE[] = "versionType";
const char KEY_FFD_CURRENT[] = "ffdCurrent";
const char KEY_FFD_SUPPORTED[] = "ffdSupported";
const char KEY_EXPIRED_DAYS[] = "expiredDays";
const char KEY_RELEASE[] = "release";
const char KEY_CYCLE_NUMBER[] = "cycleNumber";
const char KEY_RECEIPT_NUMBER[] = "receiptNumber";
const char KEY_COUNTERS[] = "counters";
const char KEY_COUNTERS_WITHOUT_SHIFT[] = "countersWithoutShift";
const char KEY_CORRECTION_PAYMENTS[] = "correctionPayments";
const char KEY_OFD_QUEUE[] = "ofdQueue";
const char KEY_TICKETED[] = "ticketed";
const char KEY_NOTIFICATIONS[] = "notifications";
const char KEY_OFFLINE[] = "offline";
const char KEY_KEYS_STATUS[] = "keysStatus";
const char KEY_KEYS_ADDRESS[] = "keysAddress";
const char KEY_NUMBER[] = "number";
const char KEY_DT[] = "dt";
const char KEY_BYTES[] = "bytes";
const char KEY_CHECKED_CODES[] = "checkedCodes";
const char KEY_CODE[] = "code";

// Gives exactly size bytes: longer text is cut first, which also keeps the fill count from going
// negative.
QByteArray padded(const QByteArray &text, int size, char fill)
{
    QByteArray out = text.left(size);
    out.append(QByteArray(size - out.size(), fill));
    return out;
}

// Year since 2000, month, day, hour and minute, one byte each: 14 March 2025, 09:30 becomes 19 03
// 0E 09 1E in hexadecimal. A date that does not fit the scheme gives five zeros, so the reply
// around it keeps its length.
QByteArray dateTime5(const QDateTime &dt)
{
    if (!dt.isValid() || dt.date().year() <= 2000)
        return QByteArray(5, '\0');
    QByteArray out;
    out.append(char(dt.date().year() - 2000))
        .append(char(dt.date().month()))
        .append(char(dt.date().day()))
        .append(char(dt.time().hour()))
        .append(char(dt.time().minute()));
    return out;
}

// The queue states of 0x20 and 0xBA: count, first number and its date-time.
QByteArray queueHead(const QList<EmuStorage::Message> &queue)
{
    // An empty queue is described by a default Message, giving a zero count, a zero number and a
    // zero date in the same 11 bytes.
    const EmuStorage::Message head = queue.isEmpty() ? EmuStorage::Message() : queue.first();
    return le(quint16(queue.size())) + le(head.number) + dateTime5(head.dt);
}

// The start, block and end commands of a message read: total length, a slice, the end.
bool readQueue(int step, const QByteArray &data, const QList<EmuStorage::Message> &queue,
               bool &reading, quint16 &result, QByteArray &reply)
{
    // Only the oldest message can be read. It stays in the queue after the reading ends and is
    // removed by the ticket command, so a client may read it again.
    const QByteArray head = queue.isEmpty() ? QByteArray() : queue.first().bytes;
    switch (step) {
    case 0:
        // Starting works on an empty queue too and answers a length of 0.
        reading = true;
        reply = le(quint16(head.size()));
        return true;
    case 1: {
        // A block is served only between the start and end commands.
        if (!reading) {
            result = CODE_WRONG_STATE;
            return true;
        }
        // The request holds a 16-bit offset and then a 16-bit length. For a message of 1500 bytes,
        // offset 1024 and length 1024 give the remaining 476 bytes; an offset past the end gives
        // an empty reply, not an error.
        const int length = qMin(int(leAt<quint16>(data, 2)), EmuStorage::MAX_BLOCK_SIZE);
        reply = head.mid(leAt<quint16>(data, 0), length);
        return true;
    }
    default:
        reading = false;
        return true;
    }
}

// The value of the first record of the tag among raw records (16-bit tag and length,
// little-endian, then the value); found false when there is none.
QByteArray recordValue(const QByteArray &records, quint16 tag, bool &found)
{
    found = false;
    // Needs four bytes for a header; a shorter remainder ends the search.
    for (int at = 0; at + 4 <= records.size();) {
        const quint16 recordTag = leAt<quint16>(records, at);
        const int length = leAt<quint16>(records, at + 2);
        // A record that claims more bytes than remain stops the search, so a truncated value is
        // never returned as found.
        if (at + 4 + length > records.size())
            break;
        if (recordTag == tag) {
            found = true;
            return records.mid(at + 4, length);
        }
        // Moves by at least the four header bytes, so records with an empty value cannot stall the
        // loop.
        at += 4 + length;
    }
    return QByteArray();
}

// Byte records by counters type, as an object of hexadecimal texts keyed by the type.
QJsonObject hexMapToJson(const QMap<quint8, QByteArray> &map)
{
    QJsonObject out;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        out.insert(QString::number(it.key()), QString::fromLatin1(it->toHex()));
    return out;
}

// The array keeps the order of the queue, which matters because the first element is the message
// served next. An invalid date is written as an empty text and reads back as invalid.
QJsonArray messagesToJson(const QList<EmuStorage::Message> &list)
{
    QJsonArray out;
    for (const EmuStorage::Message &m : list) {
        QJsonObject o;
        o.insert(KEY_NUMBER, double(m.number));
        o.insert(KEY_DT, m.dt.isValid() ? m.dt.toString(Qt::ISODate) : QString());
        o.insert(KEY_BYTES, QString::fromLatin1(m.bytes.toHex()));
        out.append(o);
    }
    return out;
}

// Bad members are not reported here; EmuState::fromJson finds them afterwards when it checks its
// reader.
QList<EmuStorage::Message> messagesFromJson(const EmuJsonReader &r, const char *key)
{
    QList<EmuStorage::Message> out;
    for (const EmuJsonReader &o : r.objects(key)) {
        EmuStorage::Message m;
        m.number = o.number<quint32>(KEY_NUMBER);
        m.dt = QDateTime::fromString(o.text(KEY_DT), Qt::ISODate);
        m.bytes = o.bytes(KEY_BYTES);
        out.append(m);
    }
    return out;
}

} // namespace

// Appending at the end leaves the head alone, so a document committed while a client is reading
// does not change the message being read.
void EmuStorage::commitDocument(quint32 number, const QDateTime &dt, const QByteArray &message)
{
    Message m;
    m.number = number;
    m.dt = dt;
    m.bytes = message;
    ofdQueue.append(m);
}

// A shortcut for a receipt known only by its total: the other members of Sums keep their initial
// values.
void EmuStorage::addReceipt(quint8 operationType, qint64 totalKopecks)
{
    emucounters::Sums sums;
    sums.total = totalKopecks;
    emucounters::addReceipt(*this, operationType, sums);
}

bool EmuStorage::execute(quint16 code, const QByteArray &data, const EmuState &state,
                         quint16 &result, QByteArray &reply)
{
    // Cleared for every command, so the handlers set result only to refuse and may leave reply
    // empty.
    result = 0;
    reply.clear();
    const auto failure = failures.find(code);
    if (failure != failures.end()) {
        // With skip 2 the first two commands are answered normally while the count drops to 0, the
        // third gets the planned result, and the fourth is normal again.
        if (failure->skip > 0) {
            --failure->skip;
        } else {
            result = failure->result;
            reply = failure->data;
            // Erased only after its result and data are copied, since the iterator is unusable
            // afterwards. The families are not run for this command, so it changes none of their
            // fields.
            failures.erase(failure);
            return true;
        }
    }
    // Each family answers the codes it knows and leaves the others.
    return executeStatus(code, data, state, result, reply)
           || executeMarking(code, data, result, reply)
           || executeKeysAndOffline(code, data, result, reply);
}

bool EmuStorage::executeStatus(quint16 code, const QByteArray &data, const EmuState &state,
                               quint16 &result, QByteArray &reply)
{
    // Missing data counts as a zero byte: 0x21 without data disconnects, and 0x36 without data
    // asks for counters type 0.
    const char sub = data.isEmpty() ? '\0' : data.at(0);
    switch (code) {
    case 0x10:
        // The shift flag comes from the state but both numbers from the storage's own fields; the
        // shift number in the 0x36 reply is taken from the archive instead.
        reply =
            QByteArray(1, state.cycleOpen ? '\x01' : '\x00') + le(cycleNumber) + le(receiptNumber);
        return true;
    case 0x20: {
        // Bit 0 is the connection and bit 1 a waiting message, so a connected storage with a queue
        // answers 0x03.
        quint8 flags = connected ? 0x01 : 0x00;
        if (!ofdQueue.isEmpty())
            flags |= 0x02;
        reply = QByteArray(1, char(flags)) + QByteArray(1, ofdReading ? '\x01' : '\x00')
                + queueHead(ofdQueue);
        return true;
    }
    case 0x21:
        connected = sub != 0;
        return true;
    case 0x22:
        return readQueue(0, data, ofdQueue, ofdReading, result, reply);
    case 0x23:
        return readQueue(1, data, ofdQueue, ofdReading, result, reply);
    case 0x24:
    case 0x25:
        return readQueue(2, data, ofdQueue, ofdReading, result, reply);
    case 0x26: {
        if (ofdQueue.isEmpty()) {
            result = CODE_NO_DATA;
            return true;
        }
        // The oldest message is taken as the ticketed one; neither the command's data nor the
        // reading flag is looked at. The callback runs after the removal and the recording, so it
        // sees both already done.
        const quint32 number = ofdQueue.takeFirst().number;
        ticketed.append(number);
        if (onTicket)
            onTicket(number);
        reply = QByteArray(1, char(ticketOfdCode)) + ticketRecord;
        return true;
    }
    case 0x31:
        reply = padded(state.serial.toLatin1(), SERIAL_SIZE, ' ');
        return true;
    case 0x32:
        // One byte each, the year counted from 2000: an expiry in 2030 is sent as 30.
        reply.append(char(expiry.year() - 2000))
            .append(char(expiry.month()))
            .append(char(expiry.day()))
            .append(char(regsLeft))
            .append(char(regsMade));
        return true;
    case 0x33:
        reply = padded(version, VERSION_SIZE, '\0') + QByteArray(1, char(versionType));
        return true;
    case 0x35:
        reply = errorDump;
        return true;
    case 0x36: {
        const QByteArray raw = counters.value(quint8(sub));
        // An entry of any other size is answered as zeros, so the reply always has COUNTERS_SIZE
        // bytes.
        reply = raw.size() == COUNTERS_SIZE ? raw : QByteArray(COUNTERS_SIZE, '\0');
        // The first two bytes are overwritten in every reply, so a shift number stored in the
        // counters themselves never reaches the client.
        reply.replace(0, 2, le(countersWithoutShift ? quint16(0) : state.archive.cycle));
        return true;
    }
    case 0x3A:
        reply.append(char(ffdCurrent)).append(char(ffdSupported));
        return true;
    case 0x3B:
        reply = le(expiredDays);
        return true;
    case 0x3D:
        reply = le(docsLeft) + le(bufferFree);
        // The last byte is optional: the reply is 9 bytes with it and 8 without.
        if (hasLabelBuffer)
            reply.append(char(labelBufferFree));
        return true;
    case 0x3F:
        reply = padded(release, RELEASE_SIZE, '\0');
        return true;
    default:
        return false;
    }
}

bool EmuStorage::executeMarking(quint16 code, const QByteArray &data, quint16 &result,
                                QByteArray &reply)
{
    switch (code) {
    case 0xB0:
        // The same code asks two things: without data it reads the label-check state, with data it
        // gets the one-byte flag or the refusal.
        if (data.isEmpty()) {
            reply = padded(labelsState, 8, '\0');
        } else if (b0Unknown) {
            result = CODE_UNKNOWN;
        } else {
            reply = QByteArray(1, char(b0Flag));
        }
        return true;
    case 0xB1: {
        // Byte 1 is the length of the code and the code starts at byte 2: 00 03 41 42 43 gives
        // ABC. The quint8 cast keeps lengths above 127 from turning negative where char is signed.
        // If fewer bytes follow than the length says, those present are taken.
        const QByteArray codeBytes = data.mid(2, data.size() > 1 ? quint8(data.at(1)) : 0);
        reply = verdicts.value(codeBytes, defaultVerdict);
        // The code is recorded whatever its verdict, so a code with a failing verdict still counts
        // as checked for 0x1B7.
        checking = codeBytes;
        if (!checkedCodes.contains(codeBytes))
            checkedCodes.append(codeBytes);
        return true;
    }
    case 0xB2:
        // Only an explicit zero byte discards the code; empty data keeps it.
        if (!data.isEmpty() && data.at(0) == 0 && !checking.isEmpty())
            checkedCodes.removeAll(checking);
        // Forgotten in either case, so a second 0xB2 has nothing to discard until another 0xB1
        // names a code.
        checking.clear();
        reply = QByteArray(1, char(b2Byte));
        return true;
    case 0x1B7: {
        bool found = false;
        // The lookup is nested: record 2007 is found first, then record 2000 inside its value,
        // with found reused for the second step. An item lacking either record is accepted, and
        // only a code that is present but not in checkedCodes is refused.
        const QByteArray labelData = recordValue(data, TAG_LABEL_DATA, found);
        const QByteArray codeBytes =
            found ? recordValue(labelData, TAG_LABEL_CODE, found) : QByteArray();
        if (found && !checkedCodes.contains(codeBytes))
            result = CODE_CODE_NOT_CHECKED;
        return true;
    }
    case 0xB3:
        // The codes checked so far are dropped.
        checkedCodes.clear();
        checking.clear();
        return true;
    // Accepted without any effect or reply data.
    case 0xB7:
        return true;
    case 0xB5:
        reply = b5Request;
        return true;
    case 0xB6:
        reply = b6Echo ? data : b6Answer;
        return true;
    case 0xBA:
        // Status byte, the 11 bytes of the queue head and the memory percentage make 13 bytes.
        reply = QByteArray(1, char(notificationStatus)) + queueHead(notifications)
                + QByteArray(1, char(notificationMemPercent));
        return true;
    case 0xBB:
        return readQueue(0, data, notifications, notificationReading, result, reply);
    case 0xBC:
        return readQueue(1, data, notifications, notificationReading, result, reply);
    case 0xBD:
    case 0xBE:
        return readQueue(2, data, notifications, notificationReading, result, reply);
    case 0xBF:
        if (notifications.isEmpty()) {
            result = CODE_NO_DATA;
            return true;
        }
        // Unlike the operator's ticket in 0x26, the number of the removed message is not recorded
        // and no callback runs.
        notifications.removeFirst();
        reply = notificationTicketAnswer;
        return true;
    default:
        return false;
    }
}

bool EmuStorage::executeKeysAndOffline(quint16 code, const QByteArray &data, quint16 &result,
                                       QByteArray &reply)
{
    const char sub = data.isEmpty() ? '\0' : data.at(0);
    switch (code) {
    case 0xD0:
        reply = keysRequest;
        return true;
    case 0xD1:
        // Each call uses up one scripted reply. Once the list is empty, the zero result and empty
        // reply set by execute stand.
        if (!keysRun.isEmpty()) {
            const QPair<quint16, QByteArray> next = keysRun.takeFirst();
            result = next.first;
            reply = next.second;
        }
        return true;
    case 0xD3: {
        const Message first = offline.isEmpty() ? Message() : offline.first();
        // An index of -1 means no reading has begun, so all entries count as left; the one being
        // read is counted as well. With three entries and index 1, two are left and the session
        // number is that of the second.
        const int left = int(offline.size()) - qMax(offlineIndex, 0);
        const Message session =
            offlineIndex >= 0 && offlineIndex < offline.size() ? offline.at(offlineIndex) : first;
        // The lower bound of 0 matters once 0xD4 has run past the end: three entries and index 4
        // would give -1, which as a 16-bit number is 65535.
        reply = le(quint16(offline.size())) + le(first.number) + le(quint16(qMax(left, 0)))
                + le(session.number);
        return true;
    }
    case 0xD4:
        // Zero starts again at the first entry and any other value moves on. From -1 moving on
        // also lands on the first entry. Past the end the index keeps growing, and each call
        // answers no data until a zero restarts it or a confirmation resets it.
        offlineIndex = sub == 0 ? 0 : offlineIndex + 1;
        if (offlineIndex >= offline.size()) {
            result = CODE_NO_DATA;
            return true;
        }
        reply = le(quint16(offline.at(offlineIndex).bytes.size()))
                + le(offline.at(offlineIndex).number);
        return true;
    case 0xD5: {
        // There is no current entry before the first 0xD4, after running past the end, or after a
        // confirmation, and block reads are refused then.
        if (offlineIndex < 0 || offlineIndex >= offline.size()) {
            result = CODE_WRONG_STATE;
            return true;
        }
        const int length = qMin(int(leAt<quint16>(data, 2)), MAX_BLOCK_SIZE);
        reply = offline.at(offlineIndex).bytes.mid(leAt<quint16>(data, 0), length);
        return true;
    }
    case 0xD6:
        if (sub == 0) {
            const Message first = offline.isEmpty() ? Message() : offline.first();
            reply = le(quint16(offline.size())) + le(first.number);
        } else {
            // Byte 0 selects confirming, the number takes bytes 1 to 4 and a 16-bit value follows
            // at byte 5. The confirmation is recorded even if no entry has that number.
            const quint32 number = leAt<quint32>(data, 1);
            confirmations.append(qMakePair(number, leAt<quint16>(data, 5)));
            for (int i = 0; i < offline.size(); ++i) {
                if (offline.at(i).number == number) {
                    offline.removeAt(i);
                    break;
                }
            }
            // Removing an entry shifts those after it, so the old position could point at a
            // different one; the next 0xD4 starts from the first again.
            offlineIndex = -1;
        }
        return true;
    case 0xD7:
        if (sub == 0) {
            if (keysStatusUnknown)
                result = CODE_UNKNOWN;
            else
                reply = QByteArray(1, char(keysStatus));
        } else {
            // The terminator is added here, so keysAddress itself is kept without it.
            reply = keysAddress + QByteArray(1, '\0');
        }
        return true;
    default:
        return false;
    }
}

QJsonObject EmuStorage::toJson() const
{
    QJsonObject o;
    o.insert(KEY_EXPIRY, expiry.toString(Qt::ISODate));
    o.insert(KEY_REGS_LEFT, int(regsLeft));
    o.insert(KEY_REGS_MADE, int(regsMade));
    // Latin-1 maps every byte to one character and back, so text that is not ASCII, such as the
    // CP866 address below, survives the round trip.
    o.insert(KEY_VERSION, QString::fromLatin1(version));
    o.insert(KEY_VERSION_TYPE, int(versionType));
    o.insert(KEY_FFD_CURRENT, int(ffdCurrent));
    o.insert(KEY_FFD_SUPPORTED, int(ffdSupported));
    o.insert(KEY_EXPIRED_DAYS, int(expiredDays));
    o.insert(KEY_RELEASE, QString::fromLatin1(release));
    o.insert(KEY_CYCLE_NUMBER, int(cycleNumber));
    o.insert(KEY_RECEIPT_NUMBER, int(receiptNumber));
    o.insert(KEY_COUNTERS, hexMapToJson(counters));
    o.insert(KEY_COUNTERS_WITHOUT_SHIFT, countersWithoutShift);
    if (!correctionPayments.isEmpty())
        o.insert(KEY_CORRECTION_PAYMENTS, hexMapToJson(correctionPayments));
    o.insert(KEY_OFD_QUEUE, messagesToJson(ofdQueue));
    QJsonArray numbers;
    for (const quint32 n : ticketed)
        numbers.append(double(n));
    o.insert(KEY_TICKETED, numbers);
    o.insert(KEY_NOTIFICATIONS, messagesToJson(notifications));
    o.insert(KEY_OFFLINE, messagesToJson(offline));
    o.insert(KEY_KEYS_STATUS, int(keysStatus));
    o.insert(KEY_KEYS_ADDRESS, QString::fromLatin1(keysAddress));
    // Each code is wrapped in an object because fromJson reads the list through objects(), and is
    // written in hexadecimal since it may hold arbitrary bytes.
    if (!checkedCodes.isEmpty()) {
        QJsonArray codes;
        for (const QByteArray &code : checkedCodes)
            codes.append(QJsonObject{{KEY_CODE, QString::fromLatin1(code.toHex())}});
        o.insert(KEY_CHECKED_CODES, codes);
    }
    return o;
}

void EmuStorage::fromJson(const EmuJsonReader &r)
{
    // A text that is no date leaves the present expiry in place instead of reporting an error.
    const QDate date = QDate::fromString(r.text(KEY_EXPIRY), Qt::ISODate);
    if (date.isValid())
        expiry = date;
    // The present value is the fallback for an absent key, so the initial values in the struct
    // serve as defaults for older or shorter files.
    regsLeft = r.number(KEY_REGS_LEFT, regsLeft);
    regsMade = r.number(KEY_REGS_MADE, regsMade);
    version = r.text(KEY_VERSION, QString::fromLatin1(version)).toLatin1();
    versionType = r.number(KEY_VERSION_TYPE, versionType);
    ffdCurrent = r.number(KEY_FFD_CURRENT, ffdCurrent);
    ffdSupported = r.number(KEY_FFD_SUPPORTED, ffdSupported);
    expiredDays = r.number(KEY_EXPIRED_DAYS, expiredDays);
    release = r.text(KEY_RELEASE, QString::fromLatin1(release)).toLatin1();
    cycleNumber = r.number(KEY_CYCLE_NUMBER, cycleNumber);
    receiptNumber = r.number(KEY_RECEIPT_NUMBER, receiptNumber);
    // Merges by counters type: a type in the file replaces the entry held, and other types already
    // present stay.
    counters.insert(r.bytesByNumber<quint8>(KEY_COUNTERS));
    countersWithoutShift = r.flag(KEY_COUNTERS_WITHOUT_SHIFT);
    correctionPayments.insert(r.bytesByNumber<quint8>(KEY_CORRECTION_PAYMENTS));
    ofdQueue = messagesFromJson(r, KEY_OFD_QUEUE);
    ticketed = r.numbers<quint32>(KEY_TICKETED);
    notifications = messagesFromJson(r, KEY_NOTIFICATIONS);
    offline = messagesFromJson(r, KEY_OFFLINE);
    keysStatus = r.number(KEY_KEYS_STATUS, keysStatus);
    keysAddress = r.text(KEY_KEYS_ADDRESS, QString::fromLatin1(keysAddress)).toLatin1();
    const QList<EmuJsonReader> codes = r.objects(KEY_CHECKED_CODES);
    // An empty list leaves the present codes alone; a filled one replaces them entirely rather
    // than adding to them.
    if (!codes.isEmpty()) {
        checkedCodes.clear();
        for (const EmuJsonReader &o : codes)
            checkedCodes.append(o.bytes(KEY_CODE));
    }
}
