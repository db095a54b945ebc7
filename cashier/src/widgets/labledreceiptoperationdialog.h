#ifndef LABLEDRECEIPTOPERATIONDIALOG_H
#define LABLEDRECEIPTOPERATIONDIALOG_H

#include "data/receiptoperation.h"

#include <QDialog>
#include <QString>

class ReceiptOperationWrapper;

namespace Ui {
class LabledReceiptOperationDialog;
}

// The dialog in which the cashier adds a position of marked goods to the receipt, or edits
// one. It keeps no position data of its own: its wrapper holds the position, checks the
// marking code through the register (after the cashier chose the check flags) and ends the
// dialog with Accepted once the position is valid and stored.
class LabledReceiptOperationDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LabledReceiptOperationDialog(QWidget *parent = nullptr);
    LabledReceiptOperationDialog(int index, const ReceiptOperation &operation,
                                 QWidget *parent = nullptr);
    ~LabledReceiptOperationDialog() override;

    ReceiptOperation operation() const;
    // The receipt row of the edited position; -1 for a new one.
    int index() const;

private slots:
    void showError(const QString &message);
    void onShowBusy(bool busy);
    void prepareData();
    void onTypeChanged(int row);
    void onPayTypeChanged(int row);
    void onHasFractialChanged();
    void onLabelChanged();
    void onNeedCheckLabel();
    void parseBarcode();
    void onPriceValueChanged(double value);
    void onPromisIndexChanged(int row);
    void onUnitIndexChanged(int row);
    void onFractialToggled(bool checked);
    void onDenominatorValueChanged(int value);
    void onNominatorValueChanged(int value);

private:
    void setup();
    void connectControls();
    void loadData();
    void fillList(class QComboBox *box, const QVariantList &rows);
    void enableExcise();
    void enableName();
    void showFractial();
    void showQuantity();

    Ui::LabledReceiptOperationDialog *ui;
    const int index_;
    ReceiptOperationWrapper *wrapper_;
    // True while loadData fills the lists: the first item of an empty box becomes current, but
    // that is no choice of the cashier's and must not reach the wrapper.
    bool filling_ = false;
};

#endif // LABLEDRECEIPTOPERATIONDIALOG_H
