#ifndef FSFULLSTATUS_H
#define FSFULLSTATUS_H

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

#include "data/coreapiconst.h"
#include "fs/cyclestatus.h"
#include "fs/fslifetime.h"
#include "fs/fsmemresourceinfo.h"
#include "fs/fsnotificationsstate.h"
#include "fs/fsrepcode.h"
#include "fs/fsstatus.h"
#include "fs/fstransportstate.h"

// The whole state of the fiscal storage as the daemon knows it: the status records the register
// has answered (each optional), the storage's identity texts, its FFD version codes, the shift's
// opening and closing times, the register serial stored in its registration, and the result of
// the last attempt to read it all (30, an empty status, before the first one).
//
// FFD version codes: 1 "1.05", 3 "1.1", 4 "1.2", 0 none; a map sets no other code.
class FsFullStatus
{
public:
    // Bits of reset().
    enum ResetBit {
        RESET_STATUS = 0x001,
        RESET_LIFE_TIME = 0x002,
        RESET_VERSION = 0x004,
        RESET_RELEASE = 0x008,
        RESET_SERIALS = 0x010,
        RESET_FFD = 0x020,
        RESET_MEM_RESOURCE = 0x040,
        RESET_CYCLE = 0x080,
        RESET_ERROR = 0x100,
        RESET_TRANSPORT = 0x200,
        RESET_CYCLE_DTS = 0x400,
        RESET_NOTIFICATIONS = 0x800,
        RESET_ALL = 0xFFF
    };

    // A shift open longer than this (24 hours less 5 minutes) is over.
    static constexpr qint64 CYCLE_MAX_SECS = 86100;

    FsFullStatus();
    explicit FsFullStatus(const QVariantMap &map);
    FsFullStatus(const FsFullStatus &other) = default;
    FsFullStatus(FsFullStatus &&other) noexcept = default;
    FsFullStatus &operator=(const FsFullStatus &other) = default;
    FsFullStatus &operator=(FsFullStatus &&other) noexcept = default;
    ~FsFullStatus() = default;

    bool operator==(const FsFullStatus &other) const;
    bool operator!=(const FsFullStatus &other) const { return !(*this == other); }

    bool hasStatus() const { return status_.has_value(); }
    bool hasLifeTime() const { return lifeTime_.has_value(); }
    bool hasMemResource() const { return memResource_.has_value(); }
    bool hasCycle() const { return cycle_.has_value(); }
    bool hasTransport() const { return transport_.has_value(); }
    bool hasNotifications() const { return notifications_.has_value(); }
    bool hasError() const { return error_ != 0; }

    // The status is present and valid, and its phase is above 2. A status that holds no valid
    // phase (only a map can give one) counts as neither fiscalised nor closed.
    bool isFiscalized() const;
    // As isFiscalized, with the phase above 3.
    bool archiveIsClosed() const;
    // The status is present and valid, and its shift flag is set.
    bool cycleIsOpen() const;
    // The shift is open and was opened more than CYCLE_MAX_SECS ago.
    bool cycleIsOver() const;

    // Absent parts give default records.
    FsStatus status() const;
    FsLifeTime lifeTime() const;
    FsMemResourceInfo memResource() const;
    CycleStatus cycle() const;
    FsTransportState transport() const;
    FsNotificationsState notifications() const;

    const QString &version() const { return version_; }
    bool isRelease() const { return isRelease_; }
    QString release() const { return release_; }
    // The number answered by command 0x31, else the status's storage number.
    QString serial() const;
    quint8 currentFfd() const { return currentFfd_; }
    quint8 supportedFfd() const { return supportedFfd_; }
    const QString &cashboxSerial() const { return cashboxSerial_; }
    const QDateTime &cycleOpenDt() const { return cycleOpenDt_; }
    const QDateTime &cycleCloseDt() const { return cycleCloseDt_; }
    int error() const { return error_; }

    // Kept only when complete; otherwise the status becomes absent.
    void setStatus(const FsStatus &status);
    void setStatus(const std::optional<FsStatus> &status) { status_ = status; }
    // Kept only when valid; otherwise the lifetime becomes absent.
    void setLifeTime(const FsLifeTime &lifeTime);
    void setLifeTime(const std::optional<FsLifeTime> &lifeTime) { lifeTime_ = lifeTime; }
    void setMemResource(const FsMemResourceInfo &memResource) { memResource_ = memResource; }
    void setMemResource(const std::optional<FsMemResourceInfo> &m) { memResource_ = m; }
    // Kept only with a shift number of 0 or more; otherwise the cycle becomes absent.
    void setCycle(const CycleStatus &cycle);
    void setCycle(const std::optional<CycleStatus> &cycle) { cycle_ = cycle; }
    void setTransport(const FsTransportState &transport) { transport_ = transport; }
    void setTransport(const std::optional<FsTransportState> &t) { transport_ = t; }
    void setNotifications(const FsNotificationsState &n) { notifications_ = n; }
    void setNotifications(const std::optional<FsNotificationsState> &n) { notifications_ = n; }

    void clearStatus() { status_.reset(); }
    void clearLifeTime() { lifeTime_.reset(); }
    void clearMemResource() { memResource_.reset(); }
    void clearCycle() { cycle_.reset(); }
    void clearTransport() { transport_.reset(); }
    void clearNotifications() { notifications_.reset(); }

    // Stored trimmed.
    void setVersion(const QString &version) { version_ = version.trimmed(); }
    void setIsRelease(bool isRelease) { isRelease_ = isRelease; }
    // Stored trimmed.
    void setRelease(const QString &release) { release_ = release.trimmed(); }
    void setSerial(const QString &serial) { serial_ = serial; }
    void setCurrentFfd(quint8 ffd) { currentFfd_ = ffd; }
    void setSupportedFfd(quint8 ffd) { supportedFfd_ = ffd; }
    void setCashboxSerial(const QString &serial) { cashboxSerial_ = serial; }
    void setCycleOpenDt(const QDateTime &dt) { cycleOpenDt_ = dt; }
    void setCycleCloseDt(const QDateTime &dt) { cycleCloseDt_ = dt; }

    // An API code as it is. Note that a plain integer picks the reply-code form below: pass a
    // CoreApiConst::ErrorCode or an fs::RepCode.
    void setError(const CoreApiConst::ErrorCode &error);
    // A register reply code: 0x128 (no cash) is stored as 80, any other code as itself.
    void setError(fs::RepCode code);

    // Clears the parts whose ResetBit is set.
    void reset(int mask);

    QVariantMap toMap() const;
    // Always the same 18 keys; what is absent is null.
    QVariantMap toExternalMap() const;
    // Everything is reset first; the "serial" key is not read.
    void parseMap(const QVariantMap &map);
    // The "Состояние ФН" table of the status page, one fragment per entry.
    QStringList toHtml() const;

private:
    std::optional<FsStatus> status_;
    std::optional<FsLifeTime> lifeTime_;
    QString version_;
    bool isRelease_ = true;
    QString release_;
    QString serial_;
    quint8 currentFfd_ = 0;
    quint8 supportedFfd_ = 0;
    std::optional<FsMemResourceInfo> memResource_;
    std::optional<CycleStatus> cycle_;
    std::optional<FsTransportState> transport_;
    std::optional<FsNotificationsState> notifications_;
    QString cashboxSerial_;
    QDateTime cycleOpenDt_;
    QDateTime cycleCloseDt_;
    int error_ = CoreApiConst::ErrEmptyFsStatus;
};

#endif // FSFULLSTATUS_H
