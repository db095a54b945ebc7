#ifndef FSOFFLINENOTIFICATIONSINFO_H
#define FSOFFLINENOTIFICATIONSINFO_H

#include <QByteArray>
#include <QVariantMap>

// Counters of marking notifications not yet exported (command 0xD3): all of them and those of
// the current export session, each with the number of its first notification.
class FsOfflineNotificationsInfo
{
public:
    // Size of the 0xD3 answer.
    static constexpr int FS_DATA_SIZE = 12;

    FsOfflineNotificationsInfo();
    explicit FsOfflineNotificationsInfo(const QVariantMap &map);
    FsOfflineNotificationsInfo(const FsOfflineNotificationsInfo &other) = default;
    FsOfflineNotificationsInfo(FsOfflineNotificationsInfo &&other) noexcept = default;
    FsOfflineNotificationsInfo &operator=(const FsOfflineNotificationsInfo &other) = default;
    FsOfflineNotificationsInfo &operator=(FsOfflineNotificationsInfo &&other) noexcept = default;
    ~FsOfflineNotificationsInfo() = default;

    bool operator==(const FsOfflineNotificationsInfo &other) const;
    bool operator!=(const FsOfflineNotificationsInfo &other) const { return !(*this == other); }

    quint16 notSendedCount() const { return notSendedCount_; }
    void setNotSendedCount(quint16 notSendedCount) { notSendedCount_ = notSendedCount; }
    quint32 fistNotSended() const { return fistNotSended_; }
    void setFistNotSended(quint32 fistNotSended) { fistNotSended_ = fistNotSended; }
    quint16 sessionNotSendedCount() const { return sessionNotSendedCount_; }
    void setSessionNotSendedCount(quint16 count) { sessionNotSendedCount_ = count; }
    quint32 fistSessionNotSended() const { return fistSessionNotSended_; }
    void setFistSessionNotSended(quint32 number) { fistSessionNotSended_ = number; }

    // The 12-byte answer, little-endian: count (2), first (4), session count (2), session
    // first (4). Any other size is refused and changes nothing.
    bool parseFsData(const QByteArray &data);

    QVariantMap toMap() const;
    void parseMap(const QVariantMap &map);

private:
    quint16 notSendedCount_ = 0;
    quint32 fistNotSended_ = 0;
    quint16 sessionNotSendedCount_ = 0;
    quint32 fistSessionNotSended_ = 0;
};

#endif // FSOFFLINENOTIFICATIONSINFO_H
