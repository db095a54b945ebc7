// The operations the register worker carries out itself: cashier lists, the register status
// and model data, counters, the storage commands of the exchange workers, the OFD settings,
// cleaning a debug storage, the export of offline notifications and the self test.
#include "processing/frworkingthread.h"

#include "cfg/coreconfigdb.h"
#include "data/cashier.h"
#include "data/ofdsettings.h"
#include "fr/frwrapper.h"
#include "fs/fscounters.h"
#include "fs/fsofdresponse.h"
#include "fs/fsofflinenotificationsinfo.h"
#include "fs/ofdfscmd.h"
#include "print/printdocumentformatter.h"
#include "processing/internalobjectsorage.h"
#include "processing/processingdatawrapper.h"
#include "utils/appdirectories.h"
#include "utils/crc.h"
#include "utils/loghelpers.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QVariantList>

namespace {

const QString KEY_CASHIERS = QStringLiteral("cashiers");
const QString KEY_CASHIER_ID = QStringLiteral("cashierId");
const QString KEY_LOGIN = QStringLiteral("login");
const QString KEY_NAME = QStringLiteral("name");
const QString KEY_PASSWORD = QStringLiteral("password");
const QString KEY_PIN = QStringLiteral("pin");
const QString KEY_TYPE = QStringLiteral("type");
const QString KEY_FILE_NAME = QStringLiteral("fileName");

// The register's cashier table: directory 1, entries 1 to 20.
constexpr quint8 CASHIER_DIRECTORY = 1;
constexpr int FIRST_CASHIER = 1;
constexpr int LAST_CASHIER = 20;

// Export of offline notifications.
constexpr quint8 STATUS_FIRST_READ = 1;
constexpr quint8 STATUS_NEXT_READ = 0;
constexpr quint8 NOTIFICATION_FIRST = 0;
constexpr quint8 NOTIFICATION_NEXT = 1;
constexpr int NOTIFICATION_BLOCK_SIZE = 1024;
// The storage may refuse a confirmation while it is still busy with the notification: a
// refusal with 0x509 is tried this many times more, this far apart.
constexpr fs::RepCode REP_CONFIRM_REFUSED = 0x509;
constexpr int CONFIRM_RETRIES = 3;
constexpr unsigned long CONFIRM_RETRY_MS = 100;

// Status parts a storage command of an exchange worker changes: the operator's exchange steps
// the status and the transport state, the marking service's steps the notification state.
constexpr int FS_STATUS_AFTER_OFD_STEP = FsFullStatus::RESET_STATUS | FsFullStatus::RESET_TRANSPORT;
constexpr int FS_STATUS_AFTER_OISM_STEP = FsFullStatus::RESET_NOTIFICATIONS;

CoreApiResult repResult(fs::RepCode code)
{
    return CoreApiResult(CoreApiConst::fromRepCode(code));
}

// A cashier map as 0x2009 answers it: whoever asks, the answer lists every cashier of the
// register, so it never carries a password or a PIN.
QVariantMap publicCashierMap(const Cashier &cashier, bool ext)
{
    QVariantMap map = ext ? cashier.toMapWithRights(false) : cashier.toMap();
    map.remove(KEY_PASSWORD);
    map.remove(KEY_PIN);
    return map;
}

// The export file's name: the client's id only as a plain name inside the offline folder; a
// generated uid is made safe for the file system. False with the reason otherwise.
bool exportFileName(const CoreTransaction &task, QString &name, QString &reason)
{
    if (task.externalId().isEmpty()) {
        name = task.uid();
        name.replace(QLatin1Char('/'), QLatin1Char('_'))
            .replace(QLatin1Char('+'), QLatin1Char('-'));
    } else {
        name = task.externalId();
    }
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name == QLatin1String(".") || name == QLatin1String("..")) {
        reason = FrWorkingThread::tr("недопустимое имя файла \"%1\"").arg(name);
        return false;
    }
    return true;
}

