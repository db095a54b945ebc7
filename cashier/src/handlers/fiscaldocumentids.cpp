#include "handlers/fiscaldocumentids.h"

#include "client/cashboxconnectioncfg.h"
#include "data/coreapiconst.h"
#include "utils/appdirectories.h"
#include "wrappers/sessionwrapper.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSaveFile>
#include <QUuid>

#include <algorithm>

namespace {

const QString FOLDER = QStringLiteral("documents");
const QString KEY_DAEMON = QStringLiteral("daemon");
const QString KEY_CASHIER = QStringLiteral("cashier");
const QString KEY_DOCUMENTS = QStringLiteral("documents");
const QString KEY_OPERATION = QStringLiteral("operation");
const QString KEY_ID = QStringLiteral("id");
const QString KEY_PARAMS = QStringLiteral("params");
const QString KEY_TOTAL = QStringLiteral("total");
const QString KEY_REFUSED = QStringLiteral("refused");

using Documents = QMap<int, FiscalDocumentIds::Kept>;

// The files read in this run, by path, with what they hold now.
QHash<QString, Documents> &loaded()
{
    static QHash<QString, Documents> files;
    return files;
}

QString daemonAddress()
{
    QString host;
    quint16 port = 0;
    CashboxConnectionCfg::current(host, port);
    return QStringLiteral("%1:%2").arg(host.trimmed()).arg(port);
}

// The parameters as the file gives them back, so that a document sent before a restart and the
// same one sent after it compare equal.
QJsonObject normalized(const QVariantMap &params)
{
    return QJsonObject::fromVariantMap(params);
}

Documents read(const QString &path)
{
    Documents documents;
    QFile file(path);
    if (!file.exists())
        return documents;
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "DOCUMENT IDS NOT READ" << path << file.errorString();
        return documents;
    }
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!json.isObject()) {
        qWarning().noquote() << "DOCUMENT IDS UNREADABLE" << path << parseError.errorString();
        return documents;
    }
    const QJsonArray list = json.object().value(KEY_DOCUMENTS).toArray();
    for (const QJsonValue &value : list) {
        const QJsonObject object = value.toObject();
        FiscalDocumentIds::Kept kept;
        kept.operation = object.value(KEY_OPERATION).toInt();
        kept.id = object.value(KEY_ID).toString();
        kept.params = object.value(KEY_PARAMS).toObject().toVariantMap();
        kept.total = qint64(object.value(KEY_TOTAL).toDouble(double(FiscalDocumentIds::NO_TOTAL)));
        kept.refused = object.value(KEY_REFUSED).toBool();
        if (kept.operation != 0 && !kept.id.isEmpty())
            documents.insert(kept.operation, kept);
    }
    return documents;
}

// The file written whole: it holds every document or, when the write fails, stays as it was.
// An empty list removes the file.
void write(const QString &path, const Documents &documents)
{
    const bool unknown =
        std::any_of(documents.cbegin(), documents.cend(),
                    [](const FiscalDocumentIds::Kept &kept) { return !kept.made; });
    if (!unknown) {
        if (QFile::exists(path) && !QFile::remove(path))
            qWarning().noquote() << "DOCUMENT IDS NOT REMOVED" << path;
        return;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!makePathWithPermissions(folder)) {
        qWarning().noquote() << "DOCUMENT IDS FOLDER NOT MADE" << folder;
        return;
    }
    QJsonArray list;
    for (const FiscalDocumentIds::Kept &kept : documents) {
        if (kept.made)
            continue;
        QJsonObject object{{KEY_OPERATION, kept.operation},
                           {KEY_ID, kept.id},
                           {KEY_PARAMS, normalized(kept.params)},
                           {KEY_REFUSED, kept.refused}};
        if (kept.total != FiscalDocumentIds::NO_TOTAL)
            object.insert(KEY_TOTAL, double(kept.total));
        list.append(object);
    }
    const QJsonObject root{{KEY_DAEMON, daemonAddress()},
                           {KEY_CASHIER, SessionWrapper::cashier().login()},
                           {KEY_DOCUMENTS, list}};
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning().noquote() << "DOCUMENT IDS NOT WRITTEN" << path << file.errorString();
        return;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    if (!file.commit())
        qWarning().noquote() << "DOCUMENT IDS NOT WRITTEN" << path << file.errorString();
}

