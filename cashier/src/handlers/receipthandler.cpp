/*
 * Builds a receipt or a correction from the screen's data and sums, checks it against the
 * registration data, and sends it to the daemon. Both kinds run prepare, then checkReceipt, then
 * sendDocument, and a refused one never reaches the last step. The busy state switched on by
 * checkReceipt lasts through the sending and is ended by processResult. The print switch is shared
 * by both kinds and read anew for each document.
 */
#include "handlers/receipthandler.h"

#include "data/receipt.h"
#include "data/receiptbankincoming.h"
#include "utils/fixedmath.h"
#include "utils/fixnumber.h"
#include "utils/loghelpers.h"
#include "utils/runtimeuisettings.h"
#include "wrappers/cashboxstatuswrapper.h"

#include <QtGlobal>

ReceiptHandler::ReceiptHandler(QObject *parent)
    : BaseCoreHandler(parent),
      settings_(new RuntimeUiSettings(this))
{}

ReceiptHandler::~ReceiptHandler() = default;

bool ReceiptHandler::skipPrint() const
{
    return skipPrint_;
}

void ReceiptHandler::setSkipPrint(bool skipPrint)
{
    // An unchanged value sends no signal, which also keeps two-way property bindings from looping.
    if (skipPrint_ == skipPrint)
        return;
    skipPrint_ = skipPrint;
    emit skipPrintChanged();
}

Receipt ReceiptHandler::prepare(int type, const QVariantMap &data, const double (&sums)[5])
{
    Receipt receipt(data);
    // Remembered before any check: a refused receipt still sets the screen's next choice.
    settings_->setLastTaxSys(fdf::Tax(receipt.tax()));
    receipt.setPaymentAttr(fdf::PaymentType(type));
    using Setter = void (Receipt::*)(const FixNumber &);
    // The order must match the sums listed in receipt() and correction(): cash, card, prepay,
    // postpay, barter. Sums of {0, 500, 0, 0, 0} call setCard alone.
    static const Setter setters[5] = {&Receipt::setCash, &Receipt::setCard, &Receipt::setPrepay,
                                      &Receipt::setPostpay, &Receipt::setBarter};
    for (int i = 0; i < 5; ++i) {
        // A skipped sum leaves in place whatever the data map gave the receipt. qFuzzyIsNull takes
        // values within about 1e-12 of zero as zero, so rounding remainders are skipped too; a
        // negative sum is set and left to the check.
        if (!qFuzzyIsNull(sums[i]))
            (receipt.*setters[i])(FixNumber(fixedmath::MONEY_MULTIPLIER, sums[i]));
    }
    return receipt;
}

// On true the busy state stays on, so the caller must go on to send the document. On false it has
// been ended and the error sent, and the caller has only to return.
bool ReceiptHandler::checkReceipt(const Receipt &receipt, const QVariantMap &data, bool logRefusal)
{
    emit showBusy(true);
    CoreApiConst::ErrorCode code = CoreApiConst::Ok;
    QString message;
    if (receipt.isValid(CashboxStatusWrapper::status().regData(), code, message))
        return true;
    if (logRefusal)
        qWarning().noquote() << receipt.cashier() << logtab << logvariant(maskedForLog(data));
    emit showBusy(false);
    emit error(message);
    return false;
}

void ReceiptHandler::receipt(int type, QVariantMap data, double cash, double card, double prepay,
                             double postpay, double barter, bool usePosFeature)
{
    Receipt receipt = prepare(type, data, {cash, card, prepay, postpay, barter});
    ReceiptBankIncoming bank;
    if (usePosFeature)
        bank.setOptions(ReceiptBankIncoming::UsePosTerminal);
    // The bank record is set even when the terminal is not used, then without the option. It has
    // to be in place before the check and before toExternalMap, so that both see it.
    receipt.setIBank(bank);
    qWarning().noquote() << receipt.amount().toString() << cash << card << prepay << postpay
                         << barter << boolText(skipPrint_);
    if (!checkReceipt(receipt, data, true))
        return;
    // Copied now, so that a switch changed while the request is under way does not alter this
    // receipt.
    const bool print = !skipPrint_;
    // The card sum is optional, so its presence is tested before its value. A card sum of 500 with
    // the terminal waits up to 180000 ms; the same sum without the terminal, or a receipt with no
    // card sum, waits 60000 ms.
    const bool cardPaid = receipt.card().has_value() && receipt.card()->value() > 0;
    const int timeout =
        cardPaid && receipt.usePosFeature() ? POS_RECEIPT_TIMEOUT_MS : RECEIPT_TIMEOUT_MS;
    sendDocument(
        CoreApiConst::OpReceipt, receipt.toExternalMap(),
        [print, timeout](CoreTransaction &transaction) {
            transaction.setPrintResult(print);
            transaction.setTimeout(timeout);
        },
        receipt.amount().value());
}

// Takes the same path as receipt(), but carries no bank record, goes out in the toMap form, and
// does not log its data when refused.
void ReceiptHandler::correction(int type, QVariantMap data, double cash, double card, double prepay,
                                double postpay, double barter)
{
    const Receipt receipt = prepare(type, data, {cash, card, prepay, postpay, barter});
    qWarning().noquote() << receipt.amount().toString() << cash << card << prepay << postpay
                         << barter;
    if (!checkReceipt(receipt, data, false))
        return;
    const bool print = !skipPrint_;
    // No time-out of its own: the client library's default bounds it.
    sendDocument(
        CoreApiConst::OpCorrection, receipt.toMap(),
        [print](CoreTransaction &transaction) { transaction.setPrintResult(print); },
        receipt.amount().value());
}

void ReceiptHandler::receiptFast(int type, QVariantMap data, double cash, double card,
                                 bool usePosFeature)
{
    receipt(type, data, cash, card, 0, 0, 0, usePosFeature);
}

void ReceiptHandler::correctionFast(int type, QVariantMap data, double cash, double card)
{
    correction(type, data, cash, card, 0, 0, 0);
}

void ReceiptHandler::newScreen()
{
    newDocumentScreen();
}

void ReceiptHandler::processResult(const CoreTransaction &transaction, const CoreApiResult &result)
{
    qWarning() << boolText(result.isOk());
    if (!result.isOk())
        emit error(result.descr());
    emit showBusy(false);
    const int operation = transaction.operation();
    // The base gets the remaining operations only after their error and the end of the busy state
    // have been signalled here.
    if (operation != CoreApiConst::OpReceipt && operation != CoreApiConst::OpCorrection) {
        BaseCoreHandler::processResult(transaction, result);
        return;
    }
    if (!result.isOk())
        return;
    // Receivers get the document before success, so that it is at hand when the screen reacts.
    emit documentCreated(result.data());
    emit success();
}
