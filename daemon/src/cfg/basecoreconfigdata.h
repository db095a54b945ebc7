#ifndef BASECORECONFIGDATA_H
#define BASECORECONFIGDATA_H

#include "cfg/iserviceconfigdata.h"
#include "data/coreapiresult.h"
#include "data/coretransaction.h"

// A settings section that clients read and write through the service API (0x2025, 0x2026):
// builds the two requests and the answer from the section's own name and map form.
class BaseCoreConfigData : public IServiceConfigData
{
public:
    ~BaseCoreConfigData() override;

    // 0x2026 with {"section", "value"}, the cashier's credentials and a new uid.
    virtual CoreTransaction toWriteTransaction(const QString &login, const QString &password);
    // 0x2025 with {"section"}, the cashier's credentials and a new uid.
    virtual CoreTransaction toReadTransaction(const QString &login, const QString &password);
    // Result 0, no descr, data {"section", "value"}.
    virtual CoreApiResult toResult();

private:
    CoreTransaction transaction(CoreApiConst::RemoteCommand operation, const QString &login,
                                const QString &password, bool withValue) const;
};

#endif // BASECORECONFIGDATA_H
