#include "workers/basehttpworker.h"

#include "httpcashboxserviceapi.h"
#include "utils/formatutils.h"
#include "utils/loghelpers.h"
#include "utils/logsafe.h"
#include "workers/httpreasonphrases.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrlQuery>

Q_LOGGING_CATEGORY(accessLog, "access")

namespace {

const QString API_PREFIX = QStringLiteral("/api350/v1/");
const QByteArray MIME_JSON = QByteArrayLiteral("application/json");
const QByteArray BASIC_SCHEME = QByteArrayLiteral("Basic ");
constexpr int ERROR_RESULT_BASE = 0x2000000;

const QString KEY_RESULT = QStringLiteral("result");
const QString KEY_MESSAGE = QStringLiteral("message");
const QString KEY_DOCUMENT = QStringLiteral("document");

const QHash<QChar, QString> &transliterationTable()
{
    static const QHash<QChar, QString> table = {
        {QChar(0x0410), QStringLiteral("A")},   {QChar(0x0411), QStringLiteral("B")},
        {QChar(0x0412), QStringLiteral("V")},   {QChar(0x0413), QStringLiteral("G")},
        {QChar(0x0414), QStringLiteral("D")},   {QChar(0x0415), QStringLiteral("E")},
        {QChar(0x0401), QStringLiteral("JO")},  {QChar(0x0416), QStringLiteral("ZH")},
        {QChar(0x0417), QStringLiteral("Z")},   {QChar(0x0418), QStringLiteral("I")},
        {QChar(0x0419), QStringLiteral("J")},   {QChar(0x041A), QStringLiteral("K")},
        {QChar(0x041B), QStringLiteral("L")},   {QChar(0x041C), QStringLiteral("M")},
        {QChar(0x041D), QStringLiteral("N")},   {QChar(0x041E), QStringLiteral("O")},
        {QChar(0x041F), QStringLiteral("P")},   {QChar(0x0420), QStringLiteral("R")},
        {QChar(0x0421), QStringLiteral("S")},   {QChar(0x0422), QStringLiteral("T")},
        {QChar(0x0423), QStringLiteral("U")},   {QChar(0x0424), QStringLiteral("F")},
        {QChar(0x0425), QStringLiteral("H")},   {QChar(0x0426), QStringLiteral("TS")},
        {QChar(0x0427), QStringLiteral("CH")},  {QChar(0x0428), QStringLiteral("SH")},
        {QChar(0x0429), QStringLiteral("SCH")}, {QChar(0x042A), QStringLiteral("'")},
        {QChar(0x042B), QStringLiteral("Y")},   {QChar(0x042C), QStringLiteral("'")},
        {QChar(0x042D), QStringLiteral("E")},   {QChar(0x042E), QStringLiteral("JU")},
        {QChar(0x042F), QStringLiteral("JA")},  {QChar(0x2116), QStringLiteral("#")},
    };
    return table;
}

QByteArray indentedJson(const QVariantMap &map)
{
    return QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Indented);
}

// A query value that switches a flag on: a non-zero decimal integer or "true" in any case.
bool isOnValue(const QString &value)
{
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    if (ok)
        return number != 0;
    return value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

} // namespace

const QByteArray BaseHttpWorker::AUTH_CHALLENGE =
    QByteArrayLiteral("Basic realm=\"qtzb_Xa4Lp9RwEc2T:\"");

BaseHttpWorker::BaseHttpWorker(QObject *parent)
    : QObject(parent),
      api_(new HttpCashboxServiceApi(this))
{}

BaseHttpWorker::~BaseHttpWorker() = default;

QHttpServerResponse BaseHttpWorker::operator()(const QHttpServerRequest &request)
{
    QElapsedTimer timer;
    timer.start();
    cashier_ = Cashier();

    if (!api_ || !api_->isReady())
        return QHttpServerResponse(MIME_JSON, errorJson(502, QString()),
                                   QHttpServerResponse::StatusCode::BadGateway);
    if (request.method() == QHttpServerRequest::Method::Options)
        return options();
    if (needAuth(request)) {
        const CoreApiResult auth = checkAuth(request);
        if (!auth.isOk()) {
            QHttpServerResponse refused(MIME_JSON, errorJson(401, auth.descr()),
                                        QHttpServerResponse::StatusCode::Unauthorized);
            refused.setHeader(QByteArrayLiteral("WWW-Authenticate"), AUTH_CHALLENGE);
            return refused;
        }
    }

    QHttpServerResponse response = exec(request);
    const auto status = response.statusCode();
    // 204 and 304 answers carry no body by HTTP's rules: one would break the connection.
    if (status != QHttpServerResponse::StatusCode::Ok
        && status != QHttpServerResponse::StatusCode::NoContent
        && status != QHttpServerResponse::StatusCode::NotModified && response.data().isEmpty())
        response = QHttpServerResponse(MIME_JSON, errorJson(int(status), QString()), status);

    logAccess(request, response, timer.elapsed());
    return response;
}

