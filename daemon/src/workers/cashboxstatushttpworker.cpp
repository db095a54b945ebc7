/*
 * Answers questions about the register's state over HTTP, with a new worker for each request. The
 * base class asks needAuth whether a log-in comes first, then calls exec, which compares the start
 * of the decoded path with the route names and builds a JSON or HTML answer. Status and model
 * answers come from one status load through the service API, shown whole or cut down to the model
 * part. Counters and cashier names are run as transactions, and the core version is answered
 * without the register.
 */
#include "workers/cashboxstatushttpworker.h"

#include "data/cashboxstatus.h"
#include "httpcashboxserviceapi.h"
#include "utils/formatutils.h"
#include "workers/httproutetable.h"

#include <QHttpServer>
#include <QLocale>

namespace {

constexpr auto Get = QHttpServerRequest::Method::Get;
const QString CASHBOX_STATUS_JSON = QStringLiteral("cashboxstatus.json");
const QString CASHBOX_STATUS_HTML = QStringLiteral("cashboxstatus.html");
const QString CASHBOX_SERIAL_JSON = QStringLiteral("cashboxserial.json");
const QString CASHBOX_SERIAL_HTML = QStringLiteral("cashboxserial.html");
const QString FS_COUNTERS_JSON = QStringLiteral("fscounters.json");
const QString CYCLE_COUNTERS_JSON = QStringLiteral("cyclecounters.json");
const QString CASHIER_NAMES_JSON = QStringLiteral("availablecashiernames.json");
// The two version names carry their own slash because they are registered and compared as they
// stand; the other names get their prefix from apiPath, as in "/api350/v1/cashboxstatus.json".
const QString CASHBOX_VERSION = QStringLiteral("/cashboxversion.json");
const QString CORE_VERSION = QStringLiteral("/coreversion.json");
const QByteArray MIME_HTML = QByteArrayLiteral("text/html");

QHttpServerResponse htmlResponse(const QString &page)
{
    return QHttpServerResponse(MIME_HTML, page.toUtf8());
}

} // namespace

CashboxStatusHttpWorker::CashboxStatusHttpWorker(QObject *parent)
    : BaseHttpWorker(parent)
{}

CashboxStatusHttpWorker::~CashboxStatusHttpWorker() = default;

void CashboxStatusHttpWorker::initRoutes(QHttpServer *server)
{
    const QStringList paths = {
        apiPath(CASHBOX_STATUS_JSON),
        CASHBOX_VERSION,
        CORE_VERSION,
        apiPath(CASHBOX_STATUS_HTML),
        apiPath(CASHBOX_SERIAL_JSON),
        apiPath(CASHBOX_SERIAL_HTML),
        apiPath(FS_COUNTERS_JSON),
        apiPath(CYCLE_COUNTERS_JSON),
        apiPath(CASHIER_NAMES_JSON),
    };
    for (const QString &path : paths) {
        // Every method is answered as GET is; none takes a body.
        HttpRouteTable::route(server, path, Get, {}, [](const QHttpServerRequest &request) {
            // The handler captures nothing, so exec finds the route again from the request. The
            // worker lives for this one call, and the cashier it holds is not carried over to the
            // next request.
            CashboxStatusHttpWorker worker;
            return worker(request);
        });
    }
}

bool CashboxStatusHttpWorker::needAuth(const QHttpServerRequest &request)
{
    return !servesWithoutLogIn(decodedPath(request));
}

bool CashboxStatusHttpWorker::servesWithoutLogIn(const QString &path)
{
    // These are prefix tests like those in exec, so both read a path the same way and must be
    // changed together. "/cashboxversion.json" is not among them and needs a log-in.
    return path.startsWith(apiPath(CASHIER_NAMES_JSON))
           || path.startsWith(apiPath(CASHBOX_STATUS_JSON)) || path.startsWith(CORE_VERSION);
}

bool CashboxStatusHttpWorker::isRootRoute(const QString &path)
{
    // The whole path must be equal here: "/coreversion.json/x" is no root route, though the prefix
    // test in exec would match it.
    return path == CASHBOX_VERSION || path == CORE_VERSION;
}

