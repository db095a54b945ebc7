#ifndef CYCLEHTTPWORKER_H
#define CYCLEHTTPWORKER_H

#include "workers/basehttpworker.h"

class QHttpServer;

// The shift and report routes: shift open and close, the X-report, the storage report, the
// report on the current state of settlements and the storage close. A GET sends the logged-in
// cashier's name as the document's cashier; a POST sends the body's "document" as it stands.
class CycleHttpWorker : public BaseHttpWorker
{
    Q_OBJECT
public:
    explicit CycleHttpWorker(QObject *parent = nullptr);
    ~CycleHttpWorker() override;

    static void initRoutes(QHttpServer *server);

    QHttpServerResponse exec(const QHttpServerRequest &request) override;

private:
    QHttpServerResponse execPost(const QHttpServerRequest &request);
    QHttpServerResponse execGet(const QHttpServerRequest &request);
    QHttpServerResponse run(const CoreTransaction &transaction);
    // Fill the transaction from the request; on false the answer holds the refusal.
    bool postReqToTransaction(const QHttpServerRequest &request, CoreTransaction &transaction,
                              QHttpServerResponse &answer);
    bool getReqToTransaction(const QHttpServerRequest &request, CoreTransaction &transaction,
                             QHttpServerResponse &answer);
    void finish(CoreTransaction &transaction) const;
};

#endif // CYCLEHTTPWORKER_H
