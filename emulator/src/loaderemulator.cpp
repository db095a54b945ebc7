/*
 * Plays the device side of the loader protocol and spoils its answers on demand. Bytes pass from
 * the line through run to feed, which cuts them into frames; handle journals each frame, calls the
 * hook and picks a scripted answer or the one from execute, and send writes it with the faults
 * that apply. An image takes Begin, Blocks, End and Install in that order. The transfer state has
 * no lock because just the serving thread uses it, while faults, journal, hook and installed image
 * are shared under mutex_. That mutex is not recursive, so takeFault and record must be called
 * without holding it.
 */
#include "loaderemulator.h"

#include "emubytes.h"
#include "emupty.h"

#include <QFile>
#include <QMutexLocker>

namespace {

using emubytes::le;

const char WRONG_START_BYTE = 0x06;

struct FaultName
{
    LoaderEmulator::Fault::Kind kind;
    const char *name;
};

// Read both ways: parseFault turns a name into a kind, and faultName gives send the name for the
// journal. Renaming an entry changes the accepted fault texts and the journal lines together.
const FaultName FAULT_NAMES[] = {
    {LoaderEmulator::Fault::Silence, "silence"},
    {LoaderEmulator::Fault::FirstByteDelay, "first-byte-delay"},
    {LoaderEmulator::Fault::Split, "split"},
    {LoaderEmulator::Fault::WrongStart, "wrong-start"},
    {LoaderEmulator::Fault::LengthPlus, "length-plus"},
    {LoaderEmulator::Fault::NegativeLength, "negative-length"},
    {LoaderEmulator::Fault::Scripted, "status"},
    {LoaderEmulator::Fault::RefuseBlock, "refuse-block"},
};

QString faultName(LoaderEmulator::Fault::Kind kind)
{
    for (const FaultName &f : FAULT_NAMES) {
        if (f.kind == kind)
            return QLatin1String(f.name);
    }
    return QString();
}

// Base 0 lets the prefix choose the base: "0x10" gives 16, "10" gives 10, and a leading zero means
// octal. Empty text, trailing characters and negative numbers are refused, though value is written
// even then.
bool number(const QString &text, int &value)
{
    bool ok = false;
    value = text.toInt(&ok, 0);
    return ok && value >= 0;
}

} // namespace

// A ping request gives, for example, "12 in command=0xff length=0 raw=0400000000ff". Text and raw
// bytes are in hex, so that a line break inside them cannot split the entry.
QString LoaderEmulator::JournalEntry::toLine() const
{
    QString line = QStringLiteral("%1 %2").arg(ms).arg(direction);
    if (direction == QLatin1String("in")) {
        line += QStringLiteral(" command=0x%1 length=%2")
                    .arg(command, 2, 16, QLatin1Char('0'))
                    .arg(length);
        if (offset >= 0)
            line += QStringLiteral(" offset=%1").arg(offset);
    } else if (direction == QLatin1String("out")) {
        line += QStringLiteral(" status=%1 length=%2 text=%3")
                    .arg(command)
                    .arg(length)
                    .arg(QString::fromLatin1(text.toHex()));
    }
    line += QStringLiteral(" raw=") + QString::fromLatin1(raw.toHex());
    if (!fault.isEmpty())
        line += QStringLiteral(" fault=") + fault;
    return line;
}

LoaderEmulator::LoaderEmulator()
{
    // Journal times count from construction, not from the opening of the line.
    clock_.start();
}

LoaderEmulator::~LoaderEmulator()
{
    // Must come before the members go: line_ is declared first and so destroyed last, after the
    // mutex, the journal and the buffers that run works on.
    line_.shutdown();
}

bool LoaderEmulator::start(const QString &linkPath, QString *error)
{
    return line_.open(linkPath, error);
}

bool LoaderEmulator::startThread(const QString &linkPath, QString *error)
{
    if (!start(linkPath, error))
        return false;
    // The thread works on this object through the captured pointer, so the object must stay in
    // place while the line is served.
    line_.startThread([this] { run(); });
    return true;
}

void LoaderEmulator::stop()
{
    line_.stop();
}

qint64 LoaderEmulator::nowMs() const
{
    return clock_.elapsed();
}

void LoaderEmulator::run()
{
    line_.serve([this](const QByteArray &bytes) { feed(bytes); },
                [this] {
                    // A non-empty buffer means an unfinished frame, since feed empties it on
                    // completion. The age counts from the start byte, not from the latest byte, so
                    // a slow but steady sender is dropped too. No answer is sent for it.
                    if (inbuf_.isEmpty() || nowMs() - frameStartMs_ <= FRAME_TIMEOUT_MS)
                        return;
                    JournalEntry e;
                    e.direction = QStringLiteral("dropped");
                    e.raw = inbuf_;
                    e.fault = QStringLiteral("incomplete");
                    record(e);
                    inbuf_.clear();
                });
}

