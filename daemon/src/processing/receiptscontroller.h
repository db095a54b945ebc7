#ifndef RECEIPTSCONTROLLER_H
#define RECEIPTSCONTROLLER_H

#include "data/cashier.h"
#include "processing/basetaskprocessor.h"

class DocWatcherScope;
class Receipt;
class RegData;
class TextPrinterDocument;

// The register thread's controller of the shift-bound operations: shifts, receipts,
// corrections, cash in and out and the marking-code checks. The register worker keeps one for
// its lifetime.
class ReceiptsController : public BaseTaskProcessor
{
    Q_OBJECT
public:
    ReceiptsController(FsWrapper *fs, ProcessingDataWrapper *data, QObject *parent = nullptr);
    ~ReceiptsController() override;

public slots:
    // Refuses an operation that the register's shift, registration or unprinted document
    // does not allow now; a cash in or out recorded under its external id passes, to be
    // answered as its first attempt was.
    bool checkState(const CoreTransaction &task, CoreApiResult &result) override;

public:
    // Receipts and corrections (0x2016, 0x2017) of the logged-in cashier.
    CoreApiResult receipt(const CoreTransaction &task, const Cashier &cashier);
    CoreApiResult correction(const CoreTransaction &task, const Cashier &cashier);
    // The road of both from the start command to the archived document.
    CoreApiResult makeReceipt(const CoreTransaction &task, Receipt &receipt, const RegData &reg);
    // Hands the checked marked items and the receipt's marking records to the storage; on
    // failure message tells why.
    CoreApiConst::ErrorCode processLabledOperations(Receipt &receipt, QString &message,
                                                    quint32 docNumber);

    // Shift open and close, the settlement report (0x2007, 0x2008, 0x200E), cash in and out
    // (0x2028, 0x2029).
    CoreApiResult openCycle(const CoreTransaction &task);
    CoreApiResult closeCycle(const CoreTransaction &task);
    CoreApiResult calcReport(const CoreTransaction &task);
    CoreApiResult cashIn(const CoreTransaction &task);
    CoreApiResult cashOut(const CoreTransaction &task);

    // The marking-code check (0x2018), a new label-check session (0x2027) and the renewal of
    // the storage's check keys; doc is replaced by the renewal's printout when it has lines.
    CoreApiResult checkLabel(const CoreTransaction &task);
    CoreApiResult cleanLabels(const CoreTransaction &task);
    CoreApiConst::ErrorCode updateKeys(TextPrinterDocument &doc);

private:
    // The common road of the shift reports, from the start command to the archived document;
    // Kind is a row of the table of report kinds (receiptscontroller_cycles.cpp).
    template<class Kind>
    CoreApiResult makeReport(const CoreTransaction &task, const Kind &kind);
    CoreApiResult cash(const CoreTransaction &task, bool in);
    // Whether the task is a cash in or out whose external id the print watcher has recorded:
    // a repeat, which cash() settles.
    bool isRecordedCash(const CoreTransaction &task) const;
    // The part of checkState that the register's state decides: an unprinted document, the
    // registration and the shift.
    bool checkDocumentState(const CoreTransaction &task, CoreApiResult &result);

    // Whether a close's reply names the document that follows the storage's last one as read
    // before the document began. The number cached then may lag behind the storage (a close
    // lost while the status could not be read back either): on any other number the status is
    // read afresh, and when the storage holds no open document any more, the document it made
    // last is this one, expected from then on. A reply of another number is logged and not
    // taken.
    bool isNextDocument(quint32 &expected, qint32 docNumber);
    // The refusal of a start command, as BaseTaskProcessor::refuseStart settles it; any other
    // refusal cancels the open document too, and the label session with it when labels is set.
    CoreApiResult refuseStart(const CoreTransaction &task, CoreApiConst::ErrorCode code,
                              bool labels = false);
};

#endif // RECEIPTSCONTROLLER_H
