/*
 * Answers HTTP requests from a table of scripted replies on top of FakeTcpServer. start installs
 * respond as the server's responder; it is handed the bytes received so far and returns nothing
 * until a whole request is there, then cuts that request off, records it and looks up its answer.
 * The table and the record are shared between the test and the responder, so mutex_ guards both.
 */
#include "client/tests/support/fakedaemon.h"

#include <QMutexLocker>
#include <QUrl>

QByteArray FakeDaemon::Request::header(const QByteArray &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

FakeDaemon::FakeDaemon() = default;
FakeDaemon::~FakeDaemon() = default;

bool FakeDaemon::start(QString *error)
{
    server_.setResponder([this](QByteArray &pending) { return respond(pending); });
    return server_.start(error);
}

void FakeDaemon::setAnswer(const QByteArray &method, const QString &path, int status,
                           const QByteArray &body, int delayMs)
{
    QMutexLocker locker(&mutex_);
    // Inserting replaces, so a test can script the same method and path again and the latest
    // answer counts.
    answers_.insert({method, path}, {status, body, delayMs});
}

QList<FakeDaemon::Request> FakeDaemon::requests() const
{
    QMutexLocker locker(&mutex_);
    return requests_;
}

std::optional<FakeTcpServer::Reply> FakeDaemon::respond(QByteArray &pending)
{
    const qsizetype headEnd = pending.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return std::nullopt;
    Request request;
    const QList<QByteArray> lines = pending.left(headEnd).split('\n');
    const QList<QByteArray> first = lines.first().trimmed().split(' ');
    qint64 length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        const QByteArray name = lines.at(i).left(colon).trimmed();
        const QByteArray value = lines.at(i).mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("content-length", Qt::CaseInsensitive) == 0)
            length = value.toLongLong();
    }
    // The 4 is the length of the "\r\n\r\n" after the head. While the body is incomplete pending
    // stays untouched, and the next call parses it from the start.
    if (pending.size() < headEnd + 4 + length)
        return std::nullopt;
    request.body = pending.mid(headEnd + 4, length);
    pending.remove(0, headEnd + 4 + length);
    request.method = first.value(0);
    const QUrl url(QString::fromLatin1(first.value(1)));
    request.path = url.path();
    request.query = url.query(QUrl::FullyDecoded);

    Answer answer{404, QByteArray(), 0};
    {
        QMutexLocker locker(&mutex_);
        requests_.append(request);
        // Copies the answer, so the lock is free again before the reply is built.
        answer = answers_.value({request.method, request.path}, answer);
    }
    FakeTcpServer::Reply reply;
    reply.kind = FakeTcpServer::EReply::Answer;
    reply.segments.append(
        {answer.delayMs, "HTTP/1.1 " + QByteArray::number(answer.status)
                             + " X\r\nContent-Type: application/json\r\nContent-Length: "
                             + QByteArray::number(answer.body.size())
                             + "\r\nConnection: close\r\n\r\n" + answer.body});
    return reply;
}
