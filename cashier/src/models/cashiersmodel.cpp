/*
 * Keeps the cashiers in cashiers_ and brings the list up to date from the daemon's answers. A
 * reload or a removal raises the busy state and starts a request; the answer arrives in
 * processResult, which picks one of the apply methods by operation. The list therefore changes
 * when the daemon has confirmed the action, not when the user asks for it. Each apply method
 * regroups or edits the list inside a model reset, and takeActive with sortById restores the order
 * where it can be disturbed.
 */
#include "models/cashiersmodel.h"

#include "data/coreapiconst.h"
#include "utils/cashiermaps.h"

#include <QIcon>

#include <algorithm>

namespace {

const QString KEY_CASHIER_ID = QStringLiteral("cashierId");
const QString ACTIVE_ICON = QStringLiteral(":/icons/active_cashier_48.png");
const QString INVALID_ICON = QStringLiteral(":/icons/invalid_cashier_48.png");

const char *boolText(bool value)
{
    return value ? "true" : "false";
}

// Ids are expected to be unique: std::sort is not stable, so the order of equal ids would be
// undefined.
void sortById(QList<Cashier> &list)
{
    std::sort(list.begin(), list.end(),
              [](const Cashier &a, const Cashier &b) { return a.id() < b.id(); });
}

// The active cashiers of the list move to the end of target; the inactive ones stay behind.
void takeActive(QList<Cashier> &from, QList<Cashier> &target)
{
    // Elements are moved out of from, which leaves them hollow, so from must be replaced by the
    // inactive list at the end. With 3 active, 1 inactive and 2 active, target receives 3 and 2 in
    // that order and from keeps 1; the caller sorts both.
    QList<Cashier> inactive;
    for (Cashier &cashier : from) {
        if (cashier.isActive())
            target.append(std::move(cashier));
        else
            inactive.append(std::move(cashier));
    }
    from = std::move(inactive);
}

} // namespace

CashiersModel::CashiersModel(QObject *parent)
    : BaseCatalogModel(parent)
{}

CashiersModel::~CashiersModel() = default;

bool CashiersModel::hasRow(int index) const
{
    return index >= 0 && index < cashiers_.size();
}

int CashiersModel::rowCount(const QModelIndex &parent) const
{
    // The rows have no children: a view that asks under a row gets none.
    return parent.isValid() ? 0 : int(cashiers_.size());
}

QVariant CashiersModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !hasRow(index.row()))
        return QVariant();
    const Cashier &cashier = cashiers_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        // The two-argument arg fills both places in one pass, so a login that itself contains "%2"
        // is not expanded again.
        return QStringLiteral("[%1] %2").arg(cashier.login(), cashier.name());
    case Qt::DecorationRole:
        return QIcon(cashier.isActive() ? ACTIVE_ICON : INVALID_ICON);
    case IdRole:
        return cashier.id();
    case ServerIdRole:
        return qint64(cashier.serverId());
    case LoginRole:
        return cashier.login();
    case NameRole:
        return cashier.name();
    case PasswordRole:
        return cashier.password();
    case InnRole:
        return cashier.inn();
    case PermissionsRole:
        return int(cashier.permissions().toInt());
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> CashiersModel::roleNames() const
{
    return {{IdRole, "cid"},
            {ServerIdRole, "cserverid"},
            {LoginRole, "clogin"},
            {NameRole, "cname"},
            {PasswordRole, "cpassword"},
            {InnRole, "cinn"},
            {PermissionsRole, "cpermissions"}};
}

QVariantMap CashiersModel::item(int index) const
{
    return hasRow(index) ? cashiers_.at(index).toMap() : QVariantMap();
}

bool CashiersModel::canRemoveCashier(int idx) const
{
    if (!hasRow(idx))
        return false;
    const Cashier &cashier = cashiers_.at(idx);
    return qint64(cashier.serverId()) <= 0 && !cashier.isSuperUser();
}

