/*
 * Gives the register thread's operations shared register data through a cache: getters for the
 * model, device, registration and storage status start from the copy in InternalObjectSorage, go
 * to the register through fs_ when it will not do, and store the answer. The drawer and the clock
 * are asked for at each call. getCashboxStatus joins these parts, refreshing the storage status
 * before the steps that depend on it. Documents are archived on pool threads while the caller
 * waits, and the print watcher calls back into this object for the registration, the storage
 * serial and the archive.
 */
#include "processing/processingdatawrapper.h"

#include "cfg/coreconfigdb.h"
#include "cfg/coreconfigstore.h"
#include "data/coretransaction.h"
#include "db/basedocdbsaver.h"
#include "db/docsdb.h"
#include "docs/basedoc.h"
#include "fr/frwrapper.h"
#include "processing/internalobjectsorage.h"
#include "processing/printdocwatcher.h"
#include "utils/loggermanager.h"
#include "utils/logsafe.h"
#include "utils/networkinterfaces.h"

#include <QDateTime>
#include <QHostAddress>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// The entries of the register's cashier table.
constexpr quint8 CASHIER_DIRECTORY = 1;
constexpr quint8 FIRST_CASHIER_ENTRY = 1;
constexpr quint8 LAST_CASHIER_ENTRY = 20;

// The battery level reported for a register on mains power: 100.00.
constexpr qint64 FULL_BATTERY_HUNDREDTHS = 10000;
constexpr qint64 HUNDREDTHS = 100;

const QString LINK_LOCAL_PREFIX = QStringLiteral("169.254.");

// Archives the record in the archive of the registration, on a thread of the pool, unless
// the archive holds it already (or another document under its number or id); true when
// nothing is left to archive.
bool archiveDocument(const BaseDocDbSaver &record, const RegData &regData)
{
    // The database object is created inside the task, so it is opened, used and closed on the pool
    // thread that runs it and is not shared with the register thread.
    DocsDb db(regData.regNumber());
    if (!db.saveDocumentOnce(record)) {
        qCritical().noquote() << "Документ не сохранен в архив: ФД" << record.fd() << "РНМ"
                              << regData.regNumber();
        return false;
    }
    return true;
}

// The archive is chosen by registration number, as in archiveDocument, so a document saved under
// one registration is not looked for under another.
bool isArchived(quint32 fd, const QString &fsNumber, const QString &externalId,
                const RegData &regData)
{
    DocsDb db(regData.regNumber());
    return db.hasDocument(fd, fsNumber, externalId);
}

} // namespace

// The watcher receives this object twice: as the host it calls back and as its QObject parent,
// which deletes it. It does so while this constructor is still running, so its own constructor
// must not rely on configStore_, which is set after it.
ProcessingDataWrapper::ProcessingDataWrapper(FsWrapper *fs, QObject *parent)
    : QObject(parent),
      fs_(fs),
      printDocWatcher_(new PrintDocWatcher(fs, this, this)),
      configStore_(new CoreConfigStore(this))
{}

ProcessingDataWrapper::~ProcessingDataWrapper() = default;

bool ProcessingDataWrapper::linkUsable() const
{
    // fs_ is a QPointer and turns null when the wrapper is destroyed, so both a vanished link and
    // a closed one end here.
    return !fs_.isNull() && fs_->isOpen();
}

void ProcessingDataWrapper::readCashiers()
{
    if (!linkUsable())
        return;
    // The cashier and password must be set before the first readDirectory. Nothing here puts
    // earlier values back, so they stay set on the link after the loop.
    fs_->setCashier(FsWrapper::FALLBACK_CASHIER);
    fs_->setPassword(int(configStore_->fallbackAccessPassword()));
    QMap<qint32, Cashier> cashiers;
    bool unanswered = false;
    for (quint8 entry = FIRST_CASHIER_ENTRY; entry <= LAST_CASHIER_ENTRY; ++entry) {
        QByteArray record;
        const fs::RepCode code = fs_->readDirectory(CASHIER_DIRECTORY, entry, record);
        if (code != fs::REP_OK) {
            qCritical().noquote() << QStringLiteral("Ошибка чтения данных кассира: %1").arg(code);
            // One untrusted reply marks the whole read as incomplete, while the loop goes on: with
            // entry 7 lost, entries 1 to 6 and 8 to 20 are still taken, and ensureCashiers reads
            // the table again at the next lookup.
            unanswered = unanswered || fs::replyUntrusted(code);
            continue;
        }
        Cashier cashier;
        cashier.parse(record);
        // The map is keyed by cashier id, not by table entry: if two entries carry the same id,
        // the later one replaces the earlier.
        if (cashier.isActive() && cashier.isValid())
            cashiers.insert(cashier.id(), cashier);
    }
    InternalObjectSorage::setCashiers(cashiers);
    // A record lost on the line is read again at the next lookup; kept as it is, its cashier
    // could not log in until the daemon restarts. A refusal of the register is an answer.
    cashierEntryUnanswered_ = unanswered;
    cashiersRead_ = true;
}

