#ifndef FISCALIZATIONCONTROLLER_H
#define FISCALIZATIONCONTROLLER_H

#include "data/incomingreg.h"
#include "processing/basetaskprocessor.h"

#include <QDateTime>

class BaseDoc;
class DocWatcherScope;
class FsFullStatus;
class RegData;

// The register thread's controller of the register's standing with its fiscal storage:
// registration and re-registration, the preview of the registration report, closing the
// storage and the refresh of the cached registration. Made for one request and dropped
// afterwards; it keeps no state of its own.
class FiscalizationController : public BaseTaskProcessor
{
    Q_OBJECT
public:
    FiscalizationController(FsWrapper *fs, ProcessingDataWrapper *data, QObject *parent = nullptr);
    ~FiscalizationController() override;

    // Refuses, whatever the operation, on a fiscalised register with an open shift (24); the
    // storage closing while messages wait for the OFD (32) or on a register not fiscalised
    // (23); anything while a document is left unprinted (65).
    bool checkState(const CoreTransaction &task, CoreApiResult &result) override;

    // Opens the registration document with the request's kind, format 1.2 and its print flag;
    // a refusal is settled as refuseStart settles it.
    bool startFiscalization(const CoreTransaction &task, const IncomingReg &reg,
                            CoreApiResult &result);
    // Sends the registration's records; a failure cancels the open document.
    bool sendRegParameters(const IncomingReg &reg, CoreApiResult &result);
    // Closes the registration document with the host's local time as the registration time;
    // the caller settles a failure by what the storage shows.
    bool commitFiscalization(const IncomingReg &reg, CoreApiResult &result, qint32 &docNumber,
                             quint32 &fiscalCode, QDateTime &dt);

public slots:
    // Registration or re-registration (0x200B): the registration document's map, with the code
    // of its reading back.
    CoreApiResult fiscalize(const CoreTransaction &task);
    // The preview of the registration report (0x200A), printed; nothing goes to the storage.
    CoreApiResult preprint(const CoreTransaction &task);
    // Closing the fiscal mode of the storage (0x2015): the closing report's map.
    CoreApiResult closefs(const CoreTransaction &task);
    // Reads the storage's latest registration and makes it the cached one when it belongs to
    // this register and this storage and is complete. 0, or the failed read's code.
    CoreApiConst::ErrorCode syncRegData();

private:
    // Records the made document's answer in the scope's row with its printable form, archives
    // it, and finishes the row once the archive holds it.
    void recordAndSave(DocWatcherScope &scope, BaseDoc &doc, const CoreTransaction &task,
                       CoreApiConst::ErrorCode readCode, const RegData &regData);
    // The request checked against the model data, the given storage status and the previous
    // registration (reread from the storage when asked); on false the result holds the
    // validator's code and message.
    bool validateRequest(const IncomingReg &reg, const FsFullStatus &status, bool reloadReg,
                         CoreApiResult &result);
};

#endif // FISCALIZATIONCONTROLLER_H
