#ifndef CASHBOXSTATUSWRAPPER_H
#define CASHBOXSTATUSWRAPPER_H

#include "data/cashboxstatus.h"

#include <QObject>
#include <QString>

// The register status of the whole program, read through properties. The status is static and
// guarded by one mutex; setStatus (from the pool thread that loaded it) emits the change
// signals on one shared notifier, and every object relays them into its own thread. The
// signals carry no value: a receiver reads the properties, so it sees the latest status.
class CashboxStatusWrapper : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString statusInfo READ statusInfo NOTIFY statusInfoChanged)
    Q_PROPERTY(bool hasSerial READ hasSerial NOTIFY hasSerialChanged)
    Q_PROPERTY(bool fiscalized READ fiscalized NOTIFY fiscalizedChanged)
    Q_PROPERTY(bool cycleIsOpen READ cycleIsOpen NOTIFY cycleIsOpenChanged)
    Q_PROPERTY(bool cycleIsOver READ cycleIsOver NOTIFY cycleIsOverChanged)
    Q_PROPERTY(bool archiveIsClosed READ archiveIsClosed NOTIFY archiveIsClosedChanged)
    Q_PROPERTY(bool isDebug READ isDebug NOTIFY isDebugChanged)
    Q_PROPERTY(bool inAutoMode READ inAutoMode NOTIFY inAutoModeChanged)
    Q_PROPERTY(bool inOfflineMode READ inOfflineMode NOTIFY inOfflineModeChanged)
    Q_PROPERTY(bool hasNotPrinted READ hasNotPrinted NOTIFY hasNotPrintedChanged)
    Q_PROPERTY(QString serial READ serial NOTIFY serialChanged)
    Q_PROPERTY(QString orgName READ orgName NOTIFY orgNameChanged)
    Q_PROPERTY(QString orgAddress READ orgAddress NOTIFY orgAddressChanged)
    Q_PROPERTY(QString place READ place NOTIFY placeChanged)
    Q_PROPERTY(QString cycleOpenedHours READ cycleOpenedHours NOTIFY cycleOpenedHoursChanged)
    Q_PROPERTY(QString cycleNumber READ cycleNumber NOTIFY cycleNumberChanged)
    Q_PROPERTY(int lastDocNumber READ lastDocNumber NOTIFY lastDocNumberChanged)
    Q_PROPERTY(int regsCount READ regsCount NOTIFY regsCountChanged)
    Q_PROPERTY(QString ipAddress READ ipAddress NOTIFY ipAddressChanged)
    Q_PROPERTY(QString dsn READ dsn NOTIFY statusChanged)
public:
    explicit CashboxStatusWrapper(QObject *parent);
    ~CashboxStatusWrapper() override;

    static CashboxStatus status();
    // Callable from any thread: stores the status and emits the change signals on the
    // notifier, from the calling thread, without the mutex held.
    static void setStatus(const CashboxStatus &status);
    // The shift's state a document's answer tells, for when no status could be loaded after it
    // (the daemon stopping right after it made the document): a shift close closes the shift; a
    // shift open, a receipt or a correction leaves it open, with the document's shift number.
    // Stored and signalled as setStatus does; any other map, or a status without the storage's
    // state, changes nothing.
    static void followDocument(const QVariantMap &document);

    QString statusInfo() const;
    bool hasSerial() const;
    bool fiscalized() const;
    bool cycleIsOpen() const;
    bool cycleIsOver() const;
    bool archiveIsClosed() const;
    bool isDebug() const;
    bool inAutoMode() const;
    bool inOfflineMode() const;
    bool hasNotPrinted() const;
    QString serial() const;
    QString orgName() const;
    QString orgAddress() const;
    QString place() const;
    // How long the shift has been open: "%1 м" below an hour, then "%1 ч" rounded to the
    // nearest hour (half an hour up); null while the shift is closed or its open time is unknown.
    QString cycleOpenedHours() const;
    QString cycleNumber() const;
    int lastDocNumber() const;
    int regsCount() const;
    QString ipAddress() const;
    QString dsn() const;

    // The text of cycleOpenedHours for a shift open since openDt, at now.
    static QString openedText(const QDateTime &openDt, const QDateTime &now);

signals:
    void statusInfoChanged();
    void statusChanged();
    void hasSerialChanged();
    bool fiscalizedChanged();
    void cycleIsOpenChanged();
    void cycleIsOverChanged();
    void archiveIsClosedChanged();
    void serialChanged();
    void orgNameChanged();
    void orgAddressChanged();
    void placeChanged();
    void cycleOpenedHoursChanged();
    void cycleNumberChanged();
    void isDebugChanged();
    bool inAutoModeChanged();
    bool inOfflineModeChanged();
    bool hasNotPrintedChanged();
    void lastDocNumberChanged();
    void regsCountChanged();
    void ipAddressChanged();

private:
    struct NotifierTag
    {};
    explicit CashboxStatusWrapper(NotifierTag);
    // The notifier, made when missing or destroyed; the status mutex is held by the caller.
    static CashboxStatusWrapper *notifierLocked();
    // The notifier as the weak reference gives it now, null once destroyed.
    static CashboxStatusWrapper *currentNotifier();
};

#endif // CASHBOXSTATUSWRAPPER_H
