#ifndef FISCALHTTPWORKER_H
#define FISCALHTTPWORKER_H

#include "workers/basehttpworker.h"

class QHttpServer;

// The registration routes: registration or re-registration of the register with its storage,
// and the print of the registration data beforehand. The worker checks only the form of the
// request; the register thread judges its content.
class FiscalHttpWorker : public BaseHttpWorker
{
    Q_OBJECT
public:
    explicit FiscalHttpWorker(QObject *parent = nullptr);
    ~FiscalHttpWorker() override;

    static void initRoutes(QHttpServer *server);

    QHttpServerResponse exec(const QHttpServerRequest &request) override;

    // The query's transaction with the route's operation, the document as its parameters and
    // the authenticated cashier.
    CoreTransaction reqToTransaction(const QHttpServerRequest &request,
                                     const QVariantMap &document);
};

#endif // FISCALHTTPWORKER_H
