#include "workers/basehttpworker.h"

#include "data/cashboxstatus.h"
#include "httpcashboxserviceapi.h"
#include "utils/formatutils.h"
#include "utils/loghelpers.h"
#include "utils/logsafe.h"
#include "workers/httpconnectionguard.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QUrlQuery>

namespace {

const QString API_PREFIX = QStringLiteral("/api350/v1/");
const QByteArray MIME_JSON = QByteArrayLiteral("application/json");
const QByteArray MIME_HTML = QByteArrayLiteral("text/html");
const QString LIST_JSON = QStringLiteral("list.json");
const QByteArray AUTHORIZATION = QByteArrayLiteral("Authorization");

const QString KEY_RESULT = QStringLiteral("result");
const QString KEY_MESSAGE = QStringLiteral("message");
const QString KEY_DOCUMENT = QStringLiteral("document");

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

// The file name a transfer request names: the last segment of its decoded path, white space
// at its end removed. A percent-encoded slash splits like a plain one.
QString requestFileName(const QHttpServerRequest &request)
{
    const QString path = BaseHttpWorker::decodedPath(request);
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    while (!name.isEmpty() && name.back().isSpace())
        name.chop(1);
    return name;
}

// Whether target may be reached through the folder: an empty name is the folder itself; any
// other name is neither ".." nor holds a backslash, a zero byte or another control character
// (a file name ends at a zero byte: "x%00.png" would be the file "x"), is no symbolic link
// and, where it exists, has its real path inside the folder (or is the folder itself).
bool staysInFolder(const QString &folder, const QString &name, const QString &target)
{
    if (name.isEmpty())
        return true;
    if (name == QLatin1String("..") || name.contains(QLatin1Char('\\')))
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    const QFileInfo info(target);
    if (info.isSymLink())
        return false;
    if (!info.exists())
        return true;
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString real = info.canonicalFilePath();
    if (root.isEmpty() || real.isEmpty())
        return false;
    return real == root || real.startsWith(root + QLatin1Char('/'));
}

// The plain files of a folder, unsorted: no folders, hidden or system entries, and no
// symbolic links, which could point anywhere.
QFileInfoList listedFiles(const QString &path)
{
    return QDir(path).entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                                    QDir::Unsorted);
}

QString withSlash(const QString &url)
{
    return url.endsWith(QLatin1Char('/')) ? url : url + QLatin1Char('/');
}

} // namespace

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
    connection_ = GuardedHttpSocket::dispatching();
    // The server reads a request only while the connection guard hands it on: one that comes
    // otherwise was never framed nor checked, and is not served.
    if (!connection_) {
        qWarning().noquote() << "HTTP request refused: not handed on by the connection guard";
        return QHttpServerResponse(MIME_JSON, errorJson(400, QString()),
                                   QHttpServerResponse::StatusCode::BadRequest);
    }
    connection_->handlerStarted();

    // Each running request may wait in a nested event loop, one inside the other: their
    // number bounds how deep the stack grows. One over it is answered at once, touching
    // nothing.
    const ServingSlot slot(request.remoteAddress(), headerValue(request, AUTHORIZATION));
    if (!slot.isHeld()) {
        QHttpServerResponse busy(MIME_JSON, errorJson(503, QString()),
                                 QHttpServerResponse::StatusCode::ServiceUnavailable);
        logAccess(request, busy, timer.elapsed());
        return busy;
    }
    if (api_)
        followConnection(*api_, connection_);

    if (!api_ || !api_->isReady())
        return QHttpServerResponse(MIME_JSON, errorJson(502, QString()),
                                   QHttpServerResponse::StatusCode::BadGateway);
    if (request.method() == QHttpServerRequest::Method::Options)
        return options();
    const bool logIn = needAuth(request);
    if (logIn) {
        const CoreApiResult auth = checkAuth(request);
        if (api_->isAbandoned())
            return abandonedResponse(request, timer.elapsed());
        if (!auth.isOk())
            return unauthorizedResponse(auth.descr());
    }

    QHttpServerResponse response = exec(request);
    if (api_->isAbandoned())
        return abandonedResponse(request, timer.elapsed());
    // A request that needs a log-in and that the register side could not serve is refused as
    // one made while the daemon starts: the answer on which it is repeated.
    if (logIn && api_->wasNotServed())
        response = unauthorizedResponse(CoreApiResult::notStarted().descr());
    const auto status = response.statusCode();
    // 204 and 304 answers carry no body by HTTP's rules: one would break the connection.
    if (status != QHttpServerResponse::StatusCode::Ok
        && status != QHttpServerResponse::StatusCode::NoContent
        && status != QHttpServerResponse::StatusCode::NotModified && response.data().isEmpty())
        response = QHttpServerResponse(MIME_JSON, errorJson(int(status), QString()), status);

    logAccess(request, response, timer.elapsed());
    return response;
}

