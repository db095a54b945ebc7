/*
 * Serves the service part of the HTTP API by turning each request into a core transaction and
 * answering with its result. A request gets a worker of its own, and exec splits by method into
 * execPost and execGet, which pick the operation by the decoded path. The usual path then goes
 * through prepared, which adds the operation and the cashier's credentials, optional parameters,
 * and run, which issues the uid and executes. The log-in check and the full clear leave that path:
 * one answers with the authentication result, the other takes its credentials straight from the
 * request header.
 */
#include "workers/servicehttpworker.h"

#include "httpcashboxserviceapi.h"
#include "workers/httproutetable.h"

#include <QHttpServer>

namespace {

constexpr auto Get = QHttpServerRequest::Method::Get;
constexpr auto Post = QHttpServerRequest::Method::Post;
const QString LOGIN_JSON = QStringLiteral("login.json");
const QString RECEIPT_DATA_JSON = QStringLiteral("getdataforreceipt.json");
const QString FS_CLEAN_JSON = QStringLiteral("fsclean.json");
const QString SAVE_CASHIER_JSON = QStringLiteral("savecashier.json");
const QString LOAD_CASHIERS_JSON = QStringLiteral("loadcashiers.json");
const QString REMOVE_CASHIER_JSON = QStringLiteral("removecashier.json");
const QString PRINT_NOT_PRINTED_JSON = QStringLiteral("printnotprinted.json");
const QString LOAD_OFD_JSON = QStringLiteral("loadofdcfg.json");
const QString SAVE_OFD_JSON = QStringLiteral("saveofdcfg.json");
const QString FULL_CLEAR_JSON = QStringLiteral("fullclear.json");
const QString SELF_TEST_JSON = QStringLiteral("selftest.json");

const QString KEY_CASHIER = QStringLiteral("cashier");
const QString KEY_OFD = QStringLiteral("ofd");
const QString KEY_DOCUMENT = QStringLiteral("document");
const QString KEY_CASHIER_ID = QStringLiteral("cashierId");
const QString QUERY_CASHIER_ID = QStringLiteral("cashierid");

// The query spells the name in lower case while the transaction parameter is camel case, so
// cashierid=7 becomes {"cashierId": 7}. An absent or non-numeric value converts to 0, so a caller
// that must tell "absent" from 0 has to test the query first.
QVariantMap cashierIdParams(const QMap<QString, QString> &query)
{
    return QVariantMap{{KEY_CASHIER_ID, query.value(QUERY_CASHIER_ID).toInt()}};
}

QHttpServerResponse emptyAnswer(QHttpServerResponse::StatusCode status)
{
    return QHttpServerResponse(status);
}

} // namespace

ServiceHttpWorker::ServiceHttpWorker(QObject *parent)
    : BaseHttpWorker(parent)
{}

ServiceHttpWorker::~ServiceHttpWorker() = default;

void ServiceHttpWorker::initRoutes(QHttpServer *server)
{
    // A new route needs its name here and a branch in execGet or execPost as well: a name
    // registered without a branch ends in NotFound.
    const QStringList names = {
        LOGIN_JSON,         RECEIPT_DATA_JSON,   FS_CLEAN_JSON,          SAVE_CASHIER_JSON,
        LOAD_CASHIERS_JSON, REMOVE_CASHIER_JSON, PRINT_NOT_PRINTED_JSON, LOAD_OFD_JSON,
        SAVE_OFD_JSON,      FULL_CLEAR_JSON,     SELF_TEST_JSON,
    };
    for (const QString &name : names) {
        // Two routes take a body, by POST; the others serve GET.
        const bool post = name == SAVE_CASHIER_JSON || name == SAVE_OFD_JSON;
        // The handler captures nothing, so it doesn't know which route called it; exec works that
        // out again from the request's path. The worker lives for one call, which keeps the
        // authenticated cashier of one request out of the next.
        HttpRouteTable::route(server, apiPath(name), post ? Post : Get,
                              post ? HttpRouteTable::Methods(Post) : HttpRouteTable::Methods(),
                              [](const QHttpServerRequest &request) {
                                  qWarning().noquote() << logUrl(request.url());
                                  ServiceHttpWorker worker;
                                  return worker(request);
                              });
    }
}

