/*
 * Bytes from the client reach feed() on the serving thread, which cuts them into frames, repeat
 * bytes and stray runs. handleFrame() decodes a frame, has it executed and passes the answer to
 * sendReply(), where the faults that were set alter, delay or withhold it. A command is offered in
 * turn to the scripted replies, the device, the archive and the storage, and the first to take it
 * answers. The last request and its reply are remembered, so that a resend or a repeat byte gets
 * the stored answer. Settings, journal and state are shared with other threads under mutex_; the
 * input buffer and the last exchange belong to the serving thread alone.
 */
#include "registeremulator.h"
#include "emujsonreader.h"

#include "emucounters.h"
#include "emuframe.h"
#include "emupty.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QStringList>

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <unistd.h>

namespace {

// Asks for the last reply again. It has this meaning only outside a frame: feed() cuts a frame by
// its length, so the same value among the frame's bytes is plain data.
const char REPEAT_BYTE = 0x05;
const char START_BYTE = 0x04;
// A request that stops arriving for this long is given up.
const qint64 PARTIAL_TIMEOUT_US = 500000;
const int WRITE_TIMEOUT_MS = 1000;
// How often a wait for the client's input looks whether the emulator stops.
const int STOP_CHECK_MS = 20;
// None of these bytes is a start or repeat byte, so a reader that looks for one, as feed() does,
// skips all three.
const QByteArray STRAY_BYTES = QByteArray::fromHex("ff1337");
// What a stale reply carries: receipt number, document number and fiscal sign of a close.
const QByteArray STALE_CLOSE_DATA = QByteArray::fromHex("0100070000004e61bc00");
// XOR with a mask that is not zero never gives the same id back: id 1 becomes 0x5A5A5A5B.
const quint32 STALE_ID_MASK = 0x5A5A5A5Au;
// The access prefix of a command (cashier byte, four password bytes) and the catalogue of the
// cashiers.
const int CASHIER_PREFIX_SIZE = 5;
const quint8 CASHIER_CATALOGUE = 1;

struct FaultName
{
    RegisterEmulator::Fault::Kind kind;
    const char *name;
};

// Used in both directions: parseFault() finds the kind by its name, and the journal gets the name
// by the kind. A new kind needs a row here, or it can't be parsed and its journal lines carry no
// fault.
const FaultName FAULT_NAMES[] = {
    {RegisterEmulator::Fault::NoReply, "no-reply"},
    {RegisterEmulator::Fault::DropFirstReply, "drop-first"},
    {RegisterEmulator::Fault::ForeignId, "foreign-id"},
    {RegisterEmulator::Fault::Split, "split"},
    {RegisterEmulator::Fault::StraySameWrite, "stray-same"},
    {RegisterEmulator::Fault::StrayBefore, "stray-before"},
    {RegisterEmulator::Fault::BadCrc, "bad-crc"},
    {RegisterEmulator::Fault::LengthPlus, "length-plus"},
    {RegisterEmulator::Fault::LengthMinus, "length-minus"},
    {RegisterEmulator::Fault::LengthBelowSix, "length-below-six"},
    {RegisterEmulator::Fault::FirstByteDelay, "first-byte-delay"},
    {RegisterEmulator::Fault::SilentAfter, "silent-after"},
    {RegisterEmulator::Fault::StaleReply, "stale-reply"},
    {RegisterEmulator::Fault::Held, "hold"},
};

QString faultName(RegisterEmulator::Fault::Kind kind)
{
    for (const FaultName &f : FAULT_NAMES) {
        if (f.kind == kind)
            return QLatin1String(f.name);
    }
    return QString();
}

void sleepMs(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A JSON number loses its fraction, and a text is parsed with base 0, so "0x1F" gives 31. A
// missing value or one of another type reads as an empty text, which clears ok.
quint32 numberOf(const QJsonValue &v, bool *ok)
{
    *ok = true;
    if (v.isDouble())
        return quint32(v.toDouble());
    const QString text = v.toString();
    return text.toUInt(ok, 0);
}

} // namespace

// A request without data, read 1500 ms after the start, gives "1500 in frame code=0x0030
// id=0x00000001 data= executed". The data field is written even when it is empty, the fault and
// the outcome only when they are set.
QString RegisterEmulator::JournalEntry::toLine() const
{
    QString line = QStringLiteral("%1 %2 %3").arg(ms).arg(direction, kind);
    if (kind == QLatin1String("frame")) {
        line += QStringLiteral(" code=0x%1 id=0x%2")
                    .arg(code, 4, 16, QLatin1Char('0'))
                    .arg(id, 8, 16, QLatin1Char('0'));
    }
    line += QStringLiteral(" data=") + QString::fromLatin1(data.toHex());
    if (!fault.isEmpty())
        line += QStringLiteral(" fault=") + fault;
    if (!outcome.isEmpty())
        line += QLatin1Char(' ') + outcome;
    return line;
}

RegisterEmulator::RegisterEmulator()
{
    clock_.start();
}

// The line is shut down while the members its callbacks use still exist. line_ is declared first,
// so on its own it would be destroyed last, after mutex_ and the journal.
RegisterEmulator::~RegisterEmulator()
{
    line_.shutdown();
}

bool RegisterEmulator::start(const QString &linkPath, QString *error)
{
    return line_.open(linkPath, error);
}

// The line is opened on the caller's thread, so a failure is returned before a thread is started.
bool RegisterEmulator::startThread(const QString &linkPath, QString *error)
{
    if (!start(linkPath, error))
        return false;
    line_.startThread([this] { run(); });
    return true;
}

void RegisterEmulator::stop()
{
    {
        // A held reply sleeps on released_ and not on the line, so it has to be woken from here.
        // The block gives the lock back before line_.stop(), because the serving thread needs
        // mutex_ to leave its wait.
        QMutexLocker lock(&mutex_);
        stopping_ = true;
        released_.wakeAll();
    }
    line_.stop();
}

// Microseconds since construction. Journal times, request times and the pacing share this one
// clock, so they can be compared with each other.
qint64 RegisterEmulator::nowUs() const
{
    return clock_.nsecsElapsed() / 1000;
}

void RegisterEmulator::run()
{
    // The second callback drops a request that broke off. Without it the next request would be
    // appended to the old rest and cut at the wrong place.
    line_.serve([this](const QByteArray &bytes) { feed(bytes); },
                [this] {
                    if (inbuf_.isEmpty() || nowUs() - lastInputUs_ <= PARTIAL_TIMEOUT_US)
                        return;
                    JournalEntry e;
                    e.direction = QStringLiteral("in");
                    e.kind = QStringLiteral("partial");
                    e.data = inbuf_;
                    record(e);
                    inbuf_.clear();
                });
}

void RegisterEmulator::feed(const QByteArray &bytes)
{
    const qint64 now = nowUs();
    // The time is taken only when the buffer was empty, so a frame that arrives in pieces keeps
    // the time of its first piece. The pacing in sendReply() counts from it.
    if (inbuf_.isEmpty())
        frameStartUs_ = now;
    inbuf_.append(bytes);
    lastInputUs_ = now;
    while (!inbuf_.isEmpty()) {
        const char first = inbuf_.at(0);
        if (first == REPEAT_BYTE) {
            JournalEntry e;
            e.direction = QStringLiteral("in");
            e.kind = QStringLiteral("control");
            e.data = QByteArray(1, REPEAT_BYTE);
            record(e);
            inbuf_.remove(0, 1);
            // The repeat byte counts as a request of one byte; otherwise the pacing would still
            // reckon with the size of the frame before it.
            requestStartUs_ = frameStartUs_;
            requestBytes_ = 1;
            handleRepeat();
            // Whatever is still buffered is timed from the end of this answer, since it is only
            // looked at now.
            frameStartUs_ = nowUs();
            continue;
        }
        if (first != START_BYTE) {
            // The run up to the next start or repeat byte makes one journal entry: ff 13 04 gives
            // "ff13" and leaves the 04. The first byte is neither of the two, so n is at least 1
            // and the loop moves on.
            int n = 0;
            while (n < inbuf_.size() && inbuf_.at(n) != START_BYTE && inbuf_.at(n) != REPEAT_BYTE)
                ++n;
            JournalEntry e;
            e.direction = QStringLiteral("in");
            e.kind = QStringLiteral("stray");
            e.data = inbuf_.left(n);
            record(e);
            inbuf_.remove(0, n);
            continue;
        }
        // The length is not complete yet. The bytes stay buffered for the next call, or until
        // run() drops them as partial.
        if (inbuf_.size() < 3)
            break;
        // Low byte first: 0a 01 is 0x010A, or 266. The casts keep a byte from 0x80 up from being
        // sign-extended where char is signed.
        const int length = quint8(inbuf_.at(1)) | (quint8(inbuf_.at(2)) << 8);
        // With such a length the end of the frame is unknown, so the whole buffer is given up,
        // including anything behind the frame, and no reply is sent.
        if (length < 6) {
            JournalEntry e;
            e.direction = QStringLiteral("in");
            e.kind = QStringLiteral("bad");
            e.data = inbuf_;
            e.fault = QStringLiteral("length");
            record(e);
            inbuf_.clear();
            break;
        }
        // Five bytes are not counted by the length, among them the start byte and the length field
        // itself. The smallest accepted length, 6, makes a frame of 11 bytes.
        if (inbuf_.size() < length + 5)
            break;
        const QByteArray raw = inbuf_.left(length + 5);
        inbuf_.remove(0, length + 5);
        requestStartUs_ = frameStartUs_;
        requestBytes_ = int(raw.size());
        handleFrame(raw);
        frameStartUs_ = nowUs();
    }
}

void RegisterEmulator::handleFrame(const QByteArray &raw)
{
    EmuFrame frame;
    const EmuFrame::Result res = frame.decode(raw);
    JournalEntry e;
    e.direction = QStringLiteral("in");
    // A broken frame gets no reply and leaves the last exchange as it was, so a repeat byte after
    // it still fetches the earlier reply.
    if (res != EmuFrame::Ok) {
        e.kind = QStringLiteral("bad");
        e.data = raw;
        e.fault = res == EmuFrame::BadCrc ? QStringLiteral("crc") : QStringLiteral("length");
        record(e);
        return;
    }
    e.kind = QStringLiteral("frame");
    e.code = frame.code;
    e.id = frame.id;
    e.data = frame.data;
    // The resend of the request last executed gets its reply again instead of a second run.
    if (haveLast_ && frame.id == lastId_ && frame.code == lastCode_ && frame.data == lastData_) {
        e.outcome = QStringLiteral("cached");
        record(e);
        // Sent as a reply to a request and not to a repeat byte, so faults such as no-reply can
        // strike the resend too.
        sendReply(lastReply_, false);
        return;
    }
    e.outcome = QStringLiteral("executed");
    record(e);
    // A new request ends the silence of the exchange before it. This has to come before the faults
    // below, which may set it again.
    silent_ = false;
    Reply reply = execute(frame.code, frame.data);
    reply.id = frame.id;
    // Stored before any fault is taken: takeFault() compares its command with lastCode_, and a
    // withheld reply must still be there for a repeat byte or a resend.
    haveLast_ = true;
    lastCode_ = frame.code;
    lastId_ = frame.id;
    lastData_ = frame.data;
    lastReply_ = reply;
    // By now the command has taken effect and its reply is stored. A repeat byte stays unanswered
    // because of silent_, while a resend of the same frame is answered from the store.
    if (takeSilentAfter(frame.code)) {
        silent_ = true;
        JournalEntry withheld = replyEntry(reply);
        withheld.fault = faultName(Fault::SilentAfter);
        withheld.outcome = QStringLiteral("withheld");
        record(withheld);
        return;
    }
    sendReply(reply, false);
}

void RegisterEmulator::handleRepeat()
{
    if (!haveLast_ || silent_)
        return;
    sendReply(lastReply_, true);
}

RegisterEmulator::Reply RegisterEmulator::execute(quint16 code, const QByteArray &data)
{
    QMutexLocker lock(&mutex_);
    // Marks where the command's own printing starts: with 3 entries before and 5 after, entries 3
    // and 4 go to the file. mutex_ is held throughout and is not recursive, so nothing called from
    // here may lock it again.
    const qsizetype printed = device_.printJournal.size();
    const Reply reply = executeLocked(code, data);
    if (printJournalFile_) {
        for (qsizetype i = printed; i < device_.printJournal.size(); ++i)
            printJournalFile_->write(device_.printJournal.at(i).toUtf8() + '\n');
        printJournalFile_->flush();
    }
    return reply;
}

// Needs mutex_ held by the caller. The reply's id stays 0 here; handleFrame() fills it in from the
// request.
RegisterEmulator::Reply RegisterEmulator::executeLocked(quint16 code, const QByteArray &data)
{
    Reply reply;
    auto it = scripted_.find(code);
    // With skip 2 the first two requests go on to the usual handling and the third gets the
    // scripted reply. Setting the iterator to the end makes the rest act as if nothing were
    // scripted.
    if (it != scripted_.end() && it->skip > 0) {
        --it->skip;
        it = scripted_.end();
    }
    if (it != scripted_.end()) {
        reply.code = it->result;
        reply.data = it->data;
        // The result and data are copied first, because erasing the entry ends the iterator's
        // validity.
        if (it->once)
            scripted_.erase(it);
        return reply;
    }
    if (device_.execute(code, data, reply.code, reply.data)) {
        // A cashier written to the table, and the drawer after a cash-in or payout, are kept
        // with the state, for the next run.
        const QByteArray params = data.mid(CASHIER_PREFIX_SIZE);
        // After the prefix come the catalogue number and the row number, so at least two bytes are
        // needed. Parameters 01 03 and a record are stored under key 3 as the bytes from 03 on,
        // the form applyStateDevice() puts back into the table.
        const bool cashier = code == 0x102 && reply.code == 0 && params.size() > 1
                             && quint8(params.at(0)) == CASHIER_CATALOGUE;
        const bool drawer = (code == 0x1A3 || code == 0x1A4) && reply.code == 0;
        if (cashier)
            state_.cashiers.insert(quint8(params.at(1)), params.mid(1));
        if (drawer)
            state_.drawer = emucounters::drawerRecord(device_);
        // A serial written with 0x13F stays in the model record of the state.
        const bool serial = code == 0x13F && reply.code == 0;
        if (serial)
            state_.model = device_.model;
        // So does the clock once it is set.
        const bool clock = code == 0x104 && reply.code == 0;
        if (clock)
            state_.clockOffset = device_.clockOffset;
        if ((cashier || drawer || serial || clock) && !stateFile_.isEmpty())
            state_.save(stateFile_);
        return reply;
    }
    // The highest document number before the command, 0 for an empty archive. A different one
    // afterwards shows that a document was signed: 7 before and 8 after means document 8 is
    // counted and queued.
    const quint32 lastSigned =
        state_.archive.documents.isEmpty() ? 0 : state_.archive.documents.lastKey();
    if (EmuArchive::execute(state_, device_.printJournal, code, data, reply.code, reply.data)) {
        // A newly signed document goes to the operator's queue and into the counters.
        if (!state_.archive.documents.isEmpty()
            && state_.archive.documents.lastKey() != lastSigned) {
            EmuDocument &doc = state_.archive.documents.last();
            emucounters::documentSigned(state_, device_, doc);
            state_.storage.commitDocument(doc.number, doc.dt, doc.records);
            // Read back only after documentSigned() has had the device, so that the state keeps
            // the drawer and the shift's times as they stand after this document.
            state_.drawer = emucounters::drawerRecord(device_);
            state_.cycleOpenTime = device_.cycleOpen;
            state_.cycleCloseTime = device_.cycleClose;
        }
        if (!stateFile_.isEmpty())
            state_.save(stateFile_);
        return reply;
    }
    // Both are noted before the storage runs, to tell what the command changed. With 2 tickets
    // before and 3 after, only the one at index 2 is marked in the archive.
    const int ticketed = int(state_.storage.ticketed.size());
    const QList<QByteArray> checkedCodes = state_.storage.checkedCodes;
    if (state_.storage.execute(code, data, state_, reply.code, reply.data)) {
        // An accepted ticket marks its document in the archive (0x40 byte 1, 0x41).
        for (int i = ticketed; i < state_.storage.ticketed.size(); ++i)
            state_.archive.setTicket(state_.storage.ticketed.at(i), QDateTime::currentDateTime(),
                                     state_.storage.ticketRecord);
        // The codes the storage checked are kept with the state, as the storage keeps them.
        if (state_.storage.checkedCodes != checkedCodes && !stateFile_.isEmpty())
            state_.save(stateFile_);
        return reply;
    }
    // Reached only when the scripts, the device, the archive and the storage have all passed the
    // command on.
    switch (code) {
    case 0x30:
        reply.data = state_.statusReply();
        break;
    default:
        reply.code = CODE_UNKNOWN_COMMAND;
        break;
    }
    return reply;
}

bool RegisterEmulator::takeFault(Fault::Kind kind, Fault *out, quint64 *clearings)
{
    // The count is read under the same lock that takes the fault. If the faults are cleared
    // between this call and waitForRelease(), the count has already moved and the wait ends at
    // once.
    QMutexLocker lock(&mutex_);
    if (clearings)
        *clearings = clearings_;
    for (int i = 0; i < faults_.size(); ++i) {
        if (faults_.at(i).kind != kind)
            continue;
        // The match is against the code of the request, since reply.code holds a result. Among
        // several matching faults the one added first is taken, and it leaves the list unless it
        // is persistent.
        if (faults_.at(i).command >= 0 && faults_.at(i).command != lastCode_)
            continue;
        if (out)
            *out = faults_.at(i);
        if (!faults_.at(i).persistent)
            faults_.removeAt(i);
        return true;
    }
    return false;
}

// Here the command stands in the fault's value, so the command field, set by @CODE, is not looked
// at.
bool RegisterEmulator::takeSilentAfter(quint16 code)
{
    QMutexLocker lock(&mutex_);
    for (int i = 0; i < faults_.size(); ++i) {
        if (faults_.at(i).kind != Fault::SilentAfter || faults_.at(i).value != code)
            continue;
        if (!faults_.at(i).persistent)
            faults_.removeAt(i);
        return true;
    }
    return false;
}

RegisterEmulator::JournalEntry RegisterEmulator::replyEntry(const Reply &reply)
{
    JournalEntry e;
    e.direction = QStringLiteral("out");
    e.kind = QStringLiteral("frame");
    e.code = reply.code;
    e.id = reply.id;
    e.data = reply.data;
    return e;
}

// The faults are applied in a fixed order: those that withhold the reply, the stale reply, changes
// to the frame, delays, stray bytes and at last the split. Several can meet in one reply, and the
// journal joins their names with commas. toRepeat leaves out the first three and lets the foreign
// id in.
void RegisterEmulator::sendReply(const Reply &reply, bool toRepeat)
{
    JournalEntry e = replyEntry(reply);
    QStringList applied;
    // Setting silent_ is what parts this fault from drop-first below: here later repeat bytes go
    // unanswered, there the first one fetches the reply.
    if (!toRepeat && takeFault(Fault::NoReply)) {
        silent_ = true;
        e.fault = faultName(Fault::NoReply);
        e.outcome = QStringLiteral("withheld");
        record(e);
        return;
    }
    if (!toRepeat && takeFault(Fault::DropFirstReply)) {
        e.fault = faultName(Fault::DropFirstReply);
        e.outcome = QStringLiteral("withheld");
        record(e);
        return;
    }
    Fault stale;
    if (!toRepeat && takeFault(Fault::StaleReply, &stale)) {
        Reply old;
        old.id = reply.id ^ STALE_ID_MASK;
        old.data = STALE_CLOSE_DATA;
        JournalEntry s = replyEntry(old);
        s.fault = faultName(Fault::StaleReply);
        s.outcome = QStringLiteral("stale");
        record(s);
        writeRaw(EmuFrame::encode(old.code, old.id, old.data, 0, false), false);
        // A stop ends every wait of a fault, and the reply stays unwritten.
        if (!line_.pause(stale.value))
            return;
    }
    quint32 id = reply.id;
    // Only the local id and the journal entry change. lastReply_ keeps the true id, so the next
    // repeat carries it again unless another such fault is set.
    if (toRepeat && takeFault(Fault::ForeignId)) {
        id ^= 0xA5A5A5A5u;
        e.id = id;
        applied << faultName(Fault::ForeignId);
    }
    const bool badCrc = takeFault(Fault::BadCrc);
    if (badCrc)
        applied << faultName(Fault::BadCrc);
    Fault f;
    QByteArray frame;
    // One length fault at most is used for a reply; the others stay in the list for a later one.
    // The value is added to or taken from the length field alone, and a flipped CRC can go with
    // each of the three.
    if (takeFault(Fault::LengthBelowSix)) {
        applied << faultName(Fault::LengthBelowSix);
        frame = EmuFrame::encodeWithLength(reply.code, id, reply.data, 2, badCrc);
    } else if (takeFault(Fault::LengthPlus, &f)) {
        applied << faultName(Fault::LengthPlus);
        frame = EmuFrame::encode(reply.code, id, reply.data, f.value, badCrc);
    } else if (takeFault(Fault::LengthMinus, &f)) {
        applied << faultName(Fault::LengthMinus);
        frame = EmuFrame::encode(reply.code, id, reply.data, -f.value, badCrc);
    } else {
        frame = EmuFrame::encode(reply.code, id, reply.data, 0, badCrc);
    }

    // Copied once, so that a setPace() from another thread can't change the speed in the middle of
    // a reply.
    bool pace = false;
    {
        QMutexLocker lock(&mutex_);
        pace = pace_;
    }
    if (pace) {
        // The pseudo-terminal does not take the time a serial line would. A request of 11 bytes
        // needs 954 microseconds at this rate, so a paced reply starts no earlier than that after
        // the first byte came.
        const qint64 earliest = requestStartUs_ + qint64(requestBytes_ * BYTE_TIME_US);
        const qint64 wait = earliest - nowUs();
        if (wait > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(wait));
    }
    if (takeFault(Fault::FirstByteDelay, &f)) {
        applied << faultName(Fault::FirstByteDelay);
        if (!line_.pause(f.value))
            return;
    }
    quint64 clearings = 0;
    if (takeFault(Fault::Held, &f, &clearings)) {
        applied << faultName(Fault::Held);
        waitForRelease(clearings, f.value);
        // A reply given up here does not reach the journal either, since its entry is recorded
        // further down.
        if (line_.stopped())
            return;
    }
    if (takeFault(Fault::StraySameWrite)) {
        applied << faultName(Fault::StraySameWrite);
        frame.prepend(STRAY_BYTES);
    } else if (takeFault(Fault::StrayBefore, &f)) {
        applied << faultName(Fault::StrayBefore);
        JournalEntry s;
        s.direction = QStringLiteral("out");
        s.kind = QStringLiteral("stray");
        s.data = STRAY_BYTES;
        record(s);
        writeRaw(STRAY_BYTES, false);
        // The frame follows once the client has given its read up, however late the client
        // came to the stray bytes.
        waitForInput(f.value);
    }
    const bool split = takeFault(Fault::Split, &f);
    if (split)
        applied << faultName(Fault::Split);
    e.fault = applied.join(QLatin1Char(','));
    e.outcome = toRepeat ? QStringLiteral("repeated") : QString();
    // Recorded before the write, so that a client that already holds the reply finds its entry in
    // the journal. The entry shows the reply's data, not the bytes of the frame.
    record(e);
    if (!split) {
        writeRaw(frame, pace);
        return;
    }
    // Stray bytes put in front count as well: 11 bytes split into 5 and 6, and 14 with the stray
    // bytes into 7 and 7.
    const int half = int(frame.size() / 2);
    writeRaw(frame.left(half), pace);
    // A register that hears a repeat request while its reply stalls gives the rest up and
    // answers the request afresh.
    if (waitForInput(f.value)) {
        JournalEntry a;
        a.direction = QStringLiteral("out");
        a.kind = QStringLiteral("partial");
        a.data = frame.mid(half);
        a.fault = faultName(Fault::Split);
        a.outcome = QStringLiteral("abandoned");
        record(a);
        return;
    }
    writeRaw(frame.mid(half), pace);
}

// True as soon as any input is there, false at the deadline or on a stop. Nothing is read, so the
// bytes stay on the line for feed(), which treats them as the next request.
bool RegisterEmulator::waitForInput(int ms)
{
    const qint64 deadline = nowUs() + qint64(ms) * 1000;
    for (;;) {
        const qint64 left = deadline - nowUs();
        if (left <= 0 || line_.stopped())
            return false;
        // The time left is rounded up to whole milliseconds: 300 microseconds wait 1 ms, where
        // rounding down would give 0 and make the loop spin.
        pollfd p{line_.master(), POLLIN, 0};
        // In slices, so that a stop ends the wait soon.
        const int r = ::poll(&p, 1, int(qMin<qint64>((left + 999) / 1000, STOP_CHECK_MS)));
        if (r > 0 && (p.revents & POLLIN))
            return true;
        // poll() can report a hang-up or an error although only input was asked for, and then
        // returns at once each time. The short sleep keeps the loop from using up the processor
        // until the deadline.
        if (r > 0)
            sleepMs(1);
    }
}

bool RegisterEmulator::writeRaw(const QByteArray &bytes, bool paced)
{
    const qint64 start = nowUs();
    int done = 0;
    while (done < bytes.size()) {
        int chunk = int(bytes.size()) - done;
        if (paced) {
            // The bytes due are counted from the start of the write: 1 at once, 3 after 200
            // microseconds. A sleep that lasts too long is thus made up by a larger chunk instead
            // of slowing the whole reply.
            const qint64 due = qint64((nowUs() - start) / BYTE_TIME_US) + 1;
            chunk = int(qMin<qint64>(qint64(chunk), qMax<qint64>(due - done, 0)));
            if (chunk == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
        }
        const ssize_t n = ::write(line_.master(), bytes.constData() + done, size_t(chunk));
        if (n > 0) {
            done += int(n);
            continue;
        }
        // A full line and an interrupted call are tried again once there is room. If the wait for
        // room runs out, the rest of the bytes is given up; the time allowed starts anew after
        // each successful write.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd p{line_.master(), POLLOUT, 0};
        if (::poll(&p, 1, WRITE_TIMEOUT_MS) <= 0)
            return false;
    }
    return true;
}

// Takes the entry by value because the time is stamped here. The caller must not hold mutex_,
// which is locked here; the flush lets the file be followed while the emulator runs.
void RegisterEmulator::record(JournalEntry entry)
{
    entry.ms = nowUs() / 1000;
    QMutexLocker lock(&mutex_);
    journal_.append(entry);
    recorded_.wakeAll();
    if (journalFile_) {
        journalFile_->write(entry.toLine().toUtf8() + '\n');
        journalFile_->flush();
    }
}

void RegisterEmulator::setPace(bool pace)
{
    QMutexLocker lock(&mutex_);
    pace_ = pace;
}

void RegisterEmulator::addFault(const Fault &fault)
{
    QMutexLocker lock(&mutex_);
    faults_.append(fault);
}

// A held fault that is not persistent has already left the list when its reply waits, so an empty
// list would tell the waiting thread nothing. It watches the count instead, which moves under the
// same lock.
void RegisterEmulator::clearFaults()
{
    QMutexLocker lock(&mutex_);
    faults_.clear();
    ++clearings_;
    released_.wakeAll();
}

// The conditions are tested again after every wake-up, since released_ can wake without a reason.
// The wait gives mutex_ back meanwhile, so other threads can clear the faults and see holding_
// set.
void RegisterEmulator::waitForRelease(quint64 clearings, int ms)
{
    QDeadlineTimer deadline(ms);
    QMutexLocker lock(&mutex_);
    holding_ = true;
    while (clearings_ == clearings && !stopping_ && !deadline.hasExpired())
        released_.wait(&mutex_, deadline);
    holding_ = false;
}

bool RegisterEmulator::holdingReply() const
{
    QMutexLocker lock(&mutex_);
    return holding_;
}

// The text is taken apart from its end: "split=200@0x30:persistent" gives persistent, then command
// 48, then value 200, and "split" is left as the name. On false, fault may already hold some of
// these parts.
bool RegisterEmulator::parseFault(const QString &text, Fault &fault)
{
    QString faultText = text.trimmed();
    fault = Fault();
    if (faultText.endsWith(QLatin1String(":persistent"))) {
        fault.persistent = true;
        faultText.chop(int(qstrlen(":persistent")));
    }
    const int at = int(faultText.indexOf(QLatin1Char('@')));
    if (at >= 0) {
        bool ok = false;
        fault.command = faultText.mid(at + 1).toInt(&ok, 0);
        if (!ok || fault.command < 0 || fault.command > 0xFFFF)
            return false;
        faultText.truncate(at);
    }
    const int eq = int(faultText.indexOf(QLatin1Char('=')));
    const QString name = eq < 0 ? faultText : faultText.left(eq);
    if (eq >= 0) {
        bool ok = false;
        fault.value = faultText.mid(eq + 1).toInt(&ok, 0);
        if (!ok || fault.value < 0)
            return false;
    }
    for (const FaultName &f : FAULT_NAMES) {
        if (name == QLatin1String(f.name)) {
            fault.kind = f.kind;
            return true;
        }
    }
    return false;
}

// A reply already scripted for the command is replaced, together with what was left of its skip
// count.
void RegisterEmulator::setScripted(quint16 command, const Scripted &reply)
{
    QMutexLocker lock(&mutex_);
    scripted_.insert(command, reply);
}

void RegisterEmulator::clearScripted(quint16 command)
{
    QMutexLocker lock(&mutex_);
    scripted_.remove(command);
}

void RegisterEmulator::clearAllScripted()
{
    QMutexLocker lock(&mutex_);
    scripted_.clear();
}

bool RegisterEmulator::loadScript(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    const QJsonArray list = QJsonDocument::fromJson(file.readAll()).array();
    // Entries take effect one after the other: if the third is malformed, the first two stay set.
    for (const QJsonValue &v : list) {
        quint16 command = 0;
        Scripted s;
        if (!parseScripted(v.toObject(), command, s)) {
            if (error)
                *error = QStringLiteral("bad entry in %1").arg(path);
            return false;
        }
        setScripted(command, s);
    }
    return true;
}

bool RegisterEmulator::parseScripted(const QJsonObject &o, quint16 &command, Scripted &reply)
{
    bool okCommand = false;
    bool okResult = false;
    const quint32 code = numberOf(o.value(QLatin1String("command")), &okCommand);
    // A missing result counts as 0 and is accepted, while one that is there but is no number makes
    // the entry malformed.
    const quint32 result = o.contains(QLatin1String("result"))
                               ? numberOf(o.value(QLatin1String("result")), &okResult)
                               : (okResult = true, 0u);
    QByteArray data;
    if (!okCommand || !okResult || code > 0xFFFF || result > 0xFFFF
        || !EmuJsonReader::fromHexDigits(o.value(QLatin1String("data")).toString(), data))
        return false;
    command = quint16(code);
    reply = Scripted();
    reply.result = quint16(result);
    reply.data = data;
    // An entry without "once" answers again and again, unlike a Scripted built in code, where once
    // starts as true.
    reply.once = o.value(QLatin1String("once")).toBool(false);
    reply.skip = o.value(QLatin1String("skip")).toInt(0);
    return true;
}

QList<RegisterEmulator::JournalEntry> RegisterEmulator::journal() const
{
    // A list of its own: a shared buffer would be moved by the serving thread's next append
    // while the caller reads it.
    QMutexLocker lock(&mutex_);
    QList<JournalEntry> copy;
    copy.reserve(journal_.size());
    for (const JournalEntry &e : journal_)
        copy.append(e);
    return copy;
}

bool RegisterEmulator::waitForJournal(
    const std::function<bool(const QList<JournalEntry> &)> &predicate, int ms) const
{
    const QDeadlineTimer deadline(ms);
    QMutexLocker lock(&mutex_);
    while (!predicate(journal_)) {
        // Waiting gives mutex_ back, so the serving thread can append. After a timeout the
        // predicate is tried one last time, because an entry may have come just before the lock
        // was regained.
        if (!recorded_.wait(&mutex_, deadline))
            return predicate(journal_);
    }
    return true;
}

void RegisterEmulator::clearJournal()
{
    QMutexLocker lock(&mutex_);
    journal_.clear();
}

bool RegisterEmulator::setJournalFile(const QString &path)
{
    // Opened before the lock is taken, and a failure leaves the journal file in use as it was.
    std::unique_ptr<QFile> file = EmuPtyLine::openJournal(path);
    if (!file)
        return false;
    QMutexLocker lock(&mutex_);
    journalFile_ = std::move(file);
    return true;
}

bool RegisterEmulator::setPrintJournalFile(const QString &path)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    QMutexLocker lock(&mutex_);
    printJournalFile_ = std::move(file);
    return true;
}

bool RegisterEmulator::setStateFile(const QString &path, QString *error)
{
    QString refused;
    EmuState loaded = EmuState::load(path, &refused);
    if (!refused.isEmpty()) {
        if (error)
            *error = refused;
        return false;
    }
    QMutexLocker lock(&mutex_);
    stateFile_ = path;
    // The hook belongs to the running program and not to the loaded state, so it is carried over
    // the replacement.
    const EmuArchive::CommitHook hook = state_.archive.documentCommitted;
    state_ = std::move(loaded);
    state_.archive.documentCommitted = hook;
    applyStateDevice();
    return true;
}

// Needs mutex_ held by the caller. It runs after the state was replaced, since commands are
// answered from device_, which would otherwise go on with the old values.
void RegisterEmulator::applyStateDevice()
{
    QList<QByteArray> &table = device_.catalogues[CASHIER_CATALOGUE];
    // Rows are numbered from 1 and the list from 0, so key 3 goes to index 2. A key beyond the
    // table is skipped; the table does not grow.
    for (auto it = state_.cashiers.cbegin(); it != state_.cashiers.cend(); ++it) {
        if (it.key() >= 1 && it.key() <= table.size())
            table[it.key() - 1] = it.value();
    }
    // An empty model record means that none was kept, and the device stays with its own.
    if (!state_.model.isEmpty())
        device_.model = state_.model;
    emucounters::setDrawer(device_, state_.drawer);
    device_.clockOffset = state_.clockOffset;
    device_.cycleOpen = state_.cycleOpenTime;
    device_.cycleClose = state_.cycleCloseTime;
}

// A copy made under the lock. Changes to it have no effect on the emulator until they are given to
// setState().
EmuState RegisterEmulator::state() const
{
    QMutexLocker lock(&mutex_);
    return state_;
}

void RegisterEmulator::setState(const EmuState &state)
{
    QMutexLocker lock(&mutex_);
    const EmuArchive::CommitHook hook = state_.archive.documentCommitted;
    state_ = state;
    if (!state_.archive.documentCommitted)
        state_.archive.documentCommitted = hook;
    applyStateDevice();
    if (!stateFile_.isEmpty())
        state_.save(stateFile_);
}

// The hook outlasts setStateFile(), and also setState() when the new state brings none of its own.
void RegisterEmulator::setDocumentCommitted(const EmuArchive::CommitHook &hook)
{
    QMutexLocker lock(&mutex_);
    state_.archive.documentCommitted = hook;
}

EmuDevice RegisterEmulator::device() const
{
    QMutexLocker lock(&mutex_);
    return device_;
}

// Works the opposite way to applyStateDevice(): here the state follows the device. An empty drawer
// record means that the state keeps no drawer, and it stays empty.
void RegisterEmulator::setDevice(const EmuDevice &device)
{
    QMutexLocker lock(&mutex_);
    device_ = device;
    // A drawer the state keeps follows the device it is given; so do the clock and the shift's
    // times.
    if (!state_.drawer.isEmpty())
        state_.drawer = emucounters::drawerRecord(device_);
    state_.clockOffset = device_.clockOffset;
    state_.cycleOpenTime = device_.cycleOpen;
    state_.cycleCloseTime = device_.cycleClose;
}
