#ifndef LOADEREMULATOR_H
#define LOADEREMULATOR_H

#include "emupty.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QString>

#include <functional>
#include <memory>

class QFile;

// The register's firmware loader behind a pseudo-terminal: the device as it is after a reboot
// into its loader, which speaks only the loader protocol. A request is 0x04, a signed 32-bit
// little-endian data length, a command byte and the data; an answer is 0x04, the length of its
// text, a status byte and the text (UTF-8). There is no checksum, and the line speed is not
// checked. Faults can be set while it runs, from any thread; every request and answer goes to
// the journal.
class LoaderEmulator
{
public:
    static constexpr char START_BYTE = 0x04;
    static constexpr int HEADER_SIZE = 6;
    static constexpr qint32 MAX_DATA = 65536;
    // A frame still incomplete this long after its start byte is dropped.
    static constexpr qint64 FRAME_TIMEOUT_MS = 1000;

    enum Command : quint8 {
        Begin = 0x00,
        Block = 0x01,
        End = 0x02,
        Install = 0x03,
        Verify = 0x04,
        Reboot = 0xF0,
        Ping = 0xFF
    };

    enum Status : quint8 {
        Ok = 0,
        BadLength = 1,
        BadSize = 2,
        NoTransfer = 3,
        Overflow = 4,
        SizeMismatch = 5,
        NotReady = 6,
        NoImage = 7,
        UnknownCommand = 8
    };

    struct Fault
    {
        enum Kind {
            Silence, // no answer at all
            FirstByteDelay, // the answer starts after value ms
            Split, // the first bytes bytes, then value ms later the rest
            WrongStart, // the answer starts with another byte than 0x04
            LengthPlus, // the length field value above the text sent
            NegativeLength, // the length field -1
            Scripted, // status and text below in place of the answer; the command is not run
            RefuseBlock // the value-th block of a transfer (from 1) refused with status 4
        };
        Kind kind = Silence;
        int value = 0;
        int bytes = 0;
        quint8 status = 0;
        QByteArray text;
        bool persistent = false;
        // The command whose answers the fault applies to; -1 for every command.
        int command = -1;
    };

    struct JournalEntry
    {
        qint64 ms = 0;
        QString direction; // "in", "out" or "dropped"
        quint8 command = 0; // in: the command; out: the status
        qint64 length = 0; // in: the data length; out: the length field sent
        qint64 offset = -1; // a block's offset in the transfer, else -1
        QByteArray raw; // the bytes of the frame as they passed the line
        QByteArray text; // out: the answer's text
        QString fault;
        QString toLine() const;
    };

    // Called on the serving thread for every request, before it is answered.
    using RequestHook = std::function<void(const JournalEntry &)>;

    LoaderEmulator();
    ~LoaderEmulator();

    bool start(const QString &linkPath, QString *error = nullptr);
    bool startThread(const QString &linkPath, QString *error = nullptr);
    void run();
    void stop();
    QString linkPath() const { return line_.linkPath(); }
    QString slavePath() const { return line_.slavePath(); }

    void addFault(const Fault &fault);
    void clearFaults();
    // "name[=N][@CODE][:persistent]": silence, first-byte-delay=MS, split=BYTES/MS, wrong-start,
    // length-plus=N, negative-length, status=S/TEXT, refuse-block=K; with @CODE only answers to
    // that command. Numbers decimal or "0x" hexadecimal.
    static bool parseFault(const QString &text, Fault &fault);

    QList<JournalEntry> journal() const;
    void clearJournal();
    // "-" writes to the standard output.
    bool setJournalFile(const QString &path);
    void setRequestHook(const RequestHook &hook);

    // The image of the last successful install; empty before one.
    bool hasInstalledImage() const;
    QByteArray installedImage() const;
    // Writes every installed image to the file as well.
    void setFirmwareOutFile(const QString &path);

private:
    struct Answer
    {
        quint8 status = Ok;
        QByteArray text;
    };

    void feed(const QByteArray &bytes);
    void handle(quint8 command, const QByteArray &data, const QByteArray &raw);
    Answer execute(quint8 command, const QByteArray &data);
    void send(quint8 command, const Answer &answer);
    bool takeFault(Fault::Kind kind, quint8 command, Fault *out = nullptr);
    void record(JournalEntry entry);
    qint64 nowMs() const;

    EmuPtyLine line_;
    QElapsedTimer clock_;

    mutable QMutex mutex_;
    QList<Fault> faults_;
    QList<JournalEntry> journal_;
    std::unique_ptr<QFile> journalFile_;
    RequestHook hook_;
    QByteArray installed_;
    bool haveInstalled_ = false;
    QString firmwareOut_;

    // Line and transfer state, touched only by the serving thread.
    QByteArray inbuf_;
    qint64 frameStartMs_ = 0;
    bool transfer_ = false;
    qint64 size_ = 0;
    QByteArray received_;
    int blocks_ = 0;
    bool complete_ = false;
};

#endif // LOADEREMULATOR_H
