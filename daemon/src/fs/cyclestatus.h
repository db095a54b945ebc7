#ifndef CYCLESTATUS_H
#define CYCLESTATUS_H

#include <QStringList>
#include <QVariantMap>

// The shift state (command 0x10): the open flag, the shift number and the number of the receipt
// within the shift (-1 for none).
class CycleStatus
{
public:
    CycleStatus();
    explicit CycleStatus(const QVariantMap &map);
    CycleStatus(const CycleStatus &other) = default;
    CycleStatus(CycleStatus &&other) noexcept = default;
    CycleStatus &operator=(const CycleStatus &other) = default;
    CycleStatus &operator=(CycleStatus &&other) noexcept = default;
    ~CycleStatus() = default;

    bool operator==(const CycleStatus &other) const;
    bool operator!=(const CycleStatus &other) const { return !(*this == other); }

    bool opened() const { return opened_; }
    void setOpened(bool opened) { opened_ = opened; }
    qint32 cycle() const { return cycle_; }
    void setCycle(qint32 cycle) { cycle_ = cycle; }
    qint32 receipt() const { return receipt_; }
    void setReceipt(qint32 receipt) { receipt_ = receipt; }

    // All three keys; without a shift number both numbers are null.
    QVariantMap toMap() const;
    QVariantMap toExternalMap() const { return toMap(); }
    void parseMap(const QVariantMap &map);

    // The shift state as lines of HTML: title, shift number, open flag, the receipt number of
    // an open shift.
    QStringList toHtml() const;

private:
    bool opened_ = false;
    qint32 cycle_ = -1;
    qint32 receipt_ = -1;
};

#endif // CYCLESTATUS_H