void ProcessingDataWrapper::ensureCashiers()
{
    if (!InternalObjectSorage::hasCashiers() || cashierEntryUnanswered_)
        readCashiers();
}

QMap<qint32, Cashier> ProcessingDataWrapper::getCashiers()
{
    ensureCashiers();
    return InternalObjectSorage::getCashiers();
}

bool ProcessingDataWrapper::getCashier(int id, Cashier &cashier)
{
    // The caller's object is emptied first, so values left in it from an earlier use cannot pass
    // for the cashier found.
    cashier = Cashier();
    ensureCashiers();
    return InternalObjectSorage::getCashier(id, cashier);
}

bool ProcessingDataWrapper::getCashier(const QString &login, const QString &password,
                                       Cashier &cashier)
{
    cashier = Cashier();
    ensureCashiers();
    return InternalObjectSorage::getCashier(login, password, cashier);
}

ModelData ProcessingDataWrapper::getModelData()
{
    ModelData model = InternalObjectSorage::getModelData();
    if (!model.isValid() && linkUsable()) {
        // Only a valid model is stored. After a failed read the caller gets an invalid one, and
        // the next call asks the register again.
        if (fs_->readModelData(model) == fs::REP_OK && model.isValid())
            InternalObjectSorage::setModelData(model);
    }
    return model;
}

CashStatusData ProcessingDataWrapper::getCashStatus()
{
    CashStatusData cash;
    if (!fs_.isNull())
        fs_->readCashStatus(cash);
    return cash;
}

DeviceStatus ProcessingDataWrapper::getDeviceStatus()
{
    DeviceStatus status = InternalObjectSorage::getDeviceStatus();
    if (!status.isValid() && linkUsable()) {
        QString versionText;
        quint32 versionCode = 0;
        qint64 value = 0;
        QByteArray serial;
        fs_->readDsn(versionText, versionCode, value, serial);
        const QString serialText = QString::fromLatin1(serial.toHex());
        status.setDsn(serialText);
        // The register reports no hardware text of its own; its serial bytes stand for it.
        status.setHw(serialText);
        status.setVersionCode(versionCode);
        status.setVersionText(versionText);
        status.setAccumLevel(FixNumber(HUNDREDTHS, FULL_BATTERY_HUNDREDTHS));
        status.setIpAddress(localIpv4Addresses());
        status.setPrinterStatus(int(fs_->getPrinterStatus()));
        // A status that is still invalid is returned but not stored, so the next call repeats the
        // whole read.
        if (status.isValid())
            InternalObjectSorage::setDeviceStatus(status);
    }
    // Callers see the printer state only through the override, which nothing sets.
    status.setPrinterStatus(InternalObjectSorage::getPrinterStatus().value_or(0));
    return status;
}

QString ProcessingDataWrapper::localIpv4Addresses()
{
    // Static, so the pattern is compiled once. Each octet is tried as 250-255, then 200-249, then
    // 0-199 with optional leading digits.
    static const QRegularExpression ipv4(
        QStringLiteral("(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}"
                       "(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)"));
    QStringList addresses;
    for (const NetworkInterfaceInfo &iface : NetworkInterfaces::all()) {
        if (iface.loopback || !iface.up)
            continue;
        for (const QNetworkAddressEntry &entry : iface.addresses) {
            const QHostAddress address = entry.ip();
            if (address.isNull() || address.isLoopback())
                continue;
            // The flag tells whether the address converts to IPv4; ordinary IPv6 addresses of the
            // same interface drop out here.
            bool isIpv4 = false;
            address.toIPv4Address(&isIpv4);
            if (!isIpv4)
                continue;
            const QString text = address.toString();
            if (ipv4.match(text).hasMatch() && !text.startsWith(LINK_LOCAL_PREFIX))
                addresses.append(text);
        }
    }
    return addresses.join(QLatin1Char(','));
}

// The count of registrations doubles as the number of the newest one: with a count of 3,
// registration 3 is read. When the link is unusable or the count cannot be had, the stored copy is
// returned even if a reload was asked for, so the caller must check isValid.
RegData ProcessingDataWrapper::getRegData(bool reload)
{
    RegData regData = InternalObjectSorage::getRegData();
    if ((regData.isValid() && !reload) || !linkUsable())
        return regData;
    std::optional<FsLifeTime> lifeTime;
    if (fs_->getFsLifeTime(lifeTime) != fs::REP_OK || !lifeTime || lifeTime->regsCount() <= 0)
        return InternalObjectSorage::getRegData();
    return readRegistration(quint8(lifeTime->regsCount()));
}

