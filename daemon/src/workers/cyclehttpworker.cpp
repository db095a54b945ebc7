/*
 * Turns a GET or POST on one of six report and cycle routes into a single transaction, runs it
 * through the service API and wraps the result as JSON. exec splits by method, and a converter for
 * each method fills the transaction or leaves a ready error answer. A POST takes its parameters
 * from the body, while a GET gets a record made here from the cashier's name. Both converters end
 * in finish, which adds the credentials and the uid, and only then does run send the transaction.
 */
#include "workers/cyclehttpworker.h"

#include "docs/cycleclosedoc.h"
#include "docs/cycleopendoc.h"
#include "docs/fsclosedoc.h"
#include "httpcashboxserviceapi.h"
#include "utils/loghelpers.h"
#include "workers/httproutetable.h"

#include <QHttpServer>

namespace {

using CoreApiConst::RemoteCommand;

constexpr auto Get = QHttpServerRequest::Method::Get;
constexpr auto Post = QHttpServerRequest::Method::Post;

const QString CYCLE_OPEN = QStringLiteral("cycleopen");
const QString XREPORT = QStringLiteral("xreport");
const QString FS_REPORT = QStringLiteral("fsreport");
const QString CALC_REPORT = QStringLiteral("calcreport");
const QString CYCLE_CLOSE = QStringLiteral("cycleclose");
const QString FS_CLOSE = QStringLiteral("fsclose");
// Used for registration only. The route tables hold bare names, and routeOperation matches by
// prefix, so "cycleopen" also finds the registered "cycleopen.json".
const QString JSON_SUFFIX = QStringLiteral(".json");
const QString KEY_DOCUMENT = QStringLiteral("document");

// The order in which a POST path is matched.
const QList<BaseHttpWorker::OperationRoute> &postRoutes()
{
    // Holds the same six pairs as getRoutes in another order. No name begins with another one, so
    // the order does not change the match. A new route must go into both lists: initRoutes walks
    // only getRoutes, and a path missing here answers a POST with 404.
    static const QList<BaseHttpWorker::OperationRoute> routes = {
        {CYCLE_OPEN, CoreApiConst::OpOpenCycle},   {CALC_REPORT, CoreApiConst::OpCalcReport},
        {CYCLE_CLOSE, CoreApiConst::OpCloseCycle}, {FS_CLOSE, CoreApiConst::OpCloseFs},
        {XREPORT, CoreApiConst::OpXReport},        {FS_REPORT, CoreApiConst::OpFsReport},
    };
    return routes;
}

// The order of registration and of matching a GET path.
const QList<BaseHttpWorker::OperationRoute> &getRoutes()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for the loop in initRoutes and for each later request.
    static const QList<BaseHttpWorker::OperationRoute> routes = {
        {CYCLE_OPEN, CoreApiConst::OpOpenCycle},   {XREPORT, CoreApiConst::OpXReport},
        {FS_REPORT, CoreApiConst::OpFsReport},     {CALC_REPORT, CoreApiConst::OpCalcReport},
        {CYCLE_CLOSE, CoreApiConst::OpCloseCycle}, {FS_CLOSE, CoreApiConst::OpCloseFs},
    };
    return routes;
}

// The request record of a GET: an empty one of the operation's kind with the cashier's name.
QVariantMap getDocument(quint32 operation, const QString &cashierName)
{
    switch (operation) {
    case CoreApiConst::OpCalcReport:
        // The calculation report is the one operation whose GET record stays empty, without even
        // the cashier's name.
        return QVariantMap();
    case CoreApiConst::OpOpenCycle: {
        CycleOpenIncoming incoming;
        incoming.setCashier(cashierName);
        return incoming.toMap();
    }
    case CoreApiConst::OpCloseCycle: {
        CycleCloseIncoming incoming;
        incoming.setCashier(cashierName);
        return incoming.toMap();
    }
    case CoreApiConst::OpCloseFs: {
        FsCloseIncoming incoming;
        incoming.setCashier(cashierName);
        return incoming.toMap();
    }
    // Reached by the X report and the fiscal storage report, which need no more than the common
    // base record.
    default: {
        BaseWorkIncoming incoming;
        incoming.setCashier(cashierName);
        return incoming.toMap();
    }
    }
}

// Called twice for an accepted request: first with just the flags of the query, then from finish
// with everything set. A request refused in between leaves only the first line.
void logTransaction(const CoreTransaction &transaction)
{
    qWarning().noquote() << logvariant(transaction.toLogMap());
}

} // namespace

