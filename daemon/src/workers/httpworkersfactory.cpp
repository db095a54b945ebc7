#include "workers/httpworkersfactory.h"

#include "httpcashboxserviceapi.h"
#include "workers/cashboxstatushttpworker.h"
#include "workers/cyclehttpworker.h"
#include "workers/fiscalhttpworker.h"
#include "workers/httproutetable.h"
#include "workers/printhttpworker.h"
#include "workers/receiptshttpworker.h"
#include "workers/reportshttpworker.h"
#include "workers/servicehttpworker.h"

#include <QElapsedTimer>
#include <QHttpServer>
#include <QPointer>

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
    HttpRouteTable::route(
        server, QStringLiteral("/*"), {}, {}, [](const QHttpServerRequest &request) {
            qWarning().noquote() << "no route" << BaseHttpWorker::logUrl(request.url());
            return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
        });
}

HttpHeadCheck HttpWorkersFactory::headCheck(QHttpServer *server)
{
    HttpHeadCheck check;
    const QPointer<HttpRouteTable> table(HttpRouteTable::of(server));
    check.bodyRefusal = [table](const HttpHead &head, QByteArray &) {
        if (!table)
            return 404;
        // A route that needs a log-in answers every method itself once the log-in is good, a
        // body included: only a path without a route is refused before it. OPTIONS is the
        // frame's own and reads no body: a body sent with it is refused as one to a route that
        // takes none, before any log-in.
        if (head.method != "OPTIONS" && needsLogIn(head.path) && table->match(head.path))
            return 0;
        return table->bodyRefusal(head.method, head.path);
    };
    check.needsLogIn = [](const HttpHead &head) { return needsLogIn(head.path); };
    // A HEAD never runs a register operation: the GET of a route that needs a log-in makes a
    // document, a report or a read of the storage (a shift's open, an X-report), which a probe
    // or a proxy asking HEAD must not set off. Those routes answer HEAD 405, as routes without
    // GET do; the status, version and file routes answer it as their GET.
    check.headRefusal = [table](const HttpHead &head, QByteArray &allow) {
        return table ? table->headRefusal(head.path, allow, !needsLogIn(head.path)) : 0;
    };
    check.logIn = [](const HttpHead &head, GuardedHttpSocket *connection) {
        HttpCashboxServiceApi api;
        BaseHttpWorker::followConnection(api, connection);
        QElapsedTimer timer;
        timer.start();
        const CoreApiResult result = BaseHttpWorker::logIn(api, head.authorization);
        // Should its client go while the log-in waits, the request is logged as one whose
        // client went in its handler is, though it never reached a route.
        if (api.isAbandoned())
            HttpBasics::logAbandoned(head.url, HttpBasics::loggedHeaders(head.headers),
                                     QByteArray(), timer.elapsed());
        return result;
    };
    return check;
}

bool HttpWorkersFactory::needsLogIn(const QString &path)
{
    if (!path.startsWith(BaseHttpWorker::apiPath(QString()))
        && !CashboxStatusHttpWorker::isRootRoute(path))
        return false;
    return !CashboxStatusHttpWorker::servesWithoutLogIn(path)
           && !ServiceHttpWorker::servesWithoutLogIn(path);
}
