#include "workers/reportshttpworker.h"

#include "httpcashboxserviceapi.h"
#include "utils/appdirectories.h"
#include "utils/zip.h"
#include "workers/httproutetable.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHttpServer>
#include <QSet>

namespace {

constexpr auto Get = QHttpServerRequest::Method::Get;
const QString FIND_FS_DOC = QStringLiteral("findfsdoc");
const QString OFD_TICKET = QStringLiteral("ofdticket");
const QString FISCAL_DOC = QStringLiteral("fiscaldoc");
const QString TLV_DOC = QStringLiteral("tlvdoc");
const QString REG_DOC = QStringLiteral("regdoc");
const QString DOC_COPY = QStringLiteral("doccopy");
const QString OFFLINE_NOTIFICATIONS = QStringLiteral("offlinenotifications");
const QString ZIP_SUFFIX = QStringLiteral(".zip");

const QString QUERY_FD = QStringLiteral("fd");
const QString QUERY_NUMBER = QStringLiteral("number");
const QString QUERY_SHORT = QStringLiteral("short");
const QString QUERY_EXTERNAL_ID = QStringLiteral("externalid");

const QString KEY_FD = QStringLiteral("fd");
const QString KEY_NUMBER = QStringLiteral("number");
const QString KEY_EXTERNAL_ID = QStringLiteral("externalId");
const QString KEY_FILE_NAME = QStringLiteral("fileName");
// The register side's answer of a look-up that found a cash operation made.
const QString KEY_CASH_OPERATION = QStringLiteral("cashOperation");

QString lowerPath(const QHttpServerRequest &request)
{
    return BaseHttpWorker::decodedPath(request).toLower();
}

QHttpServerResponse emptyAnswer(QHttpServerResponse::StatusCode status)
{
    return QHttpServerResponse(status);
}

// A query value as a signed 32-bit decimal number; anything else is 0.
int numberValue(const QString &value)
{
    return value.toInt(nullptr, 10);
}

// The document number of an archive route: "fd" when the query has it, else "number". The
// key's presence decides, not its value. False when neither is there.
bool documentNumber(const QMap<QString, QString> &query, QVariantMap &params)
{
    if (query.contains(QUERY_FD))
        params.insert(KEY_FD, numberValue(query.value(QUERY_FD)));
    else if (query.contains(QUERY_NUMBER))
        params.insert(KEY_FD, numberValue(query.value(QUERY_NUMBER)));
    else
        return false;
    return true;
}

// The transaction ids whose export is running. Only the main thread serves requests, so a
// plain set does; a second request for an id in it would read a half-written file, or make
// the register write over notifications the storage already counts as delivered.
QSet<QString> &exportsInFlight()
{
    static QSet<QString> ids;
    return ids;
}

class ExportInFlight
{
public:
    explicit ExportInFlight(const QString &id)
        : id_(id)
    {
        if (!id_.isEmpty())
            exportsInFlight().insert(id_);
    }
    ~ExportInFlight()
    {
        if (!id_.isEmpty())
            exportsInFlight().remove(id_);
    }
    ExportInFlight(const ExportInFlight &) = delete;
    ExportInFlight &operator=(const ExportInFlight &) = delete;

private:
    QString id_;
};

} // namespace

ReportsHttpWorker::ReportsHttpWorker(QObject *parent)
    : BaseHttpWorker(parent)
{}

ReportsHttpWorker::~ReportsHttpWorker() = default;

void ReportsHttpWorker::initRoutes(QHttpServer *server)
{
    const QStringList names = {
        QStringLiteral("findfsdoc.json"),
        QStringLiteral("doccopy.json"),
        QStringLiteral("ofdticket.json"),
        QStringLiteral("fiscaldoc.json"),
        QStringLiteral("tlvdoc.json"),
        QStringLiteral("regdoc.json"),
        QStringLiteral("offlineNotifications.bin"),
        QStringLiteral("offlineNotifications.zip"),
    };
    for (const QString &name : names) {
        // No archive route takes a body.
        HttpRouteTable::route(server, apiPath(name), Get, {},
                              [](const QHttpServerRequest &request) {
                                  qWarning().noquote() << logUrl(request.url());
                                  ReportsHttpWorker worker;
                                  return worker(request);
                              });
    }
}

QHttpServerResponse ReportsHttpWorker::exec(const QHttpServerRequest &request)
{
    if (lowerPath(request).startsWith(apiPath(OFFLINE_NOTIFICATIONS)))
        return offlineNotifications(request);
    switch (request.method()) {
    case QHttpServerRequest::Method::Get:
        return execGet(request);
    case QHttpServerRequest::Method::Post:
        return execPost(request);
    default:
        return emptyAnswer(QHttpServerResponse::StatusCode::NotFound);
    }
}

QHttpServerResponse ReportsHttpWorker::execGet(const QHttpServerRequest &request)
{
    QHttpServerResponse response = emptyAnswer(QHttpServerResponse::StatusCode::NotFound);
    CoreTransaction transaction;
    if (!getReqToTransaction(request, transaction, response))
        return response;
    const CoreApiResult result = api()->exec(transaction);
    // A look-up that found a cash operation made answers its record beside the id, not a
    // document.
    if (result.isOk() && result.data().contains(KEY_CASH_OPERATION))
        return resultResponse(result, false, QString());
    return documentResponse(result);
}

QHttpServerResponse ReportsHttpWorker::execPost(const QHttpServerRequest &request)
{
    Q_UNUSED(request)
    // No archive route takes a body.
    return emptyAnswer(QHttpServerResponse::StatusCode::NotFound);
}

