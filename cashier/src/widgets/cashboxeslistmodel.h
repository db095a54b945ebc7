#ifndef CASHBOXESLISTMODEL_H
#define CASHBOXESLISTMODEL_H

#include <QAbstractListModel>
#include <QVariantList>
#include <QVariantMap>

// The daemons that answered a search, as a flat list in the order of their first answers:
// each row shows the register icon and three lines, the model name, the serial number and the
// daemon's "address:port".
class CashboxesListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit CashboxesListModel(QObject *parent = nullptr);
    ~CashboxesListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // The entry of the row; an empty map for an index outside the list.
    QVariantMap item(const QModelIndex &index) const;

public slots:
    void reload(QVariantList data);

private:
    QVariantList list_;
};

#endif // CASHBOXESLISTMODEL_H
