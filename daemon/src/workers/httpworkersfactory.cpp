#include "workers/httpworkersfactory.h"

#include "workers/cashboxstatushttpworker.h"
#include "workers/reportshttpworker.h"

#include <QHttpServer>

void HttpWorkersFactory::initHttpServer(QHttpServer *server)
{
    if (!server)
        return;
    // The router tries the rules in this order.
    CashboxStatusHttpWorker::initRoutes(server);
    ReportsHttpWorker::initRoutes(server);
    // Registration, shift, report, service, receipt and print routes join here, in that
    // order, as their workers are built.

    // Patterns are regular expressions over the whole path: this one matches only paths of
    // slashes, the server root.
    server->route(QStringLiteral("/*"), [](const QHttpServerRequest &request) {
        qWarning().noquote() << "no route" << BaseHttpWorker::logUrl(request.url());
        return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
    });
}
