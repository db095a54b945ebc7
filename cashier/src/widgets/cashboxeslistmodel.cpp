/*
 * Serves a list of variant maps to a view, one map a row, and replaces the list as a whole in
 * reload().
 */
#include "widgets/cashboxeslistmodel.h"

#include <QIcon>

CashboxesListModel::CashboxesListModel(QObject *parent)
    : QAbstractListModel(parent)
{}

CashboxesListModel::~CashboxesListModel() = default;

int CashboxesListModel::rowCount(const QModelIndex &) const
{
    return list_.size();
}

QVariantMap CashboxesListModel::item(const QModelIndex &index) const
{
    // A valid index can still lie past the end, when it was kept from before a reload that brought
    // a shorter list.
    if (!index.isValid() || index.row() >= list_.size())
        return {};
    return list_.at(index.row()).toMap();
}

QVariant CashboxesListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= list_.size())
        return {};
    if (role == Qt::DecorationRole)
        return QIcon(QStringLiteral(":/icons/cashbox_64.png"));
    if (role != Qt::DisplayRole)
        return {};
    const QVariantMap entry = list_.at(index.row()).toMap();
    // Empty parts are joined as well, so an entry without a model name still has its serial on the
    // second line and its address on the third.
    return QStringList{entry.value(QStringLiteral("modelName")).toString().trimmed(),
                       entry.value(QStringLiteral("serial")).toString().trimmed(),
                       QStringLiteral("%1:%2").arg(entry.value(QStringLiteral("ip")).toString(),
                                                   entry.value(QStringLiteral("http")).toString())}
        .join(QLatin1Char('\n'));
}

void CashboxesListModel::reload(QVariantList data)
{
    beginResetModel();
    // A list that already shares its data needs no assignment. The reset around it is sent either
    // way, and attached views then lose their selection.
    if (!list_.isSharedWith(data))
        list_ = data;
    endResetModel();
}
