/*
 * Turns a POSTed JSON document into one register operation and answers with the register's result.
 * A request gets a worker of its own, so nothing is kept between two requests. exec() checks the
 * form in a fixed order, method, JSON, then the "document" member, has reqToTransaction() build
 * the transaction and hands that to api().
 */
#include "workers/fiscalhttpworker.h"

#include "httpcashboxserviceapi.h"
#include "workers/httproutetable.h"

#include <QHttpServer>

namespace {

constexpr auto Post = QHttpServerRequest::Method::Post;
const QString REGISTRATE = QStringLiteral("registrate");
const QString PREPRINT_REGISTRATION = QStringLiteral("preprintregistration");
const QString JSON_SUFFIX = QStringLiteral(".json");
const QString KEY_DOCUMENT = QStringLiteral("document");

} // namespace

FiscalHttpWorker::FiscalHttpWorker(QObject *parent)
    : BaseHttpWorker(parent)
{}

FiscalHttpWorker::~FiscalHttpWorker() = default;

void FiscalHttpWorker::initRoutes(QHttpServer *server)
{
    // The name gives only the path, "registrate" becoming "registrate.json"; the handler captures
    // nothing, as the operation is worked out from the request later. A name added here needs its
    // entry in the table of reqToTransaction() too.
    for (const QString &name : {REGISTRATE, PREPRINT_REGISTRATION}) {
        HttpRouteTable::route(server, apiPath(name + JSON_SUFFIX), Post, Post,
                              [](const QHttpServerRequest &request) {
                                  FiscalHttpWorker worker;
                                  return worker(request);
                              });
    }
}

QHttpServerResponse FiscalHttpWorker::exec(const QHttpServerRequest &request)
{
    if (request.method() != QHttpServerRequest::Method::Post)
        return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);

    QJsonParseError error;
    // A top-level array gives the empty map: it has no members at all.
    const QVariantMap body = jsonBodyMap(request.body(), error);
    if (error.error != QJsonParseError::NoError)
        return QHttpServerResponse(QHttpServerResponse::StatusCode::BadRequest);
    if (!body.contains(KEY_DOCUMENT))
        return QHttpServerResponse(QHttpServerResponse::StatusCode::NotAcceptable);

    // Only the presence of the member was checked: a "document" that is no object, such as 5,
    // becomes an empty map here and goes on as empty parameters.
    const CoreTransaction transaction = reqToTransaction(request, body.value(KEY_DOCUMENT).toMap());
    return documentResponse(api()->exec(transaction));
}

CoreTransaction FiscalHttpWorker::reqToTransaction(const QHttpServerRequest &request,
                                                   const QVariantMap &document)
{
    QMap<QString, QString> query;
    CoreTransaction transaction = queryToTransaction(request, query);
    transaction.setOperation(CoreApiConst::RemoteCommand(
        routeOperation(request, {{REGISTRATE, CoreApiConst::OpFiscalize},
                                 {PREPRINT_REGISTRATION, CoreApiConst::OpPrintPreRegReport}})));
    transaction.setParams(document);
    transaction.setCashierLogin(cashier().login());
    transaction.setCashierPassword(cashier().password());
    // The uid mixes in the operation and the credentials, so it comes last.
    transaction.genUid();
    return transaction;
}