CycleHttpWorker::CycleHttpWorker(QObject *parent)
    : BaseHttpWorker(parent)
{}

CycleHttpWorker::~CycleHttpWorker() = default;

void CycleHttpWorker::initRoutes(QHttpServer *server)
{
    for (const OperationRoute &route : getRoutes()) {
        // Both methods are let through, and Post is named a second time as the one that may bring
        // a body.
        HttpRouteTable::route(server, apiPath(route.first + JSON_SUFFIX), Get | Post, Post,
                              [](const QHttpServerRequest &request) {
                                  CycleHttpWorker worker;
                                  return worker(request);
                              });
    }
}

QHttpServerResponse CycleHttpWorker::exec(const QHttpServerRequest &request)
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

QHttpServerResponse CycleHttpWorker::execPost(const QHttpServerRequest &request)
{
    // The converter replaces this answer before it returns false. It is passed by reference
    // because a QHttpServerResponse can be moved but not copied.
    QHttpServerResponse answer(QHttpServerResponse::StatusCode::NotFound);
    CoreTransaction transaction;
    if (!postReqToTransaction(request, transaction, answer))
        return answer;
    return run(transaction);
}

QHttpServerResponse CycleHttpWorker::execGet(const QHttpServerRequest &request)
{
    QHttpServerResponse answer(QHttpServerResponse::StatusCode::NotFound);
    CoreTransaction transaction;
    if (!getReqToTransaction(request, transaction, answer))
        return answer;
    return run(transaction);
}

QHttpServerResponse CycleHttpWorker::run(const CoreTransaction &transaction)
{
    const CoreApiResult result = api()->exec(transaction);
    // The query's raw flag decides this through queryToTransaction: with "raw=1" the external form
    // is off and the result goes under "data"; without it the result is given as a document.
    if (transaction.toExt())
        return documentResponse(result);
    return resultResponse(result, false, QStringLiteral("data"));
}

bool CycleHttpWorker::postReqToTransaction(const QHttpServerRequest &request,
                                           CoreTransaction &transaction,
                                           QHttpServerResponse &answer)
{
    QMap<QString, QString> query;
    transaction = queryToTransaction(request, query);
    logTransaction(transaction);

    // The route is looked up before the body is read, so an unknown path answers 404 even when its
    // body is broken JSON.
    const quint32 operation = routeOperation(request, postRoutes());
    if (operation == 0) {
        answer = QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
        return false;
    }
    transaction.setOperation(RemoteCommand(operation));

    QJsonParseError error;
    const QVariantMap body = jsonBodyMap(request.body(), error);
    // Tests the parse error and not the map, since an empty map can also come from valid JSON such
    // as "[]" or "{}". Only a body that is not JSON answers 400, and nothing has been sent to the
    // register by then.
    if (error.error != QJsonParseError::NoError) {
        answer = QHttpServerResponse(QHttpServerResponse::StatusCode::BadRequest);
        return false;
    }
    transaction.setParams(body.value(KEY_DOCUMENT).toMap());
    finish(transaction);
    return true;
}

bool CycleHttpWorker::getReqToTransaction(const QHttpServerRequest &request,
                                          CoreTransaction &transaction, QHttpServerResponse &answer)
{
    QMap<QString, QString> query;
    transaction = queryToTransaction(request, query);
    logTransaction(transaction);

    const quint32 operation = routeOperation(request, getRoutes());
    if (operation == 0) {
        answer = QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
        return false;
    }
    // The cast comes after the test for 0, which routeOperation uses for "no route" and which must
    // not be run as an operation.
    transaction.setOperation(RemoteCommand(operation));
    transaction.setParams(QVariantMap{{KEY_DOCUMENT, getDocument(operation, cashier().name())}});
    finish(transaction);
    return true;
}

// The last step of both converters. The operation must already be set when it is called, and
// neither the operation nor the login may change afterwards, or the uid would no longer belong to
// them. The credentials are those of the cashier this worker holds for the request.
void CycleHttpWorker::finish(CoreTransaction &transaction) const
{
    // The uid mixes in the operation and the login: it comes after them.
    transaction.setCashierLogin(cashier().login());
    transaction.setCashierPassword(cashier().password());
    transaction.genUid();
    logTransaction(transaction);
}
