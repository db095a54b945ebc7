#ifndef FRAPITHREAD_H
#define FRAPITHREAD_H

#include "fr/frmsg.h"

#include <QString>
#include <QThread>

#include <deque>
#include <functional>
#include <future>
#include <mutex>

class FrApi;
class QTimer;

// The service tool's link thread: runs the FrApi of one port and relays its signals. The object
// itself lives on the thread that made it (the GUI thread); run() creates the FrApi on the new
// thread. It has no parent and deletes itself when run() ends.
//
// Requests (sedReq) and the FrApi's signals cross between the two threads in order, through two
// queues under a standard mutex: each side copies what it hands over before it lets go of the
// lock, and the other side only wakes up to take the next entry. The race detector sees the
// hand-over, which it could not inside Qt's own event queue.
class FrApiThread : public QThread
{
    Q_OBJECT
public:
    explicit FrApiThread(const QString &portName);
    ~FrApiThread() override;

    // Blocks until run() takes requests: a request sent before would be lost.
    void waitUntilServing();

signals:
    void showLog(bool out, QString txt);
    void showLog(QString txt);
    void executed(FsRep rep);
    void sedReq(FsReq req, uint readTimeout, uint writeTimeout);
    void exchangeStarted();
    void exchangeFinished();

protected:
    void run() override;

private slots:
    // On this object's thread: emits the oldest relayed signal of the link thread.
    void relayNext();

private:
    struct Request
    {
        FsReq req;
        uint readTimeout;
        uint writeTimeout;
    };

    // On the GUI thread: queues a request for the link thread and wakes it.
    void post(const FsReq &req, uint readTimeout, uint writeTimeout);
    // On the link thread: runs the oldest request, if any.
    void serveNext(FrApi *api);
    // On the link thread: queues one signal to emit on this object's thread.
    void relay(std::function<void()> emitSignal);

    QString portName_;
    std::promise<void> serving_;
    std::future<void> servingSeen_;
    std::mutex mutex_;
    std::deque<Request> requests_;
    std::deque<std::function<void()>> relayed_;
    // The link thread's wake-up for a posted request; null while run() does not serve.
    QTimer *wake_ = nullptr;
};

#endif // FRAPITHREAD_H