// The check the storage expects when a notification is confirmed: CRC-16 over its first two
// bytes and its bytes from offset 4 on.
quint16 notificationCrc(const QByteArray &bytes)
{
    static const Crc<quint16> crc;
    const QByteArray covered = bytes.left(2) + bytes.mid(4);
    return crc.calc(reinterpret_cast<const uchar *>(covered.constData()), int(covered.size()));
}

fs::RepCode confirmNotification(FsWrapper &fs, quint32 number, quint16 crc)
{
    fs::RepCode code = fs.confirmOfflineNotification(number, crc);
    for (int retry = 0; code == REP_CONFIRM_REFUSED && retry < CONFIRM_RETRIES; ++retry) {
        qWarning().noquote() << "Offline notification" << number << "not confirmed, again";
        QThread::msleep(CONFIRM_RETRY_MS);
        code = fs.confirmOfflineNotification(number, crc);
    }
    return code;
}

} // namespace

CoreApiResult FrWorkingThread::cashierNames(const CoreTransaction &task)
{
    Q_UNUSED(task)
    if (!InternalObjectSorage::hasCashiers() && data_ != nullptr)
        data_->readCashiers();
    QVariantList list;
    const QMap<qint32, Cashier> cashiers = InternalObjectSorage::getCashiers();
    for (const Cashier &cashier : cashiers) {
        if (cashier.isValid() && cashier.isActive())
            list << QVariantMap{{KEY_LOGIN, cashier.login()}, {KEY_NAME, cashier.name()}};
    }
    return CoreApiResult(CoreApiConst::Ok, QString(), QVariantMap{{KEY_CASHIERS, list}});
}

CoreApiResult FrWorkingThread::cashboxStatus(const CoreTransaction &task)
{
    const CashboxStatus status = data_->getCashboxStatus();
    return CoreApiResult(CoreApiConst::Ok, QString(),
                         task.toExt() ? status.toExtMap() : status.toMap());
}

CoreApiResult FrWorkingThread::downloadCashiers(const CoreTransaction &task)
{
    if (fs_ == nullptr || !fs_->isOpen())
        return repResult(fs::REP_NO_LINK);
    int first = FIRST_CASHIER;
    int last = LAST_CASHIER;
    const QVariantMap params = task.params();
    if (params.contains(KEY_CASHIER_ID)) {
        first = last = params.value(KEY_CASHIER_ID).toInt();
        // A number no table entry can have is not cut down to one that names another cashier.
        if (first < 1 || first > 0xFF)
            return CoreApiResult(CoreApiConst::Ok, QString(),
                                 QVariantMap{{KEY_CASHIERS, QVariantList()}});
    }
    QVariantList list;
    for (int number = first; number <= last; ++number) {
        QByteArray record;
        const fs::RepCode code = fs_->readDirectory(CASHIER_DIRECTORY, quint8(number), record);
        if (code != fs::REP_OK) {
            qCritical().noquote() << tr("Ошибка чтения данных кассира: %1").arg(code);
            return repResult(code);
        }
        Cashier cashier;
        if (cashier.parse(record) && cashier.isValid() && cashier.isActive())
            list << publicCashierMap(cashier, task.toExt());
    }
    return CoreApiResult(CoreApiConst::Ok, QString(), QVariantMap{{KEY_CASHIERS, list}});
}

CoreApiResult FrWorkingThread::fsClean(const CoreTransaction &task)
{
    Q_UNUSED(task)
    QString version;
    bool production = true;
    fs::RepCode code = fs_->getFsVersion(version, production);
    qWarning().noquote() << "FS version" << version << production << QString::number(code, 16);
    if (code == fs::REP_OK) {
        code = production ? fs::RepCode(fs::REP_BAD_DATA) : fs_->cleanDebugFs();
        qWarning().noquote() << "FS clean" << version << production << QString::number(code, 16);
    }
    // Whatever happened, the cached status is read afresh; a cleaned storage numbers its
    // documents from the start again.
    if (code == fs::REP_OK)
        data_->forgetHighestLastDocument(InternalObjectSorage::getFsFullStatus().serial());
    InternalObjectSorage::resetFsFullStatus(ProcessingDataWrapper::FS_STATUS_ALL);
    data_->getCashboxStatus();
    return repResult(code);
}

