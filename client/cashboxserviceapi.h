#ifndef QUILLON_CASHBOXSERVICEAPI_H
#define QUILLON_CASHBOXSERVICEAPI_H

#include "data/cashboxstatus.h"
#include "data/coreapiresult.h"
#include "data/coretransaction.h"
#include "data/modeldata.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

// The cashier program's door to the daemon: each transaction goes to the daemon's HTTP API at
// the address of CashboxConnectionCfg and its result comes back. exec blocks the calling
// thread; it may run on many threads at once on one object, each call with a connection and an
// event loop of its own. A transaction is sent at most once: no retry after a dropped
// connection, since the daemon may have acted on it.
//
// Results of the link itself: 0x10000001 with an empty description when nothing was sent (no
// connection, an invalid address) or the answer could not be read; 0x10000001 "Нет ответа от
// сервиса, результат операции неизвестен" when the request went out but no whole answer came
// within the time-out (the transaction's, else DEFAULT_TIMEOUT_MS).
class CashboxServiceApi : public QObject
{
    Q_OBJECT
public:
    static constexpr int DEFAULT_TIMEOUT_MS = 30000;

    explicit CashboxServiceApi(QObject *parent = nullptr);
    ~CashboxServiceApi() override;

    // Run on the thread that called the loading operation.
    virtual void cashboxStatusLoaded(const CashboxStatus &status) = 0;
    virtual void receiptDataLoaded(const QVariantMap &data) = 0;

    // Gives a blank uid a generated one and carries the transaction to the daemon; the result
    // holds the transaction's uid. Writes one warning line per call, without credentials or
    // bodies.
    virtual CoreApiResult exec(CoreTransaction transaction);
    // The stored address is usable.
    bool isReady() const;

    CoreApiResult loadCashierNames();
    CoreApiResult writeSerial(CoreTransaction transaction);
    // Always hands a status to cashboxStatusLoaded, an empty one when the request failed.
    CoreApiResult loadCashboxStatus(bool toExt);
    // The model part of the status: the open route, no credentials.
    ModelData loadModelData(bool toExt);
    CoreApiResult loadReceiptData();

signals:
    // Part of the interface; never emitted.
    void error(const QString &text);

private:
    CoreApiResult execSimple(CoreApiConst::RemoteCommand operation, bool toExt);
};

#endif // QUILLON_CASHBOXSERVICEAPI_H