QHttpServerResponse BaseHttpWorker::options()
{
    QHttpServerResponse response(QHttpServerResponse::StatusCode::Ok);
    addCorsHeaders(response);
    return response;
}

void BaseHttpWorker::addCorsHeaders(QHttpServerResponse &response)
{
    response.setHeader(QByteArrayLiteral("Access-Control-Allow-Credentials"),
                       QByteArrayLiteral("true"));
    response.setHeader(QByteArrayLiteral("Access-Control-Allow-Methods"),
                       QByteArrayLiteral("GET, POST, OPTIONS"));
    response.setHeader(QByteArrayLiteral("Access-Control-Allow-Headers"),
                       QByteArrayLiteral("DNT,X-CustomHeader,Keep-Alive,User-Agent,X-Requested-"
                                         "With,If-Modified-Since,Cache-Control,Content-Type,"
                                         "Content-Range,Range,Authorization"));
}

CoreApiResult BaseHttpWorker::checkAuth(const QHttpServerRequest &request)
{
    const QByteArray header = headerValue(request, QByteArrayLiteral("Authorization"));
    if (header.isEmpty() || !header.startsWith(BASIC_SCHEME))
        return CoreApiResult(CoreApiConst::ErrAccessDenied);

    QByteArray decoded = QByteArray::fromBase64(header.mid(BASIC_SCHEME.size()).trimmed());
    const qsizetype zero = decoded.indexOf('\0');
    if (zero >= 0)
        decoded.truncate(zero);
    const QString text = QString::fromUtf8(decoded);
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const QString login = colon >= 0 ? text.left(colon) : text;
    const QString password = colon >= 0 ? text.mid(colon + 1) : text;

    CoreTransaction transaction;
    transaction.setOperation(CoreApiConst::OpCheckLogin);
    transaction.setCashierLogin(login);
    transaction.setCashierPassword(password);
    transaction.setToExt(false);
    transaction.genUid();
    const CoreApiResult result = api_->exec(transaction);
    if (result.isOk())
        cashier_.parseMap(result.data());
    return result;
}

bool BaseHttpWorker::needAuth(const QHttpServerRequest &request)
{
    Q_UNUSED(request);
    return true;
}

QHttpServerResponse BaseHttpWorker::documentResponse(const CoreApiResult &result)
{
    QVariantMap map;
    map.insert(KEY_RESULT, int(result.result()));
    const QVariantMap data = result.data();
    if (result.isOk()) {
        map.insert(KEY_DOCUMENT, data);
    } else {
        map.insert(KEY_MESSAGE, result.descr());
        if (!data.isEmpty())
            map.insert(KEY_DOCUMENT, data);
    }
    QHttpServerResponse response = jsonResponse(map);
    addCorsHeaders(response);
    return response;
}

QHttpServerResponse BaseHttpWorker::resultResponse(const CoreApiResult &result, bool raw,
                                                   const QString &key)
{
    QVariantMap map;
    const QVariantMap data = result.data();
    if (raw) {
        // All four members, also the empty ones: clients read the raw form by its keys.
        map.insert(KEY_RESULT, int(result.result()));
        map.insert(QStringLiteral("uid"), result.uid());
        map.insert(QStringLiteral("descr"), result.descr());
        map.insert(QStringLiteral("data"), data);
    } else if (result.isOk()) {
        map.insert(KEY_RESULT, 0);
        if (key.isEmpty())
            map = FormatUtils::unitMaps(map, data);
        else
            map.insert(key, data);
    } else {
        map.insert(KEY_RESULT, int(result.result()));
        map.insert(KEY_MESSAGE, result.descr());
        if (!data.isEmpty())
            map.insert(key, data);
    }
    QHttpServerResponse response = jsonResponse(map);
    addCorsHeaders(response);
    return response;
}

QString BaseHttpWorker::apiPath(const QString &name)
{
    return API_PREFIX + name;
}

QMap<QString, QString> BaseHttpWorker::queryItems(const QHttpServerRequest &request)
{
    QMap<QString, QString> items;
    const auto list = QUrlQuery(request.url()).queryItems(QUrl::PrettyDecoded);
    for (const auto &item : list)
        items.insert(item.first.toLower(), item.second);
    return items;
}

