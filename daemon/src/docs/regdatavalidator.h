#ifndef REGDATAVALIDATOR_H
#define REGDATAVALIDATOR_H

#include "data/incomingreg.h"
#include "data/modeldata.h"
#include "data/regdata.h"
#include "docs/basedatavalidator.h"
#include "fs/fsfullstatus.h"

#include <QObject>

// The check of a registration or re-registration request against the register's present
// state: the model data, the fiscal storage's status and the registration the register holds
// now. The first failed rule leaves its code and message; a request that passes leaves code 0
// and an empty message.
class RegDataValidator : public BaseDataValidator
{
    Q_OBJECT

public:
    explicit RegDataValidator(QObject *parent = nullptr);
    ~RegDataValidator() override;

    void setFs(const FsFullStatus &fs);
    void setOldReg(const RegData &oldReg);
    void setModel(const ModelData &model);

    const FsFullStatus &fs() const { return fs_; }
    const RegData &oldReg() const { return oldReg_; }
    const ModelData &model() const { return model_; }

    // The model, the registration number and INN, every field of the request, the reasons
    // of a re-registration and, for a fiscalised storage, the registration it belongs to.
    bool validate(const IncomingReg &reg);
    // validate; a failure emits error(code, message) and then errorText(message), a pass
    // emits success().
    void validateAndNotify(const IncomingReg &reg);

    // The texts, taxpayer numbers, additional parameter, modes and tax systems.
    bool checkFields(const IncomingReg &reg);
    // A fiscalised storage is re-registered only with a reason.
    bool checkReasons(const IncomingReg &reg);
    // The request keeps the registration number of the previous registration, and that
    // registration was made with this register.
    bool checkFsOwner(const IncomingReg &reg);

private:
    // A text rule: the label with the tag in place of %1, followed by the checker's reason.
    bool checkText(const QString &text, int maxLength, bool emptyAllowed, const QString &label,
                   quint16 tag);

    FsFullStatus fs_;
    RegData oldReg_;
    ModelData model_;
};

#endif // REGDATAVALIDATOR_H
