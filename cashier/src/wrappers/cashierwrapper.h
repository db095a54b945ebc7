#ifndef CASHIERWRAPPER_H
#define CASHIERWRAPPER_H

#include "data/cashier.h"
#include "wrappers/basecatalogitemwrapper.h"

#include <QString>
#include <QVariantMap>

// One cashier account while the cashier dialog edits it: its fields and eleven of its thirteen
// rights as properties ("Cashiers" and "Catalogs" pass through permissions and cashierData), saved
// with operation 0x2006 through the cashiers model. For the super user every right reads true
// and permissions 8191, whatever the stored flags hold. Every operation that takes data in logs
// the cashier's map, "password" and "pin" masked.
class CashierWrapper : public BaseCatalogItemWrapper
{
    Q_OBJECT
    Q_PROPERTY(
        QVariantMap cashierData READ cashierData WRITE setCashierData NOTIFY cashierDataChanged)
    Q_PROPERTY(int id READ id WRITE setId NOTIFY idChanged)
    Q_PROPERTY(qlonglong serverId READ serverId WRITE setServerId NOTIFY serverIdChanged)
    Q_PROPERTY(QString login READ login WRITE setLogin NOTIFY loginChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString inn READ inn WRITE setInn NOTIFY innChanged)
    Q_PROPERTY(int permissions READ permissions WRITE setPermissions NOTIFY permissionsChanged)
    Q_PROPERTY(bool permReceipts READ permReceipts WRITE setPermReceipts NOTIFY permReceiptsChanged)
    Q_PROPERTY(bool permReports READ permReports WRITE setPermReports NOTIFY permReportsChanged)
    Q_PROPERTY(bool permSettings READ permSettings WRITE setPermSettings NOTIFY permSettingsChanged)
    Q_PROPERTY(bool permFiscalization READ permFiscalization WRITE setPermFiscalization NOTIFY
                   permFiscalizationChanged)
    Q_PROPERTY(bool permReturnReceipts READ permReturnReceipts WRITE setPermReturnReceipts NOTIFY
                   permReturnReceiptsChanged)
    Q_PROPERTY(bool permWriteSerial READ permWriteSerial WRITE setPermWriteSerial NOTIFY
                   permWriteSerialChanged)
    Q_PROPERTY(
        bool permCycleOpen READ permCycleOpen WRITE setPermCycleOpen NOTIFY permCycleOpenChanged)
    Q_PROPERTY(bool permCycleClose READ permCycleClose WRITE setPermCycleClose NOTIFY
                   permCycleCloseChanged)
    Q_PROPERTY(bool permCorrections READ permCorrections WRITE setPermCorrections NOTIFY
                   permCorrectionsChanged)
    Q_PROPERTY(bool permReturnCorrections READ permReturnCorrections WRITE setPermReturnCorrections
                   NOTIFY permReturnCorrectionsChanged)
    Q_PROPERTY(bool permOfflineNotifications READ permOfflineNotifications WRITE
                   setPermOfflineNotifications NOTIFY permOfflineNotificationsChanged)
    Q_PROPERTY(bool isSu READ isSu NOTIFY isSuChanged)
    Q_PROPERTY(bool cashierIsEnabled READ cashierIsEnabled NOTIFY cashierIsEnabledChanged)
public:
    explicit CashierWrapper(QObject *parent = nullptr);
    ~CashierWrapper() override;

    Cashier cashier() const;
    // Replaces the cashier and emits all 21 change signals in declaration order.
    void setCashier(const Cashier &cashier);

    QVariantMap cashierData() const;
    int id() const;
    qlonglong serverId() const;
    QString login() const;
    QString name() const;
    QString password() const;
    QString inn() const;
    int permissions() const;
    bool permReceipts() const;
    bool permReports() const;
    bool permSettings() const;
    bool permFiscalization() const;
    bool permReturnReceipts() const;
    bool permWriteSerial() const;
    bool permCycleOpen() const;
    bool permCycleClose() const;
    bool permCorrections() const;
    bool permReturnCorrections() const;
    bool permOfflineNotifications() const;
    bool isSu() const;
    // Whether the dialog may edit the account: never one the server keeps (server id above 0),
    // nor, with a model, the logged-in cashier's own.
    bool cashierIsEnabled() const;

    CoreTransaction saveTransaction() const override;
    QVariantMap toMap() const override;
    void parseMap(const QVariantMap &map) override;
    void onModelChanged() override;

public slots:
    void setCashierData(const QVariantMap &data);
    void setId(int id);
    void setServerId(qlonglong serverId);
    void setLogin(const QString &login);
    void setName(const QString &name);
    void setPassword(const QString &password);
    void setInn(const QString &inn);
    void setPermissions(int permissions);
    void setPermReceipts(bool on);
    void setPermReports(bool on);
    void setPermSettings(bool on);
    void setPermFiscalization(bool on);
    void setPermReturnReceipts(bool on);
    void setPermWriteSerial(bool on);
    void setPermCycleOpen(bool on);
    void setPermCycleClose(bool on);
    void setPermCorrections(bool on);
    void setPermReturnCorrections(bool on);
    void setPermOfflineNotifications(bool on);

signals:
    void cashierDataChanged();
    void idChanged();
    void serverIdChanged();
    void loginChanged();
    void nameChanged();
    void passwordChanged();
    void innChanged();
    void permissionsChanged();
    void permReceiptsChanged();
    void permReportsChanged();
    void permSettingsChanged();
    void permFiscalizationChanged();
    void permReturnReceiptsChanged();
    void permWriteSerialChanged();
    void permCycleOpenChanged();
    void permCycleCloseChanged();
    void permCorrectionsChanged();
    void permReturnCorrectionsChanged();
    void permOfflineNotificationsChanged();
    void isSuChanged();
    void cashierIsEnabledChanged();

private:
    using Signal = void (CashierWrapper::*)();
    struct PermissionProperty
    {
        Cashier::Permission bit;
        Signal changed;
    };
    // The eleven rights with a property of their own, in declaration order.
    static const PermissionProperty PERMISSION_PROPERTIES[];

    // The cashier's map, credentials masked, with the caller's source context.
    void logCashier(const char *file, int line, const char *function) const;
    template<typename Value, typename Read, typename Write>
    void setField(const Value &value, Read read, Write write, Signal changed);
    void setPermissionBit(Cashier::Permission bit, bool on, Signal changed);

    Cashier cashier_;
};

#endif // CASHIERWRAPPER_H
