#ifndef FSNOTIFICATIONSSTATE_H
#define FSNOTIFICATIONSSTATE_H

#include <QDateTime>
#include <QVariantMap>

// The exchange state of marking notifications (command 0xBA): the status byte, the
// notifications not yet sent, the first of them, and how full the notification memory is.
class FsNotificationsState
{
public:
    FsNotificationsState();
    explicit FsNotificationsState(const QVariantMap &map);
    FsNotificationsState(const FsNotificationsState &other) = default;
    FsNotificationsState(FsNotificationsState &&other) noexcept = default;
    FsNotificationsState &operator=(const FsNotificationsState &other) = default;
    FsNotificationsState &operator=(FsNotificationsState &&other) noexcept = default;
    ~FsNotificationsState() = default;

    bool operator==(const FsNotificationsState &other) const;
    bool operator!=(const FsNotificationsState &other) const { return !(*this == other); }

    quint8 status() const { return status_; }
    void setStatus(const quint8 &status) { status_ = status; }
    quint16 notSendedCount() const { return notSendedCount_; }
    void setNotSendedCount(quint16 notSendedCount) { notSendedCount_ = notSendedCount; }
    quint32 firstNotification() const { return firstNotification_; }
    void setFirstNotification(quint32 firstNotification) { firstNotification_ = firstNotification; }
    const QDateTime &firstNotificationDt() const { return firstNotificationDt_; }
    void setFirstNotificationDt(const QDateTime &dt) { firstNotificationDt_ = dt; }
    quint8 memFullPercent() const { return memFullPercent_; }
    void setMemFullPercent(quint8 memFullPercent) { memFullPercent_ = memFullPercent; }

    // All five keys; an invalid date-time as an empty text.
    QVariantMap toMap() const;
    // All five keys; an invalid date-time as null.
    QVariantMap toExternalMap() const;
    void parseMap(const QVariantMap &map);

private:
    QVariantMap numbersMap() const;

    quint8 status_ = 0;
    quint16 notSendedCount_ = 0;
    quint32 firstNotification_ = 0;
    QDateTime firstNotificationDt_;
    quint8 memFullPercent_ = 0;
};

#endif // FSNOTIFICATIONSSTATE_H
