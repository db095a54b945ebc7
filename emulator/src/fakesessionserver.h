#ifndef FAKESESSIONSERVER_H
#define FAKESESSIONSERVER_H

#include "faketcpserver.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>

#include <optional>

// A stand-in for an outside server that speaks the session container, on 127.0.0.1 and a
// thread of its own. It takes one container at a time off a connection (the 30-byte header,
// then as many body bytes as the header announces), checks that it is of the server's kind,
// carries the flags 0x0016 and a right CRC, and records it. A container that fails the check
// is recorded and the connection closed without an answer. Otherwise the mode decides the
// answer; the answer's header repeats the request's storage number.
class FakeSessionServer
{
public:
    enum class EKind {
        Ofd, // the fiscal data operator
        Notify, // the marking service's notifications
        LabelTest, // the marking service's label checks
        Keys // the keys-update server
    };

    enum class EMode {
        Answer, // a container of the kind, flags 0x0016, with the next answer body
        Segments, // the same answer in pieces, a pause before each
        Partial, // a header that announces 100 body bytes, then 50 of them
        EmptyBody, // a header that announces no body, and nothing more
        Silent, // reads every request and never answers
        Refused, // nothing listens on the port: connecting is refused
        Raw // the raw answer as it is, in place of a container
    };

    // How an answer of the answering modes is forged: the operator's real answer with another
    // signature (00 01 02 03), with its CRC field changed, with a length field that announces
    // one byte more than the body it carries (its CRC right), for another storage's number (its
    // CRC right), or cut short by its last body bytes; the last two end the connection once
    // written, as a peer that stopped sending does.
    enum class EForgery {
        Signature,
        Crc,
        Length,
        OtherStorage,
        CutShort
    };

    // One received container.
    struct Request
    {
        QByteArray raw;
        // Header bytes 8-23 as Latin-1 text, up to the first zero byte.
        QString fsNumber;
        quint16 flags = 0;
        QByteArray body;
        // Own header, flags 0x0016 and a right CRC.
        bool valid = false;
    };

    static constexpr quint16 FLAGS = 0x0016;
    static constexpr int PARTIAL_ANNOUNCED = 100;
    static constexpr int PARTIAL_SENT = 50;
    // The storage number of the answers forged for another storage.
    static const QString OTHER_STORAGE;

    explicit FakeSessionServer(EKind kind);
    virtual ~FakeSessionServer();
    FakeSessionServer(const FakeSessionServer &) = delete;
    FakeSessionServer &operator=(const FakeSessionServer &) = delete;

    EKind kind() const { return kind_; }

    // Listens on 127.0.0.1 at a free port; the port stays the same for the server's life, also
    // across the refused mode.
    bool start(QString *error = nullptr);
    void stop();
    quint16 port() const { return tcp_.port(); }

    void setMode(EMode mode);
    EMode mode() const;
    // The body of every answer.
    void setAnswerBody(const QByteArray &body);
    // One body per answer, in turn; the last one serves every answer after it.
    void setAnswerBodies(const QList<QByteArray> &bodies);
    // What the raw mode sends.
    void setRawAnswer(const QByteArray &bytes);
    // The pause before each piece in the segments mode.
    void setSegmentDelay(int ms);
    // Forges the next count answers of the answer and segments modes so; the answers after
    // them are sound again.
    void forgeAnswers(EForgery forgery, int count = 1);
    // The answer of the kind to a request of the storage, forged so.
    static QByteArray forged(EKind kind, EForgery forgery, const QString &fsNumber,
                             const QByteArray &body);

    QList<Request> requests() const;
    // Whether every received container passed the check (true with none).
    bool allValid() const;
    // Every byte received, over all connections.
    QByteArray received() const { return tcp_.received(); }
    int connectionCount() const { return tcp_.connectionCount(); }
    int disconnectionCount() const { return tcp_.disconnectionCount(); }

    // A serialized container of the kind, as the daemon's own container code writes it.
    static QByteArray container(EKind kind, const QString &fsNumber, const QByteArray &body,
                                quint16 flags = FLAGS);
    // The received bytes checked and split as a server of the kind sees them.
    static Request inspect(EKind kind, const QByteArray &raw);

private:
    std::optional<FakeTcpServer::Reply> respond(QByteArray &pending);
    QByteArray nextBody();

    const EKind kind_;
    FakeTcpServer tcp_;
    mutable QMutex mutex_;
    EMode mode_ = EMode::Answer;
    QList<QByteArray> bodies_;
    QByteArray raw_;
    int segmentDelayMs_ = 20;
    EForgery forgery_ = EForgery::Signature;
    int forgeries_ = 0;
    QList<Request> requests_;
};

#endif // FAKESESSIONSERVER_H
