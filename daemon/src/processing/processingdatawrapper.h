#ifndef PROCESSINGDATAWRAPPER_H
#define PROCESSINGDATAWRAPPER_H

#include "data/cashboxstatus.h"
#include "data/cashier.h"
#include "data/cashstatusdata.h"
#include "data/devicestatus.h"
#include "data/modeldata.h"
#include "data/ofdsettings.h"
#include "data/regdata.h"
#include "fs/fsfullstatus.h"
#include "processing/docwatcherhost.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

class BaseDoc;
class CoreConfigStore;
class CoreTransaction;
class FsWrapper;
class PrintDocWatcher;

// The register thread's access to the data its operations share. The values live in the
// internal object storage; this object decides when a stored copy will do and when it is read
// again from the register, and stores what it reads. It owns the print watcher and the INI
// configuration store, and archives finished documents in the background. Used on the register
// thread only.
class ProcessingDataWrapper : public QObject, public DocWatcherHost
{
    Q_OBJECT
public:
    // Masks of updateFsStatus (bits of FsFullStatus::reset): the parts read again.
    static constexpr int FS_STATUS_MISSING = 0;
    // After a receipt or a shift document, and after new OFD settings (0xEC3).
    static constexpr int FS_STATUS_AFTER_DOCUMENT =
        FsFullStatus::RESET_STATUS | FsFullStatus::RESET_LIFE_TIME
        | FsFullStatus::RESET_MEM_RESOURCE | FsFullStatus::RESET_CYCLE
        | FsFullStatus::RESET_TRANSPORT | FsFullStatus::RESET_CYCLE_DTS
        | FsFullStatus::RESET_NOTIFICATIONS;
    // After a settlement report (0x241).
    static constexpr int FS_STATUS_AFTER_CALC_REPORT = FsFullStatus::RESET_STATUS
                                                       | FsFullStatus::RESET_MEM_RESOURCE
                                                       | FsFullStatus::RESET_TRANSPORT;
    static constexpr int FS_STATUS_ALL = FsFullStatus::RESET_ALL;
    // A register clock further than this from the host's is set to the host's time.
    static constexpr qint64 MAX_CLOCK_DRIFT_SECONDS = 300;

    explicit ProcessingDataWrapper(FsWrapper *fs, QObject *parent = nullptr);
    ~ProcessingDataWrapper() override;

    PrintDocWatcher *printDocWatcher() const { return printDocWatcher_; }
    CoreConfigStore *configStore() const { return configStore_; }

    // Reads the 20 entries of the register's cashier table as cashier 255 and replaces the
    // stored cashiers with the active, valid ones, also when there are none. The lookups below
    // read the table when none are stored, or when an entry went unanswered at the last read.
    void readCashiers();
    QMap<qint32, Cashier> getCashiers();
    bool getCashier(int id, Cashier &cashier);
    bool getCashier(const QString &login, const QString &password, Cashier &cashier);
    // Whether the stored cashiers are the register's whole table: it was read, and every entry
    // was answered. A lookup that found no cashier otherwise says nothing of the credentials.
    bool cashiersKnown() const { return cashiersRead_ && !cashierEntryUnanswered_; }

    ModelData getModelData();
    CashStatusData getCashStatus();
    DeviceStatus getDeviceStatus();
    // The host's usable IPv4 addresses (no loopback, no link-local), joined with ",".
    static QString localIpv4Addresses();

    RegData getRegData(bool reload);
    RegData regDataForStatus(const FsFullStatus &status);
    FsFullStatus updateFsStatus(int mask);
    // Keeps a storage status just read in the cached full status, sending nothing.
    void noteFsStatus(const FsStatus &status);
    // Drops the storage status from the cached full status, so that the next update reads it.
    void forgetFsStatus();
    // The register's whole status: device, model, storage (missing parts read), registration,
    // the not-printed flag, the drawer and the register's clock. A clock further than
    // MAX_CLOCK_DRIFT_SECONDS from the host's is first set to the host's time and read again.
    CashboxStatus getCashboxStatus();
    // The highest last document number that a status of the storage (by its serial number)
    // showed in this run; 0 when none. A storage cleaned by the daemon starts again from 0.
    quint32 highestLastDocument(const QString &fsNumber) const;
    void forgetHighestLastDocument(const QString &fsNumber);
    // Raises the highest last document of the storage to number, e.g. to the highest one its
    // archive holds from an earlier run.
    void raiseHighestLastDocument(const QString &fsNumber, quint32 number);

    OfdSettings reloadOfd();
    OfdSettings getOfd();
    // Whether the last load of the operator settings failed on the settings database itself
    // (a full or unreadable disk), not for want of settings.
    bool ofdUnreadable() const { return ofdUnreadable_; }

    // Emits sendToOfd, then archives the document on the global thread pool and waits for the
    // save, so that a caller marks its watcher row done only once the document is archived. A
    // document the archive holds already (same number and storage, or same external id) is not
    // saved again. True when the archive holds the document. The caller keeps the document.
    bool saveDocument(BaseDoc *doc, const QString &externalId, const QString &clientId);
    bool saveDocument(BaseDoc *doc, const CoreTransaction &tr);

    RegData watcherRegData() const override;
    QString watcherFsNumber() const override;
    bool saveWatchedDocument(BaseDoc &doc, const QString &externalId,
                             const QString &clientId) override;
    bool isWatchedDocumentArchived(quint32 docNumber, const QString &fsNumber,
                                   const QString &externalId) override;

signals:
    void sendToOfd();

private:
    bool linkUsable() const;
    // Keeps the status's last document number when it is the highest of its storage.
    void noteLastDocument(const FsFullStatus &status);
    // readCashiers() when no cashiers are stored or the last read missed an entry.
    void ensureCashiers();
    // Reads registration number `number`; a valid result is stored and returned, else the
    // stored copy.
    RegData readRegistration(quint8 number);
    // Loads the operator settings of the registration's operator and stores them. A load
    // after one that gave no valid settings runs quietly: an unreadable database is logged
    // once, not at every exchange pass that tries again.
    OfdSettings loadOfd();
    void clearOfd(OfdSettings &settings);

    QPointer<FsWrapper> fs_;
    PrintDocWatcher *printDocWatcher_;
    CoreConfigStore *configStore_;
    // An entry of the last read of the cashier table got no reply from the register.
    bool cashierEntryUnanswered_ = false;
    // The cashier table has been read at least once.
    bool cashiersRead_ = false;
    bool ofdMissing_ = false;
    bool ofdUnreadable_ = false;
    QHash<QString, quint32> highestLastDocument_;
};

#endif // PROCESSINGDATAWRAPPER_H
