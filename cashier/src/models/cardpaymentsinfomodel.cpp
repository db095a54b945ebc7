/*
 * Shows the payments held in info_ as a table and writes edits back to it. Callers load a list
 * with setInfo, let the views change it through setData, add and remove, and take the result with
 * info. Row changes are wrapped in the begin and end calls of the item model, which must enclose
 * the change for the views to stay in step.
 */
#include "models/cardpaymentsinfomodel.h"

#include <QColor>

CardPaymentsInfoModel::CardPaymentsInfoModel(QObject *parent)
    : QAbstractTableModel(parent)
{}

CardPaymentsInfoModel::~CardPaymentsInfoModel() = default;

int CardPaymentsInfoModel::rowCount(const QModelIndex &parent) const
{
    // A table: items have no children (the views and the model checks rely on it).
    if (parent.isValid())
        return 0;
    return int(info_.payments().size());
}

int CardPaymentsInfoModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 4;
}

bool CardPaymentsInfoModel::hasRow(const QModelIndex &index) const
{
    return index.isValid() && index.row() >= 0 && index.row() < rowCount();
}

QVariant CardPaymentsInfoModel::data(const QModelIndex &index, int role) const
{
    if (!hasRow(index))
        return {};
    const CardPaymentInfo &p = info_.payments().at(index.row());
    // The colour covers the whole row, whatever the column, and is answered before the check that
    // lets just the text roles through.
    if (role == Qt::BackgroundRole)
        return p.isValid() ? QColor(Qt::white) : QColor(Qt::red);
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    switch (index.column()) {
    case 0:
        return int(p.way());
    case 1:
        // An editor gets the amount as a number, a view gets it as text.
        if (role == Qt::EditRole)
            return p.amount().toDouble();
        return p.amount().toString();
    case 2:
        return p.ids();
    case 3:
        return p.additional();
    default:
        return {};
    }
}

QVariant CardPaymentsInfoModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        switch (section) {
        case 0:
            return tr("Признак способа оплаты");
        case 1:
            return tr("Сумма оплаты");
        case 2:
            return tr("Идентификаторы");
        case 3:
            return tr("Дополнительные сведения");
        default:
            return {};
        }
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags CardPaymentsInfoModel::flags(const QModelIndex &index) const
{
    if (!hasRow(index))
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
}

bool CardPaymentsInfoModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Other roles and columns go to the base class, which stores nothing and returns false.
    if (!hasRow(index) || role != Qt::EditRole || index.column() < 0 || index.column() > 3)
        return QAbstractTableModel::setData(index, value, role);
    // The payment is changed as a copy and stored whole by setPayment, so its other three fields
    // keep their values.
    CardPaymentInfo p = info_.payments().at(index.row());
    switch (index.column()) {
    case 0:
        // The code is cut to its low byte: 258 (0x102) becomes 2. A text that is no number gives
        // 0.
        p.setWay(quint8(value.toUInt() & 0xFF));
        break;
    case 1:
        p.setAmount(FixNumber(100, value.toDouble()));
        break;
    case 2:
        p.setIds(value.toString());
        break;
    default:
        p.setAdditional(value.toString());
        break;
    }
    info_.setPayment(index.row(), p);
    emit dataChanged(index, index);
    return true;
}

CardPaymentsInfo CardPaymentsInfoModel::info() const
{
    return info_;
}

void CardPaymentsInfoModel::setInfo(const CardPaymentsInfo &info)
{
    beginResetModel();
    info_ = info;
    endResetModel();
}

void CardPaymentsInfoModel::add()
{
    // The row count before the insertion is the index of the new last row, so it has to be read
    // before addEmpty.
    const int row = rowCount();
    beginInsertRows(QModelIndex(), row, row);
    info_.addEmpty();
    endInsertRows();
}

void CardPaymentsInfoModel::remove(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    info_.removeAt(row);
    endRemoveRows();
}