bool ServiceHttpWorker::needAuth(const QHttpServerRequest &request)
{
    return !servesWithoutLogIn(decodedPath(request));
}

// This uses the same decoded path and prefix test as the dispatch in execGet, so the GET let
// through here is the one that reaches fullClear. Change both together.
bool ServiceHttpWorker::servesWithoutLogIn(const QString &path)
{
    return path.startsWith(apiPath(FULL_CLEAR_JSON));
}

QHttpServerResponse ServiceHttpWorker::exec(const QHttpServerRequest &request)
{
    switch (request.method()) {
    case QHttpServerRequest::Method::Post:
        return execPost(request);
    case QHttpServerRequest::Method::Get:
        return execGet(request);
    default:
        return emptyAnswer(QHttpServerResponse::StatusCode::NotFound);
    }
}

// The body is parsed before the path is looked at, so malformed JSON gives BadRequest whichever
// route was asked for.
QHttpServerResponse ServiceHttpWorker::execPost(const QHttpServerRequest &request)
{
    QJsonParseError error;
    // A top-level array gives the empty map.
    const QVariantMap body = jsonBodyMap(request.body(), error);
    if (error.error != QJsonParseError::NoError) {
        qWarning().noquote() << "service request body:" << error.errorString();
        return emptyAnswer(QHttpServerResponse::StatusCode::BadRequest);
    }
    const bool raw = rawFlag(request);
    const QString path = decodedPath(request);

    CoreApiConst::RemoteCommand operation;
    // The key has two uses: it names the object to unwrap from the body, as in {"cashier": {...}},
    // and the one the answer is given under.
    QString key;
    if (path.startsWith(apiPath(SAVE_CASHIER_JSON))) {
        operation = CoreApiConst::OpSaveCashier;
        key = KEY_CASHIER;
    } else if (path.startsWith(apiPath(SAVE_OFD_JSON))) {
        operation = CoreApiConst::OpSetOfdSettings;
        key = KEY_OFD;
    } else {
        return emptyAnswer(QHttpServerResponse::StatusCode::NotFound);
    }
    // This also turns away a top-level array, whose map is empty.
    if (!body.contains(key))
        return emptyAnswer(QHttpServerResponse::StatusCode::BadRequest);
    CoreTransaction transaction = prepared(CoreTransaction(), operation);
    // A value that is not an object converts to an empty map, so the operation then runs without
    // parameters.
    transaction.setParams(body.value(key).toMap());
    return run(transaction, raw, key);
}