// Takes the registration count from the status it is given instead of asking the register for it,
// and does nothing for a storage that is not fiscalized. updateFsStatus relies on this to get the
// registration flags before its own read.
RegData ProcessingDataWrapper::regDataForStatus(const FsFullStatus &status)
{
    RegData regData = InternalObjectSorage::getRegData();
    if (regData.isValid() || !linkUsable() || !status.isFiscalized())
        return regData;
    return readRegistration(quint8(status.lifeTime().regsCount()));
}

RegData ProcessingDataWrapper::readRegistration(quint8 number)
{
    RegData regData;
    if (fs_->readRegData(number, regData) == fs::REP_OK && regData.isValid()) {
        InternalObjectSorage::setRegData(regData);
        return regData;
    }
    // A failed or invalid read leaves nothing partial behind.
    return InternalObjectSorage::getRegData();
}

FsFullStatus ProcessingDataWrapper::updateFsStatus(int mask)
{
    FsFullStatus status = InternalObjectSorage::getFsFullStatus();
    // A cached status that carries an error is not trusted in part: whatever mask was asked for,
    // every part is dropped and read again.
    if (status.error() != 0)
        mask = FS_STATUS_ALL;
    status.reset(mask);
    // Comes after the reset, so the registration is judged by what the reset left in the status.
    const RegData regData = regDataForStatus(status);
    if (!fs_.isNull()) {
        // Only the low byte of the flags goes into RegFlags, so 0x0105 is passed as 0x05; the
        // extended flags travel separately. The return code is not examined: an error kept in the
        // stored status makes the next call read everything.
        fs_->getFullFsStatus(status, fs::RegFlags(int(regData.flags() & 0xFF)), regData.extFlags());
    }
    InternalObjectSorage::setFsFullStatus(status);
    noteLastDocument(status);
    return status;
}

void ProcessingDataWrapper::noteFsStatus(const FsStatus &status)
{
    FsFullStatus full = InternalObjectSorage::getFsFullStatus();
    full.setStatus(status);
    InternalObjectSorage::setFsFullStatus(full);
    noteLastDocument(full);
}

void ProcessingDataWrapper::noteLastDocument(const FsFullStatus &status)
{
    if (!status.hasStatus())
        return;
    // The serial of the same reply as the number: the rest of the cached status may still be
    // of the storage answered before.
    const QString serial = status.status().serial().trimmed();
    // When the reply itself has no serial, the one in the full status is used; if that is empty
    // too, raiseHighestLastDocument records nothing.
    raiseHighestLastDocument(serial.isEmpty() ? status.serial() : serial, status.status().lastFd());
}

quint32 ProcessingDataWrapper::highestLastDocument(const QString &fsNumber) const
{
    return highestLastDocument_.value(fsNumber.trimmed(), 0);
}

void ProcessingDataWrapper::raiseHighestLastDocument(const QString &fsNumber, quint32 number)
{
    const QString serial = fsNumber.trimmed();
    if (serial.isEmpty())
        return;
    // Indexing creates an entry of 0 for a serial not seen before. The number only grows: after
    // 120, a status showing 118 leaves 120, and 121 raises it.
    quint32 &highest = highestLastDocument_[serial];
    highest = qMax(highest, number);
}

void ProcessingDataWrapper::forgetHighestLastDocument(const QString &fsNumber)
{
    highestLastDocument_.remove(fsNumber.trimmed());
}

void ProcessingDataWrapper::forgetFsStatus()
{
    // Only the cached status part is reset; highestLastDocument_ keeps its number, so the highest
    // document seen survives a forgotten status.
    FsFullStatus full = InternalObjectSorage::getFsFullStatus();
    full.reset(FsFullStatus::RESET_STATUS);
    InternalObjectSorage::setFsFullStatus(full);
}

CashboxStatus ProcessingDataWrapper::getCashboxStatus()
{
    CashboxStatus status;
    status.setDev(getDeviceStatus());
    status.setModelData(getModelData());
    // Must stay ahead of the registration and the watcher query below: it can store a registration
    // just read, and it refreshes the serial that watcherFsNumber hands to the watcher.
    status.setFs(updateFsStatus(FS_STATUS_MISSING));
    const RegData regData = getRegData(false);
    qWarning().noquote() << logSafe(regData.toExternalMap());
    status.setRegData(regData);
    // Only a row of the storage attached keeps its documents waiting: another storage's row
    // refuses only its own id.
    status.setHasNotPrinted(printDocWatcher_->hasUnfinished());
    status.setCash(getCashStatus());
    QDateTime clock;
    if (linkUsable() && fs_->readDt(clock) == fs::REP_OK) {
        const QDateTime now = QDateTime::currentDateTime();
        // secsTo is signed, so qAbs catches a clock that runs ahead as well as one behind. A
        // difference of exactly 300 seconds is left alone, 301 is corrected. If the write or the
        // second read fails, the time read first is reported.
        if (qAbs(clock.secsTo(now)) > MAX_CLOCK_DRIFT_SECONDS && fs_->writeDt(now) == fs::REP_OK) {
            QDateTime reread;
            if (fs_->readDt(reread) == fs::REP_OK)
                clock = reread;
        }
        status.setDt(clock);
    }
    return status;
}

