#ifndef RECEIPTSCONTROLLER_H
#define RECEIPTSCONTROLLER_H

#include "processing/basetaskprocessor.h"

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
    // does not allow now.
    bool checkState(const CoreTransaction &task, CoreApiResult &result) override;
};

#endif // RECEIPTSCONTROLLER_H