// Going byte by byte lets a frame arrive in any number of pieces, and lets one call hold several
// frames. Once a frame has begun, 0x04 is ordinary data.
void LoaderEmulator::feed(const QByteArray &bytes)
{
    for (char c : bytes) {
        // Bytes before a start byte are no frame.
        if (inbuf_.isEmpty() && c != START_BYTE)
            continue;
        if (inbuf_.isEmpty())
            frameStartMs_ = nowMs();
        inbuf_.append(c);
        if (inbuf_.size() < HEADER_SIZE)
            continue;
        // Byte 0 is the start, bytes 1 to 4 the length and byte 5 the command, so both can be read
        // as soon as six bytes are there.
        const qint32 length = emubytes::leAt<qint32>(inbuf_, 1);
        const quint8 command = quint8(inbuf_.at(5));
        // Checked before waiting for data, so a frame never grows past the header and MAX_DATA.
        // The data of a refused frame is not skipped: the search for a start byte resumes right
        // behind the header.
        if (length < 0 || length > MAX_DATA) {
            const QByteArray raw = inbuf_;
            inbuf_.clear();
            JournalEntry e;
            e.direction = QStringLiteral("in");
            e.command = command;
            e.length = length;
            e.raw = raw;
            e.fault = QStringLiteral("bad-length");
            record(e);
            Answer bad;
            bad.status = BadLength;
            bad.text = "BAD LENGTH";
            send(command, bad);
            continue;
        }
        // With length 0 the frame is complete at its sixth byte; with length 4, at its tenth.
        if (inbuf_.size() < HEADER_SIZE + length)
            continue;
        const QByteArray raw = inbuf_;
        inbuf_.clear();
        handle(command, raw.mid(HEADER_SIZE), raw);
    }
}

void LoaderEmulator::handle(quint8 command, const QByteArray &data, const QByteArray &raw)
{
    JournalEntry e;
    e.direction = QStringLiteral("in");
    e.command = command;
    e.length = data.size();
    e.raw = raw;
    // Taken before execute appends the data, so it is where this block would land: 512-byte blocks
    // show 0, 512, 1024. A block sent again after a refusal shows the same offset.
    if (command == Block && transfer_)
        e.offset = received_.size();
    record(e);
    RequestHook hook;
    {
        // The hook is copied and then called without the lock, so it may itself call addFault or
        // journal. As it runs before the faults are looked up, a fault it adds can already hit
        // this request.
        QMutexLocker lock(&mutex_);
        hook = hook_;
    }
    if (hook)
        hook(e);
    Fault scripted;
    // The command leaves the transfer state untouched here, but the scripted answer still goes
    // through send, where other faults may change it.
    if (takeFault(Fault::Scripted, command, &scripted)) {
        Answer answer;
        answer.status = scripted.status;
        answer.text = scripted.text;
        send(command, answer);
        return;
    }
    send(command, execute(command, data));
}

