#include "workers/httpworkersfactory.h"

#include "workers/cashboxstatushttpworker.h"
#include "workers/cyclehttpworker.h"
#include "workers/fiscalhttpworker.h"
#include "workers/printhttpworker.h"
#include "workers/receiptshttpworker.h"
#include "workers/reportshttpworker.h"
#include "workers/servicehttpworker.h"

#include <QHttpServer>

void HttpWorkersFactory::initHttpServer(QHttpServer *server)
{
    if (!server)
        return;
    // The router tries the rules in this order.
    CashboxStatusHttpWorker::initRoutes(server);
    FiscalHttpWorker::initRoutes(server);
    CycleHttpWorker::initRoutes(server);
    ReportsHttpWorker::initRoutes(server);
    ServiceHttpWorker::initRoutes(server);
    ReceiptsHttpWorker::initRoutes(server);
    PrintHttpWorker::initRoutes(server);

    // Patterns are regular expressions over the whole path: this one matches only paths of
    // slashes, the server root.
    server->route(QStringLiteral("/*"), [](const QHttpServerRequest &request) {
        qWarning().noquote() << "no route" << BaseHttpWorker::logUrl(request.url());
        return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
    });
}

bool HttpWorkersFactory::needsLogIn(const QString &path)
{
    if (!path.startsWith(BaseHttpWorker::apiPath(QString()))
        && !CashboxStatusHttpWorker::isRootRoute(path))
        return false;
    return !CashboxStatusHttpWorker::servesWithoutLogIn(path)
           && !ServiceHttpWorker::servesWithoutLogIn(path);
}