QHttpServerResponse CashboxStatusHttpWorker::exec(const QHttpServerRequest &request)
{
    const bool raw = rawFlag(request);
    const QString path = decodedPath(request);

    // No route name begins with another one, so the order of these tests does not decide which of
    // them matches.
    if (path.startsWith(CASHBOX_VERSION))
        return modelDataResponse(raw);
    if (path.startsWith(apiPath(CASHBOX_STATUS_JSON)))
        return resultResponse(api()->loadCashboxStatus(!raw), raw, QStringLiteral("status"));
    if (path.startsWith(CORE_VERSION)) {
        QVariantMap data;
        data.insert(QStringLiteral("buildDt"), FormatUtils::dtToFullIsoStr(buildDateTime()));
        data.insert(QStringLiteral("ffd"), QStringLiteral("1.2"));
        return resultResponse(CoreApiResult(CoreApiConst::Ok, QString(), data), raw,
                              QStringLiteral("coreVersion"));
    }
    if (path.startsWith(apiPath(CASHIER_NAMES_JSON))) {
        // No cashier is set, because this route is served without a log-in. The operation is set
        // before genUid, which mixes it into the uid.
        CoreTransaction transaction;
        transaction.setOperation(CoreApiConst::OpGetCashierNames);
        transaction.genUid();
        return resultResponse(api()->exec(transaction), raw, QString());
    }
    if (path.startsWith(apiPath(CASHBOX_STATUS_HTML)))
        return htmlResponse(CashboxStatus(api()->loadCashboxStatus(true).data()).toHtml());
    if (path.startsWith(apiPath(CASHBOX_SERIAL_JSON)))
        return modelDataResponse(raw);
    if (path.startsWith(apiPath(CASHBOX_SERIAL_HTML)))
        return htmlResponse(
            CashboxStatus(api()->loadCashboxStatus(true).data()).modelData().toHtml(true));
    // Both counter routes run the same operation; the number passed as "type" tells them apart, 1
    // here and 0 for the cycle counters.
    if (path.startsWith(apiPath(FS_COUNTERS_JSON)))
        return countersResponse(request, 1, QStringLiteral("fsCounters"));
    if (path.startsWith(apiPath(CYCLE_COUNTERS_JSON)))
        return countersResponse(request, 0, QStringLiteral("cycleCounters"));
    return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
}

QDateTime CashboxStatusHttpWorker::buildDateTime()
{
    // __DATE__ pads a one-digit day with a space, as in "Jan  5 2024"; simplified() makes it "Jan
    // 5 2024", which fits the single "d" of the format below.
    const QString text =
        QStringLiteral("%1 %2").arg(QLatin1String(__DATE__), QLatin1String(__TIME__)).simplified();
    // The compiler writes English month names, so the locale is fixed instead of taken from the
    // system.
    QDateTime dt =
        QLocale(QStringLiteral("en")).toDateTime(text, QStringLiteral("MMM d yyyy hh:mm:ss"));
    dt.setTimeSpec(Qt::LocalTime);
    return dt;
}

QHttpServerResponse CashboxStatusHttpWorker::modelDataResponse(bool raw)
{
    CoreApiResult result = api()->loadCashboxStatus(true);
    // Only the data is replaced. The code and message of the load stay in the result, so a failure
    // still reaches resultResponse.
    result.setData(CashboxStatus(result.data()).modelData().toExtMap());
    return resultResponse(result, raw, QStringLiteral("modelData"));
}

QHttpServerResponse CashboxStatusHttpWorker::countersResponse(const QHttpServerRequest &request,
                                                              int type, const QString &key)
{
    QMap<QString, QString> query;
    CoreTransaction transaction = queryToTransaction(request, query);
    transaction.setOperation(CoreApiConst::OpGetCounters);
    transaction.setCashierLogin(cashier().login());
    transaction.setCashierPassword(cashier().password());
    transaction.setParams(QVariantMap{{QStringLiteral("type"), type}});
    transaction.genUid();
    return resultResponse(api()->exec(transaction), rawFlag(request), key);
}
