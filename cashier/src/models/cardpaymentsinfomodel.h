#ifndef CARDPAYMENTSINFOMODEL_H
#define CARDPAYMENTSINFOMODEL_H

#include "data/cardpaymentinfo.h"

#include <QAbstractTableModel>

// The editable table of a receipt's card payments: payment-method code, amount, identifiers
// and additional details. Invalid payments are kept and shown on a red background.
class CardPaymentsInfoModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit CardPaymentsInfoModel(QObject *parent = nullptr);
    ~CardPaymentsInfoModel() override;

    Q_INVOKABLE int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    Q_INVOKABLE int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    Q_INVOKABLE QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    CardPaymentsInfo info() const;
    void setInfo(const CardPaymentsInfo &info);

public slots:
    void add();
    // A row that does not exist is ignored: announcing its removal would break the
    // persistent indexes of the views.
    void remove(int row);

private:
    bool hasRow(const QModelIndex &index) const;

    CardPaymentsInfo info_;
};

#endif // CARDPAYMENTSINFOMODEL_H
