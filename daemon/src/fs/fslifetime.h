#ifndef FSLIFETIME_H
#define FSLIFETIME_H

#include <QDate>
#include <QVariantMap>

// The fiscal storage's lifetime: its expiry date and registration counts (command 0x32) and the
// days left until expiry (command 0x3B; -1 while not read).
class FsLifeTime
{
public:
    FsLifeTime();
    explicit FsLifeTime(const QVariantMap &map);
    FsLifeTime(const FsLifeTime &other) = default;
    FsLifeTime(FsLifeTime &&other) noexcept = default;
    FsLifeTime &operator=(const FsLifeTime &other) = default;
    FsLifeTime &operator=(FsLifeTime &&other) noexcept = default;
    ~FsLifeTime() = default;

    bool operator==(const FsLifeTime &other) const;
    bool operator!=(const FsLifeTime &other) const { return !(*this == other); }

    const QDate &expiredDt() const { return expiredDt_; }
    void setExpiredDt(const QDate &expiredDt) { expiredDt_ = expiredDt; }
    qint32 availableRegs() const { return availableRegs_; }
    void setAvailableRegs(qint32 availableRegs) { availableRegs_ = availableRegs; }
    qint32 regsCount() const { return regsCount_; }
    void setRegsCount(qint32 regsCount) { regsCount_ = regsCount; }
    qint32 expiredDays() const { return expiredDays_; }
    void setExpiredDays(qint32 expiredDays) { expiredDays_ = expiredDays; }

    // A valid expiry date and at least one registration left.
    bool isValid() const;

    // All four keys when valid, else an empty map.
    QVariantMap toMap() const;
    // Always four keys; an invalid date and negative days as null.
    QVariantMap toExternalMap() const;
    void parseMap(const QVariantMap &map);

private:
    QDate expiredDt_;
    qint32 availableRegs_ = 0;
    qint32 regsCount_ = 0;
    qint32 expiredDays_ = -1;
};

#endif // FSLIFETIME_H
