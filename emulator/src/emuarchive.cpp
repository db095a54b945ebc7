/*
 * Emulates the document archive of a fiscal storage as a command interpreter over an EmuState. A
 * document is opened by a start command, gathers raw TLV records through 0x07, and is numbered,
 * signed and stored by the matching commit, or dropped by 0x06; one document at most is open,
 * marked by a nonzero openType. The phase and the shift flag decide which starts are accepted.
 * Read commands answer from the stored documents and registrations, with 0x45 setting the position
 * that 0x46 then advances. makeFixture() builds a sample archive by playing the same commands, and
 * toJson() and fromJson() carry the archive, including a half-made document, across a save.
 */
#include "emuarchive.h"
#include "emubytes.h"
#include "emujsonreader.h"

#include "emustate.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QTextCodec>
#include <QtEndian>

#include <utility>

namespace {

using emubytes::field;
using emubytes::le;
using emubytes::record;
using emubytes::vln;

// Start commands and the reads 0x40, 0x41, 0x43, 0x105 and 0x106 carry this many leading bytes
// that are skipped; 0x07, the commits, 0x44 and 0x45 have no such prefix.
const int PREFIX_SIZE = 5;
const int DT_SIZE = 5;
const int INN_SIZE = 12;
const int REG_NUMBER_SIZE = 20;
// 5 date bytes, 12 for the INN, 20 for the registration number, 3 single bytes and 12 for the
// second INN make 52.
const int REGISTRATION_COMMIT_SIZE = 52;
const int REASONS_SIZE = 4;
// 5 date bytes, 1 operation type and 5 bytes of total.
const int RECEIPT_COMMIT_SIZE = 11;
const int FS_CLOSE_COMMIT_SIZE = 25;
const int TICKET_SIGN_SIZE = 18;
// A 16-bit tag followed by a 16-bit length. The length counts the value alone, so a whole record
// takes 4 bytes more.
const int TLV_HEAD_SIZE = 4;
const char CLEAN_KEY = 0x16;
const quint8 MODE_ENCRYPTION = 0x01;
const quint8 MODE_OFFLINE = 0x02;
const quint8 MODE_AUTO = 0x04;
const quint8 PHASE_FRESH = 1;
// start() compares phases by order, not just by equality: a phase above this one refuses every new
// document.
const quint8 PHASE_FISCAL = 3;
const quint8 PHASE_CLOSED = 7;
const quint8 FFD_VERSION = 4;
const quint16 KEYS_RESOURCE = 365;
const char REGISTER_VERSION[] = "EMU 1.0";

// These names are the saved format, shared by toJson() and fromJson(); a state saved under a
// former name would no longer be found after a rename. "records" serves both documents and
// registrations.
const char KEY_DOCUMENTS[] = "documents";
const char KEY_REGISTRATIONS[] = "registrations";
const char KEY_REGISTRATIONS_LEFT[] = "registrationsLeft";
const char KEY_CYCLE[] = "cycle";
const char KEY_RECEIPTS_IN_CYCLE[] = "receiptsInCycle";
const char KEY_REGISTER_SERIAL[] = "registerSerial";
const char KEY_OPEN_TYPE[] = "openType";
const char KEY_OPEN_START[] = "openStart";
const char KEY_OPEN_DT[] = "openDt";
const char KEY_OPEN_PRINT[] = "openPrint";
const char KEY_OPEN_KIND[] = "openKind";
const char KEY_OPEN_RECORDS[] = "openRecords";
const char KEY_NUMBER[] = "number";
const char KEY_TYPE[] = "type";
const char KEY_DT[] = "dt";
const char KEY_FISCAL_SIGN[] = "fiscalSign";
const char KEY_BODY[] = "body";
const char KEY_RECORDS[] = "records";
const char KEY_TICKET[] = "ticket";
const char KEY_DOC_NUMBER[] = "docNumber";
const char KEY_REPORT[] = "report";

// The storage keeps its clock readings without a zone; they are held here labelled UTC.
QDateTime fromDtBytes(const QByteArray &bytes)
{
    if (bytes.size() < DT_SIZE)
        return QDateTime();
    const QDate date(2000 + quint8(bytes.at(0)), quint8(bytes.at(1)), quint8(bytes.at(2)));
    const QTime time(quint8(bytes.at(3)), quint8(bytes.at(4)));
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

QByteArray toDtBytes(const QDateTime &dt)
{
    // An invalid date becomes five zero bytes. Reading them back gives an invalid date again,
    // since month 0 does not exist.
    if (!dt.isValid() || dt.date().year() <= 2000)
        return QByteArray(DT_SIZE, '\0');
    QByteArray out;
    out.append(char(dt.date().year() - 2000)).append(char(dt.date().month()));
    out.append(char(dt.date().day())).append(char(dt.time().hour()));
    out.append(char(dt.time().minute()));
    return out;
}

QByteArray toDateBytes(const QDateTime &dt)
{
    return toDtBytes(dt).left(3);
}

QByteArray flagRecord(quint16 tag, bool value)
{
    // Callers pass results such as mode & MODE_AUTO; the bool parameter turns any nonzero mask
    // result into 1.
    return record(tag, QByteArray(1, value ? char(1) : char(0)));
}

QDateTime nowUtcLabelled()
{
    const QDateTime now = QDateTime::currentDateTime();
    // The local clock reading is relabelled, not converted: 15:42:37 in a UTC+3 zone becomes 15:42
    // UTC. Seconds are dropped because the five-byte form has no room for them.
    return QDateTime(now.date(), QTime(now.time().hour(), now.time().minute()), Qt::UTC);
}

// A fiscal sign that depends on the storage, the number and the records, never 0.
quint32 signOf(const QString &serial, quint32 number, const QByteArray &records)
{
    // The same serial, number and records give the same sign. The commit date is not fed in as
    // such, which lets setRegistrationDt() move a date without recomputing the sign.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(serial.toLatin1());
    hash.addData(le(number));
    hash.addData(records);
    const quint32 sign = qFromLittleEndian<quint32>(hash.result().constData());
    return sign == 0 ? 1 : sign;
}

// Gives the document type to store for a start code. The result 0 for an unknown code would also
// mean that no document is open, so a new start code needs its own case here.
quint8 typeOfStart(quint16 start, quint8 kind)
{
    switch (start) {
    case 0xA2:
        return kind == 0 ? 1 : 11;
    case 0x11:
        return 2;
    case 0x13:
        return 5;
    case 0x15:
        return 3;
    case 0x17:
        return 31;
    case 0x18:
        return 21;
    case 0x04:
        return 6;
    default:
        return 0;
    }
}

bool commitMatches(quint16 commit, quint16 start)
{
    switch (commit) {
    case 0xA3:
        return start == 0xA2;
    case 0x12:
        return start == 0x11;
    case 0x14:
        return start == 0x13;
    case 0x16:
        // One commit code ends both a receipt (0x15) and a correction (0x17); the other commits
        // have a single start each.
        return start == 0x15 || start == 0x17;
    case 0x19:
        return start == 0x18;
    case 0x05:
        return start == 0x04;
    default:
        return false;
    }
}

// Used by both cancelling and committing. It wipes the print flag and records too, so a caller
// that still needs them must copy them first.
void closeOpen(EmuState &state)
{
    EmuArchive &a = state.archive;
    a.openType = 0;
    a.openStart = 0;
    a.openDt = QDateTime();
    a.openPrint = false;
    a.openKind = 0;
    a.openRecords.clear();
    state.currentDocument = 0;
}

// Opens a document after checking length, kind, phase and shift. No field is written until the
// checks have passed, so a refused start leaves the state as it was.
quint16 start(EmuState &state, quint16 code, const QByteArray &data)
{
    EmuArchive &a = state.archive;
    const QByteArray params = data.mid(PREFIX_SIZE);
    // At least one byte must follow the prefix, because params.at(0) is read below for 0xA2 and
    // 0x04.
    if (data.size() < PREFIX_SIZE + 1)
        return EmuArchive::CODE_BAD_REQUEST;
    const quint8 kind = code == 0xA2 ? quint8(params.at(0)) : 0;
    if (code == 0xA2 && kind > 2)
        return EmuArchive::CODE_BAD_REQUEST;
    if (state.phase > PHASE_FISCAL || a.openType != 0)
        return EmuArchive::CODE_WRONG_PHASE;
    // Before the first registration only 0xA2 of kind 0 may start. Once fiscal, kind 0 is refused
    // and kinds 1 and 2 re-register. 0x18 is in neither shift list, so it is accepted with the
    // shift open or closed.
    if (state.phase != PHASE_FISCAL) {
        if (code != 0xA2 || kind != 0)
            return EmuArchive::CODE_WRONG_PHASE;
    } else {
        const bool needsCycle = code == 0x13 || code == 0x15 || code == 0x17;
        const bool needsNoCycle = code == 0x11 || code == 0x04;
        if ((code == 0xA2 && kind == 0) || (needsCycle && !state.cycleOpen)
            || (needsNoCycle && state.cycleOpen))
            return EmuArchive::CODE_WRONG_PHASE;
    }
    a.openType = typeOfStart(code, kind);
    a.openStart = code;
    a.openKind = kind;
    a.openRecords.clear();
    // The print flag sits at a different place per command: byte 2 for 0xA2, byte 0 for 0x04, and
    // byte 5, right after the date, for the others. The first two leave openDt unset because their
    // date arrives with the commit.
    if (code == 0xA2) {
        a.openPrint = params.size() > 2 && params.at(2) != 0;
    } else if (code == 0x04) {
        a.openPrint = params.at(0) != 0;
    } else {
        a.openDt = fromDtBytes(params);
        a.openPrint = params.size() > DT_SIZE && params.at(DT_SIZE) != 0;
    }
    state.currentDocument = a.openType;
    return 0;
}

// The parameters a registration commit carries, as records, and the report fields.
struct RegistrationCommit
{
    QDateTime dt;
    QByteArray fields; // taxpayer INN to OFD INN, 47 bytes
    QByteArray reasons; // 4 bytes or empty
};

// The conditions of use (tag 1290) that the storage forms from bits 3 to 7 of the mode byte
// and from the extended mode byte.
quint32 conditionsOfUse(quint8 mode, quint8 extMode)
{
    static const quint32 FROM_MODE[8] = {0, 0, 0, 0x200, 0x4, 0x20, 0x8000, 0x10000};
    // Bit 3 is the printer of a vending machine.
    static const quint32 FROM_EXT_MODE[8] = {0x40,  0x400,  0x800,  0x2,
                                             0x100, 0x1000, 0x2000, 0x4000};
    // The first table has zeros for bits 0 to 2 because those bits become records 1056, 1002 and
    // 1001 instead. Example: mode 0x28 has bits 3 and 5, giving 0x200 | 0x20, and extended mode
    // 0x01 adds 0x40, so the result is 0x260.
    quint32 flags = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if (mode & (1u << bit))
            flags |= FROM_MODE[bit];
        if (extMode & (1u << bit))
            flags |= FROM_EXT_MODE[bit];
    }
    return flags;
}

QByteArray registrationRecords(const EmuArchive &a, const RegistrationCommit &c)
{
    const QByteArray &f = c.fields;
    // Layout of the 47 bytes: INN at 0, registration number at 12, tax byte at 32, mode at 33,
    // extended mode at 34, second INN at 35. commit() has checked the length before calling, so
    // these indexes are in range.
    const quint8 mode = quint8(f.at(INN_SIZE + REG_NUMBER_SIZE + 1));
    QByteArray out = record(1013, a.registerSerial.toLatin1());
    out += record(1188, REGISTER_VERSION);
    out += record(1189, QByteArray(1, char(FFD_VERSION)));
    out += record(1190, QByteArray(1, char(FFD_VERSION)));
    out += record(1209, QByteArray(1, char(FFD_VERSION)));
    out += record(1213, le(KEYS_RESOURCE));
    out += record(1018, f.left(INN_SIZE));
    out += record(1037, f.mid(INN_SIZE, REG_NUMBER_SIZE));
    out += record(1062, f.mid(INN_SIZE + REG_NUMBER_SIZE, 1));
    out += flagRecord(1001, mode & MODE_AUTO);
    out += flagRecord(1002, mode & MODE_OFFLINE);
    out += flagRecord(1056, mode & MODE_ENCRYPTION);
    out += record(1290, le(conditionsOfUse(mode, quint8(f.at(INN_SIZE + REG_NUMBER_SIZE + 2)))));
    out += record(1017, f.mid(INN_SIZE + REG_NUMBER_SIZE + 3, INN_SIZE));
    if (!c.reasons.isEmpty())
        out += record(1205, c.reasons);
    return out;
}

// Ends the open document in two passes. The first switch checks lengths and reads the commit's
// parameters, and it can refuse with the document still open for another commit or a cancel. The
// second one changes counters and phase and builds body and reply; nothing after it fails, so a
// document is stored whole or not at all.
quint16 commit(EmuState &state, QStringList &printJournal, quint16 code, const QByteArray &data,
               QByteArray &reply)
{
    EmuArchive &a = state.archive;
    if (a.openType == 0 || !commitMatches(code, a.openStart))
        return EmuArchive::CODE_WRONG_PHASE;
    QDateTime dt = a.openDt;
    RegistrationCommit reg;
    switch (code) {
    case 0xA3:
        if (data.size() != REGISTRATION_COMMIT_SIZE
            && data.size() != REGISTRATION_COMMIT_SIZE + REASONS_SIZE)
            return EmuArchive::CODE_BAD_REQUEST;
        reg.dt = fromDtBytes(data);
        reg.fields = data.mid(DT_SIZE, REGISTRATION_COMMIT_SIZE - DT_SIZE);
        // Empty when the commit has exactly 52 bytes, four bytes when it has 56.
        reg.reasons = data.mid(REGISTRATION_COMMIT_SIZE);
        dt = reg.dt;
        break;
    case 0x16:
        if (data.size() != RECEIPT_COMMIT_SIZE)
            return EmuArchive::CODE_BAD_REQUEST;
        dt = fromDtBytes(data);
        break;
    case 0x05:
        if (data.size() != FS_CLOSE_COMMIT_SIZE)
            return EmuArchive::CODE_BAD_REQUEST;
        dt = fromDtBytes(data);
        break;
    default:
        break;
    }
    // Covers both an unreadable date in the commit and one in the start command.
    if (!dt.isValid())
        dt = nowUtcLabelled();

    EmuDocument doc;
    doc.number = state.lastDocument + 1;
    doc.type = a.openType;
    doc.dt = dt;
    // What the host sent is kept apart from what the storage adds, because the sign is computed
    // over it and the receipt branch looks in it for records already supplied.
    QByteArray received = a.openRecords;
    // Must precede signOf(), so that the sign covers the registration parameters as well.
    if (code == 0xA3)
        received += registrationRecords(a, reg);
    doc.fiscalSign = signOf(state.serial, doc.number, received);
    const QByteArray head = toDtBytes(dt) + le(doc.number) + le(doc.fiscalSign);
    const QByteArray signResult = le(doc.number) + le(doc.fiscalSign);
    // Date, number, serial and sign are appended after signing, since the sign cannot cover
    // itself. 1012 holds the seconds of the UTC-labelled reading, so it encodes the wall clock
    // with no zone shift.
    doc.records = received + record(1012, le(quint32(dt.toSecsSinceEpoch())))
                  + record(1040, le(doc.number)) + record(1041, state.serial.toLatin1())
                  + record(1077, le(doc.fiscalSign));

    switch (code) {
    case 0xA3: {
        const bool reRegistration = doc.type == 11;
        // A re-registration without reasons gets four zero bytes, which keeps its body and report
        // at one length. A first registration never has them in body or report, though reasons it
        // was sent still appear as record 1205.
        QByteArray reasons = reg.reasons.isEmpty() ? QByteArray(REASONS_SIZE, '\0') : reg.reasons;
        doc.body = head + reg.fields + (reRegistration ? reasons : QByteArray());
        EmuRegistration r;
        r.docNumber = doc.number;
        r.report =
            toDtBytes(dt) + reg.fields + (reRegistration ? reasons : QByteArray()) + signResult;
        r.records = doc.records;
        a.registrations << r;
        --a.registrationsLeft;
        // The lifetime record (0x32) counts every registration, kept with the state.
        state.storage.regsMade = quint8(a.registrations.size());
        // Clamped because a negative count would wrap in the cast: -1 would read as 255.
        state.storage.regsLeft = quint8(qMax(a.registrationsLeft, 0));
        if (!reRegistration)
            state.phase = PHASE_FISCAL;
        reply = signResult;
        break;
    }
    case 0x12:
    case 0x14:
        // Only opening moves the shift number, so the closing document reports the number its
        // opening set. The receipt count restarts here and the first receipt becomes 1.
        if (code == 0x12) {
            ++a.cycle;
            a.receiptsInCycle = 0;
        }
        state.cycleOpen = code == 0x12;
        doc.records += record(1038, le(quint32(a.cycle)));
        doc.body = head + le(a.cycle);
        reply = le(a.cycle) + signResult;
        if (code == 0x14)
            reply.append(char(0));
        break;
    case 0x16:
        ++a.receiptsInCycle;
        // The shift and the receipt's number in it, as the storage adds them.
        doc.records +=
            record(1038, le(quint32(a.cycle))) + record(1042, le(quint32(a.receiptsInCycle)));
        // The operation type (1054) and the total (1020) the storage keeps from the commit and
        // answers on a read of the document; records that carry them already keep their own.
        if (EmuArchive::findRecord(received, 1054).isEmpty())
            doc.records += record(1054, data.mid(DT_SIZE, 1));
        // The total comes as five bytes, lowest first, and is stored in the variable-length form
        // of vln(). The body below keeps the same six bytes of type and total as they arrived.
        if (EmuArchive::findRecord(received, 1020).isEmpty())
            doc.records += record(1020, vln(field<quint64>(data.mid(DT_SIZE + 1, 5), 0)));
        doc.body = head + data.mid(DT_SIZE, 1 + 5);
        reply = le(a.receiptsInCycle) + signResult;
        break;
    case 0x19: {
        // Counts documents without a ticket and takes the date of the first one met. The report
        // itself is not stored yet and so is not counted. In the fixture the tickets are set only
        // at the end, so its report, document 6, counts documents 1 to 5.
        quint32 notSent = 0;
        QDateTime first;
        for (const EmuDocument &d : std::as_const(a.documents)) {
            if (!d.ticket.isEmpty())
                continue;
            if (notSent++ == 0)
                first = d.dt;
        }
        doc.body = head + le(notSent) + toDateBytes(first);
        // With nothing unsent, first stays invalid and the last three bytes are zeros.
        reply = signResult + le(notSent) + toDateBytes(first);
        break;
    }
    case 0x05: {
        // The latest registration's report begins with five date bytes, so the owner's INN starts
        // at offset 5.
        const QByteArray ownerInn = a.registrations.isEmpty()
                                        ? QByteArray(INN_SIZE, '0')
                                        : a.registrations.last().report.mid(DT_SIZE, INN_SIZE);
        doc.body = head + ownerInn + data.mid(DT_SIZE, REG_NUMBER_SIZE);
        // This phase is above PHASE_FISCAL, so start() refuses new documents from now on, while
        // the read commands do not look at the phase.
        state.phase = PHASE_CLOSED;
        reply = signResult;
        break;
    }
    default:
        break;
    }
    // Copied now because closeOpen() clears it.
    const bool print = a.openPrint;
    a.documents.insert(doc.number, doc);
    state.lastDocument = doc.number;
    state.lastDocumentDt = dt;
    closeOpen(state);
    if (print)
        printJournal << QStringLiteral("document:%1").arg(doc.number);
    // Called last, when the document is stored and the open one is closed, so a listener that
    // looks at the state finds it settled.
    if (a.documentCommitted)
        a.documentCommitted(doc.number, doc.records);
    return 0;
}

// The next whole records of the document being read, at most a block but never none.
QByteArray nextBlock(EmuArchive &a)
{
    const QByteArray records = a.documents.value(a.readNumber).records;
    QByteArray block;
    int offset = a.readOffset;
    while (offset + TLV_HEAD_SIZE <= records.size()) {
        const int size = TLV_HEAD_SIZE + field<quint16>(records, offset + 2);
        // The limit is tested only once the block holds something, so a record larger than a block
        // still goes out alone instead of stalling the read. With a limit of 1000, records of 600
        // and 500 bytes would go in two blocks.
        if (!block.isEmpty() && block.size() + size > EmuArchive::TLV_BLOCK_SIZE)
            break;
        block += records.mid(offset, size);
        offset += size;
    }
    // The next call starts at the record that did not fit. At the end of the records the block
    // comes back empty, which read() uses as its end signal.
    a.readOffset = offset;
    return block;
}

quint16 read(EmuArchive &a, QStringList &printJournal, quint16 code, const QByteArray &data,
             QByteArray &reply)
{
    const QByteArray params = data.mid(PREFIX_SIZE);
    switch (code) {
    case 0x40:
    case 0x41:
    case 0x105: {
        const quint32 number = field<quint32>(params, 0);
        const auto it = a.documents.constFind(number);
        // A number cut short is answered like an unknown one, with no data.
        if (params.size() < 4 || it == a.documents.constEnd())
            return EmuArchive::CODE_NO_DATA;
        if (code == 0x41 && it->ticket.isEmpty())
            return EmuArchive::CODE_NO_DATA;
        // 0x105 exists to print: it goes to the journal whatever the parameters say and leaves the
        // reply empty. The other two print only if the byte after the number is set.
        const bool print = code == 0x105 || (params.size() > 4 && params.at(4) != 0);
        if (code == 0x41)
            reply = it->ticket;
        else if (code == 0x40)
            reply = QByteArray(1, char(it->type)) + char(it->ticket.isEmpty() ? 0 : 1) + it->body;
        if (print)
            printJournal << QStringLiteral("%1:%2")
                                .arg(code == 0x41 ? QStringLiteral("ticket")
                                                  : QStringLiteral("document"))
                                .arg(number);
        return 0;
    }
    case 0x43: {
        if (params.isEmpty())
            return EmuArchive::CODE_BAD_REQUEST;
        // Ordinals count from 1, and without one the latest registration is meant. The same rule
        // holds for 0x106 and 0x44.
        const int number = params.size() > 1 ? quint8(params.at(1)) : a.registrations.size();
        if (number < 1 || number > a.registrations.size())
            return EmuArchive::CODE_NO_DATA;
        reply = a.registrations.at(number - 1).report;
        if (params.at(0) != 0)
            printJournal << QStringLiteral("registration:%1").arg(number);
        return 0;
    }
    case 0x106: {
        // The ordinal byte is optional: without it the latest registration is printed.
        const int number = params.isEmpty() ? a.registrations.size() : quint8(params.at(0));
        if (number < 1 || number > a.registrations.size())
            return EmuArchive::CODE_NO_DATA;
        printJournal << QStringLiteral("registration-tlv:%1").arg(number);
        return 0;
    }
    case 0x44: {
        if (data.size() != 2 && data.size() != 3)
            return EmuArchive::CODE_BAD_REQUEST;
        // The tag is the last two bytes and the ordinal an optional byte before it: three bytes
        // holding 2 and 1013 ask the second registration for record 1013, two bytes ask the latest
        // one.
        const int number = data.size() == 3 ? quint8(data.at(0)) : a.registrations.size();
        const quint16 tag = field<quint16>(data, data.size() - 2);
        if (number < 1 || number > a.registrations.size())
            return EmuArchive::CODE_NO_DATA;
        reply = EmuArchive::findRecord(a.registrations.at(number - 1).records, tag);
        // A record found has at least its four-byte head, even with no value, so an empty reply
        // can only mean that the tag is absent.
        return reply.isEmpty() ? EmuArchive::CODE_NO_DATA : quint16(0);
    }
    case 0x45: {
        const quint32 number = field<quint32>(data, 0);
        const auto it = a.documents.constFind(number);
        if (data.size() != 4 || it == a.documents.constEnd())
            return EmuArchive::CODE_NO_DATA;
        // Starting a read replaces any read in progress, as there is a single position. The reply
        // tells the type and total size of the records that 0x46 will then hand out.
        a.readNumber = number;
        a.readOffset = 0;
        reply = le(quint16(it->type)) + le(quint16(it->records.size()));
        return 0;
    }
    case 0x46:
        if (a.readOffset < 0)
            return EmuArchive::CODE_NO_DATA;
        reply = nextBlock(a);
        if (reply.isEmpty()) {
            // A negative offset means that no read is under way, so further 0x46 commands get no
            // data until another 0x45.
            a.readOffset = -1;
            return EmuArchive::CODE_NO_DATA;
        }
        return 0;
    default:
        return EmuArchive::CODE_BAD_REQUEST;
    }
}

QJsonValue hexValue(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

QJsonValue dtValue(const QDateTime &dt)
{
    // An invalid date is saved as an empty string, which fromDtValue() turns back into an invalid
    // date.
    return dt.isValid() ? dt.toString(Qt::ISODate) : QString();
}

QDateTime fromDtValue(const QString &text)
{
    QDateTime dt = QDateTime::fromString(text, Qt::ISODate);
    // setTimeSpec() changes the label and keeps the clock digits, so a text without a zone is not
    // shifted by the local offset.
    if (dt.isValid())
        dt.setTimeSpec(Qt::UTC);
    return dt;
}

// ---- The archive fixture

const int FIXTURE_SIGN_SIZE = 18;
const quint8 FIXTURE_REREGISTRATION_KIND = 2;
const quint32 FIXTURE_REREGISTRATION_REASONS = 0x00000002;

QByteArray textRecord(quint16 tag, const QString &text)
{
    QTextCodec *codec = QTextCodec::codecForName("IBM 866");
    // If Qt offers no such codec the record is still made, but Latin-1 cannot hold Cyrillic text.
    return record(tag, codec ? codec->fromUnicode(text) : text.toLatin1());
}

QByteArray byteRecord(quint16 tag, quint8 value)
{
    return record(tag, QByteArray(1, char(value)));
}

QByteArray spacePadded(const QString &text, int size)
{
    // The result has exactly size bytes, because registration fields are read by fixed offsets: a
    // 10-digit INN gets two spaces to fill 12, and longer text is cut.
    QByteArray out = text.toLatin1().left(size);
    out.append(QByteArray(size - out.size(), ' '));
    return out;
}

// Runs a command of the storage on the fixture's state; the reply is not needed.
quint16 fixtureCommand(EmuState &state, quint16 code, const QByteArray &data)
{
    // The journal and reply are thrown away, so building the fixture prints nothing.
    QStringList journal;
    quint16 result = 0;
    QByteArray reply;
    EmuArchive::execute(state, journal, code, data, result, reply);
    return result;
}

QByteArray startData(const QDateTime &dt)
{
    // Matches what start() expects: the skipped prefix, the date, then a print flag of 0.
    return QByteArray(PREFIX_SIZE, '\0') + toDtBytes(dt) + QByteArray(1, '\0');
}

QByteArray cashierRecords()
{
    return textRecord(1021, QStringLiteral("Кассир Иванова")) + textRecord(1203, "500100732259");
}

// The records of a receipt of one item for the fixture's total, paid in cash.
QByteArray receiptRecords(quint8 operationType, const QString &item)
{
    const quint64 total = quint64(EmuArchive::FIXTURE_TOTAL);
    // Record 1059 wraps whole records as its value, so splitRecords() sees the item as one record.
    // Price and sums all equal the total because the quantity is one.
    const QByteArray position = textRecord(1030, item) + record(1079, vln(total))
                                + record(1023, QByteArray(1, '\0') + vln(1))
                                + record(1043, vln(total)) + byteRecord(1199, 6)
                                + byteRecord(1212, 1) + byteRecord(1214, 4);
    // 1054 and 1020 are supplied here, so commit() finds them and does not add its own.
    return cashierRecords() + byteRecord(1054, operationType) + byteRecord(1055, 1)
           + record(1059, position) + record(1020, vln(total)) + record(1031, vln(total));
}

QByteArray registrationCommitData(const EmuRegistrationData &reg, const QDateTime &dt)
{
    QByteArray out = toDtBytes(dt) + spacePadded(reg.ownerInn, INN_SIZE)
                     + spacePadded(reg.regNumber, REG_NUMBER_SIZE);
    // Tax byte, mode and a zero extended mode, in the order registrationRecords() reads them;
    // together with the padded fields this makes the 52 bytes commit() demands.
    out.append(char(reg.taxes)).append(char(reg.mode)).append('\0');
    out += spacePadded(reg.ofdInn, INN_SIZE);
    return out;
}

void fixtureRegistration(EmuState &state, const EmuRegistrationData &reg, const QDateTime &dt,
                         quint8 kind)
{
    QByteArray start(PREFIX_SIZE, '\0');
    start.append(char(kind)).append(char(FFD_VERSION)).append('\0');
    fixtureCommand(state, 0xA2, start);
    fixtureCommand(state, 0x07,
                   textRecord(1009, reg.address) + textRecord(1187, reg.place)
                       + textRecord(1048, reg.ownerName) + textRecord(1046, reg.ofdName)
                       + textRecord(1060, reg.ftsSite) + textRecord(1117, reg.email));
    QByteArray commit = registrationCommitData(reg, dt);
    // Only a re-registration carries reasons, which brings the commit to its 56-byte form.
    if (kind != 0)
        commit += le(FIXTURE_REREGISTRATION_REASONS);
    fixtureCommand(state, 0xA3, commit);
}

void fixtureCycle(EmuState &state, quint16 startCode, quint16 commitCode, const QDateTime &dt)
{
    fixtureCommand(state, startCode, startData(dt));
    fixtureCommand(state, 0x07, cashierRecords());
    // Empty data will do, since the commits 0x12, 0x14 and 0x19 read no parameters and take their
    // date from the start command.
    fixtureCommand(state, commitCode, QByteArray());
}

// A receipt kind: started as a receipt (0x15) or a correction (0x17), of the archive type given.
void fixtureReceipt(EmuState &state, quint16 startCode, quint8 type, const QDateTime &dt,
                    const QString &item)
{
    const quint8 operationType = 1;
    fixtureCommand(state, startCode, startData(dt));
    // Overrides the 3 or 31 that start() chose, so types 4 and 41 can be made. It must stand
    // between start and commit: commit() copies openType into the document, while commitMatches()
    // looks at openStart and still accepts the pair.
    state.archive.openType = type;
    state.currentDocument = type;
    QByteArray records = receiptRecords(operationType, item);
    if (startCode == 0x17)
        records += byteRecord(1173, 0);
    fixtureCommand(state, 0x07, records);
    fixtureCommand(state, 0x16,
                   toDtBytes(dt) + QByteArray(1, char(operationType))
                       + le(quint64(EmuArchive::FIXTURE_TOTAL)).left(5));
    // commit() does not touch the storage's receipt totals, so they are kept in step here.
    state.storage.addReceipt(operationType, EmuArchive::FIXTURE_TOTAL);
}

QByteArray fixtureSign(quint32 number)
{
    // Derived from the number alone, so the same document gets the same sign on every build.
    return QCryptographicHash::hash(le(number), QCryptographicHash::Sha256).left(FIXTURE_SIGN_SIZE);
}

// The raw records with the date record (1012) replaced by one of dt.
QByteArray withDateRecord(const QByteArray &records, const QDateTime &dt)
{
    // Order and other records are kept. Only top-level records are examined, so a date inside a
    // nested record would stay.
    QByteArray out;
    for (const QByteArray &r : EmuArchive::splitRecords(records)) {
        if (field<quint16>(r, 0) == 1012)
            out += record(1012, le(quint32(dt.toSecsSinceEpoch())));
        else
            out += r;
    }
    return out;
}

} // namespace

// Plays eleven documents: 1 registration, 2 shift opening, 3 and 4 receipts, 5 correction, 6 the
// 0x19 report, 7 shift closing, 8 re-registration, 9 shift opening, 10 a receipt of type 4 and 11
// a correction of type 41. The second shift stays open. The order matters because start() applies
// its usual checks.
void EmuArchive::makeFixture(EmuState &state, const EmuRegistrationData &reg, const QDateTime &now)
{
    // Only the storage is made anew: the serial numbers and what the state holds besides stay.
    const CommitHook hook = state.archive.documentCommitted;
    // The fresh archive takes over without the commit hook, so the listener is not told of the
    // played documents; the hook returns at the very end.
    EmuArchive archive;
    archive.registerSerial = state.archive.registerSerial;
    state.archive = archive;
    state.storage = EmuStorage();
    state.phase = PHASE_FRESH;
    state.lastDocument = 0;
    state.lastDocumentDt = QDateTime();
    state.cycleOpen = false;
    state.currentDocument = 0;
    state.warnings = 0;
    const QDateTime base(now.date(), QTime(now.time().hour(), now.time().minute()), Qt::UTC);
    QDateTime dt = base.addDays(-3);
    fixtureRegistration(state, reg, dt, 0);
    // The assignment inside the call moves the clock, putting each document one minute after the
    // one before it.
    fixtureCycle(state, 0x11, 0x12, dt = dt.addSecs(60));
    fixtureReceipt(state, 0x15, 3, dt = dt.addSecs(60), QStringLiteral("Хлеб"));
    fixtureReceipt(state, 0x15, 3, dt = dt.addSecs(60), QStringLiteral("Молоко"));
    fixtureReceipt(state, 0x17, 31, dt = dt.addSecs(60), QStringLiteral("Сыр"));
    fixtureCycle(state, 0x18, 0x19, dt = dt.addSecs(60));
    fixtureCycle(state, 0x13, 0x14, dt = dt.addSecs(60));
    dt = base.addDays(-1);
    fixtureRegistration(state, reg, dt, FIXTURE_REREGISTRATION_KIND);
    fixtureCycle(state, 0x11, 0x12, dt = dt.addSecs(60));
    fixtureReceipt(state, 0x15, 4, dt = dt.addSecs(60), QStringLiteral("Билет"));
    fixtureReceipt(state, 0x17, 41, dt = dt.addSecs(60), QStringLiteral("Билет"));

    EmuArchive &a = state.archive;
    for (const quint32 number : {quint32(FIXTURE_REGISTRATION), quint32(FIXTURE_CYCLE_OPEN),
                                 quint32(FIXTURE_RECEIPT_TICKET), quint32(FIXTURE_REREGISTRATION)})
        a.setTicket(number, a.documents.value(number).dt.addSecs(30), fixtureSign(number));
    // The storage's own shift and receipt numbers are not updated by commit(), so they are copied
    // from the archive; the receipt number is 2, for the two receipts of the open shift.
    state.storage.cycleNumber = a.cycle;
    state.storage.receiptNumber = a.receiptsInCycle;
    a.documentCommitted = hook;
}

// Moves a registration's date in its report and records and in the stored document's date, body
// and records, so that reads of either agree. The ordinal counts from 1; one out of range changes
// nothing and gives false.
bool EmuArchive::setRegistrationDt(int number, const QDateTime &dt)
{
    if (number < 1 || number > registrations.size())
        return false;
    const QDateTime labelled(dt.date(), QTime(dt.time().hour(), dt.time().minute()), Qt::UTC);
    EmuRegistration &r = registrations[number - 1];
    // Both the report and the body begin with the five date bytes, and the replacement has the
    // same length, so later offsets hold.
    r.report.replace(0, DT_SIZE, toDtBytes(labelled));
    r.records = withDateRecord(r.records, labelled);
    const auto it = documents.find(r.docNumber);
    if (it != documents.end()) {
        it->dt = labelled;
        it->body.replace(0, DT_SIZE, toDtBytes(labelled));
        it->records = withDateRecord(it->records, labelled);
    }
    return true;
}

// The return value says whether the code belongs to the archive, not whether it succeeded: a
// refused command returns true with the reason in result. Result and reply are reset first, even
// for a code that is not handled.
bool EmuArchive::execute(EmuState &state, QStringList &printJournal, quint16 code,
                         const QByteArray &data, quint16 &result, QByteArray &reply)
{
    result = 0;
    reply.clear();
    EmuArchive &a = state.archive;
    switch (code) {
    case 0x04:
    case 0x11:
    case 0x13:
    case 0x15:
    case 0x17:
    case 0x18:
    case 0xA2:
        result = start(state, code, data);
        return true;
    case 0x07:
        if (a.openType == 0)
            result = CODE_WRONG_PHASE;
        else
            a.openRecords += data;
        return true;
    case 0x06:
        // Cancelling with nothing open is no error.
        closeOpen(state);
        return true;
    case 0x05:
    case 0x12:
    case 0x14:
    case 0x16:
    case 0x19:
    case 0xA3:
        result = commit(state, printJournal, code, data, reply);
        return true;
    case 0x60: {
        if (data != QByteArray(1, CLEAN_KEY)) {
            result = CODE_BAD_REQUEST;
            return true;
        }
        // Only a debug storage can be cleared; a production one refuses and stays as it is.
        if (state.storage.versionType != 0) {
            result = CODE_WRONG_PHASE;
            return true;
        }
        // The archive goes; what is not the archive stays: the storage's identity, the
        // register's serial, its cashier table and model record.
        EmuState fresh;
        fresh.serial = state.serial;
        fresh.storage.version = state.storage.version;
        fresh.storage.versionType = state.storage.versionType;
        fresh.storage.release = state.storage.release;
        fresh.cashiers = state.cashiers;
        fresh.model = state.model;
        fresh.archive.registerSerial = a.registerSerial;
        fresh.archive.documentCommitted = a.documentCommitted;
        fresh.phase = PHASE_FRESH;
        // a refers into state, so whatever is to survive must be copied into fresh before this
        // assignment.
        state = fresh;
        return true;
    }
    case 0x40:
    case 0x41:
    case 0x43:
    case 0x44:
    case 0x45:
    case 0x46:
    case 0x105:
    case 0x106:
        result = read(a, printJournal, code, data, reply);
        return true;
    default:
        return false;
    }
}

// Gives a stored document its ticket, replacing an earlier one. From then on 0x41 answers for it
// and the 0x19 report stops counting it as unsent. An unknown number gives false.
bool EmuArchive::setTicket(quint32 number, const QDateTime &dt, const QByteArray &sign)
{
    const auto it = documents.find(number);
    if (it == documents.end())
        return false;
    QByteArray signBytes = sign.left(TICKET_SIGN_SIZE);
    // The sign is cut or filled with zeros to 18 bytes, so the document number always follows at
    // the same offset.
    signBytes.append(QByteArray(TICKET_SIGN_SIZE - signBytes.size(), '\0'));
    it->ticket = toDtBytes(dt) + signBytes + le(qint32(number));
    return true;
}

// Splits one level of records, heads included: a record with a 4-byte value takes 8 bytes. A tail
// shorter than a head is dropped, and a last record whose length runs past the end comes back cut.
// Each step advances by at least 4 bytes, so the loop ends even on zero lengths.
QList<QByteArray> EmuArchive::splitRecords(const QByteArray &records)
{
    QList<QByteArray> out;
    int offset = 0;
    while (offset + TLV_HEAD_SIZE <= records.size()) {
        const int size = TLV_HEAD_SIZE + field<quint16>(records, offset + 2);
        out << records.mid(offset, size);
        offset += size;
    }
    return out;
}

QByteArray EmuArchive::findRecord(const QByteArray &records, quint16 tag)
{
    QByteArray found;
    for (const QByteArray &r : splitRecords(records)) {
        // The search goes on after a match, so of several records with the same tag the last one
        // wins.
        if (field<quint16>(r, 0) == tag)
            found = r;
    }
    return found;
}

// Saves documents, registrations, counters and the open document. The read position and the commit
// hook are not written, so a caller must set the hook again after loading.
QJsonObject EmuArchive::toJson() const
{
    QJsonArray docs;
    for (const EmuDocument &d : documents) {
        QJsonObject o;
        // A double holds any 32-bit unsigned number exactly, whereas a cast to int would turn
        // large numbers and signs negative.
        o.insert(KEY_NUMBER, double(d.number));
        o.insert(KEY_TYPE, int(d.type));
        o.insert(KEY_DT, dtValue(d.dt));
        o.insert(KEY_FISCAL_SIGN, double(d.fiscalSign));
        o.insert(KEY_BODY, hexValue(d.body));
        o.insert(KEY_RECORDS, hexValue(d.records));
        o.insert(KEY_TICKET, hexValue(d.ticket));
        docs.append(o);
    }
    QJsonArray regs;
    for (const EmuRegistration &r : registrations) {
        QJsonObject o;
        o.insert(KEY_DOC_NUMBER, double(r.docNumber));
        o.insert(KEY_REPORT, hexValue(r.report));
        o.insert(KEY_RECORDS, hexValue(r.records));
        regs.append(o);
    }
    QJsonObject o;
    o.insert(KEY_DOCUMENTS, docs);
    o.insert(KEY_REGISTRATIONS, regs);
    o.insert(KEY_REGISTRATIONS_LEFT, registrationsLeft);
    o.insert(KEY_CYCLE, int(cycle));
    o.insert(KEY_RECEIPTS_IN_CYCLE, int(receiptsInCycle));
    o.insert(KEY_REGISTER_SERIAL, registerSerial);
    o.insert(KEY_OPEN_TYPE, int(openType));
    o.insert(KEY_OPEN_START, int(openStart));
    o.insert(KEY_OPEN_DT, dtValue(openDt));
    o.insert(KEY_OPEN_PRINT, openPrint);
    o.insert(KEY_OPEN_KIND, int(openKind));
    o.insert(KEY_OPEN_RECORDS, hexValue(openRecords));
    return o;
}

EmuArchive EmuArchive::fromJson(const EmuJsonReader &r)
{
    EmuArchive a;
    for (const EmuJsonReader &d : r.objects(KEY_DOCUMENTS)) {
        EmuDocument doc;
        doc.number = d.number<quint32>(KEY_NUMBER);
        doc.type = d.number<quint8>(KEY_TYPE);
        doc.dt = fromDtValue(d.text(KEY_DT));
        doc.fiscalSign = d.number<quint32>(KEY_FISCAL_SIGN);
        doc.body = d.bytes(KEY_BODY);
        doc.records = d.bytes(KEY_RECORDS);
        doc.ticket = d.bytes(KEY_TICKET);
        // Commits number documents from lastDocument + 1, so 0 marks an entry without a usable
        // number and is left out.
        if (doc.number != 0)
            a.documents.insert(doc.number, doc);
    }
    for (const EmuJsonReader &g : r.objects(KEY_REGISTRATIONS)) {
        EmuRegistration reg;
        reg.docNumber = g.number<quint32>(KEY_DOC_NUMBER);
        reg.report = g.bytes(KEY_REPORT);
        reg.records = g.bytes(KEY_RECORDS);
        // The saved order must be kept, because a registration's ordinal is its place in this
        // list.
        a.registrations << reg;
    }
    // A state without this key is given the full allowance instead of none; the register serial
    // below likewise falls back to the default one.
    a.registrationsLeft = r.number<int>(KEY_REGISTRATIONS_LEFT, REGISTRATIONS_TOTAL);
    a.cycle = r.number<quint16>(KEY_CYCLE);
    a.receiptsInCycle = r.number<quint16>(KEY_RECEIPTS_IN_CYCLE);
    a.registerSerial = r.text(KEY_REGISTER_SERIAL, a.registerSerial);
    // With these fields back, a document left open at the save can still take data and be
    // committed.
    a.openType = r.number<quint8>(KEY_OPEN_TYPE);
    a.openStart = r.number<quint16>(KEY_OPEN_START);
    a.openDt = fromDtValue(r.text(KEY_OPEN_DT));
    a.openPrint = r.flag(KEY_OPEN_PRINT);
    a.openKind = r.number<quint8>(KEY_OPEN_KIND);
    a.openRecords = r.bytes(KEY_OPEN_RECORDS);
    return a;
}