bool ReportsHttpWorker::getReqToTransaction(const QHttpServerRequest &request,
                                            CoreTransaction &transaction,
                                            QHttpServerResponse &response)
{
    QMap<QString, QString> query;
    transaction = queryToTransaction(request, query);
    QVariantMap params;

    const QString path = lowerPath(request);
    if (path.startsWith(apiPath(FIND_FS_DOC))) {
        transaction.setOperation(CoreApiConst::OpFindFsDocument);
        documentNumber(query, params);
    } else if (path.startsWith(apiPath(OFD_TICKET))) {
        transaction.setOperation(CoreApiConst::OpFindOfdTicket);
        documentNumber(query, params);
    } else if (path.startsWith(apiPath(FISCAL_DOC)) || path.startsWith(apiPath(TLV_DOC))) {
        transaction.setOperation(CoreApiConst::OpTlvDocument);
        documentNumber(query, params);
    } else if (path.startsWith(apiPath(REG_DOC))) {
        const QString brief = query.value(QUERY_SHORT).trimmed();
        transaction.setOperation(!brief.isEmpty() && isOnValue(brief)
                                     ? CoreApiConst::OpRegArchiveDocument
                                     : CoreApiConst::OpRegArchiveTlvDocument);
        if (query.contains(QUERY_NUMBER))
            params.insert(KEY_NUMBER, numberValue(query.value(QUERY_NUMBER)));
    } else if (path.startsWith(apiPath(DOC_COPY))) {
        transaction.setOperation(CoreApiConst::OpCopyDocument);
        if (!documentNumber(query, params) && query.contains(QUERY_EXTERNAL_ID)) {
            // The id names the document to copy, not this request: a request carrying it
            // would be answered with the stored result of the receipt it names.
            params.insert(KEY_EXTERNAL_ID, query.value(QUERY_EXTERNAL_ID));
            transaction.setExternalId(QString());
        }
    } else {
        response = emptyAnswer(QHttpServerResponse::StatusCode::NotFound);
        return false;
    }

    transaction.setParams(params);
    transaction.setCashierLogin(cashier().login());
    transaction.setCashierPassword(cashier().password());
    transaction.genUid();
    return true;
}

QHttpServerResponse ReportsHttpWorker::offlineNotifications(const QHttpServerRequest &request)
{
    qWarning().noquote() << "Offline notifications export" << request.url().path();
    QMap<QString, QString> query;
    CoreTransaction transaction = queryToTransaction(request, query);
    const QString id = transaction.transactionId();
    if (id.contains(QLatin1Char('/')) || id.contains(QLatin1Char('\\')) || id == QLatin1String(".")
        || id == QLatin1String(".."))
        return emptyAnswer(QHttpServerResponse::StatusCode::BadRequest);

    const QString stored = QDir(AppDirectories().offlineNotifications()).filePath(id);
    qWarning().noquote() << "Offline notifications file" << stored;
    const bool zip = lowerPath(request).endsWith(ZIP_SUFFIX);
    // A stored export holds what the storage handed out: it goes only to a cashier the export
    // itself would serve. The frame checked the log-in; the right is the one the register thread
    // asks of the export, and a cashier without it gets what its refusal gives.
    if (!cashier().hasPermission(Cashier::OfflineNotifications)) {
        qWarning().noquote() << "Offline notifications export refused: the cashier"
                             << cashier().id() << "has no right to it";
        return emptyAnswer(QHttpServerResponse::StatusCode::InternalServerError);
    }
    if (!id.isEmpty() && exportsInFlight().contains(id)) {
        qWarning().noquote() << "Offline notifications export of" << id << "already running";
        return emptyAnswer(QHttpServerResponse::StatusCode::Conflict);
    }
    if (!id.isEmpty() && QFileInfo(stored).isFile())
        return exportResponse(stored, zip);

    transaction.setParams(QVariantMap());
    transaction.setCashierLogin(cashier().login());
    transaction.setCashierPassword(cashier().password());
    transaction.setOperation(CoreApiConst::OpGetOfflineNotifications);
    transaction.genUid();
    CoreApiResult result;
    {
        const ExportInFlight running(id);
        result = api()->exec(transaction);
    }
    if (result.result() == CoreApiConst::ErrFsNoData
        || result.result() == CoreApiConst::ErrOfflineOnly)
        return emptyAnswer(QHttpServerResponse::StatusCode::NoContent);
    if (!result.isOk()) {
        qCritical().noquote() << "Offline notifications export failed:" << result.result()
                              << result.descr();
        return emptyAnswer(QHttpServerResponse::StatusCode::InternalServerError);
    }
    const QString fileName = result.data().value(KEY_FILE_NAME).toString().trimmed();
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile()) {
        qCritical().noquote() << "Offline notifications export names no file:" << fileName;
        return emptyAnswer(QHttpServerResponse::StatusCode::InternalServerError);
    }
    return exportResponse(fileName, zip);
}

QHttpServerResponse ReportsHttpWorker::exportResponse(const QString &fileName, bool zip)
{
    if (!zip)
        return fileResponse(fileName);
    const QString archive = fileName + ZIP_SUFFIX;
    // An archive made once stays: a later request answers it unchanged, even one made from an
    // earlier file of the same name. A failed write leaves no archive, and the answer is 404.
    if (!QFileInfo::exists(archive)) {
        Zip zip;
        if (zip.createArchive(archive, true) != Zip::Ok
            || zip.addFile(fileName, Zip::Deflate9) != Zip::Ok)
            qCritical().noquote() << "Offline notifications archive" << archive << zip.errorText();
    }
    return fileResponse(archive);
}