void ProcessingDataWrapper::clearOfd(OfdSettings &settings)
{
    InternalObjectSorage::resetOfdSettings();
    settings = OfdSettings();
}

OfdSettings ProcessingDataWrapper::loadOfd()
{
    OfdSettings settings;
    const QString inn = getRegData(false).ofdInn();
    {
        // Here ofdMissing_ still holds the outcome of the previous load, which decides whether
        // this one is quiet. The braces end the scope before the log line below, so that line is
        // not silenced.
        const LoggerManager::QuietScope quiet(ofdMissing_);
        CoreConfigDB db(false);
        db.loadCurrentOfd(inn, settings, &ofdUnreadable_);
    }
    if (settings.isValid() || !ofdMissing_)
        qWarning().noquote() << logSafe(settings.toMap());
    // Updated only after the check above, which needs the previous value: three loads in a row
    // without valid settings log the first one, and a later valid load is logged again.
    ofdMissing_ = !settings.isValid();
    InternalObjectSorage::setOfdSettings(settings);
    return settings;
}

OfdSettings ProcessingDataWrapper::reloadOfd()
{
    OfdSettings settings;
    // This builds the whole cashbox status, with its requests to the register, before deciding.
    // Without a fiscalized storage the stored operator settings are cleared and the unreadable
    // flag is dropped, since no load was tried.
    if (!getCashboxStatus().isFiscalized()) {
        ofdUnreadable_ = false;
        clearOfd(settings);
        return settings;
    }
    return loadOfd();
}

OfdSettings ProcessingDataWrapper::getOfd()
{
    OfdSettings settings;
    if (!getCashboxStatus().isFiscalized()) {
        ofdUnreadable_ = false;
        clearOfd(settings);
        return settings;
    }
    // Stored valid settings are served without touching the database. An invalid load is stored as
    // well, so the next call tries again.
    if (!InternalObjectSorage::getOfdSettings().isValid())
        loadOfd();
    return InternalObjectSorage::getOfdSettings();
}

bool ProcessingDataWrapper::saveDocument(BaseDoc *doc, const QString &externalId,
                                         const QString &clientId)
{
    // Emitted before the null check, so the signal goes out even when there is no document to
    // archive.
    emit sendToOfd();
    if (doc == nullptr)
        return false;
    doc->setExternalId(externalId);
    doc->setClientId(clientId);
    // Built after both ids are set on the document, so that the record carries them; the archive's
    // check for duplicates uses the external id.
    const BaseDocDbSaver record(doc);
    const RegData regData = getRegData(false);
    // The task holds its own copies. It is waited for: a watcher row marked done before the
    // save would leave a signed document out of the archive for good after a kill.
    return QtConcurrent::run(QThreadPool::globalInstance(), archiveDocument, record, regData)
        .result();
}

bool ProcessingDataWrapper::saveDocument(BaseDoc *doc, const CoreTransaction &tr)
{
    return saveDocument(doc, tr.transactionId(), tr.clientId());
}

// Returns the cached copy and never asks the register, unlike getRegData, so the watcher may get
// an invalid registration when none has been read yet.
RegData ProcessingDataWrapper::watcherRegData() const
{
    return InternalObjectSorage::getRegData();
}

QString ProcessingDataWrapper::watcherFsNumber() const
{
    return InternalObjectSorage::getFsFullStatus().serial().trimmed();
}

// A document the watcher rebuilds takes the same path as a new one, so sendToOfd is emitted for it
// too and its ids are overwritten with those given.
bool ProcessingDataWrapper::saveWatchedDocument(BaseDoc &doc, const QString &externalId,
                                                const QString &clientId)
{
    return saveDocument(&doc, externalId, clientId);
}

bool ProcessingDataWrapper::isWatchedDocumentArchived(quint32 docNumber, const QString &fsNumber,
                                                      const QString &externalId)
{
    // getRegData runs here on the calling thread, as it may use the link; only the archive lookup
    // goes to the pool, and result() blocks until it ends.
    return QtConcurrent::run(QThreadPool::globalInstance(), isArchived, docNumber, fsNumber,
                             externalId, getRegData(false))
        .result();
}
