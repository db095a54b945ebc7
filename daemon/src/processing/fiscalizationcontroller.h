#ifndef FISCALIZATIONCONTROLLER_H
#define FISCALIZATIONCONTROLLER_H

#include "data/incomingreg.h"
#include "fs/tlv.h"
#include "processing/basetaskprocessor.h"

#include <QDateTime>

#include <optional>

class BaseDoc;
class DocWatcherScope;
class FsFullStatus;
class ModelData;
class RegData;

// The register thread's controller of the register's standing with its fiscal storage:
// registration and re-registration, the preview of the registration report, closing the
// storage and the refresh of the cached registration. Made for one request and dropped
// afterwards; it keeps no state of its own.
class FiscalizationController : public BaseTaskProcessor
{
    Q_OBJECT
public:
    // Kinds of the registration start command.
    enum RegistrationKind : quint8 {
        KindRegistration = 0,
        KindFsChange = 1,
        KindReRegistration = 2
    };

    // The storage format version every document of this register is made in.
    static constexpr quint8 FFD_1_2 = 4;
    // Reasons added to a re-registration without a new storage while the storage's current
    // format is another: the register's version and the format change.
    static constexpr quint32 FFD_UPGRADE_REASONS = 0x200040;

    FiscalizationController(FsWrapper *fs, ProcessingDataWrapper *data, QObject *parent = nullptr);
    ~FiscalizationController() override;

    // Refuses, whatever the operation, on a fiscalised register with an open shift (24); the
    // storage closing while messages wait for the OFD (32) or on a register not fiscalised
    // (23); anything while a document is left unprinted (65).
    bool checkState(const CoreTransaction &task, CoreApiResult &result) override;

    // Opens the registration document with the request's kind, format 1.2 and the print flag.
    bool startFiscalization(const IncomingReg &reg, bool print, CoreApiResult &result);
    // Sends the registration's records; a failure cancels the open document.
    bool sendRegParameters(const IncomingReg &reg, CoreApiResult &result);
    // Closes the registration document with the host's local time as the registration time;
    // a failure cancels it.
    bool commitFiscalization(const IncomingReg &reg, CoreApiResult &result, qint32 &docNumber,
                             quint32 &fiscalCode, QDateTime &dt);

    static RegistrationKind registrationKind(const IncomingReg &reg);
    // The register flag byte of the registration commit; the request's mode word orders its
    // bits otherwise.
    static quint8 modeByte(const IncomingReg &reg);
    // The extended register flag byte of the registration commit.
    static quint8 extModeByte(const IncomingReg &reg);
    // The records of a registration, in the order the storage takes them.
    static Tlv::Stlv regParameters(const IncomingReg &reg, const ModelData &model);
    // The reasons word of the commit: none for a registration.
    static std::optional<quint32> commitReasons(const IncomingReg &reg, quint8 currentFfd);
    // Whether two registration requests sign the same: the kind, the records and every value
    // of the commit (the register's own serial and version are the same for both).
    static bool signsSame(const QVariantMap &first, const QVariantMap &repeat, const RegData &);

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
