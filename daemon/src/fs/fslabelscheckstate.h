/*
 * Holds seven small integers as a plain value that can be copied, moved and compared. The setters
 * store what they are given and no field depends on another, so they can be called in any order.
 * State enters through the setters or parseMap and leaves through the getters or the maps.
 */
#ifndef FSLABELSCHECKSTATE_H
#define FSLABELSCHECKSTATE_H

#include <QVariantMap>

// The fiscal storage's state of work with marking codes (command 0xB0). The codes are kept as
// the storage gives them.
class FsLabelsCheckState
{
public:
    FsLabelsCheckState();
    // Every key missing from the map gives 0, checkState too.
    explicit FsLabelsCheckState(const QVariantMap &map);
    FsLabelsCheckState(const FsLabelsCheckState &other) = default;
    FsLabelsCheckState(FsLabelsCheckState &&other) noexcept = default;
    FsLabelsCheckState &operator=(const FsLabelsCheckState &other) = default;
    FsLabelsCheckState &operator=(FsLabelsCheckState &&other) noexcept = default;
    ~FsLabelsCheckState() = default;

    bool operator==(const FsLabelsCheckState &other) const;
    bool operator!=(const FsLabelsCheckState &other) const { return !(*this == other); }

    quint8 checkState() const { return checkState_; }
    void setCheckState(quint8 checkState) { checkState_ = checkState; }
    quint8 notificationState() const { return notificationState_; }
    void setNotificationState(quint8 notificationState) { notificationState_ = notificationState; }
    // Returns a reference to the member, unlike the other getters: it is valid only while the
    // object lives and shows later changes by setFlags or parseMap.
    const quint32 &flags() const { return flags_; }
    void setFlags(const quint32 &flags) { flags_ = flags; }
    quint8 resultsCount() const { return resultsCount_; }
    void setResultsCount(quint8 resultsCount) { resultsCount_ = resultsCount; }
    quint8 notificatedCount() const { return notificatedCount_; }
    void setNotificatedCount(quint8 notificatedCount) { notificatedCount_ = notificatedCount; }
    quint8 warning() const { return warning_; }
    void setWarning(quint8 warning) { warning_ = warning; }
    quint16 notications() const { return notications_; }
    void setNotications(quint16 notications) { notications_ = notications; }

    QVariantMap toMap() const;
    // A key added to toMap shows up in the external form too.
    QVariantMap toExternalMap() const { return toMap(); }
    void parseMap(const QVariantMap &map);

private:
    // A default object keeps 1 here, so it does not equal one built from an empty map, where this
    // field is 0.
    quint8 checkState_ = 1;
    quint8 notificationState_ = 0;
    quint32 flags_ = 0;
    quint8 resultsCount_ = 0;
    quint8 notificatedCount_ = 0;
    quint8 warning_ = 0;
    quint16 notications_ = 0;
};

#endif // FSLABELSCHECKSTATE_H
