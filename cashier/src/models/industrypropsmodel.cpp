/*
 * Keeps the requisites in props_, shows them as read-only text and hands them out as records or
 * maps. Rows are filled with setProps or setPropsList and changed with addItem, setItem and
 * removeItem, none of which checks validity. The check is left to save, which emits saveData and
 * then finish when the list passes, or error alone when it does not.
 */
#include "models/industrypropsmodel.h"

#include "data/coreapiconst.h"
#include "utils/loghelpers.h"

namespace {

const QString DATE_FORMAT = QStringLiteral("dd.MM.yyyy");

} // namespace

IndustryPropsModel::IndustryPropsModel(QObject *parent)
    : QAbstractTableModel(parent)
{}

IndustryPropsModel::~IndustryPropsModel() = default;

bool IndustryPropsModel::hasRow(int idx) const
{
    return idx >= 0 && idx < props_.size();
}

int IndustryPropsModel::rowCount(const QModelIndex &parent) const
{
    // The rows have no children: a view that asks under a row gets none.
    return parent.isValid() ? 0 : int(props_.size());
}

int IndustryPropsModel::columnCount(const QModelIndex &) const
{
    return COLUMN_COUNT;
}

QVariant IndustryPropsModel::data(const QModelIndex &index, int role) const
{
    // An invalid index has row -1, so hasRow turns it away together with rows past the end.
    if (!hasRow(index.row()) || role != Qt::DisplayRole)
        return QVariant();
    const IndustryProperty &prop = props_.at(index.row());
    switch (index.column()) {
    case FedIdColumn:
        return QVariant(prop.fedId());
    case DocDtColumn:
        return QVariant(prop.docDt().isNull() ? QString() : prop.docDt().toString(DATE_FORMAT));
    case DocNumberColumn:
        return QVariant(prop.docNumber());
    case ValueColumn:
        return QVariant(prop.value());
    default:
        return QVariant();
    }
}

QVariant IndustryPropsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case FedIdColumn:
        return tr("ФОИВ ИД");
    case DocDtColumn:
        return tr("Дата ДО");
    case DocNumberColumn:
        return tr("Номер ДО");
    case ValueColumn:
        return tr("Значение отраслевого реквизита");
    default:
        return QVariant();
    }
}

QVariantList IndustryPropsModel::propsList() const
{
    QVariantList list;
    list.reserve(props_.size());
    for (const IndustryProperty &prop : props_)
        list.append(prop.toMap());
    return list;
}

int IndustryPropsModel::count() const
{
    return int(props_.size());
}

QVariantMap IndustryPropsModel::item(int idx) const
{
    return hasRow(idx) ? props_.at(idx).toMap() : QVariantMap();
}

QList<IndustryProperty> IndustryPropsModel::props() const
{
    return props_;
}

void IndustryPropsModel::setProps(const QList<IndustryProperty> &props)
{
    beginResetModel();
    // A list that shares its data with props_ has the same content, so the assignment is skipped;
    // the reset goes out either way.
    if (!props_.isSharedWith(props))
        props_ = props;
    endResetModel();
}

IndustryProperty IndustryPropsModel::propAt(int idx) const
{
    return hasRow(idx) ? props_.at(idx) : IndustryProperty();
}

void IndustryPropsModel::save()
{
    // No requisites is a valid result: the empty list is published, which lets the receiver clear
    // what it held before.
    if (props_.isEmpty()) {
        emit saveData(QVariantList());
        emit finish();
        return;
    }
    CoreApiConst::ErrorCode code = CoreApiConst::Ok;
    QString message;
    // The first bad row ends the save before anything is published, and finish is not emitted, so
    // a listener that closes on it stays open. std::as_const keeps the loop from detaching the
    // shared list.
    for (const IndustryProperty &prop : std::as_const(props_)) {
        if (!prop.isValid(false, code, message)) {
            emit error(message);
            return;
        }
    }
    // saveData precedes finish, so the receiver has the data before anyone reacts to the end of
    // editing.
    emit saveData(propsList());
    emit finish();
}

void IndustryPropsModel::clean()
{
    beginResetModel();
    props_.clear();
    endResetModel();
}

void IndustryPropsModel::addItem(const IndustryProperty &data)
{
    // The size before the append is the index of the new row, and beginInsertRows must be told it
    // before the list grows.
    const int row = int(props_.size());
    beginInsertRows(QModelIndex(), row, row);
    props_.append(data);
    endInsertRows();
}

void IndustryPropsModel::setItem(int idx, const IndustryProperty &data)
{
    qWarning().noquote() << idx << logvariant(QVariant(data.toMap()));
    // A reset fits both outcomes, a replaced row and a longer table. With 3 rows, index 1 replaces
    // the second row, while index 5 or -1 appends and the record becomes row 3.
    beginResetModel();
    if (hasRow(idx))
        props_[idx] = data;
    else
        props_.append(data);
    endResetModel();
}

void IndustryPropsModel::removeItem(int idx)
{
    if (!hasRow(idx))
        return;
    beginResetModel();
    props_.removeAt(idx);
    endResetModel();
}

void IndustryPropsModel::setPropsList(const QVariantList &data)
{
    beginResetModel();
    props_.clear();
    // An element that holds no map converts to an empty one and still makes a row, so the number
    // of rows equals the number of elements.
    for (const QVariant &element : data)
        props_.append(IndustryProperty(element.toMap()));
    endResetModel();
}
