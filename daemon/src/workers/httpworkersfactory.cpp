#include "workers/httpworkersfactory.h"

#include "workers/cashboxstatushttpworker.h"
#include "workers/cyclehttpworker.h"
#include "workers/receiptshttpworker.h"
#include "workers/reportshttpworker.h"

#include <QHttpServer>

void HttpWorkersFactory::initHttpServer(QHttpServer *server)
{
    if (!server)
        return;
    // The router tries the rules in this order.
    CashboxStatusHttpWorker::initRoutes(server);
    CycleHttpWorker::initRoutes(server);
    ReportsHttpWorker::initRoutes(server);
    ReceiptsHttpWorker::initRoutes(server);

    // Patterns are regular expressions over the whole path: this one matches only paths of
    // slashes, the server root.
    server->route(QStringLiteral("/*"), [](const QHttpServerRequest &request) {
        qWarning().noquote() << "no route" << BaseHttpWorker::logUrl(request.url());
        return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
    });
}
