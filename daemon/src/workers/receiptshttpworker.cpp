/*
 * Serves the receipt, correction, label and cash drawer routes. Two tables, one for each method,
 * pair route names with operations: initRoutes derives from them the methods a route serves, and
 * execPost and execGet look the operation up in them again. Both build a transaction from the
 * query, gather its parameters from the JSON body or the cash value, and hand it to run, which
 * adds the login and executes it. Requests that fail a check are answered before run, so they
 * never reach api().
 */
#include "workers/receiptshttpworker.h"

#include "httpcashboxserviceapi.h"
#include "utils/fixedmath.h"
#include "utils/fixnumber.h"
#include "utils/loghelpers.h"
#include "utils/logsafe.h"
#include "workers/httproutetable.h"

#include <QHttpServer>

#include <algorithm>

namespace {

using CoreApiConst::RemoteCommand;

constexpr auto Get = QHttpServerRequest::Method::Get;
constexpr auto Post = QHttpServerRequest::Method::Post;

const QString RECEIPT = QStringLiteral("receipt");
const QString CORRECTION = QStringLiteral("correction");
const QString LABEL_CHECK = QStringLiteral("labelcheck");
const QString LABELS_SESSION = QStringLiteral("startlabelschecksession");
const QString INTRODUCTION = QStringLiteral("introduction");
const QString PAYOUT = QStringLiteral("payout");
const QString JSON_SUFFIX = QStringLiteral(".json");
const QString KEY_DOCUMENT = QStringLiteral("document");
const QString KEY_CASH = QStringLiteral("cash");
// Cash in the query is in hundredths of the currency unit.

const QList<BaseHttpWorker::OperationRoute> &postRoutes()
{
    // Built on the first call and shared by initRoutes and execPost, so a name added here is
    // looked up for POST, but it also has to be in the names of initRoutes to get a route.
    static const QList<BaseHttpWorker::OperationRoute> routes = {
        {RECEIPT, CoreApiConst::OpReceipt},
        {CORRECTION, CoreApiConst::OpCorrection},
        {LABEL_CHECK, CoreApiConst::OpCheckLabel},
        {LABELS_SESSION, CoreApiConst::OpCleanLabels},
    };
    return routes;
}

const QList<BaseHttpWorker::OperationRoute> &getRoutes()
{
    // The label session is in both tables, so it answers GET as well as POST; the two cash
    // operations are GET only.
    static const QList<BaseHttpWorker::OperationRoute> routes = {
        {LABELS_SESSION, CoreApiConst::OpCleanLabels},
        {INTRODUCTION, CoreApiConst::OpCashIn},
        {PAYOUT, CoreApiConst::OpCashOut},
    };
    return routes;
}

bool hasRoute(const QList<BaseHttpWorker::OperationRoute> &routes, const QString &name)
{
    // The comparison is exact, letter case included; names are given without the ".json" suffix.
    return std::any_of(
        routes.cbegin(), routes.cend(),
        [&name](const BaseHttpWorker::OperationRoute &route) { return route.first == name; });
}

// Copies the query into a QVariantMap so that it passes through the same logSafe as the posted
// document before it is logged.
QVariantMap logSafeQuery(const QMap<QString, QString> &query)
{
    QVariantMap map;
    for (auto it = query.constBegin(); it != query.constEnd(); ++it)
        map.insert(it.key(), it.value());
    return logSafe(map);
}

const char *flagText(bool flag)
{
    return flag ? "true" : "false";
}

} // namespace

ReceiptsHttpWorker::ReceiptsHttpWorker(QObject *parent)
    : BaseHttpWorker(parent)
{}

ReceiptsHttpWorker::~ReceiptsHttpWorker() = default;

void ReceiptsHttpWorker::initRoutes(QHttpServer *server)
{
    const QStringList names = {RECEIPT,        CORRECTION,   LABEL_CHECK,
                               LABELS_SESSION, INTRODUCTION, PAYOUT};
    for (const QString &name : names) {
        // The methods of a route are those of the lists its operation is found in.
        HttpRouteTable::Methods served;
        if (hasRoute(postRoutes(), name))
            served |= Post;
        if (hasRoute(getRoutes(), name))
            served |= Get;
        // A body is accepted only where POST is served: receipt gets POST with a body, payout gets
        // GET without one, and the label session gets both methods but a body with POST only.
        HttpRouteTable::route(server, apiPath(name + JSON_SUFFIX), served,
                              served & HttpRouteTable::Methods(Post),
                              [](const QHttpServerRequest &request) {
                                  qWarning().noquote() << logUrl(request.url());
                                  ReceiptsHttpWorker worker;
                                  return worker(request);
                              });
    }
}