LoaderEmulator::Answer LoaderEmulator::execute(quint8 command, const QByteArray &data)
{
    Answer a;
    const auto answer = [&a](Status status, const QByteArray &text) {
        a.status = status;
        a.text = text;
        return a;
    };
    switch (command) {
    case Ping:
        return answer(Ok, "LOADER READY");
    case Reboot:
        transfer_ = false;
        complete_ = false;
        received_.clear();
        return answer(Ok, "REBOOT");
    case Begin: {
        // A refused size leaves an earlier transfer as it was; an accepted one discards it and
        // starts the block count anew.
        const qint32 size = emubytes::leAt<qint32>(data, 0);
        if (data.size() != 4 || size < 0)
            return answer(BadSize, "BAD SIZE");
        transfer_ = true;
        complete_ = false;
        size_ = size;
        received_.clear();
        blocks_ = 0;
        return answer(Ok, "BEGIN " + QByteArray::number(size));
    }
    case Block: {
        if (!transfer_)
            return answer(NoTransfer, "NO TRANSFER");
        // Counts refused blocks as well, and before the fault lookup, so the first block is number
        // 1. After block 2 is refused, its repeat is number 3 and no longer matches
        // refuse-block=2.
        ++blocks_;
        Fault refuse;
        // The fault is looked up first, so it is used up even if the block would have overflowed
        // anyway. With size 1000 and 900 bytes received, a block of 100 fits and one of 101 does
        // not.
        if (takeFault(Fault::RefuseBlock, command, &refuse)
            || received_.size() + data.size() > size_) {
            return answer(Overflow, "OVERFLOW");
        }
        received_.append(data);
        return answer(Ok, QByteArray());
    }
    case End:
        // A mismatch keeps the transfer open, so the remaining blocks can still follow. After a
        // match only empty blocks fit, so complete_ keeps meaning that the size is right.
        if (!transfer_ || received_.size() != size_)
            return answer(SizeMismatch, "SIZE MISMATCH");
        complete_ = true;
        return answer(Ok, "RECEIVED " + QByteArray::number(received_.size()));
    case Install: {
        if (!transfer_ || !complete_)
            return answer(NotReady, "NOT READY");
        QString out;
        {
            // The lock covers only the shared fields and is released before the file is written,
            // so other threads do not wait for the disk.
            QMutexLocker lock(&mutex_);
            installed_ = received_;
            haveInstalled_ = true;
            out = firmwareOut_;
        }
        if (!out.isEmpty()) {
            QFile file(out);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(received_);
        }
        transfer_ = false;
        complete_ = false;
        received_.clear();
        return answer(Ok, "INSTALLED");
    }
    case Verify: {
        // The answer depends only on whether an install has happened; no bytes are compared.
        // Reboot does not clear that.
        QMutexLocker lock(&mutex_);
        if (!haveInstalled_)
            return answer(NoImage, "NO IMAGE");
        return answer(Ok, "VERIFIED");
    }
    default:
        return answer(UnknownCommand, "UNKNOWN COMMAND");
    }
}

// The command has already run by now, so faults here change what the client sees and not the
// transfer state.
void LoaderEmulator::send(quint8 command, const Answer &answer)
{
    JournalEntry e;
    e.direction = QStringLiteral("out");
    e.command = answer.status;
    e.text = answer.text;
    QStringList applied;
    Fault f;
    // Looked up first: a silenced answer uses up none of the other faults, which wait for a later
    // one.
    if (takeFault(Fault::Silence, command)) {
        e.fault = faultName(Fault::Silence);
        e.length = answer.text.size();
        record(e);
        return;
    }
    qint64 length = answer.text.size();
    // Only the length field changes, not the text: "OVERFLOW" with length-plus=3 announces 11
    // bytes and sends 8. When this fault applies, a negative-length fault stays in the list.
    if (takeFault(Fault::LengthPlus, command, &f)) {
        applied << faultName(Fault::LengthPlus);
        length += f.value;
    } else if (takeFault(Fault::NegativeLength, command)) {
        applied << faultName(Fault::NegativeLength);
        length = -1;
    }
    QByteArray frame;
    frame.append(START_BYTE);
    frame.append(le<qint32>(qint32(length)));
    frame.append(char(answer.status));
    frame.append(answer.text);
    if (takeFault(Fault::WrongStart, command)) {
        applied << faultName(Fault::WrongStart);
        frame[0] = WRONG_START_BYTE;
    }
    int delay = 0;
    if (takeFault(Fault::FirstByteDelay, command, &f)) {
        applied << faultName(Fault::FirstByteDelay);
        delay = f.value;
    }
    Fault split;
    const bool isSplit = takeFault(Fault::Split, command, &split);
    if (isSplit)
        applied << faultName(Fault::Split);
    e.length = length;
    e.raw = frame;
    e.fault = applied.join(QLatin1Char(','));
    // Journaled before the delays, so the time is when the answer was ready, and the entry holds
    // the whole frame even if a stop keeps it from being written.
    record(e);
    // A stop ends the delay: the reply is not written.
    if (!line_.pause(delay))
        return;
    if (!isSplit) {
        line_.writeAll(frame);
        return;
    }
    // With split=2/50 the start byte and the first length byte go out, and the rest follows 50 ms
    // later. A count beyond the frame sends it whole in the first part.
    line_.writeAll(frame.left(split.bytes));
    if (!line_.pause(split.value))
        return;
    line_.writeAll(frame.mid(split.bytes));
}

// Takes the first match in the order added, so equal one-shot faults serve successive answers, and
// a persistent one hides later ones of its kind for the same command.
bool LoaderEmulator::takeFault(Fault::Kind kind, quint8 command, Fault *out)
{
    QMutexLocker lock(&mutex_);
    for (int i = 0; i < faults_.size(); ++i) {
        const Fault &f = faults_.at(i);
        if (f.kind != kind || (f.command >= 0 && f.command != command))
            continue;
        // A block refusal waits for its block of the transfer.
        if (kind == Fault::RefuseBlock && f.value != blocks_)
            continue;
        // Copied before the removal, because f refers to the list element.
        if (out)
            *out = f;
        if (!f.persistent)
            faults_.removeAt(i);
        return true;
    }
    return false;
}

