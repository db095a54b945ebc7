#ifndef RECEIPTWIDGET_H
#define RECEIPTWIDGET_H

#include "data/regdata.h"

#include <QModelIndex>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class CashboxStatusWrapper;
class FixNumber;
class QCloseEvent;
class ReceiptHandler;
class ReceiptModel;

namespace Ui {
class ReceiptWidget;
}

// The screen on which the cashier composes one receipt or one correction receipt: its settings
// and requisites, the buyer, the industry requisites, the card payment details and the
// positions, closed paid in cash, by card or through the payments dialog. The ReceiptModel is
// the only store: the form is copied out of it (loadFromModel) after every change of type and
// every new receipt, and into it (saveToModel) when the receipt is closed. The ReceiptHandler
// sends it; while it works the screen is disabled. A made document leaves through
// documentCreated and the screen starts an empty receipt of the same kind; a refusal keeps
// everything that was typed. A new registration in the shared status (a re-registration) reaches
// the controls that depend on it.
class ReceiptWidget : public QWidget
{
    Q_OBJECT
public:
    ReceiptWidget(bool isCorrection, QWidget *parent = nullptr);
    ~ReceiptWidget() override;

    bool isCorrection() const;
    // Whether a receipt is on its way to the daemon (the screen is disabled until its answer).
    bool isBusy() const;

signals:
    void documentCreated(const QVariantMap &document);
    // The document a question about the receipt names, for the last-document view.
    void documentNamed(const QVariantMap &document);

protected:
    // Ignored while a receipt is on its way.
    void closeEvent(QCloseEvent *event) override;

private slots:
    void on_tbAddOperation_released();
    void on_tbAddLabledOperation_released();
    void on_tvOperations_doubleClicked(const QModelIndex &index);
    void on_tbRemoveOperation_released();
    void onTotalAmountChanged();
    void onReceiptTypeChanged(int idx);
    void onBuyerPhoneTypeChanged(int idx);
    void on_tbPayByCash_released();
    void on_tbPayByCard_released();
    void on_tbCloseReceipt_released();
    void onError(const QString &msg);
    void showBusy(bool busy);
    void clean();
    void removeCardPayment();
    // The shared status changed: when it holds another registration and no receipt is on its
    // way, the marked goods button, the tax systems and the automat number follow it.
    void followRegistration();

private:
    enum BuyerContactKind {
        ContactPhone = 0,
        ContactEmail = 1,
        ContactNone = 2
    };

    // A new plain position in the position dialog, with a scanned code in its barcode field.
    void addPosition(const QString &scanned);
    void setupCardPayments();
    void loadFromModel();
    // The steps of loadFromModel that depend on the registration.
    void loadLabelSupport();
    void loadTaxSystems();
    void loadBoxId();
    bool saveToModel();
    // The whole total in cash or by card, after the question; the other sums are 0.
    void payWhole(bool byCard);
    // Hands the receipt with its five sums to the handler, as a correction in correction mode.
    void send(double cash, double card, double prepay, double postpay, double barter);
    void setPayments(const FixNumber &cash, const FixNumber &card, const FixNumber &prepay,
                     const FixNumber &postpay, const FixNumber &barter);
    // A payment over, whatever its outcome: the keys go to "+" for the next receipt.
    void focusNextPosition();

    Ui::ReceiptWidget *ui;
    ReceiptModel *model_ = nullptr;
    ReceiptHandler *handler_ = nullptr;
    CashboxStatusWrapper *status_ = nullptr;
    // The registration the registration-dependent controls were last loaded for.
    RegData shownRegistration_;
    bool busy_ = false;
};

#endif // RECEIPTWIDGET_H
