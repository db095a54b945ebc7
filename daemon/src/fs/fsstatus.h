#ifndef FSSTATUS_H
#define FSSTATUS_H

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The fiscal storage's answer to the status command 0x30: life phase, the document open in it,
// the shift flag, the warning flags, the last fiscal document and the storage number.
//
// Phases: 1 before fiscalisation, 3 fiscal mode, 7 and 15 after the archive is closed; any other
// value is stored as 127 (no valid phase). Warning bits: 0 less than 3 days of resource left,
// 1 less than 30 days, 2 memory full, 3 the OFD does not answer.
class FsStatus
{
public:
    // What the phase holds when the storage gave no valid one.
    static constexpr quint8 PHASE_NONE = 127;

    FsStatus();
    explicit FsStatus(const QVariantMap &map);
    FsStatus(const FsStatus &other) = default;
    FsStatus(FsStatus &&other) noexcept = default;
    FsStatus &operator=(const FsStatus &other) = default;
    FsStatus &operator=(FsStatus &&other) noexcept = default;
    ~FsStatus() = default;

    bool operator==(const FsStatus &other) const;
    bool operator!=(const FsStatus &other) const { return !(*this == other); }

    quint8 phase() const { return phase_; }
    // 1, 3, 7 and 15 are kept, anything else becomes PHASE_NONE.
    void setPhase(quint8 phase);
    quint8 currentDoc() const { return currentDoc_; }
    void setCurrentDoc(quint8 currentDoc) { currentDoc_ = currentDoc; }
    bool hasDocData() const { return hasDocData_; }
    void setHasDocData(bool hasDocData) { hasDocData_ = hasDocData; }
    bool cycleIsOpen() const { return cycleIsOpen_; }
    void setCycleIsOpen(bool cycleIsOpen) { cycleIsOpen_ = cycleIsOpen; }
    const quint32 &warnings() const { return warnings_; }
    void setWarnings(const quint32 &warnings) { warnings_ = warnings; }
    const QDateTime &lastDocDt() const { return lastDocDt_; }
    void setLastDocDt(const QDateTime &lastDocDt) { lastDocDt_ = lastDocDt; }
    const QString &serial() const { return serial_; }
    // Stored trimmed.
    void setSerial(const QString &serial) { serial_ = serial.trimmed(); }
    quint32 lastFd() const { return lastFd_; }
    void setLastFd(quint32 lastFd) { lastFd_ = lastFd; }

    // The phase is 1, 3, 7 or 15.
    bool isValid() const;
    // Valid and the storage number is known.
    bool isComplete() const;

    // The status as lines of HTML: title, storage number, phase, warnings, last document.
    QStringList toHtml() const;

    static bool isValidPhase(int phase);

    // Only the keys of values that are set: a valid phase, non-zero numbers and flags, a valid
    // date-time, a non-empty serial.
    QVariantMap toMap() const;
    // As toMap, without "hasDocData" and "cycleIsOpen".
    QVariantMap toExternalMap() const;
    // Every field from its key; a missing key gives 0, false, an empty text or a null time.
    void parseMap(const QVariantMap &map);

private:
    QVariantMap commonMap() const;

    quint8 phase_ = PHASE_NONE;
    quint8 currentDoc_ = 0;
    bool hasDocData_ = false;
    bool cycleIsOpen_ = false;
    quint32 warnings_ = 0;
    QDateTime lastDocDt_;
    QString serial_;
    quint32 lastFd_ = 0;
};

#endif // FSSTATUS_H
