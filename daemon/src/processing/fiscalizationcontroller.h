#ifndef FISCALIZATIONCONTROLLER_H
#define FISCALIZATIONCONTROLLER_H

#include "processing/basetaskprocessor.h"

// The register thread's controller of the register's standing with its fiscal storage. Made
// for one request and dropped afterwards.
class FiscalizationController : public BaseTaskProcessor
{
    Q_OBJECT
public:
    FiscalizationController(FsWrapper *fs, ProcessingDataWrapper *data, QObject *parent = nullptr);
    ~FiscalizationController() override;

public slots:
    // Reads the storage's latest registration and makes it the cached one when it belongs to
    // this register and this storage and is complete. 0, or the failed read's code.
    CoreApiConst::ErrorCode syncRegData();
};

#endif // FISCALIZATIONCONTROLLER_H
