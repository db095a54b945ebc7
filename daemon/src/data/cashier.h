#ifndef CASHIER_H
#define CASHIER_H

#include <QByteArray>
#include <QFlags>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

// A cashier account: the login and password of the service API, the number and access password
// (PIN) under which the register works for the cashier, the name, the taxpayer number and the
// operations the cashier may run.
//
// The cashier with id 20 or the login "su" is the super user: permissions() and hasPermission()
// grant it every operation. Every other reader (isActive, isValid, canReceipts, the map forms,
// the catalog record) uses the stored flags as they are.
class Cashier
{
public:
    enum Permission : quint32 {
        Receipts = 0x0001,
        Reports = 0x0002,
        Settings = 0x0004,
        Fiscalization = 0x0008,
        ReturnReceipts = 0x0010,
        WriteSerial = 0x0020,
        CycleOpen = 0x0040,
        CycleClose = 0x0080,
        Corrections = 0x0100,
        ReturnCorrections = 0x0200,
        OfflineNotifications = 0x0400,
        Cashiers = 0x0800,
        Catalogs = 0x1000
    };
    Q_DECLARE_FLAGS(Permissions, Permission)

    // Every flag together (8191).
    static constexpr quint32 ALL_PERMISSIONS = 0x1FFF;
    static constexpr int SUPER_USER_ID = 20;
    // Size of an entry of the register's cashier catalog.
    static constexpr int CATALOG_RECORD_SIZE = 345;

    Cashier();
    Cashier(const Cashier &other);
    Cashier(Cashier &&other) noexcept;
    explicit Cashier(const QVariantMap &map);
    ~Cashier();

    Cashier &operator=(const Cashier &other);
    Cashier &operator=(Cashier &&other) noexcept;

    int id() const;
    void setId(const int &id);
    int serverId() const;
    void setServerId(const int &serverId);
    QString login() const;
    void setLogin(const QString &login);
    QString name() const;
    void setName(const QString &name);
    QString password() const;
    void setPassword(const QString &password);
    const QString &inn() const;
    void setInn(const QString &inn);
    int pin() const;
    void setPin(int pin);

    // The super user reports every flag; anyone else the stored flags.
    Permissions permissions() const;
    void setPermissions(Permissions permissions);
    void setPermission(Permission flag, bool on);

    bool isSuperUser() const;
    bool hasAllPermissions() const;
    bool hasServerId() const;
    bool hasPermission(Permission flag) const;
    bool canReceipts() const;
    bool canCorrections() const;
    bool isActive() const;
    bool isValid() const;

    bool operator==(const Cashier &other) const;
    bool operator!=(const Cashier &other) const;
    bool operator<(const Cashier &other) const;

    // Fills the cashier from a catalog record of the register. A record of another size than
    // 345 bytes leaves the cashier unchanged and gives false.
    bool parse(const QByteArray &record);
    // The 345-byte catalog record of this cashier.
    QByteArray toCatalogRecord() const;

    QVariantMap toMap() const;
    // toMap with "permissions" as an object of named booleans, and without "password" unless
    // withPassword is true.
    QVariantMap toMapWithRights(bool withPassword) const;
    void parseMap(const QVariantMap &map);
    // The cashiers of the list under "cashiers", in list order.
    static QList<Cashier> parseCashiers(const QVariantMap &map);

    // The map key of each flag, in bit order.
    static const QList<QPair<Permission, QString>> &permissionNames();

private:
    int id_;
    int serverId_;
    QString login_;
    QString name_;
    QString password_;
    QString inn_;
    Permissions permissions_;
    int pin_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Cashier::Permissions)

using Cashiers = QList<Cashier>;

Q_DECLARE_METATYPE(Cashier)

#endif // CASHIER_H
