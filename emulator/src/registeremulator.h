#ifndef REGISTEREMULATOR_H
#define REGISTEREMULATOR_H

#include "emudevice.h"
#include "emupty.h"
#include "emustate.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <functional>
#include <memory>

class QFile;
class QJsonObject;

// A register with its fiscal storage behind a pseudo-terminal. The slave side is published as a
// symbolic link that a client opens as its serial port; the emulator keeps the master, never
// opens the slave and never sends anything unasked. Everything that passes the line goes to the
// journal. Faults and scripted replies can be set while it runs, from any thread.
class RegisterEmulator
{
public:
    static constexpr quint16 CODE_UNKNOWN_COMMAND = 0x501;
    static constexpr quint16 CODE_WRONG_PHASE = 0x502;
    static constexpr quint16 CODE_NO_DATA = 0x508;
    // 10 bits a byte at 115200 baud.
    static constexpr double BYTE_TIME_US = 86.8;

    struct Fault
    {
        enum Kind {
            NoReply, // nothing at all, not even to 0x05
            DropFirstReply, // the reply to the request is lost; 0x05 gets it
            ForeignId, // the reply to 0x05 carries another id
            // The reply in two parts, value ms apart; a 0x05 in between ends the wait and the
            // rest is given up.
            Split,
            StraySameWrite, // stray bytes before the frame, in the same write
            // Stray bytes, then the frame value ms later or as soon as the client writes again
            // (its read has failed on the stray bytes), whichever comes first.
            StrayBefore,
            BadCrc, // the CRC flipped
            LengthPlus, // the length field too large by value
            LengthMinus, // the length field too small by value
            LengthBelowSix, // the length field 2
            FirstByteDelay, // the reply starts after value ms
            // The command whose code is value is executed, then neither its reply nor an answer
            // to 0x05 comes: the document is made while the client sees no link.
            SilentAfter,
            // Before the reply, value ms ahead of it, a reply meant for an earlier client of
            // the line: code 0, another id and the 10 bytes of a document close.
            StaleReply,
            // The reply waits until the faults are cleared, at most value ms: the register
            // stays busy with the command for as long as a test needs it to.
            Held
        };
        Kind kind = NoReply;
        int value = 0;
        bool persistent = false;
        // The command whose replies the fault applies to; -1 for every command.
        int command = -1;
    };

    struct Scripted
    {
        quint16 result = 0;
        QByteArray data;
        bool once = true;
        // Requests of the command answered as usual before this reply applies.
        int skip = 0;
    };

    struct JournalEntry
    {
        qint64 ms = 0;
        QString direction; // "in" or "out"
        QString kind; // "frame", "control", "stray", "partial", "bad"
        quint16 code = 0;
        quint32 id = 0;
        QByteArray data;
        QString fault;
        QString outcome; // "executed", "cached" or empty
        QString toLine() const;
    };

    RegisterEmulator();
    ~RegisterEmulator();

    // Opens the pseudo-terminal and publishes its slave at linkPath (an existing symbolic link
    // there is replaced).
    bool start(const QString &linkPath, QString *error = nullptr);
    QString linkPath() const { return line_.linkPath(); }
    QString slavePath() const { return line_.slavePath(); }

    // Serves the line until stop(); run() blocks, startThread() runs it on a thread of its own.
    void run();
    bool startThread(const QString &linkPath, QString *error = nullptr);
    // Ends the serving, also a reply held or delayed by a fault, which is then not written.
    void stop();

    void setPace(bool pace);
    void addFault(const Fault &fault);
    // Also lets a held reply go.
    void clearFaults();
    // A reply is being held by a hold fault (taken, waiting for the faults to be cleared).
    bool holdingReply() const;
    // "name[=N][@CODE][:persistent]", name one of no-reply, drop-first, foreign-id, split,
    // stray-same, stray-before, bad-crc, length-plus, length-minus, length-below-six,
    // first-byte-delay, silent-after (N the command code), stale-reply, hold; with @CODE the
    // fault waits for a reply to that command and leaves the others alone. Numbers decimal or
    // "0x" hexadecimal.
    static bool parseFault(const QString &text, Fault &fault);

