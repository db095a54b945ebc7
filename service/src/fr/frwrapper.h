#ifndef FRWRAPPER_H
#define FRWRAPPER_H

#include "fr/frcommandtypes.h"

#include <QList>
#include <QObject>
#include <QPointer>

class FrApiThread;
class QEventLoop;

// The service tool's register link: lives on the GUI thread, while the serial port and its
// FrApi run on a link thread of their own (FrApiThread). A command crosses to that thread by
// sedReq; exec waits for the reply in a nested event loop, so the window keeps working. Every
// frame written and read is also shown as hexadecimal text through showLog.
class FsWrapper : public QObject
{
    Q_OBJECT
public:
    static constexpr quint8 FALLBACK_CASHIER = 255;
    // How long the destructor lets a running exchange finish before it ends the link thread.
    static constexpr int STOP_WAIT_MS = 2000;

    explicit FsWrapper(QObject *parent = nullptr);
    ~FsWrapper() override;

    // Starts the link thread for the port unless one runs (then the old port stays).
    bool open(const QString &portName);
    // Asks the link thread to quit and forgets it; the running exchange still finishes.
    void close();
    // A link thread runs; nothing is said about the serial port itself.
    bool isOpen() const;
    QString portName() const;

    // The stored cashier number, 255 for 0.
    quint8 cashier() const;
    // The stored password; for 0 the service access password when the cashier is 255, else 0.
    quint32 password() const;
    QByteArray cashierPrefix(quint16 code) const;

    // Runs one request on the link thread and fills rep with its reply. A reply that failed
    // its checks, or none at all, gives 0x1FC.
    fs::RepCode exec(const FsReq &req, FsRep &rep, const FsRwTimeout &timeout);
    static fs::RepCode fromParsingRes(fs::RepParsingRes res);

#include "fr/frwrappercommands.h"

public:
    // The print tab's text block: 0x1C3 with the four format bytes and the whole text in
    // CP866, in one command whatever its length.
    fs::RepCode printLine(qint8 lineSpacing, qint8 alignment, qint8 font, qint8 style,
                          const QString &text);

signals:
    void showLog(bool out, QString txt);
    void showLog(QString txt);
    void sedReq(FsReq req, uint readTimeout, uint writeTimeout);
    void exchangeStarted();
    void exchangeFinished();

public slots:
    void setCashier(int newCashier);
    void setPassword(int newPassword);

private:
    // One exec waiting for its reply on a link thread.
    struct Waiter
    {
        FrApiThread *thread = nullptr;
        FsRep *rep = nullptr;
        QEventLoop *loop = nullptr;
        bool done = false;
    };

    // Starts a link thread on the stored port name; its busy signals reach the wrapper only
    // when relayBusy is set.
    void startLink(bool relayBusy);
    // The link thread answers each request with one reply, in order: the oldest waiting exec
    // on that thread gets it.
    void deliver(FrApiThread *thread, const FsRep &rep);
    // The thread has ended: every exec still waiting on it stops with its reply unchanged.
    void release(FrApiThread *thread);
    // Stops the thread, lets it finish its exchange for up to STOP_WAIT_MS, then ends it.
    static void stopThread(FrApiThread *thread);

    QString portName_;
    quint8 cashier_;
    quint32 password_;
    QPointer<FrApiThread> link_;
    quint32 fallbackPassword_;
    QList<Waiter *> waiters_;
    // Every link thread started that may still run, the current one included.
    QList<QPointer<FrApiThread>> threads_;
};

#endif // FRWRAPPER_H