// Takes the entry by value to stamp its time. Each line is flushed, so a reader of the file sees
// it without waiting for a buffer to fill.
void LoaderEmulator::record(JournalEntry entry)
{
    entry.ms = nowMs();
    QMutexLocker lock(&mutex_);
    journal_.append(entry);
    if (journalFile_) {
        journalFile_->write(entry.toLine().toUtf8() + '\n');
        journalFile_->flush();
    }
}

void LoaderEmulator::addFault(const Fault &fault)
{
    QMutexLocker lock(&mutex_);
    faults_.append(fault);
}

void LoaderEmulator::clearFaults()
{
    QMutexLocker lock(&mutex_);
    faults_.clear();
}

// Strips the text from its right end: "split=2/50@0x01:persistent" gives persistent, command 1,
// then bytes 2 and value 50. On false, fault may be partly filled.
bool LoaderEmulator::parseFault(const QString &text, Fault &fault)
{
    QString rest = text.trimmed();
    fault = Fault();
    if (rest.endsWith(QLatin1String(":persistent"))) {
        fault.persistent = true;
        rest.chop(int(qstrlen(":persistent")));
    }
    // The last '@' counts, so a status text containing one needs a command code after it:
    // "status=3/a@b@0x01" gives the text "a@b".
    const int at = int(rest.lastIndexOf(QLatin1Char('@')));
    if (at >= 0) {
        if (!number(rest.mid(at + 1), fault.command) || fault.command > 0xFF)
            return false;
        rest.truncate(at);
    }
    const int eq = int(rest.indexOf(QLatin1Char('=')));
    const QString name = eq < 0 ? rest : rest.left(eq);
    const QString value = eq < 0 ? QString() : rest.mid(eq + 1);
    bool known = false;
    for (const FaultName &f : FAULT_NAMES) {
        if (name == QLatin1String(f.name)) {
            fault.kind = f.kind;
            known = true;
        }
    }
    if (!known)
        return false;
    const int slash = int(value.indexOf(QLatin1Char('/')));
    switch (fault.kind) {
    case Fault::Silence:
    case Fault::WrongStart:
    case Fault::NegativeLength:
        return value.isEmpty();
    case Fault::Split:
        return slash > 0 && number(value.left(slash), fault.bytes)
               && number(value.mid(slash + 1), fault.value);
    // Only the first slash separates, so the text may contain more; without a slash the text is
    // empty.
    case Fault::Scripted: {
        int status = 0;
        const QString statusText = slash < 0 ? value : value.left(slash);
        if (!number(statusText, status) || status > 0xFF)
            return false;
        fault.status = quint8(status);
        fault.text = slash < 0 ? QByteArray() : value.mid(slash + 1).toUtf8();
        return true;
    }
    default:
        return number(value, fault.value);
    }
}

QList<LoaderEmulator::JournalEntry> LoaderEmulator::journal() const
{
    QMutexLocker lock(&mutex_);
    QList<JournalEntry> copy;
    copy.reserve(journal_.size());
    for (const JournalEntry &e : journal_)
        copy.append(e);
    return copy;
}

// Empties the list in memory only; lines already written to the journal file stay.
void LoaderEmulator::clearJournal()
{
    QMutexLocker lock(&mutex_);
    journal_.clear();
}

bool LoaderEmulator::setJournalFile(const QString &path)
{
    // Opened before the lock is taken; on failure the journal file set earlier stays in use.
    std::unique_ptr<QFile> file = EmuPtyLine::openJournal(path);
    if (!file)
        return false;
    QMutexLocker lock(&mutex_);
    journalFile_ = std::move(file);
    return true;
}

void LoaderEmulator::setRequestHook(const RequestHook &hook)
{
    QMutexLocker lock(&mutex_);
    hook_ = hook;
}

// Tells an installed image of zero bytes from no install at all, which installedImage alone
// cannot.
bool LoaderEmulator::hasInstalledImage() const
{
    QMutexLocker lock(&mutex_);
    return haveInstalled_;
}

QByteArray LoaderEmulator::installedImage() const
{
    QMutexLocker lock(&mutex_);
    return installed_;
}

// Takes effect at the next install; an empty path turns the writing off. Each install truncates
// the file, so it holds the latest image only.
void LoaderEmulator::setFirmwareOutFile(const QString &path)
{
    QMutexLocker lock(&mutex_);
    firmwareOut_ = path;
}