// The documents of the daemon and cashier in force, read from disk the first time.
Documents &current(QString *path = nullptr)
{
    const QString file = FiscalDocumentIds::filePath();
    if (path)
        *path = file;
    auto it = loaded().find(file);
    if (it == loaded().end())
        it = loaded().insert(file, read(file));
    return *it;
}

void store()
{
    QString path;
    const Documents &documents = current(&path);
    write(path, documents);
}

} // namespace

QString FiscalDocumentIds::filePath()
{
    // The login is outside input: the name is its digest with the daemon's address.
    const QByteArray key =
        (daemonAddress() + QLatin1Char('\n') + SessionWrapper::cashier().login()).toUtf8();
    const QString name =
        QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex());
    return QDir(AppDirectories().workDir())
        .filePath(FOLDER + QLatin1Char('/') + name.left(32) + QStringLiteral(".json"));
}

FiscalDocumentIds::Plan FiscalDocumentIds::plan(int operation, const QVariantMap &params,
                                                qint64 total)
{
    Plan plan;
    Documents &documents = current();
    const auto it = documents.constFind(operation);
    if (it != documents.constEnd()) {
        if (!it->refused && normalized(it->params) == normalized(params)) {
            plan.externalId = it->id;
            return plan;
        }
        if (!it->made) {
            plan.lookUpFirst = true;
            plan.first = *it;
            return plan;
        }
    }
    plan.externalId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Kept kept;
    kept.operation = operation;
    kept.id = plan.externalId;
    kept.params = params;
    kept.total = total;
    documents.insert(operation, kept);
    store();
    return plan;
}

bool FiscalDocumentIds::find(const QString &id, Kept &kept)
{
    for (const Kept &each : current()) {
        if (each.id == id) {
            kept = each;
            return true;
        }
    }
    return false;
}

void FiscalDocumentIds::answered(const CoreTransaction &transaction, const CoreApiResult &result)
{
    Documents &documents = current();
    const auto it = documents.find(int(transaction.operation()));
    if (it == documents.end() || it->id != transaction.externalId())
        return;
    if (result.isOk() || !leavesOutcomeOpen(result)) {
        documents.erase(it);
        store();
    }
}

void FiscalDocumentIds::forget(int operation)
{
    if (current().remove(operation) > 0)
        store();
}

void FiscalDocumentIds::refuse(int operation)
{
    Documents &documents = current();
    const auto it = documents.find(operation);
    if (it == documents.end() || it->refused)
        return;
    it->refused = true;
    store();
}

void FiscalDocumentIds::markMade(int operation)
{
    Documents &documents = current();
    const auto it = documents.find(operation);
    if (it == documents.end() || it->made)
        return;
    it->made = true;
    it->refused = false;
    store();
}

QList<FiscalDocumentIds::Kept> FiscalDocumentIds::kept()
{
    QList<Kept> unknown;
    for (const Kept &kept : current()) {
        if (!kept.made)
            unknown.append(kept);
    }
    return unknown;
}

void FiscalDocumentIds::dropLoaded()
{
    loaded().clear();
}

bool FiscalDocumentIds::leavesOutcomeOpen(const CoreApiResult &result)
{
    switch (qint32(result.result())) {
    case CoreApiConst::ErrServiceAccess:
    case CoreApiConst::ErrCashboxNotReady:
    case CoreApiConst::ErrAccessDenied:
    case CoreApiConst::ErrCoreServiceUnavailable:
    case CoreApiConst::ErrFsExchange:
    case CoreApiConst::ErrInternalStorage:
    case CoreApiConst::ErrHasNotPrintedDocument:
    case CoreApiConst::ErrNoLink:
        return true;
    default:
        return false;
    }
}
