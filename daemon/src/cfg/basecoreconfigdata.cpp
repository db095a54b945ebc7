/*
 * Turns a settings section into the requests that write or read it and into the answer that
 * carries it. Both requests come from one private builder and differ in operation and in whether
 * the values go along. Name and values are taken from the section's virtual methods, so a derived
 * class supplies only those.
 */
#include "cfg/basecoreconfigdata.h"

namespace {

const QString KEY_SECTION = QStringLiteral("section");
const QString KEY_VALUE = QStringLiteral("value");

} // namespace

BaseCoreConfigData::~BaseCoreConfigData() = default;

CoreTransaction BaseCoreConfigData::toWriteTransaction(const QString &login,
                                                       const QString &password)
{
    return transaction(CoreApiConst::OpWriteSettings, login, password, true);
}

CoreTransaction BaseCoreConfigData::toReadTransaction(const QString &login, const QString &password)
{
    return transaction(CoreApiConst::OpReadSettings, login, password, false);
}

CoreApiResult BaseCoreConfigData::toResult()
{
    QVariantMap data;
    data.insert(KEY_SECTION, sectionName());
    data.insert(KEY_VALUE, toMap());
    return CoreApiResult(CoreApiConst::Ok, QString(), data);
}

CoreTransaction BaseCoreConfigData::transaction(CoreApiConst::RemoteCommand operation,
                                                const QString &login, const QString &password,
                                                bool withValue) const
{
    CoreTransaction result;
    result.setCashierLogin(login);
    result.setCashierPassword(password);
    result.setOperation(operation);
    QVariantMap params;
    params.insert(KEY_SECTION, sectionName());
    // The values are those held at this moment; later changes to the section do not reach the
    // request.
    if (withValue)
        params.insert(KEY_VALUE, toMap());
    result.setParams(params);
    result.genUid();
    return result;
}
