#ifndef CASHBOXSERVICEAPI_H
#define CASHBOXSERVICEAPI_H

#include "data/cashboxstatus.h"
#include "data/coreapiresult.h"
#include "data/coretransaction.h"
#include "data/modeldata.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

class ProcessingQueue;
class QEventLoop;

// The door through which the HTTP side reaches the register: a request goes into the
// process-wide queue, and the caller waits for its result in a nested event loop, so the
// calling thread goes on serving its other events meanwhile. There is no time-out: a request
// waits as long as the register thread takes, unless its wait is abandoned.
class CashboxServiceApi : public QObject
{
    Q_OBJECT
public:
    explicit CashboxServiceApi(QObject *parent = nullptr);
    ~CashboxServiceApi() override;

    virtual void cashboxStatusLoaded(const CashboxStatus &status) = 0;
    virtual void receiptDataLoaded(const QVariantMap &data) = 0;

    // Gives a blank uid a generated one, queues the request and waits for its result. A uid
    // already in flight is refused at once with code 5. Writes one warning per call.
    virtual CoreApiResult exec(CoreTransaction transaction);
    bool isReady() const;
    // Ends the running wait (once the waits nested in it have ended) and answers every later
    // exec at once with code 15: the caller has gone. A request the register thread has not
    // taken yet is taken out of the queue and never runs; one it has begun runs to its end,
    // and its result is dropped.
    void abandon();
    bool isAbandoned() const { return abandoned_; }
    // Whether the last exec was answered code 15: the register side could not serve it (it
    // starts, lost its register, or the daemon stops).
    bool wasNotServed() const { return notServed_; }

    // From now on, in every thread, exec answers CoreApiResult::notStarted at once and queues
    // nothing, and a wait that ends without its result (the register thread gone, the
    // application quitting) answers it too: the daemon stops.
    static void refuseRequests();
    static bool refusesRequests();

    CoreApiResult loadCashierNames();
    CoreApiResult writeSerial(CoreTransaction transaction);
    // Always hands a status to cashboxStatusLoaded, an empty one when the request failed.
    CoreApiResult loadCashboxStatus(bool toExt);
    ModelData loadModelData(bool toExt);
    CoreApiResult loadReceiptData();

signals:
    void error(const QString &text);

protected:
    // The one warning of an exec call: uid, code in hexadecimal and description.
    static void logResult(const QString &uid, const CoreApiResult &result);

private:
    CoreApiResult execSimple(CoreApiConst::RemoteCommand operation, bool toExt);

    ProcessingQueue *queue_;
    QEventLoop *loop_ = nullptr;
    // The uid of the request the running wait is for.
    QString waitingUid_;
    bool abandoned_ = false;
    bool notServed_ = false;
    // The awaited request was taken out of the queue before it ran.
    bool withdrawn_ = false;
};

#endif // CASHBOXSERVICEAPI_H