// The lambda runs later on a pool thread, so it captures the operation and parameters by value;
// references to them would be dead by then.
void CashiersModel::startRequest(CoreApiConst::RemoteCommand operation, const QVariantMap &params)
{
    startTask([this, operation, params]() {
        CoreTransaction transaction;
        transaction.setOperation(operation);
        transaction.setParams(params);
        return sessionRequest(transaction);
    });
}

void CashiersModel::doReload()
{
    // Lowered again at the end of processResult, on success and on failure.
    emit showBusy(true);
    startRequest(CoreApiConst::OpDownloadCashiers, QVariantMap());
}

void CashiersModel::removeCashier(int index)
{
    if (!hasRow(index))
        return;
    const Cashier cashier = cashiers_.at(index);
    emit showBusy(true);
    // The request carries the cashier's id rather than the row, because rows may have moved by the
    // time the answer comes. The row itself goes in applyRemoved.
    startRequest(CoreApiConst::OpRemoveCashier, QVariantMap{{KEY_CASHIER_ID, cashier.id()}});
}

// A failed download is reported through error, a failed removal or save through itemSavingError.
// The list stays untouched when the request failed.
void CashiersModel::processResult(const CoreTransaction &transaction, const CoreApiResult &result)
{
    qWarning() << boolText(result.isOk());
    switch (transaction.operation()) {
    case CoreApiConst::OpDownloadCashiers:
        if (result.isOk())
            applyLoaded(result.data());
        else
            emit error(result.descr());
        break;
    case CoreApiConst::OpRemoveCashier:
        if (result.isOk())
            applyRemoved(result.data());
        else
            emit itemSavingError(result.descr());
        break;
    case CoreApiConst::OpSaveCashier:
        if (result.isOk()) {
            applySaved(result.data());
            emit itemSaved();
        } else {
            emit itemSavingError(result.descr());
        }
        break;
    default:
        break;
    }
    // Comes after the list is updated and after the other signals. It also follows a save, whose
    // busy state this model did not raise.
    emit showBusy(false);
}

void CashiersModel::applyLoaded(const QVariantMap &data)
{
    beginResetModel();
    QList<Cashier> loaded = CashierMaps::listFromMap(data);
    cashiers_.clear();
    // The active cashiers go to cashiers_ and loaded keeps the rest. The two groups are sorted
    // apart and then joined; one sort over the joined list would mix them.
    takeActive(loaded, cashiers_);
    sortById(cashiers_);
    sortById(loaded);
    cashiers_.append(loaded);
    endResetModel();
}

void CashiersModel::applyRemoved(const QVariantMap &data)
{
    beginResetModel();
    // An answer without the id gives 0. An id that is not in the list removes nothing, and the
    // remaining rows keep their order without a new sort.
    const int id = data.value(KEY_CASHIER_ID).toInt();
    const auto found = std::find_if(cashiers_.begin(), cashiers_.end(),
                                    [id](const Cashier &cashier) { return cashier.id() == id; });
    if (found != cashiers_.end())
        cashiers_.erase(found);
    endResetModel();
}

// Replaces the cashier with the saved id, or adds it, and groups the list anew because a save can
// change whether a cashier is active. With 1 and 3 active and 2 inactive, saving 2 as active gives
// working 1, 3, 2; takeActive moves them all, and the sort yields 1, 2, 3.
void CashiersModel::applySaved(const QVariantMap &data)
{
    beginResetModel();
    const Cashier saved = CashierMaps::fromMap(data);
    // The copy keeps the rows while cashiers_ is emptied to receive the active group.
    QList<Cashier> working = cashiers_;
    cashiers_.clear();
    bool found = false;
    for (Cashier &cashier : working) {
        if (cashier.id() == saved.id()) {
            cashier = saved;
            found = true;
        }
    }
    takeActive(working, cashiers_);
    // A new cashier joins the group that fits its state before the sorts, so it lands in its place
    // by id.
    if (!found) {
        if (saved.isActive())
            cashiers_.append(saved);
        else
            working.append(saved);
    }
    sortById(cashiers_);
    sortById(working);
    cashiers_.append(working);
    endResetModel();
}