QHttpServerResponse BaseHttpWorker::abandonedResponse(const QHttpServerRequest &request,
                                                      qint64 ms) const
{
    logAbandoned(request.url(), loggedHeaders(request.headers()), request.body(), ms);
    return QHttpServerResponse(MIME_JSON, errorJson(503, QString()),
                               QHttpServerResponse::StatusCode::ServiceUnavailable);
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
    const QByteArray authorization = headerValue(request, AUTHORIZATION);
    CoreApiResult result;
    // The log-in of a request with a body was checked when its head came, before the body was
    // taken: that check is the request's one log-in.
    if (!connection_ || !connection_->takeCheckedLogIn(authorization, result))
        result = logIn(*api_, authorization);
    if (result.isOk())
        cashier_.parseMap(result.data());
    return result;
}

CoreApiResult BaseHttpWorker::logIn(CashboxServiceApi &api, const QByteArray &authorization)
{
    QString login;
    QString password;
    if (!basicCredentials(authorization, login, password))
        return CoreApiResult(CoreApiConst::ErrAccessDenied);

    CoreTransaction transaction;
    transaction.setOperation(CoreApiConst::OpCheckLogin);
    transaction.setCashierLogin(login);
    transaction.setCashierPassword(password);
    transaction.setToExt(false);
    transaction.genUid();
    const CoreApiResult result = api.exec(transaction);
    // A log-in the register did not get to (the client went, the daemon stops) says nothing of
    // the credentials.
    if (api.isAbandoned() || api.wasNotServed())
        return result;
    // Only an acceptance or a refusal (14) tells of the credentials. Any other failure (the
    // cashier table not read whole, the register's link lost) is an outcome not known: the
    // lost link as it stands, anything else as a request the register side could not serve,
    // and the credentials' kept place stays as it was.
    if (result.isOk() || result.result() == CoreApiConst::ErrAccessDenied) {
        if (!result.isOk())
            qWarning().noquote() << "LOG-IN REFUSED" << logInput(login);
        noteLogIn(authorization, result.isOk());
        return result;
    }
    if (result.result() == CoreApiConst::ErrNoLink)
        return result;
    CoreApiResult unknown = CoreApiResult::notStarted();
    unknown.setUid(result.uid());
    return unknown;
}

