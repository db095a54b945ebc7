#ifndef RECEIPTOPERATIONDIALOG_H
#define RECEIPTOPERATIONDIALOG_H

#include "data/simplereceiptoperation.h"

#include <QDialog>
#include <QString>

namespace Ui {
class ReceiptOperationDialog;
}
class SimpleReceiptOperationWrapper;

// Adds a plain (unmarked) position to the receipt being composed, or changes one in it. The
// position lives in a SimpleReceiptOperationWrapper; the dialog moves values between its three
// tabs (the position, its agent data, its industry requisites) and the wrapper, and shows every
// refusal in a box while it stays open with the input kept.
class ReceiptOperationDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ReceiptOperationDialog(QWidget *parent = nullptr);
    ReceiptOperationDialog(int index, const SimpleReceiptOperation &op, QWidget *parent = nullptr);
    ~ReceiptOperationDialog() override;

    // A code scanned before the dialog opened: in the barcode field, parsed there, with the
    // keys in that field.
    void takeScan(const QString &code);

    SimpleReceiptOperation operation() const;
    // The row given at construction; -1 for a new position.
    int index() const { return index_; }

public slots:
    void showError(const QString &msg);
    void prepareData();
    void onTypeChanged(int row);
    void onPayTypeChanged(int row);
    void parseBarcode();
    void onBarcodeChanged();

private:
    void setup(const SimpleReceiptOperation *op);
    void loadData();
    void updateExcise();
    void updateName();

    Ui::ReceiptOperationDialog *ui;
    int index_;
    SimpleReceiptOperationWrapper *wrapper_;
    // While loadData fills the lists, their change slots leave the wrapper alone.
    bool loading_ = false;
};

#endif // RECEIPTOPERATIONDIALOG_H
