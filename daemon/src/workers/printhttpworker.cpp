/*
 * Serves the images and print routes. initRoutes registers handlers that build a new
 * PrintHttpWorker for each request; exec then branches on the method, and execGet and execPost on
 * the lowercased path. Image requests go to the file helpers with the images folder. A print job
 * turns its body into markup and sends it as one transaction through api(), under the cashier's
 * login. A method, path or file ending that no branch takes is answered 404.
 */
#include "workers/printhttpworker.h"

#include "httpcashboxserviceapi.h"
#include "utils/appdirectories.h"
#include "utils/logsafe.h"
#include "workers/httproutetable.h"

#include <QHttpServer>

namespace {

constexpr auto Get = QHttpServerRequest::Method::Get;
constexpr auto Post = QHttpServerRequest::Method::Post;
const QString IMAGES = QStringLiteral("images");
const QString PRINT = QStringLiteral("print");
const QString KEY_BBCODE = QStringLiteral("bbcode");
const QString EMPTY_LINE = QStringLiteral("    ");

QString loweredPath(const QHttpServerRequest &request)
{
    return BaseHttpWorker::decodedPath(request).toLower();
}

// The body as UTF-8 text, up to its first NUL byte.
QString bodyText(const QHttpServerRequest &request)
{
    QByteArray body = request.body();
    // The cut is made on the bytes, before decoding: "ab", a NUL and "cd" give "ab", and a body
    // that starts with a NUL gives an empty text.
    const qsizetype zero = body.indexOf('\0');
    if (zero >= 0)
        body.truncate(zero);
    return QString::fromUtf8(body);
}

QHttpServerResponse notFound()
{
    return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
}

} // namespace

PrintHttpWorker::PrintHttpWorker(QObject *parent)
    : BaseHttpWorker(parent)
{}

PrintHttpWorker::~PrintHttpWorker() = default;

void PrintHttpWorker::initRoutes(QHttpServer *server)
{
    // The captured arg is only logged; the worker reads the path from the request again.
    const auto withArg = [](const QString &arg, const QHttpServerRequest &request) {
        qWarning().noquote() << logUrl(request.url()) << logInput(arg);
        PrintHttpWorker worker;
        return worker(request);
    };
    const auto plain = [](const QHttpServerRequest &request) {
        qWarning().noquote() << logUrl(request.url());
        PrintHttpWorker worker;
        return worker(request);
    };
    // An image is fetched or uploaded, the folder only listed; a print job is posted.
    HttpRouteTable::route(server, apiPath(IMAGES + QStringLiteral("/<arg>")), Get | Post, Post,
                          withArg);
    HttpRouteTable::route(server, apiPath(IMAGES), Get, {}, plain);
    // A pattern covers the whole path, so the folder with a trailing slash needs its own rule.
    HttpRouteTable::route(server, apiPath(IMAGES + QLatin1Char('/')), Get, {}, plain);
    HttpRouteTable::route(server, apiPath(PRINT + QStringLiteral("/<arg>")), Post, Post, withArg);
}

QHttpServerResponse PrintHttpWorker::exec(const QHttpServerRequest &request)
{
    switch (request.method()) {
    case QHttpServerRequest::Method::Post:
        return execPost(request);
    case QHttpServerRequest::Method::Get:
        return execGet(request);
    default:
        return notFound();
    }
}

QString PrintHttpWorker::wrapText(const QString &text)
{
    // "a\n\nb" becomes three wrapped lines, the middle one holding the blanks. An empty text still
    // gives one blank line, and a final "\n" adds one.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = QStringLiteral("[left]%1[/left]").arg(line.isEmpty() ? EMPTY_LINE : line);
    return lines.join(QLatin1Char('\n'));
}

QHttpServerResponse PrintHttpWorker::execGet(const QHttpServerRequest &request)
{
    if (loweredPath(request).startsWith(apiPath(IMAGES)))
        return downloadFile(AppDirectories().imagesPath(), IMAGES, request);
    return notFound();
}

QHttpServerResponse PrintHttpWorker::execPost(const QHttpServerRequest &request)
{
    const QString path = loweredPath(request);
    if (path.startsWith(apiPath(IMAGES)))
        return uploadFile(AppDirectories().imagesPath(), IMAGES, IMAGE_SIZE_LIMIT, request);
    if (path.startsWith(apiPath(PRINT)))
        return printJob(request);
    return notFound();
}

QHttpServerResponse PrintHttpWorker::printJob(const QHttpServerRequest &request)
{
    const QString path = loweredPath(request);
    QString text;
    // The ending alone decides how the body is read, and any other ending is refused before a
    // transaction is built.
    if (path.endsWith(QLatin1String(".bb")))
        text = bodyText(request);
    else if (path.endsWith(QLatin1String(".txt")))
        text = wrapText(bodyText(request));
    else
        return notFound();

    QMap<QString, QString> query;
    CoreTransaction transaction = queryToTransaction(request, query);
    transaction.setParams(QVariantMap{{KEY_BBCODE, text}});
    transaction.setOperation(CoreApiConst::OpPrintText);
    transaction.setCashierLogin(cashier().login());
    transaction.setCashierPassword(cashier().password());
    // Comes after the operation and the login are set, since the uid is made from them.
    transaction.genUid();
    return resultResponse(api()->exec(transaction), false, QString());
}
