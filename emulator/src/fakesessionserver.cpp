/*
 * Cuts session containers out of the byte stream of a FakeTcpServer and builds the answers. The
 * TCP server calls respond() on its own thread; respond() takes one whole container off the
 * pending bytes, has inspect() check it, records it and picks the reply by mode, through
 * container() or forged(). Callers change the mode, bodies and forgeries from other threads, so
 * mutex_ guards these and the record. It must not be held across a tcp_ call that waits for the
 * server's thread, because respond() takes it there.
 */
#include "fakesessionserver.h"

#include "fs/keysmsgcontainer.h"
#include "fs/labelnotifycontainer.h"
#include "fs/labeltestcontainer.h"
#include "fs/msgcontainerconst.h"
#include "fs/ofdmsgcontainer.h"
#include "utils/crc.h"

#include <QDebug>
#include <QMutexLocker>
#include <QtEndian>

#include <memory>

namespace {

using msgcontainer::BODY_LENGTH_OFFSET;
using msgcontainer::CRC_OFFSET;
using msgcontainer::FS_NUMBER_SIZE;
using msgcontainer::HEADER_SIZE;

const int FS_NUMBER_OFFSET = 8;
// Where the segments mode cuts the header: inside the signature and before the length field.
const int FIRST_CUT = 3;
// The length field takes two bytes and this cut parts them, so a reader must join pieces before it
// knows the body's size.
const int SECOND_CUT = BODY_LENGTH_OFFSET + 1;

std::unique_ptr<BaseMsgContainer> makeContainer(FakeSessionServer::EKind kind, quint16 flags,
                                                const QString &fsNumber, const QByteArray &body)
{
    switch (kind) {
    case FakeSessionServer::EKind::Ofd:
        return std::make_unique<OfdMsgContainer>(flags, fsNumber, body);
    case FakeSessionServer::EKind::Notify:
        return std::make_unique<LabelNotifyContainer>(flags, fsNumber, body);
    case FakeSessionServer::EKind::LabelTest:
        return std::make_unique<LabelTestContainer>(flags, fsNumber, body);
    case FakeSessionServer::EKind::Keys:
        // Built after the switch, so that every path returns a container.
        break;
    }
    return std::make_unique<KeysMsgContainer>(flags, fsNumber, body);
}

// The 16 bytes of the storage number as they stand, so that the answer repeats them exactly.
QString headerNumber(const QByteArray &raw)
{
    return QString::fromLatin1(raw.mid(FS_NUMBER_OFFSET, FS_NUMBER_SIZE));
}

QList<FakeTcpServer::Segment> inPieces(const QByteArray &bytes, int delayMs)
{
    // With a 10-byte body the 40 bytes are cut at 3, SECOND_CUT, 30 and 35.
    const int half = HEADER_SIZE + int(bytes.size() - HEADER_SIZE) / 2;
    const QList<int> cuts = {0, FIRST_CUT, SECOND_CUT, HEADER_SIZE, half, int(bytes.size())};
    QList<FakeTcpServer::Segment> out;
    for (int i = 1; i < cuts.size(); ++i) {
        // Equal neighbours would make an empty piece: without a body, half and the end both equal
        // HEADER_SIZE.
        if (cuts.at(i) > cuts.at(i - 1))
            out.append({delayMs, bytes.mid(cuts.at(i - 1), cuts.at(i) - cuts.at(i - 1))});
    }
    return out;
}

} // namespace

const QString FakeSessionServer::OTHER_STORAGE = QStringLiteral("9999078900001234");

FakeSessionServer::FakeSessionServer(EKind kind)
    : kind_(kind)
{
    tcp_.setResponder([this](QByteArray &pending) { return respond(pending); });
}

FakeSessionServer::~FakeSessionServer()
{
    // tcp_ is declared before the mutex and the answer state, so it is destroyed after them.
    // Stopping here ends the server's thread while the members that respond() uses still exist.
    stop();
}

bool FakeSessionServer::start(QString *error)
{
    if (!tcp_.start(error))
        return false;
    // A refused mode set before the start had no listener to close. The port is bound first and
    // then released, so port() has a number even while connecting is refused.
    if (mode() == EMode::Refused)
        tcp_.refuseConnections();
    return true;
}