CoreApiResult FrWorkingThread::counters(const CoreTransaction &task)
{
    const int type = task.params().value(KEY_TYPE, 0).toInt();
    const quint8 kind = (type & 0xFF) != 0 ? 1 : 0;
    FsCounters counters;
    const fs::RepCode code = fs_->getCounters(kind, counters);
    if (code != fs::REP_OK)
        return repResult(code);
    return CoreApiResult(CoreApiConst::Ok, QString(),
                         task.toExt() ? counters.toCycleMap() : counters.toMap());
}

CoreApiResult FrWorkingThread::ofdExchange(const CoreTransaction &task)
{
    const OfdFsCmd cmd(task.params());
    // An unknown command reaches neither the register nor the status cache.
    if (!cmd.isValid())
        return CoreApiResult(CoreApiConst::ErrFsUnknownCommand);
    data_->updateFsStatus(ProcessingDataWrapper::FS_STATUS_MISSING);
    const FsOfdResponse response = fs_->execOfdCmd(cmd);
    if (cmd.isOfdCmd())
        data_->updateFsStatus(FS_STATUS_AFTER_OFD_STEP);
    else if (cmd.isOismCmd())
        data_->updateFsStatus(FS_STATUS_AFTER_OISM_STEP);
    return response.toResult();
}

CoreApiResult FrWorkingThread::loadOfdSettings(const CoreTransaction &task)
{
    Q_UNUSED(task)
    const OfdSettings settings = data_->reloadOfd();
    // Blank settings of a registered register would read as "none saved".
    if (data_->ofdUnreadable())
        return CoreApiResult(CoreApiConst::ErrInternalStorage);
    return CoreApiResult(CoreApiConst::Ok, QString(), settings.toMap());
}

CoreApiResult FrWorkingThread::saveOfdSettings(const CoreTransaction &task)
{
    const OfdSettings settings(task.params());
    {
        CoreConfigDB db(true);
        if (!db.saveCurrentOfd(settings, true))
            return CoreApiResult(CoreApiConst::ErrDbWrite, tr("Ошибка сохранения настроек ОФД"));
    }
    const OfdSettings reloaded = data_->reloadOfd();
    data_->updateFsStatus(ProcessingDataWrapper::FS_STATUS_AFTER_DOCUMENT);
    return CoreApiResult(CoreApiConst::Ok, QString(), reloaded.toMap());
}

