#ifndef FRAPITHREAD_H
#define FRAPITHREAD_H

#include "fr/frmsg.h"

#include <QSemaphore>
#include <QString>
#include <QThread>

// The service tool's link thread: runs the FrApi of one port and relays its signals. The object
// itself lives on the thread that made it (the GUI thread); run() creates the FrApi on the new
// thread. It has no parent and deletes itself when run() ends.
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

private:
    QString portName_;
    QSemaphore serving_;
};

#endif // FRAPITHREAD_H