void FakeSessionServer::stop()
{
    tcp_.stop();
}

void FakeSessionServer::setMode(EMode mode)
{
    {
        // The lock ends before the tcp_ calls below: they wait for the server's thread, which may
        // itself be waiting for this mutex in respond(), and neither would go on.
        QMutexLocker lock(&mutex_);
        mode_ = mode;
    }
    if (mode == EMode::Refused)
        tcp_.refuseConnections();
    else
        tcp_.acceptConnections();
}

FakeSessionServer::EMode FakeSessionServer::mode() const
{
    QMutexLocker lock(&mutex_);
    return mode_;
}

void FakeSessionServer::setAnswerBody(const QByteArray &body)
{
    setAnswerBodies({body});
}

void FakeSessionServer::setAnswerBodies(const QList<QByteArray> &bodies)
{
    QMutexLocker lock(&mutex_);
    bodies_ = bodies;
}

void FakeSessionServer::setRawAnswer(const QByteArray &bytes)
{
    QMutexLocker lock(&mutex_);
    raw_ = bytes;
}

void FakeSessionServer::setSegmentDelay(int ms)
{
    QMutexLocker lock(&mutex_);
    segmentDelayMs_ = ms;
}

void FakeSessionServer::forgeAnswers(EForgery forgery, int count)
{
    QMutexLocker lock(&mutex_);
    forgery_ = forgery;
    // Replaces what was left of an earlier count; zero or less turns forging off.
    forgeries_ = count;
}

QByteArray FakeSessionServer::forged(EKind kind, EForgery forgery, const QString &fsNumber,
                                     const QByteArray &body)
{
    static const Crc<quint16> crc;
    const auto withCrc = [](QByteArray bytes) {
        // The CRC over the header before it and the body, as the flags 0x0016 ask.
        QByteArray covered = bytes.left(CRC_OFFSET) + bytes.mid(HEADER_SIZE);
        const quint16 value =
            crc.calc(reinterpret_cast<const uchar *>(covered.constData()), int(covered.size()));
        qToLittleEndian(value, bytes.data() + CRC_OFFSET);
        return bytes;
    };
    const QByteArray sound = container(kind, fsNumber, body);
    QByteArray out = sound;
    switch (forgery) {
    case EForgery::Signature:
        // The CRC is computed again afterwards, so the signature is the only thing wrong.
        out.replace(0, 4, QByteArray::fromHex("00010203"));
        return withCrc(out);
    case EForgery::Crc:
        // XOR with a nonzero value always changes the byte, so the field cannot stay right by
        // chance.
        out[CRC_OFFSET] = char(out.at(CRC_OFFSET) ^ 0x5A);
        return out;
    case EForgery::Length:
        // A 5-byte body is announced as 6, and the peer waits for a byte that never comes.
        qToLittleEndian(quint16(body.size() + 1), out.data() + BODY_LENGTH_OFFSET);
        return withCrc(out);
    case EForgery::OtherStorage:
        return container(kind, OTHER_STORAGE, body);
    case EForgery::CutShort:
        // The header keeps the full length: of a 5-byte body 3 bytes are sent, of a 1-byte body
        // none. The qMax keeps the cut out of the header.
        return sound.left(HEADER_SIZE + qMax<int>(0, int(body.size()) - 2));
    }
    return out;
}

QList<FakeSessionServer::Request> FakeSessionServer::requests() const
{
    QMutexLocker lock(&mutex_);
    return requests_;
}

bool FakeSessionServer::allValid() const
{
    // Works on a copy: requests() takes the lock and releases it, so the scan does not hold up
    // respond().
    const QList<Request> list = requests();
    return std::all_of(list.cbegin(), list.cend(), [](const Request &r) { return r.valid; });
}

QByteArray FakeSessionServer::container(EKind kind, const QString &fsNumber, const QByteArray &body,
                                        quint16 flags)
{
    return makeContainer(kind, flags, fsNumber, body)->serialize();
}