void BaseHttpWorker::followConnection(CashboxServiceApi &api, GuardedHttpSocket *connection)
{
    if (!connection)
        return;
    if (connection->isGone()) {
        api.abandon();
        return;
    }
    QObject::connect(connection, &GuardedHttpSocket::clientGone, &api, &CashboxServiceApi::abandon);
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

QHttpServerResponse BaseHttpWorker::fileListHtml(const QString &path, const QString &baseUrl)
{
    // Loaded before the folder is read: other requests may run while the status is awaited.
    const ModelData model = CashboxStatus(api_->loadCashboxStatus(true).data()).modelData();
    const QString base = withSlash(baseUrl).toHtmlEscaped();

    QStringList lines;
    lines << QStringLiteral("<html><head>")
          << QStringLiteral(
                 "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">")
          << QStringLiteral("</head><body>") << model.toHtml(false)
          << QStringLiteral("<h3 align=\"center\"> %1*</h3>").arg(base);
    for (const QFileInfo &file : listedFiles(path)) {
        const QString name = file.fileName();
        const QString link = base + QString::fromLatin1(QUrl::toPercentEncoding(name));
        lines << QStringLiteral("<p><img src=\"%1\" width=\"64\" height=\"64\">  "
                                "<a href=\"%1\">%2</a></p>")
                     .arg(link, name.toHtmlEscaped());
    }
    lines << QStringLiteral("</body></html>");

    QHttpServerResponse response(MIME_HTML, lines.join(QLatin1Char('\n')).toUtf8());
    addCorsHeaders(response);
    return response;
}

QHttpServerResponse BaseHttpWorker::fileListJson(const QString &path, const QString &baseUrl)
{
    const QUrl base(withSlash(baseUrl));
    QJsonArray entries;
    for (const QFileInfo &file : listedFiles(path)) {
        // The name goes into the path percent-encoded, so that a blank, "#", "?" or "%" in it
        // still gives a url that fetches this very file.
        QUrl url(base);
        url.setPath(base.path() + file.fileName(), QUrl::DecodedMode);
        QJsonObject entry;
        entry.insert(QStringLiteral("name"), file.fileName());
        entry.insert(QStringLiteral("size"), file.size());
        entry.insert(QStringLiteral("url"), base.isValid() ? url.toString(QUrl::FullyEncoded)
                                                           : withSlash(baseUrl) + file.fileName());
        entries.append(entry);
    }
    QHttpServerResponse response(MIME_JSON, QJsonDocument(entries).toJson(QJsonDocument::Indented));
    addCorsHeaders(response);
    return response;
}

QHttpServerResponse BaseHttpWorker::downloadFile(const QString &folder, const QString &routeWord,
                                                 const QHttpServerRequest &request)
{
    const QString name = requestFileName(request);
    const QString target =
        name == routeWord ? folder + QLatin1Char('/') : folder + QLatin1Char('/') + name;
    const QFileInfo info(target);
    qWarning().noquote() << "DOWNLOAD" << logInput(target) << logUrl(request.url())
                         << (info.isDir() ? "true" : "false") << logInput(info.absoluteFilePath());
    if (name != routeWord && !staysInFolder(folder, name, target)) {
        qWarning().noquote() << "DOWNLOAD REFUSED" << logInput(target);
        return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
    }

    if (info.isDir())
        return fileListHtml(QDir::cleanPath(info.absoluteFilePath()), request.url().toString());
    if (info.fileName().trimmed().toLower() == LIST_JSON) {
        QUrl base = request.url();
        base.setQuery(QString());
        base.setFragment(QString());
        const QString path = base.path(QUrl::FullyEncoded);
        base.setPath(path.left(path.lastIndexOf(QLatin1Char('/')) + 1), QUrl::TolerantMode);
        return fileListJson(QDir::cleanPath(info.absolutePath()), base.toString());
    }
    // Only regular files: a device or a pipe could block the reading.
    if (!info.isFile())
        return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
    return fileResponse(target);
}

QHttpServerResponse BaseHttpWorker::uploadFile(const QString &folder, const QString &routeWord,
                                               qint32 sizeLimit, const QHttpServerRequest &request)
{
    const QString name = requestFileName(request);
    const QString target = folder + QLatin1Char('/') + name;
    const QFileInfo info(target);
    qWarning().noquote() << "UPLOAD" << logInput(target) << logUrl(request.url())
                         << (info.isDir() ? "true" : "false") << logInput(info.absoluteFilePath())
                         << logtab << logvariant(loggedHeaders(request.headers()));

    // The route word names the folder itself, as it does for a download: no file of its own.
    if (name == routeWord || !staysInFolder(folder, name, target) || info.isDir()) {
        qWarning().noquote() << "UPLOAD REFUSED" << logInput(target);
        return QHttpServerResponse(QHttpServerResponse::StatusCode::BadRequest);
    }

    const QVariantMap headers = lowerCaseHeaders(request);
    const auto length = headers.constFind(QStringLiteral("content-length"));
    if (length == headers.constEnd())
        return QHttpServerResponse(QHttpServerResponse::StatusCode::BadRequest);
    const qlonglong declared = length.value().toString().trimmed().toLongLong();
    if (declared <= 0 || declared > sizeLimit)
        return QHttpServerResponse(QHttpServerResponse::StatusCode::BadRequest);
    const QByteArray body = request.body();
    if (body.size() != declared)
        return QHttpServerResponse(QHttpServerResponse::StatusCode::BadRequest);

    // Written beside the target and renamed over it when whole: a failure leaves an existing
    // file as it was. Unbuffered, so that a short write shows in write's count: a buffered
    // one would only fail while flushing, which the commit does not report.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        qCritical().noquote() << target << logtab << file.errorString();
        return QHttpServerResponse(QHttpServerResponse::StatusCode::Forbidden);
    }
    if (file.write(body) != body.size() || !file.commit()) {
        qCritical().noquote() << target << logtab << file.errorString();
        file.cancelWriting();
        return QHttpServerResponse(QHttpServerResponse::StatusCode::InternalServerError);
    }
    return QHttpServerResponse(QHttpServerResponse::StatusCode::Ok);
}

QHttpServerResponse BaseHttpWorker::fileResponse(const QString &path)
{
    QHttpServerResponse response = QHttpServerResponse::fromFile(path);
    if (response.statusCode() == QHttpServerResponse::StatusCode::Ok) {
        response.setHeader(QByteArrayLiteral("X-Content-Type-Options"),
                           QByteArrayLiteral("nosniff"));
        response.setHeader(QByteArrayLiteral("Content-Security-Policy"),
                           QByteArrayLiteral("sandbox"));
    }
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

QString BaseHttpWorker::decodedPath(const QHttpServerRequest &request)
{
    return request.url().path(QUrl::FullyDecoded);
}

bool BaseHttpWorker::rawFlag(const QHttpServerRequest &request)
{
    return rawFlag(queryItems(request));
}

bool BaseHttpWorker::rawFlag(const QMap<QString, QString> &query)
{
    bool ok = false;
    const qlonglong raw = query.value(QStringLiteral("raw")).toLongLong(&ok);
    return ok && raw != 0;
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
    if (rawFlag(query))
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

QVariantMap BaseHttpWorker::lowerCaseHeaders(const QHttpServerRequest &request)
{
    QVariantMap map;
    const auto headers = request.headers();
    for (const auto &header : headers)
        map.insert(QString::fromUtf8(header.first).toLower(), QString::fromUtf8(header.second));
    return map;
}

QVariantMap BaseHttpWorker::jsonBodyMap(const QByteArray &body, QJsonParseError &error)
{
    return QJsonDocument::fromJson(body, &error).toVariant().toMap();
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

quint32 BaseHttpWorker::routeOperation(const QHttpServerRequest &request,
                                       const QList<OperationRoute> &routes)
{
    const QString path = decodedPath(request).toLower();
    for (const OperationRoute &route : routes) {
        if (path.startsWith(apiPath(route.first)))
            return route.second;
    }
    return 0;
}

QHttpServerResponse BaseHttpWorker::jsonResponse(const QVariantMap &map)
{
    return QHttpServerResponse(MIME_JSON, indentedJson(map));
}

QHttpServerResponse BaseHttpWorker::unauthorizedResponse(const QString &message)
{
    QHttpServerResponse refused(MIME_JSON, errorJson(401, message),
                                QHttpServerResponse::StatusCode::Unauthorized);
    refused.setHeader(QByteArrayLiteral("WWW-Authenticate"), AUTH_CHALLENGE);
    return refused;
}

void BaseHttpWorker::logAccess(const QHttpServerRequest &request,
                               const QHttpServerResponse &response, qint64 ms) const
{
    if (!accessLog().isWarningEnabled())
        return;
    logAccessLine(request.url(), int(response.statusCode()), ms, loggedHeaders(request.headers()),
                  request.body(), response.data());
}
