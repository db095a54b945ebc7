/*
 * Turns a transaction into one HTTP/1.1 request and writes that request out as bytes. A constant
 * table maps an operation code to a route name, a rule for the transaction's parameters and the
 * keys under which the answer comes back. buildRequest looks the route up, checks the credentials,
 * fills the query and body by that rule and notes the shape by which the answer is to be decoded.
 * ServiceRequest::bytes then serialises the result; it reads the login and password from the
 * transaction again, so it must be given the one that buildRequest checked.
 */
#include "client/servicerequest.h"

#include "utils/fixedmath.h"
#include "utils/fixnumber.h"
#include "utils/formatutils.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace quillon {

namespace {

using CoreApiConst::RemoteCommand;

const QString API_PREFIX = QStringLiteral("/api350/v1/");
const QString KEY_DOCUMENT = QStringLiteral("document");
const QString KEY_DATA = QStringLiteral("data");
const QString KEY_CASH = QStringLiteral("cash");
const QString KEY_TYPE = QStringLiteral("type");
const QString KEY_FD = QStringLiteral("fd");
const QString KEY_NUMBER = QStringLiteral("number");
const QString KEY_CASHIER_ID = QStringLiteral("cashierId");
// The parameter's name is in camel case while the query key it is sent under is all lower case, as
// with "cashierId"; that is why those two query keys are spelled out where they are appended
// instead of reusing these constants.
const QString KEY_EXTERNAL_ID = QStringLiteral("externalId");

// What a route does with the transaction's parameters.
enum class Params {
    None, // sends none
    Body, // POST {bodyKey: params}
    BodyOrGet, // POST {"document": params}, GET when there are none
    CashierId, // "cashierId" as cashierid
    Cash, // "cash" in hundredths
    Counters, // "type" picks the route
    Fd, // "fd" as fd
    Number, // "number" as number
    FdOrExternalId, // "fd" as fd, else "externalId" as externalid (the document looked for)
    ExternalIdFile // the external id names the file
};

struct Route
{
    RemoteCommand operation;
    const char *name;
    Params params;
    // Answer when the external form is off: Raw or Envelope ("data" or "document").
    AnswerForm internalForm;
    const char *internalKey;
    // Key of the external form; empty: the top level (the "document" envelope for the
    // envelope routes).
    const char *externalKey;
    // Read for Params::Body alone: BodyOrGet wraps its parameters in "document" whatever stands
    // here.
    const char *bodyKey = "document";
    // True for a route that is called without credentials even when the transaction has a login.
    // Rows are filled by position, so one that sets this must also write out bodyKey.
    bool open = false;
};

const QList<Route> &routes()
{
    using F = AnswerForm;
    // Built on the first call and constant from then on. The two OpRegArchive rows share
    // regdoc.json; buildRequest tells them apart by the "short" item it adds for one of them.
    static const QList<Route> table = {
        {CoreApiConst::OpGetCashierNames, "availablecashiernames.json", Params::None, F::Raw, "",
         "", "", true},
        {CoreApiConst::OpCheckLogin, "login.json", Params::None, F::Raw, "", "cashier"},
        {CoreApiConst::OpGetStatus, "cashboxstatus.json", Params::None, F::Raw, "", "status", "",
         true},
        {CoreApiConst::OpGetReceiptData, "getdataforreceipt.json", Params::None, F::Raw, "", ""},
        {CoreApiConst::OpSaveCashier, "savecashier.json", Params::Body, F::Raw, "", "cashier",
         "cashier"},
        {CoreApiConst::OpOpenCycle, "cycleopen.json", Params::BodyOrGet, F::Envelope, "data",
         "document"},
        {CoreApiConst::OpCloseCycle, "cycleclose.json", Params::BodyOrGet, F::Envelope, "data",
         "document"},
        {CoreApiConst::OpDownloadCashiers, "loadcashiers.json", Params::CashierId, F::Raw, "", ""},
        {CoreApiConst::OpPrintPreRegReport, "preprintregistration.json", Params::Body, F::Envelope,
         "document", "document"},
        {CoreApiConst::OpFiscalize, "registrate.json", Params::Body, F::Envelope, "document",
         "document"},
        {CoreApiConst::OpCleanFs, "fsclean.json", Params::None, F::Raw, "", ""},
        {CoreApiConst::OpGetCounters, "cyclecounters.json", Params::Counters, F::Raw, "",
         "cycleCounters"},
        {CoreApiConst::OpCalcReport, "calcreport.json", Params::BodyOrGet, F::Envelope, "data",
         "document"},
        {CoreApiConst::OpFindFsDocument, "findfsdoc.json", Params::Fd, F::Envelope, "document",
         "document"},
        {CoreApiConst::OpFindOfdTicket, "ofdticket.json", Params::Fd, F::Envelope, "document",
         "document"},
        {CoreApiConst::OpTlvDocument, "fiscaldoc.json", Params::Fd, F::Envelope, "document",
         "document"},
        {CoreApiConst::OpCopyDocument, "doccopy.json", Params::FdOrExternalId, F::Envelope,
         "document", "document"},
        {CoreApiConst::OpRegArchiveDocument, "regdoc.json", Params::Number, F::Envelope, "document",
         "document"},
        {CoreApiConst::OpRegArchiveTlvDocument, "regdoc.json", Params::Number, F::Envelope,
         "document", "document"},
        {CoreApiConst::OpCloseFs, "fsclose.json", Params::BodyOrGet, F::Envelope, "data",
         "document"},
        {CoreApiConst::OpReceipt, "receipt.json", Params::Body, F::Raw, "", "document"},
        {CoreApiConst::OpCorrection, "correction.json", Params::Body, F::Raw, "", "document"},
        {CoreApiConst::OpCheckLabel, "labelcheck.json", Params::Body, F::Raw, "", "document"},
        {CoreApiConst::OpGetOfdSettings, "loadofdcfg.json", Params::None, F::Raw, "", "ofd"},
        {CoreApiConst::OpSetOfdSettings, "saveofdcfg.json", Params::Body, F::Raw, "", "ofd", "ofd"},
        {CoreApiConst::OpGetOfflineNotifications, "offlineNotifications.bin",
         Params::ExternalIdFile, F::File, "", ""},
        {CoreApiConst::OpRemoveCashier, "removecashier.json", Params::CashierId, F::Raw, "", ""},
        {CoreApiConst::OpSelfTest, "selftest.json", Params::None, F::Raw, "", ""},
        {CoreApiConst::OpPrintNotPrinted, "printnotprinted.json", Params::None, F::Raw, "", ""},
        {CoreApiConst::OpGetModelData, "cashboxserial.json", Params::None, F::Raw, "", "modelData"},
        {CoreApiConst::OpXReport, "xreport.json", Params::BodyOrGet, F::Envelope, "data",
         "document"},
        {CoreApiConst::OpFsReport, "fsreport.json", Params::BodyOrGet, F::Envelope, "data",
         "document"},
        {CoreApiConst::OpCashIn, "introduction.json", Params::Cash, F::Raw, "", ""},
        {CoreApiConst::OpCashOut, "payout.json", Params::Cash, F::Raw, "", ""},
    };
    return table;
}

// Takes the first row that matches, so a second row for the same operation would never be reached.
// The pointer leads into the static table and can be kept; null means that no route serves the
// operation.
const Route *routeFor(RemoteCommand operation)
{
    for (const Route &route : routes()) {
        if (route.operation == operation)
            return &route;
    }
    return nullptr;
}

// Looks the text up in the "CashboxServiceApi" translation context, which a translation file must
// use for these texts; without a translation the source text itself comes back.
QString tr(const char *text)
{
    return QCoreApplication::translate("CashboxServiceApi", text);
}

// A whole number of a parameter as the route reads it.
QString wholeNumber(const QVariant &value)
{
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    // A double 5.0 and the text "007" go out as "5" and "7". What does not convert goes out as its
    // trimmed text, because the failed conversion alone would turn it into a plausible 0.
    return ok ? QString::number(number) : value.toString().trimmed();
}

// HTTP Basic cuts the login at the first ":" and both texts at a zero byte.
bool basicCarries(const CoreTransaction &transaction)
{
    // The password may hold a ":", the login may not: login "a:b" with password "c" would be read
    // at the other end as login "a" with password "b:c".
    const QString login = transaction.cashierLogin();
    return !login.contains(QLatin1Char(':')) && !login.contains(QChar(0))
           && !transaction.cashierPassword().contains(QChar(0));
}

QByteArray jsonBody(const QString &key, const QVariantMap &params)
{
    // Key "cashier" with {"a": 1} gives {"cashier":{"a":1}}. An empty map still gives an object
    // under the key, so a Body route has a body even without parameters.
    return QJsonDocument(QJsonObject{{key, QJsonObject::fromVariantMap(params)}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

QByteArray ServiceRequest::encodedQuery() const
{
    QByteArray out;
    for (const auto &item : query) {
        if (!out.isEmpty())
            out += '&';
        // Encoding both halves keeps a "&", "=" or blank inside a value from splitting the item:
        // externalid with "a&b" becomes externalid=a%26b.
        out += QUrl::toPercentEncoding(item.first) + '=' + QUrl::toPercentEncoding(item.second);
    }
    return out;
}

QByteArray ServiceRequest::bytes(const QString &host, quint16 port,
                                 const CoreTransaction &transaction) const
{
    // The URL serves just to write the Host header: it joins host and port, puts brackets around
    // an IPv6 address and, fully encoded, yields ASCII, so that toLatin1 loses nothing.
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host);
    url.setPort(port);
    // The slashes stay as they are because they separate the path's parts. The query is appended
    // after this step, or its percent signs would be encoded a second time.
    QByteArray target = QUrl::toPercentEncoding(path, "/");
    const QByteArray encoded = encodedQuery();
    if (!encoded.isEmpty())
        target += '?' + encoded;
    QByteArray out = method + ' ' + target + " HTTP/1.1\r\n";
    out += "Host: " + url.authority(QUrl::FullyEncoded).toLatin1() + "\r\n";
    if (withCredentials) {
        const QByteArray pair =
            (transaction.cashierLogin() + QLatin1Char(':') + transaction.cashierPassword())
                .toUtf8();
        out += "Authorization: Basic " + pair.toBase64() + "\r\n";
    }
    // The length counts bytes, not characters: a Cyrillic letter in the JSON takes two. On a GET
    // the body is empty, so the last line of the method adds nothing to the head.
    if (method == "POST") {
        out += "Content-Type: application/json\r\n";
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    // The empty line ends the head, so further headers have to go in above this line.
    out += "Accept: application/json\r\nConnection: close\r\n\r\n";
    return out + body;
}

bool buildRequest(const CoreTransaction &transaction, ServiceRequest &request,
                  CoreApiResult &refusal)
{
    // Clears what an earlier use left behind. After a false return the request may be half filled
    // and is not to be sent; after a true one refusal has not been touched.
    request = ServiceRequest();
    const Route *route = routeFor(transaction.operation());
    if (!route) {
        refusal =
            CoreApiResult(CoreApiConst::ErrUnsupportedCommand, tr("Команда не поддерживается"));
        return false;
    }
    const QVariantMap params = transaction.params();
    QString name = QString::fromLatin1(route->name);
    request.method = "GET";
    // The check for ":" and zero bytes below applies just where credentials are sent: an open
    // route is not refused because of a login it would not carry.
    request.withCredentials = !route->open && !transaction.cashierLogin().isEmpty();
    if (request.withCredentials && !basicCarries(transaction)) {
        refusal = CoreApiResult(CoreApiConst::ErrBadCashierData, tr("Некорректные данные кассира"));
        return false;
    }

    QList<QPair<QString, QString>> &query = request.query;
    // toExt decides both this item and the answer's form at the end of the function; the two must
    // change together, or the answer would be decoded by the wrong shape.
    if (!transaction.toExt())
        query.append({QStringLiteral("raw"), QStringLiteral("1")});
    if (!transaction.printResult())
        query.append({QStringLiteral("silent"), QStringLiteral("1")});
    if (transaction.briefReceipt())
        query.append({QStringLiteral("brief"), QStringLiteral("1")});
    // An id of nothing but blanks counts as none. The trimmed text is also what names the exported
    // file further down.
    const QString externalId = transaction.externalId().trimmed();
    if (!externalId.isEmpty())
        query.append({QStringLiteral("externalid"), externalId});
    const QString clientId = transaction.clientId().trimmed();
    if (!clientId.isEmpty())
        query.append({QStringLiteral("clientid"), clientId});

    QString externalKey = QString::fromLatin1(route->externalKey);
    switch (route->params) {
    case Params::None:
        break;
    case Params::Body:
        request.method = "POST";
        request.body = jsonBody(QString::fromLatin1(route->bodyKey), params);
        break;
    case Params::BodyOrGet:
        // Without parameters the request stays a GET with no body.
        if (!params.isEmpty()) {
            request.method = "POST";
            request.body = jsonBody(KEY_DOCUMENT, params);
        }
        break;
    case Params::CashierId:
        if (params.contains(KEY_CASHIER_ID))
            query.append({QStringLiteral("cashierid"), wholeNumber(params.value(KEY_CASHIER_ID))});
        break;
    case Params::Cash: {
        CoreApiConst::ErrorCode error = CoreApiConst::Ok;
        const FixNumber cash =
            params.contains(KEY_CASH)
                ? FormatUtils::parseSumm(KEY_CASH, params, fixedmath::MONEY_DIGITS, &error)
                : FixNumber();
        // A missing sum is refused like a malformed one, so a cash operation is not sent with a
        // zero that nobody entered. A good one goes out in hundredths: "1.00" as cash=100.
        if (!params.contains(KEY_CASH) || error != CoreApiConst::Ok) {
            refusal = CoreApiResult(CoreApiConst::ErrBadSumFormat, tr("Некорректный формат суммы"));
            return false;
        }
        query.append({KEY_CASH, QString::number(cash.value())});
        break;
    }
    case Params::Counters:
        // A missing "type", or one that is not a number, converts to 0 and keeps the table's
        // route. Any other value changes both the route and the external key, since the two
        // counters come back under different names.
        if (params.value(KEY_TYPE).toInt() != 0) {
            name = QStringLiteral("fscounters.json");
            externalKey = QStringLiteral("fsCounters");
        }
        break;
    case Params::Fd:
        if (params.contains(KEY_FD))
            query.append({KEY_FD, wholeNumber(params.value(KEY_FD))});
        break;
    case Params::FdOrExternalId:
        // "fd" wins when both are given; with neither the request still goes out, without naming a
        // document.
        if (params.contains(KEY_FD))
            query.append({KEY_FD, wholeNumber(params.value(KEY_FD))});
        else if (params.contains(KEY_EXTERNAL_ID))
            query.append({QStringLiteral("externalid"), params.value(KEY_EXTERNAL_ID).toString()});
        break;
    case Params::Number:
        if (params.contains(KEY_NUMBER))
            query.append({KEY_NUMBER, wholeNumber(params.value(KEY_NUMBER))});
        if (route->operation == CoreApiConst::OpRegArchiveDocument)
            query.append({QStringLiteral("short"), QStringLiteral("1")});
        break;
    case Params::ExternalIdFile:
        request.answer.externalId = externalId;
        break;
    }

    request.path = API_PREFIX + name;
    // The file form comes first because toExt does not change it. For the others cycleopen.json
    // shows the difference: it is an envelope either way, with the key "data" internally and
    // "document" externally, while a Raw route turns into External.
    if (route->internalForm == AnswerForm::File) {
        request.answer.form = AnswerForm::File;
    } else if (!transaction.toExt()) {
        request.answer.form = route->internalForm;
        request.answer.key = QString::fromLatin1(route->internalKey);
    } else {
        request.answer.form = route->internalForm == AnswerForm::Envelope ? AnswerForm::Envelope
                                                                          : AnswerForm::External;
        request.answer.key = externalKey;
    }
    return true;
}

} // namespace quillon
