#ifndef RECEIPTSHTTPWORKER_H
#define RECEIPTSHTTPWORKER_H

#include "workers/basehttpworker.h"

class QHttpServer;

// The money routes of a shift: receipts and correction receipts, marking-code checks, the
// start of a label-check session, and cash put into or taken out of the drawer. The posted
// ones send the body's "document"; cash is given in the query, in hundredths.
class ReceiptsHttpWorker : public BaseHttpWorker
{
    Q_OBJECT
public:
    explicit ReceiptsHttpWorker(QObject *parent = nullptr);
    ~ReceiptsHttpWorker() override;

    static void initRoutes(QHttpServer *server);

    QHttpServerResponse exec(const QHttpServerRequest &request) override;

private:
    QHttpServerResponse execPost(const QHttpServerRequest &request);
    QHttpServerResponse execGet(const QHttpServerRequest &request);
    QHttpServerResponse run(CoreTransaction &transaction, CoreApiConst::RemoteCommand operation,
                            const QVariantMap &params, const QString &key);
};

#endif // RECEIPTSHTTPWORKER_H
