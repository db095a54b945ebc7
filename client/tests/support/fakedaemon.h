#ifndef FAKEDAEMON_H
#define FAKEDAEMON_H

#include "faketcpserver.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QString>

// A scripted HTTP answerer for the cashier program's widget tests, where an answer is needed
// that the real daemon cannot give on demand (an answer held without holding the register, a
// canned refusal or record). Per method and path it answers a status and a body after a delay;
// a request it has no answer for gets 404. Every request is recorded. It never stands in for
// the daemon where DaemonFixture can give the answer.
class FakeDaemon
{
public:
    struct Request
    {
        QByteArray method;
        QString path;
        QString query;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        QByteArray header(const QByteArray &name) const;
    };

    FakeDaemon();
    ~FakeDaemon();
    FakeDaemon(const FakeDaemon &) = delete;
    FakeDaemon &operator=(const FakeDaemon &) = delete;

    bool start(QString *error = nullptr);
    quint16 port() const { return server_.port(); }

    // The answer to method and path (query left out), e.g. ("GET", "/api350/v1/cashboxstatus.json").
    void setAnswer(const QByteArray &method, const QString &path, int status,
                   const QByteArray &body, int delayMs = 0);
    QList<Request> requests() const;

private:
    struct Answer
    {
        int status = 200;
        QByteArray body;
        int delayMs = 0;
    };

    std::optional<FakeTcpServer::Reply> respond(QByteArray &pending);

    mutable QMutex mutex_;
    QMap<QPair<QByteArray, QString>, Answer> answers_;
    QList<Request> requests_;
    FakeTcpServer server_;
};

#endif // FAKEDAEMON_H