    void setScripted(quint16 command, const Scripted &reply);
    void clearScripted(quint16 command);
    void clearAllScripted();
    // A JSON list of {"command", "result", "data" (hex), "once", "skip"}; numbers may be "0x"
    // texts.
    bool loadScript(const QString &path, QString *error = nullptr);
    // One entry of such a list; false for a malformed one.
    static bool parseScripted(const QJsonObject &entry, quint16 &command, Scripted &reply);

    QList<JournalEntry> journal() const;
    // Waits until the journal satisfies the predicate (tried at once and after every new
    // entry); false when it does not within ms. An entry can come after the reply that a
    // client already holds, e.g. a 0x05 the register reads once its reply is out. The
    // predicate runs under the journal's lock: it must not call the emulator.
    bool waitForJournal(const std::function<bool(const QList<JournalEntry> &)> &predicate,
                        int ms) const;
    void clearJournal();
    // "-" writes to the standard output.
    bool setJournalFile(const QString &path);
    // Appends every entry the printer prints from now on to the file, one line each.
    bool setPrintJournalFile(const QString &path);

    // Takes the state the file holds, and keeps the state in it from now on; a missing file
    // starts from the defaults. A file that holds no state of the emulator (EmuState::load) is
    // refused: false, error set, and neither the state nor the file changes.
    bool setStateFile(const QString &path, QString *error = nullptr);
    EmuState state() const;
    // A state without a commit hook keeps the one set before.
    void setState(const EmuState &state);
    // Called for every document the storage signs; see EmuArchive::CommitHook.
    void setDocumentCommitted(const EmuArchive::CommitHook &hook);
    EmuDevice device() const;
    void setDevice(const EmuDevice &device);

private:
    struct Reply
    {
        quint16 code = 0;
        quint32 id = 0;
        QByteArray data;
    };

    void feed(const QByteArray &bytes);
    void handleFrame(const QByteArray &raw);
    void handleRepeat();
    Reply execute(quint16 code, const QByteArray &data);
    Reply executeLocked(quint16 code, const QByteArray &data);
    // Puts the cashier records, the model record, the drawer, the clock and the shift's times of
    // the state into the register.
    void applyStateDevice();
    // The journal line of a reply going out.
    static JournalEntry replyEntry(const Reply &reply);
    void sendReply(const Reply &reply, bool toRepeat);
    // A fault of the kind for a reply to the command last received.
    // clearings, when given, gets the count of clearings the fault was taken at.
    bool takeFault(Fault::Kind kind, Fault *out = nullptr, quint64 *clearings = nullptr);
    // A SilentAfter fault for the command, taken as takeFault takes one.
    bool takeSilentAfter(quint16 code);
    bool writeRaw(const QByteArray &bytes, bool paced);
    bool waitForInput(int ms);
    // Waits until the faults are cleared after the given count of clearings, at most ms.
    void waitForRelease(quint64 clearings, int ms);
    void record(JournalEntry entry);
    qint64 nowUs() const;

    EmuPtyLine line_;
    QElapsedTimer clock_;

    mutable QMutex mutex_;
    mutable QWaitCondition recorded_;
    QWaitCondition released_;
    bool pace_ = false;
    QList<Fault> faults_;
    // Counts the clearings of the faults: a held reply goes once it moves.
    quint64 clearings_ = 0;
    bool holding_ = false;
    // Set by stop(): a held reply goes no further.
    bool stopping_ = false;
    QMap<quint16, Scripted> scripted_;
    QList<JournalEntry> journal_;
    std::unique_ptr<QFile> journalFile_;
    std::unique_ptr<QFile> printJournalFile_;
    QString stateFile_;
    EmuState state_;
    EmuDevice device_;

    // Line state, touched only by the serving thread.
    QByteArray inbuf_;
    qint64 frameStartUs_ = 0;
    qint64 lastInputUs_ = 0;
    bool haveLast_ = false;
    // The exchange under a no-reply fault: its repeat requests stay unanswered too.
    bool silent_ = false;
    quint16 lastCode_ = 0;
    quint32 lastId_ = 0;
    QByteArray lastData_;
    Reply lastReply_;
    qint64 requestStartUs_ = 0;
    int requestBytes_ = 0;
};

#endif // REGISTEREMULATOR_H