// The branches compare by prefix, and their order is free only because no route name begins with
// another one.
QHttpServerResponse ServiceHttpWorker::execGet(const QHttpServerRequest &request)
{
    const bool raw = rawFlag(request);
    const QString path = decodedPath(request);
    // Filled by queryToTransaction, so it may be read only after that call.
    QMap<QString, QString> query;

    if (path.startsWith(apiPath(LOGIN_JSON)))
        return login(request, raw);
    // Starts from a blank transaction: apart from the raw flag, nothing in the query affects this
    // operation.
    if (path.startsWith(apiPath(RECEIPT_DATA_JSON)))
        return run(prepared(CoreTransaction(), CoreApiConst::OpGetReceiptData), raw, QString());
    if (path.startsWith(apiPath(FS_CLEAN_JSON)))
        return run(prepared(queryToTransaction(request, query), CoreApiConst::OpCleanFs), raw,
                   QString());
    if (path.startsWith(apiPath(LOAD_CASHIERS_JSON))) {
        CoreTransaction transaction =
            prepared(queryToTransaction(request, query), CoreApiConst::OpDownloadCashiers);
        // Without the id the parameters stay as queryToTransaction left them, instead of asking
        // for cashier 0.
        if (query.contains(QUERY_CASHIER_ID))
            transaction.setParams(cashierIdParams(query));
        return run(transaction, raw, QString());
    }
    if (path.startsWith(apiPath(REMOVE_CASHIER_JSON))) {
        CoreTransaction transaction =
            prepared(queryToTransaction(request, query), CoreApiConst::OpRemoveCashier);
        transaction.setParams(cashierIdParams(query));
        return run(transaction, raw, QString());
    }
    if (path.startsWith(apiPath(PRINT_NOT_PRINTED_JSON)))
        return run(prepared(queryToTransaction(request, query), CoreApiConst::OpPrintNotPrinted),
                   raw, KEY_DOCUMENT);
    if (path.startsWith(apiPath(LOAD_OFD_JSON)))
        return run(prepared(queryToTransaction(request, query), CoreApiConst::OpGetOfdSettings),
                   raw, KEY_OFD);
    if (path.startsWith(apiPath(FULL_CLEAR_JSON)))
        return fullClear(request, raw);
    // The self-test itself needs no cashier, but it makes the register work: the frame has
    // checked the log-in as for every other route here.
    if (path.startsWith(apiPath(SELF_TEST_JSON)))
        return run(prepared(queryToTransaction(request, query), CoreApiConst::OpSelfTest), raw,
                   QString());
    return emptyAnswer(QHttpServerResponse::StatusCode::NotFound);
}

// Overwrites any login and password the given transaction already carries with those of the
// authenticated cashier, so it fits only routes whose log-in was checked. No uid is issued here,
// because callers may still set parameters on the returned copy.
CoreTransaction ServiceHttpWorker::prepared(CoreTransaction transaction,
                                            CoreApiConst::RemoteCommand operation) const
{
    transaction.setOperation(operation);
    transaction.setCashierLogin(cashier().login());
    transaction.setCashierPassword(cashier().password());
    return transaction;
}

QHttpServerResponse ServiceHttpWorker::run(CoreTransaction transaction, bool raw,
                                           const QString &key)
{
    // The uid mixes in the operation and the credentials, so it comes last.
    transaction.genUid();
    return resultResponse(api()->exec(transaction), raw, key);
}

// Raw answers keep the data as checkAuth returned it; otherwise it is rebuilt through Cashier, and
// only the data of the result is replaced.
QHttpServerResponse ServiceHttpWorker::login(const QHttpServerRequest &request, bool raw)
{
    // The frame passed the same check already: this run answers the caller's own record.
    CoreApiResult result = checkAuth(request);
    if (!raw)
        result.setData(Cashier(result.data()).toMapWithRights(false));
    return resultResponse(result, raw, KEY_CASHIER);
}

// No cashier has been authenticated on this route, so prepared can't be used, and the operation,
// credentials and uid are set by hand in the same order.
QHttpServerResponse ServiceHttpWorker::fullClear(const QHttpServerRequest &request, bool raw)
{
    QString login;
    QString password;
    // Without readable Basic credentials the request ends here, before a transaction is built.
    if (!basicCredentials(headerValue(request, QByteArrayLiteral("Authorization")), login,
                          password))
        return unauthorizedResponse(QString());

    QMap<QString, QString> query;
    CoreTransaction transaction = queryToTransaction(request, query);
    transaction.setOperation(CoreApiConst::OpFullClean);
    transaction.setCashierLogin(login);
    transaction.setCashierPassword(password);
    transaction.genUid();
    const CoreApiResult result = api()->exec(transaction);
    // A refusal of the credentials becomes an unauthorized response carrying the result's
    // description; other errors are answered as ordinary results.
    if (result.result() == CoreApiConst::ErrAccessDenied)
        return unauthorizedResponse(result.descr());
    return resultResponse(result, raw, QString());
}
