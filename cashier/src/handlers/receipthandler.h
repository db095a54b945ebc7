#ifndef RECEIPTHANDLER_H
#define RECEIPTHANDLER_H

#include "handlers/basecorehandler.h"

#include <QVariantMap>

class Receipt;
class RuntimeUiSettings;

// The requests of the receipt screen: a receipt (with its bank-terminal record) or a correction
// receipt, checked against the registration in force before it goes to the daemon.
class ReceiptHandler : public BaseCoreHandler
{
    Q_OBJECT
    Q_PROPERTY(bool skipPrint READ skipPrint WRITE setSkipPrint NOTIFY skipPrintChanged)
public:
    // A receipt paid by card through the bank terminal waits for the terminal too.
    static constexpr int RECEIPT_TIMEOUT_MS = 60000;
    static constexpr int POS_RECEIPT_TIMEOUT_MS = 180000;

    explicit ReceiptHandler(QObject *parent);
    ~ReceiptHandler() override;

    bool skipPrint() const;
    void setSkipPrint(bool skipPrint);

    void processResult(const CoreTransaction &transaction, const CoreApiResult &result) override;

signals:
    void success();
    void skipPrintChanged();
    void documentCreated(const QVariantMap &document);

public slots:
    void receipt(int type, QVariantMap data, double cash, double card, double prepay,
                 double postpay, double barter, bool usePosFeature = false);
    void correction(int type, QVariantMap data, double cash, double card, double prepay,
                    double postpay, double barter);
    void receiptFast(int type, QVariantMap data, double cash, double card,
                     bool usePosFeature = false);
    void correctionFast(int type, QVariantMap data, double cash, double card);
    // The screen holds a new receipt: a question about the changed one before it ends.
    void newScreen();

private:
    // Steps shared by both kinds: the tax system remembered, the payment attribute and the
    // non-zero sums set.
    Receipt prepare(int type, const QVariantMap &data, const double (&sums)[5]);
    // The check against the registration in force; a refusal ends the request with error.
    bool checkReceipt(const Receipt &receipt, const QVariantMap &data, bool logRefusal);

    RuntimeUiSettings *settings_ = nullptr;
    bool skipPrint_ = false;
};

#endif // RECEIPTHANDLER_H
