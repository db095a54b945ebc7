#ifndef HTTPTESTSUPPORT_H
#define HTTPTESTSUPPORT_H

#include "data/cashboxstatus.h"
#include "data/cashier.h"
#include "data/coreapiresult.h"
#include "data/coretransaction.h"
#include "processing/processingqueue.h"
#include "tests/rawhttpclient.h"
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
#include <QTest>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <functional>

// Helpers of the HTTP tests: a stand-in for the register thread that answers queued requests
// with canned results and the daemon's HTTP server on a thread of its own (its handlers wait in
// nested loops there, as on the daemon's main thread). The raw client that speaks exact bytes
// over a loopback socket is in "tests/rawhttpclient.h".
namespace httptest {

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
                HttpConnectionGuard::listen(&server, QHostAddress::LocalHost, 0,
                                            HttpConnectionGuard::Limits(),
                                            HttpWorkersFactory::headCheck(&server), nullptr, &port);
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

} // namespace httptest

#endif // HTTPTESTSUPPORT_H
