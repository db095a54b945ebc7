#ifndef INDUSTRYPROPSMODEL_H
#define INDUSTRYPROPSMODEL_H

#include "data/agentdata.h"
#include "models/industrypropertywrapper.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// The industry requisites of one receipt or one receipt item, as a table of four columns: the
// FOIV identifier, the document date, the document number and the value. Cells are not edited
// in place; rows change through the slots. save() checks every row and publishes the list, or
// reports the first row that is not valid.
class IndustryPropsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Columns {
        FedIdColumn,
        DocDtColumn,
        DocNumberColumn,
        ValueColumn,
        COLUMN_COUNT
    };

    explicit IndustryPropsModel(QObject *parent = nullptr);
    ~IndustryPropsModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The rows as maps (IndustryProperty::toMap: empty for a row without identifier or value).
    Q_INVOKABLE QVariantList propsList() const;
    Q_INVOKABLE int count() const;
    // The row as a map; an empty map for a row that does not exist.
    Q_INVOKABLE QVariantMap item(int idx) const;

    QList<IndustryProperty> props() const;
    // Resets the model, also when the list is the model's own.
    void setProps(const QList<IndustryProperty> &props);
    // A default record for a row that does not exist.
    IndustryProperty propAt(int idx) const;

signals:
    void saveData(const QVariantList &data);
    void error(const QString &msg);
    void finish();

public slots:
    void save();
    void clean();
    void addItem(const IndustryProperty &data);
    // Replaces the row; an index out of range appends.
    void setItem(int idx, const IndustryProperty &data);
    void removeItem(int idx);
    void setPropsList(const QVariantList &data);

private:
    bool hasRow(int idx) const;

    QList<IndustryProperty> props_;
};

#endif // INDUSTRYPROPSMODEL_H