QHttpServerResponse ReceiptsHttpWorker::exec(const QHttpServerRequest &request)
{
    switch (request.method()) {
    case QHttpServerRequest::Method::Post:
        return execPost(request);
    case QHttpServerRequest::Method::Get:
        return execGet(request);
    default:
        return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
    }
}

QHttpServerResponse ReceiptsHttpWorker::execPost(const QHttpServerRequest &request)
{
    QJsonParseError error;
    const QVariantMap body = jsonBodyMap(request.body(), error);
    // A body without "document", or with one that is not an object, gives an empty map here, which
    // is passed on as it is.
    const QVariantMap params = body.value(KEY_DOCUMENT).toMap();
    QMap<QString, QString> query;
    CoreTransaction transaction = queryToTransaction(request, query);
    const bool raw = !transaction.toExt();
    // Logged before the parse error is checked, so a request with a broken body leaves its query
    // in the log too.
    qWarning().noquote() << "raw" << flagText(raw) << logvariant(logSafeQuery(query))
                         << logvariant(logSafe(params));
    // Must stay ahead of run: after a parse error the parameters do not hold what the client meant
    // to send.
    if (error.error != QJsonParseError::NoError) {
        qWarning().noquote() << "bad JSON" << int(error.error) << error.offset
                             << error.errorString();
        return QHttpServerResponse(QHttpServerResponse::StatusCode::BadRequest);
    }
    const quint32 operation = routeOperation(request, postRoutes());
    // Zero means that the table has no entry for the path.
    if (operation == 0)
        return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
    return run(transaction, RemoteCommand(operation), params, KEY_DOCUMENT);
}

QHttpServerResponse ReceiptsHttpWorker::execGet(const QHttpServerRequest &request)
{
    QMap<QString, QString> query;
    CoreTransaction transaction = queryToTransaction(request, query);
    // The inverse of toExt is logged here and is also the form in which the result is answered,
    // for a refused sum as well as for an executed operation.
    const bool raw = !transaction.toExt();
    qWarning().noquote() << "raw" << flagText(raw) << logvariant(logSafeQuery(query));

    const quint32 operation = routeOperation(request, getRoutes());
    if (operation == 0)
        return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
    QVariantMap params;
    // The label session takes no amount, so it skips the check and runs with empty parameters,
    // even if the query has "cash".
    if (operation != CoreApiConst::OpCleanLabels) {
        // A whole number of kopecks above 0, else the request goes no further: an unreadable
        // text must not turn into an operation of 0.00, nor a negative one move the drawer
        // the other way.
        bool ok = false;
        // "1050" is accepted as 10.50. A missing value, an empty one, "10.50" or a number too
        // large for 64 bits clears ok, while "0" and "-500" parse but fail the second test.
        const qint64 cash = query.value(KEY_CASH).toLongLong(&ok);
        if (!ok || cash <= 0)
            return resultResponse(CoreApiResult::badSum(KEY_CASH), !transaction.toExt(), QString());
        // The count of hundredths goes in unchanged, together with its multiplier, so no floating
        // point rounding can touch the sum.
        params.insert(KEY_CASH, FixNumber(fixedmath::MONEY_MULTIPLIER, cash).toMap());
    }
    return run(transaction, RemoteCommand(operation), params, QString());
}

// The common last step of both methods. It changes the caller's transaction in place, and key goes
// only to the answer: "document" for POST, empty for GET.
QHttpServerResponse ReceiptsHttpWorker::run(CoreTransaction &transaction,
                                            CoreApiConst::RemoteCommand operation,
                                            const QVariantMap &params, const QString &key)
{
    transaction.setOperation(operation);
    transaction.setParams(params);
    // The uid mixes in the operation and the login: it comes after them.
    transaction.setCashierLogin(cashier().login());
    transaction.setCashierPassword(cashier().password());
    transaction.genUid();
    const CoreApiResult result = api()->exec(transaction);
    return resultResponse(result, !transaction.toExt(), key);
}