FakeSessionServer::Request FakeSessionServer::inspect(EKind kind, const QByteArray &raw)
{
    Request out;
    out.raw = raw;
    const QByteArray number = raw.mid(FS_NUMBER_OFFSET, FS_NUMBER_SIZE);
    const int end = int(number.indexOf('\0'));
    out.fsNumber = QString::fromLatin1(end < 0 ? number : number.left(end));
    // The container code's own check: header of the kind and, by the flags, the CRC.
    const std::unique_ptr<BaseMsgContainer> parsed =
        makeContainer(kind, 0, QString(), QByteArray());
    const bool ownAndCrc = parsed->parse(raw);
    out.flags = parsed->flags();
    out.body = parsed->body();
    // The flags decide whether parse() checks the CRC, so they are compared as well; otherwise a
    // container that asks for no CRC could pass.
    out.valid = ownAndCrc && out.flags == FLAGS;
    return out;
}

std::optional<FakeTcpServer::Reply> FakeSessionServer::respond(QByteArray &pending)
{
    // No value means that more bytes are needed. The pending bytes stay untouched, and the next
    // arrival brings the call again with the longer buffer.
    if (pending.size() < HEADER_SIZE)
        return std::nullopt;
    const int total =
        HEADER_SIZE + qFromLittleEndian<quint16>(pending.constData() + BODY_LENGTH_OFFSET);
    if (pending.size() < total)
        return std::nullopt;
    const QByteArray raw = pending.left(total);
    // Only this container goes; the start of a following one stays for the next call.
    pending.remove(0, total);

    const Request request = inspect(kind_, raw);
    QMutexLocker lock(&mutex_);
    // Recorded before the check and the mode are looked at, so refused and unanswered requests are
    // in the list too.
    requests_.append(request);
    FakeTcpServer::Reply reply;
    if (!request.valid) {
        qInfo() << "fake session server: request refused, closing" << raw.size() << "bytes";
        reply.kind = FakeTcpServer::EReply::Close;
        return reply;
    }
    const QString number = headerNumber(raw);
    reply.kind = FakeTcpServer::EReply::Answer;
    // Call it at most once per reply: each call may use up a body and a forgery.
    const auto answer = [this, &number, &reply]() {
        if (forgeries_ <= 0)
            return container(kind_, number, nextBody());
        --forgeries_;
        // These two announce more bytes than they send. Closing ends the peer's wait; after the
        // other forgeries the connection stays usable.
        reply.closeAfter = forgery_ == EForgery::Length || forgery_ == EForgery::CutShort;
        return forged(kind_, forgery_, number, nextBody());
    };
    switch (mode_) {
    case EMode::Answer:
        reply.segments = {{0, answer()}};
        break;
    case EMode::Segments:
        reply.segments = inPieces(answer(), segmentDelayMs_);
        break;
    case EMode::Partial: {
        // Bytes 1 to 100, of which 1 to 50 go out: the length and CRC are those of the whole body,
        // and the connection stays open.
        QByteArray body(PARTIAL_ANNOUNCED, '\0');
        for (int i = 0; i < body.size(); ++i)
            body[i] = char(i + 1);
        reply.segments = {{0, container(kind_, number, body).left(HEADER_SIZE + PARTIAL_SENT)}};
        break;
    }
    case EMode::EmptyBody:
        reply.segments = {{0, container(kind_, number, QByteArray())}};
        break;
    case EMode::Raw:
        reply.segments = {{0, raw_}};
        break;
    case EMode::Silent:
    // Reached on connections accepted before the mode was set: they outlive the listener, and
    // their requests are recorded but not answered.
    case EMode::Refused:
        reply.kind = FakeTcpServer::EReply::Silent;
        break;
    }
    if (reply.kind == FakeTcpServer::EReply::Silent)
        return reply;
    // What the server is about to send, for a client's log to be read against.
    int answered = 0;
    for (const FakeTcpServer::Segment &segment : std::as_const(reply.segments))
        answered += int(segment.bytes.size());
    qInfo().noquote() << "fake session server: answer of" << answered << "bytes in"
                      << reply.segments.size() << "segments"
                      << (reply.closeAfter ? "then close" : "connection kept");
    return reply;
}

// Called with the lock held.
QByteArray FakeSessionServer::nextBody()
{
    if (bodies_.isEmpty())
        return QByteArray();
    // The last body is never taken out: with A and B set, the answers carry A, B, B and so on.
    // Forged answers use up bodies as well.
    return bodies_.size() > 1 ? bodies_.takeFirst() : bodies_.first();
}
