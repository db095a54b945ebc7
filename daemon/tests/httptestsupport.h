#ifndef HTTPTESTSUPPORT_H
#define HTTPTESTSUPPORT_H

#include "data/cashboxstatus.h"
#include "data/cashier.h"
#include "data/coreapiresult.h"
#include "data/coretransaction.h"
#include "processing/processingqueue.h"
#include "utils/appdirectories.h"
#include "workers/httpconnectionguard.h"
#include "workers/httpworkersfactory.h"

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QHttpServer>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <functional>

// Helpers of the HTTP tests: a stand-in for the register thread that answers queued requests
// with canned results, the daemon's HTTP server on a thread of its own (its handlers wait in
// nested loops there, as on the daemon's main thread) and a raw client that speaks exact
// bytes over a loopback socket.
namespace httptest {

// The safety limit of every wait; never a measure of speed.
constexpr int WAIT_MS = 20000;

// Takes the queued requests one at a time, as the register thread does, and stores the answer
// that answerFor gives. A request whose operation is held waits until release().
class CannedRegister : public QThread
{
public:
    static const QString LOGIN;
    static const QString PASSWORD;
    static const QString SERIAL;

    CannedRegister() = default;
    ~CannedRegister() override { stop(); }

    void stop()
    {
        stopping_ = true;
        releaseAll();
        wait();
    }

    // Requests of this operation wait for a release() each before they are answered.
    void hold(CoreApiConst::RemoteCommand operation) { held_ = operation; }
    void release() { gate_.release(); }
    // Requests of this operation are answered with the code and no data.
    void failWith(CoreApiConst::RemoteCommand operation, CoreApiConst::ErrorCode code)
    {
        failing_ = operation;
        failCode_ = code;
    }

    // The requests taken so far, in order.
    QList<CoreTransaction> taken() const
    {
        QMutexLocker locker(&mutex_);
        return taken_;
    }
    int takenCount() const
    {
        QMutexLocker locker(&mutex_);
        return int(taken_.size());
    }
    // Blocks until n requests have been taken.
    bool waitTaken(int n)
    {
        QMutexLocker locker(&mutex_);
        while (taken_.size() < n) {
            if (!takenChanged_.wait(&mutex_, WAIT_MS))
                return false;
        }
        return true;
    }

    static CashboxStatus status()
    {
        ModelData model;
        model.setModel(7);
        model.setSrvModel(2);
        model.setModelName(QStringLiteral("TOLVA-7"));
        model.setSerial(SERIAL);
        model.setVersion(QStringLiteral("012"));
        CashboxStatus status;
        status.setModelData(model);
        return status;
    }

    static Cashier superUser()
    {
        Cashier su;
        su.setId(Cashier::SUPER_USER_ID);
        su.setLogin(LOGIN);
        su.setPassword(PASSWORD);
        su.setName(QStringLiteral("Администратор"));
        su.setPin(4321);
        return su;
    }

    static CoreApiResult answerFor(const CoreTransaction &t)
    {
        switch (t.operation()) {
        case CoreApiConst::OpCheckLogin:
            if (t.cashierLogin() == LOGIN && t.cashierPassword() == PASSWORD)
                return CoreApiResult(CoreApiConst::Ok, QString(), superUser().toMap());
            return CoreApiResult(CoreApiConst::ErrAccessDenied, QStringLiteral("Неверный пароль"));
        case CoreApiConst::OpGetStatus:
            return CoreApiResult(CoreApiConst::Ok, QString(),
                                 t.toExt() ? status().toExtMap() : status().toMap());
        case CoreApiConst::OpGetCashierNames:
            return CoreApiResult(
                CoreApiConst::Ok, QString(),
                {{QStringLiteral("cashiers"),
                  QVariantList{QVariantMap{{QStringLiteral("login"), LOGIN},
                                           {QStringLiteral("name"), superUser().name()}}}}});
        case CoreApiConst::OpGetCounters:
            return CoreApiResult(CoreApiConst::Ok, QString(),
                                 {{QStringLiteral("type"), t.params().value("type")},
                                  {QStringLiteral("toExt"), t.toExt()}});
        default:
            return CoreApiResult(CoreApiConst::ErrUnsupportedCommand);
        }
    }

protected:
    void run() override
    {
        ProcessingQueue queue;
        while (!stopping_) {
            bool ok = false;
            const CoreTransaction t = queue.takeNext(&ok);
            if (!ok) {
                QThread::msleep(1);
                continue;
            }
            {
                QMutexLocker locker(&mutex_);
                taken_.append(t);
                takenChanged_.wakeAll();
            }
            if (t.operation() == held_.load())
                gate_.acquire();
            CoreApiResult result = t.operation() == failing_.load()
                                       ? CoreApiResult(CoreApiConst::ErrorCode(failCode_.load()))
                                       : answerFor(t);
            result.setUid(t.uid());
            queue.store(result);
        }
    }

private:
    void releaseAll() { gate_.release(1000); }

    mutable QMutex mutex_;
    QWaitCondition takenChanged_;
    QList<CoreTransaction> taken_;
    std::atomic<bool> stopping_{false};
    std::atomic<quint32> held_{0};
    std::atomic<quint32> failing_{0};
    std::atomic<int> failCode_{0};
    QSemaphore gate_;
};

inline const QString CannedRegister::LOGIN = QStringLiteral("su");
inline const QString CannedRegister::PASSWORD = QStringLiteral("Pw:7q!x");
inline const QString CannedRegister::SERIAL = QStringLiteral("0000000000123456");

// The daemon's HTTP server with all its routes, on 127.0.0.1 at a free port, served by a
// thread of its own. Another set-up (routes and listen, giving the port) may replace that one.
class HttpServerThread : public QThread
{
public:
    using SetUp = std::function<quint16(QHttpServer *)>;