CoreTransaction BaseHttpWorker::queryToTransaction(const QHttpServerRequest &request,
                                                   QMap<QString, QString> &query)
{
    CoreTransaction transaction;
    transaction.setToExt(true);
    query = queryItems(request);

    const QString externalId = query.value(QStringLiteral("externalid")).trimmed();
    if (!externalId.isEmpty())
        transaction.setExternalId(externalId);
    const QString clientId = query.value(QStringLiteral("clientid")).trimmed();
    if (!clientId.isEmpty())
        transaction.setClientId(clientId);
    bool ok = false;
    const qlonglong raw = query.value(QStringLiteral("raw")).toLongLong(&ok);
    if (ok && raw != 0)
        transaction.setToExt(false);
    const QString silent = query.value(QStringLiteral("silent")).trimmed();
    if (!silent.isEmpty())
        transaction.setPrintResult(!isOnValue(silent));
    const QString brief = query.value(QStringLiteral("brief")).trimmed();
    if (!brief.isEmpty())
        transaction.setBriefReceipt(isOnValue(brief));
    return transaction;
}

bool BaseHttpWorker::isOnValue(const QString &value)
{
    return ::isOnValue(value);
}

QByteArray BaseHttpWorker::errorJson(int status, const QString &message)
{
    const QString text =
        transliterate(message.isEmpty() ? HttpReasonPhrases::phrase(status) : message);
    QString latin;
    latin.reserve(text.size());
    for (const QChar c : text)
        latin.append(c.unicode() > 0xFF ? QLatin1Char('?') : c);
    QVariantMap map;
    map.insert(KEY_MESSAGE, latin);
    map.insert(KEY_RESULT, ERROR_RESULT_BASE | status);
    return indentedJson(map);
}

QString BaseHttpWorker::transliterate(const QString &text)
{
    const QHash<QChar, QString> &table = transliterationTable();
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const auto it = table.constFind(c.toUpper());
        if (it != table.constEnd())
            out.append(it.value());
        else
            out.append(c);
    }
    return out;
}

QVariantMap BaseHttpWorker::lowerCaseHeaders(const QHttpServerRequest &request)
{
    QVariantMap map;
    const auto headers = request.headers();
    for (const auto &header : headers)
        map.insert(QString::fromUtf8(header.first).toLower(), QString::fromUtf8(header.second));
    return map;
}

QByteArray BaseHttpWorker::headerValue(const QHttpServerRequest &request, const QByteArray &name)
{
    const auto headers = request.headers();
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return QByteArray();
}

QString BaseHttpWorker::maskedBody(const QByteArray &body)
{
    if (body.isEmpty())
        return QString();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error == QJsonParseError::NoError && !doc.isNull()) {
        const QVariant masked = logMasked(doc.toVariant());
        return QString::fromUtf8(QJsonDocument::fromVariant(masked).toJson(QJsonDocument::Compact));
    }
    // Not JSON (or broken JSON): blank out what looks like a credential member or form field.
    static const QRegularExpression member(
        QStringLiteral("(\"[^\"]*(?:password|passwd|pin|secret|sessionid)\"\\s*:\\s*)"
                       "(\"(?:[^\"\\\\]|\\\\.)*\"?|[^,}\\]\\s]*)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression field(
        QStringLiteral(
            "((?:^|[&?;\\s])[^=&\\s]*(?:password|passwd|pin|secret|sessionid)=)[^&\\s]*"),
        QRegularExpression::CaseInsensitiveOption);
    QString text = QString::fromUtf8(body);
    text.replace(member, QStringLiteral("\\1\"***\""));
    text.replace(field, QStringLiteral("\\1***"));
    return text;
}

QString BaseHttpWorker::logUrl(const QUrl &url)
{
    QUrlQuery query(url);
    if (query.isEmpty())
        return url.toString();
    QList<QPair<QString, QString>> items = query.queryItems(QUrl::FullyEncoded);
    for (auto &item : items) {
        if (isSecretKey(QUrl::fromPercentEncoding(item.first.toUtf8())))
            item.second = QStringLiteral("***");
    }
    query.setQueryItems(items);
    QUrl copy(url);
    copy.setQuery(query);
    return copy.toString();
}

QHttpServerResponse BaseHttpWorker::jsonResponse(const QVariantMap &map)
{
    return QHttpServerResponse(MIME_JSON, indentedJson(map));
}

void BaseHttpWorker::logAccess(const QHttpServerRequest &request,
                               const QHttpServerResponse &response, qint64 ms) const
{
    if (!accessLog().isWarningEnabled())
        return;
    QVariantMap headers;
    const auto list = request.headers();
    for (const auto &header : list) {
        const QString name = QString::fromUtf8(header.first);
        if (!isSecretKey(name))
            headers.insert(name, QString::fromUtf8(header.second));
    }
    qCWarning(accessLog).noquote()
        << logUrl(request.url()) << int(response.statusCode()) << ms << logtab
        << logvariant(headers) << logtab << maskedBody(request.body()) << logtab
        << maskedBody(response.data());
}