CoreApiResult FrWorkingThread::getOfflineNotifications(const CoreTransaction &task)
{
    FsOfflineNotificationsInfo status;
    fs::RepCode code = fs_->getOfflineNotificationsState(STATUS_FIRST_READ, status);
    if (code != fs::REP_OK) {
        qCritical().noquote() << "Offline notifications:" << CoreApiResult::errorText(code);
        return repResult(code);
    }
    qWarning().noquote() << "Offline notifications" << logvariant(status.toMap());
    if (status.notSendedCount() == 0)
        return CoreApiResult(CoreApiConst::ErrFsNoData, tr("В ФН нет уведомлений для выгрузки"));

    const auto fileError = [](const QString &reason) {
        return CoreApiResult(CoreApiConst::ErrOfflineExportFile,
                             tr("Ошибка создания файла: ") + reason);
    };
    QString name;
    QString reason;
    if (!exportFileName(task, name, reason))
        return fileError(reason);
    QFile file(QDir(AppDirectories().offlineNotifications()).filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fileError(file.errorString());
    // A failed export leaves no file: what it read stays unconfirmed in the storage and the
    // next export takes it again.
    const auto discard = [&file](const QString &text) {
        qCritical().noquote() << "Offline notifications:" << text;
        file.close();
        file.remove();
    };
    const auto fail = [&discard](fs::RepCode failed, const QString &text) {
        discard(text);
        return repResult(failed);
    };
    const auto failWrite = [&file, &discard, &fileError]() {
        const CoreApiResult result = fileError(file.errorString());
        discard(result.descr());
        return result;
    };

    QMap<quint32, quint16> crcs;
    bool first = true;
    while (status.sessionNotSendedCount() != 0) {
        quint16 size = 0;
        quint32 number = 0;
        code = fs_->beginOfflineNotification(first ? NOTIFICATION_FIRST : NOTIFICATION_NEXT, size,
                                             number);
        first = false;
        if (code == fs::REP_NO_DATA)
            break;
        if (code != fs::REP_OK)
            return fail(code, CoreApiResult::errorText(code));
        QByteArray bytes;
        for (int offset = 0; offset < size; offset += NOTIFICATION_BLOCK_SIZE) {
            const quint16 length = quint16(qMin(NOTIFICATION_BLOCK_SIZE, size - offset));
            QByteArray block;
            quint16 tag = 0;
            code = fs_->readOfflineNotificationBlock(quint16(offset), length, block, tag);
            if (code != fs::REP_OK) {
                QString text = CoreApiResult::errorText(code);
                if (tag != 0)
                    text += QStringLiteral(" [ТЭГ: %1]").arg(tag);
                return fail(code, text);
            }
            bytes += block;
        }
        crcs.insert(number, notificationCrc(bytes));
        // A notification the file did not take is not confirmed: it would be lost.
        if (file.write(bytes) != bytes.size())
            return failWrite();
        fs_->getOfflineNotificationsState(STATUS_NEXT_READ, status);
        qWarning().noquote() << "Offline notifications" << logvariant(status.toMap());
    }
    const bool flushed = file.flush();
    file.close();
    if (!flushed || file.error() != QFileDevice::NoError)
        return failWrite();

    quint16 count = 0;
    quint32 number = 0;
    bool confirmedAny = false;
    code = fs_->getUnconfirmedNotifications(count, number);
    while (code == fs::REP_OK && count != 0) {
        code = confirmNotification(*fs_, number, crcs.value(number, 0));
        if (code == fs::REP_OK) {
            confirmedAny = true;
            code = fs_->getUnconfirmedNotifications(count, number);
        }
    }
    if (code != fs::REP_OK && confirmedAny) {
        // The storage has let go of what it confirmed: the file is then the only copy of those
        // notifications and stays. What is still unconfirmed comes again with the next export.
        qCritical().noquote() << "Offline notifications:" << CoreApiResult::errorText(code)
                              << "- the confirmed ones are kept in"
                              << QFileInfo(file).absoluteFilePath();
        return repResult(code);
    }
    if (code != fs::REP_OK)
        return fail(code, CoreApiResult::errorText(code));
    return CoreApiResult(CoreApiConst::Ok, QString(),
                         QVariantMap{{KEY_FILE_NAME, QFileInfo(file).absoluteFilePath()}});
}

CoreApiResult FrWorkingThread::selfTest(const CoreTransaction &task)
{
    Q_UNUSED(task)
    const FsFullStatus status = data_->updateFsStatus(ProcessingDataWrapper::FS_STATUS_ALL);
    if (status.hasError())
        return CoreApiResult(CoreApiConst::ErrorCode(status.error()));
    const PrintDocumentFormatter formatter(data_->getRegData(false));
    const TextPrinterDocument page = formatter.selfTest(data_->getCashboxStatus());
    qWarning().noquote() << "Self test page blocks:" << page.blocks().size();
    return CoreApiResult(CoreApiConst::Ok);
}

CoreApiResult FrWorkingThread::modelData(const CoreTransaction &task)
{
    const ModelData model = data_->getModelData();
    return CoreApiResult(CoreApiConst::Ok, QString(),
                         task.toExt() ? model.toExtMap() : model.toMap());
}