    HttpServerThread() = default;
    explicit HttpServerThread(SetUp setUp)
        : setUp_(std::move(setUp))
    {}
    ~HttpServerThread() override
    {
        quit();
        wait();
    }

    // Starts the thread and waits until the server listens; the port then is set.
    bool startServer()
    {
        start();
        ready_.acquire();
        return port_ != 0;
    }
    quint16 port() const { return port_; }

protected:
    void run() override
    {
        {
            QHttpServer server;
            quint16 port = 0;
            if (setUp_) {
                port = setUp_(&server);
            } else {
                HttpWorkersFactory::initHttpServer(&server);
                HttpConnectionGuard::listen(&server, QHostAddress::LocalHost, 0, nullptr, &port);
            }
            port_ = port;
            ready_.release();
            exec();
        }
    }

private:
    SetUp setUp_;
    std::atomic<quint16> port_{0};
    QSemaphore ready_;
};

struct Response
{
    int status = 0;
    QByteArray reason;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const
    {
        for (const auto &h : headers) {
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        }
        return QByteArray();
    }
    bool hasHeader(const QByteArray &name) const
    {
        for (const auto &h : headers) {
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    }
};

// A client on a raw socket: writes the bytes it is given and reads answers one by one, by
// their Content-Length. Blocking: it lives on the test's thread, the server on its own.
class RawClient
{
public:
    bool connectTo(quint16 port)
    {
        socket_.connectToHost(QHostAddress::LocalHost, port);
        return socket_.waitForConnected(WAIT_MS);
    }
    void send(const QByteArray &bytes)
    {
        socket_.write(bytes);
        socket_.waitForBytesWritten(WAIT_MS);
    }
    // The next answer; false when none came whole.
    bool read(Response &response)
    {
        response = Response();
        qsizetype headEnd = -1;
        while ((headEnd = buffer_.indexOf("\r\n\r\n")) < 0) {
            if (!fill())
                return false;
        }
        const QList<QByteArray> lines = buffer_.left(headEnd).split('\n');
        const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
        if (statusLine.size() < 2)
            return false;
        response.status = statusLine.at(1).toInt();
        response.reason =
            lines.first().trimmed().mid(statusLine.at(0).size() + statusLine.at(1).size() + 2);
        qint64 length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines.at(i).indexOf(':');
            const QByteArray name = lines.at(i).left(colon).trimmed();
            const QByteArray value = lines.at(i).mid(colon + 1).trimmed();
            response.headers.append({name, value});
            if (name.compare("content-length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        buffer_.remove(0, headEnd + 4);
        while (buffer_.size() < length) {
            if (!fill())
                return false;
        }
        response.body = buffer_.left(length);
        buffer_.remove(0, length);
        return true;
    }
    // Whether the server closed the connection (after what was read).
    bool waitClosed()
    {
        while (socket_.state() == QAbstractSocket::ConnectedState) {
            if (!socket_.waitForReadyRead(WAIT_MS)
                && socket_.state() == QAbstractSocket::ConnectedState)
                return false;
            buffer_.append(socket_.readAll());
        }
        return true;
    }
    QByteArray unread() const { return buffer_; }
    QTcpSocket &socket() { return socket_; }

    // One request and its answer.
    static Response request(quint16 port, const QByteArray &bytes)
    {
        RawClient client;
        Response response;
        if (client.connectTo(port)) {
            client.send(bytes);
            client.read(response);
        }
        return response;
    }

private:
    bool fill()
    {
        if (socket_.bytesAvailable() == 0 && !socket_.waitForReadyRead(WAIT_MS))
            return false;
        buffer_.append(socket_.readAll());
        return true;
    }

    QTcpSocket socket_;
    QByteArray buffer_;
};

// Every message of the process while it lives, from any thread.
class LogCapture
{
public:
    struct Line
    {
        QString category;
        QtMsgType type;
        QString text;
    };

    LogCapture()
    {
        instance() = this;
        previous_ = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(previous_);
        instance() = nullptr;
    }

    QList<Line> lines() const
    {
        QMutexLocker locker(&mutex_);
        return lines_;
    }
    QList<Line> category(const QString &name) const
    {
        QList<Line> out;
        for (const Line &line : lines()) {
            if (line.category == name)
                out.append(line);
        }
        return out;
    }
    // The lines holding the text, whatever their category.
    QStringList containing(const QString &text) const
    {
        QStringList out;
        for (const Line &line : lines()) {
            if (line.text.contains(text))
                out.append(line.text);
        }
        return out;
    }
    void clear()
    {
        QMutexLocker locker(&mutex_);
        lines_.clear();
    }

private:
    static LogCapture *&instance()
    {
        static LogCapture *current = nullptr;
        return current;
    }
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        LogCapture *self = instance();
        if (!self)
            return;
        QMutexLocker locker(&self->mutex_);
        self->lines_.append(
            {QString::fromUtf8(context.category ? context.category : "default"), type, text});
    }

    mutable QMutex mutex_;
    QList<Line> lines_;
    QtMessageHandler previous_ = nullptr;
};

// Replaces "api.cfg" in the configuration folder of the data location.
inline void writeApiConfig(const QByteArray &content)
{
    QFile file(AppDirectories().cfgPath() + QStringLiteral("/api.cfg"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

inline QByteArray get(const QByteArray &path, const QByteArray &extraHeaders = QByteArray())
{
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n";
}

inline QByteArray basic(const QString &login, const QString &password)
{
    return "Basic " + (login + QLatin1Char(':') + password).toUtf8().toBase64();
}

} // namespace httptest

#endif // HTTPTESTSUPPORT_H
