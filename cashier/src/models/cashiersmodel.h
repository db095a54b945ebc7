#ifndef CASHIERSMODEL_H
#define CASHIERSMODEL_H

#include "data/cashier.h"
#include "models/basecatalogmodel.h"

#include <QHash>
#include <QList>

// The register's cashiers as the cashiers dialog shows and edits them: loaded with 0x2009,
// removed with 0x201C, and updated from the result of a save (0x2006) that a CashierWrapper
// started. The list holds the active cashiers (stored rights not zero) by id, then the inactive
// ones by id. Every change resets the whole model.
class CashiersModel : public BaseCatalogModel
{
    Q_OBJECT
public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        ServerIdRole,
        LoginRole,
        NameRole,
        PasswordRole,
        InnRole,
        PermissionsRole
    };

    explicit CashiersModel(QObject *parent = nullptr);
    ~CashiersModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Only the seven cashier roles: no name for the display or decoration role.
    QHash<int, QByteArray> roleNames() const override;

    void processResult(const CoreTransaction &transaction, const CoreApiResult &result) override;
    void doReload() override;
    QVariantMap item(int index) const override;

    // Neither the super user nor a cashier the server keeps (server id above 0).
    Q_INVOKABLE bool canRemoveCashier(int idx) const;

public slots:
    // A row that does not exist is ignored; canRemoveCashier is the caller's check.
    void removeCashier(int index);

private:
    bool hasRow(int index) const;
    void startRequest(CoreApiConst::RemoteCommand operation, const QVariantMap &params);
    void applyLoaded(const QVariantMap &data);
    void applyRemoved(const QVariantMap &data);
    void applySaved(const QVariantMap &data);

    QList<Cashier> cashiers_;
};

#endif // CASHIERSMODEL_H
