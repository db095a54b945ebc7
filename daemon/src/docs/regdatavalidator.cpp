/*
 * Checks an incoming registration against the register's model, the state of its fiscal storage
 * and the previous registration. The three setters supply that context and have to run before
 * validate, which goes from the model to the registration number, the fields, the reasons and, for
 * a fiscalised storage, its owner. The first failed check records an error code and a text and
 * ends the run, so one call reports one problem. validateAndNotify wraps the same run and turns
 * its result into signals.
 */
#include "docs/regdatavalidator.h"

namespace {

// These numbers only go into the error texts, to tell the operator which requisite was refused; no
// check depends on them.
constexpr quint16 TAG_ADDRESS = 1009;
constexpr quint16 TAG_OFD_INN = 1017;
constexpr quint16 TAG_CASHIER = 1021;
constexpr quint16 TAG_BOX_ID = 1036;
constexpr quint16 TAG_OFD_NAME = 1046;
constexpr quint16 TAG_OWNER_NAME = 1048;
constexpr quint16 TAG_FTS_SITE = 1060;
constexpr quint16 TAG_EMAIL = 1117;
constexpr quint16 TAG_PLACE = 1187;

constexpr int MAX_ADDRESS = 256;
constexpr int MAX_CASHIER = 64;
constexpr int MAX_BOX_ID = 20;
constexpr int MAX_OFD_NAME = 256;
constexpr int MAX_OWNER_NAME = 256;
constexpr int MAX_FTS_SITE = 256;
constexpr int MAX_EMAIL = 64;
constexpr int MAX_PLACE = 256;
constexpr int MAX_ADDITIONAL_PARAM = 32;
constexpr int MAX_ADDITIONAL_PARAM_DATA = 32;

// An e-mail of this exact text means that the register sends no receipts by e-mail.
const QString NO_EMAIL = QStringLiteral("none");

// Tax systems that a registration may no longer name.
constexpr qint32 FORBIDDEN_TAXES = 0x08 | 0x40 | 0x80;

} // namespace

RegDataValidator::RegDataValidator(QObject *parent)
    : BaseDataValidator(parent)
{}

RegDataValidator::~RegDataValidator() = default;

// The state decides whether reasons and the owner are checked at all, so set it again after the
// storage has been fiscalised or replaced.
void RegDataValidator::setFs(const FsFullStatus &fs)
{
    fs_ = fs;
}

// Read only when the storage is fiscalised; for a first registration it may stay unset.
void RegDataValidator::setOldReg(const RegData &oldReg)
{
    oldReg_ = oldReg;
}

void RegDataValidator::setModel(const ModelData &model)
{
    model_ = model;
}

bool RegDataValidator::validate(const IncomingReg &reg)
{
    // The previous error is overwritten here, not cleared: checkRegNumber clears it.
    if (!model_.isValid()) {
        return setError(CoreApiConst::ErrNoSerialNumber,
                        model_.serial().isEmpty() ? tr("Нет заводского номера")
                                                  : tr("Некорректные данные модели ККТ"));
    }
    // The number is checked together with the serial and the owner's INN, which is why the model
    // has to be proved valid first.
    if (!checkRegNumber(reg.regNumber(), model_.serial(), reg.ownerInn()))
        return false;
    if (!checkFields(reg) || !checkReasons(reg))
        return false;
    if (fs_.isFiscalized() && !checkFsOwner(reg))
        return false;
    return true;
}

// Emits either success alone or error followed by errorText. The message is read anew for the
// second signal, so a directly connected slot of error that validates again would change what
// errorText carries.
void RegDataValidator::validateAndNotify(const IncomingReg &reg)
{
    if (validate(reg)) {
        emit success();
        return;
    }
    emit error(lastError(), lastErrorMsg());
    emit errorText(lastErrorMsg());
}

bool RegDataValidator::checkText(const QString &text, int maxLength, bool emptyAllowed,
                                 const QString &label, quint16 tag)
{
    QString reason;
    if (checkString(text, maxLength, false, emptyAllowed, &reason))
        return true;
    // The label's %1 becomes the tag and the reason from checkString follows it: for the address
    // the text starts with "Адрес расчетов (1009)".
    return setError(CoreApiConst::ErrBadTagValue, label.arg(tag) + reason);
}

bool RegDataValidator::checkFields(const IncomingReg &reg)
{
    // Offline mode relaxes the requisites that concern the OFD, the tax service's site and the
    // sender's e-mail: the same flag is passed as the permission for an empty value.
    const bool offline = reg.getOfflineMode();

    if (!checkText(reg.address(), MAX_ADDRESS, false, tr("Адрес расчетов (%1)"), TAG_ADDRESS))
        return false;
    if (!checkInn(reg.ofdInn(), offline)) {
        return setError(CoreApiConst::ErrBadTagValue,
                        tr("Некорректный ИНН ОФД (%1)").arg(TAG_OFD_INN));
    }
    // The cashier may be left empty only in automatic mode.
    if (!checkText(reg.cashier(), MAX_CASHIER, reg.getAutoMode(), tr("Кассир (%1)"), TAG_CASHIER))
        return false;
    if (!checkText(reg.boxId(), MAX_BOX_ID, true, tr("Номер автомата (%1)"), TAG_BOX_ID))
        return false;
    if (!checkText(reg.ofdName(), MAX_OFD_NAME, offline, tr("Наименование ОФД (%1)"),
                   TAG_OFD_NAME)) {
        return false;
    }
    if (!checkText(reg.ownerName(), MAX_OWNER_NAME, false, tr("Наименование пользователя (%1)"),
                   TAG_OWNER_NAME)) {
        return false;
    }
    if (!checkText(reg.ftsSite(), MAX_FTS_SITE, offline, tr("Адрес сайта ФНС (%1)"),
                   TAG_FTS_SITE)) {
        return false;
    }
    // The marker skips the e-mail check in either mode. The comparison is case-sensitive, so
    // "None" is checked as an ordinary address.
    if (reg.email() != NO_EMAIL) {
        QString reason;
        if (!checkEmail(reg.email(), MAX_EMAIL, offline, &reason)) {
            return setError(CoreApiConst::ErrBadTagValue,
                            tr("Адрес электронной почты отправителя чека (%1)").arg(TAG_EMAIL)
                                + reason);
        }
    }
    if (!checkText(reg.place(), MAX_PLACE, false, tr("Место расчетов (%1)"), TAG_PLACE))
        return false;
    if (!checkInn(reg.cashierInn(), true))
        return setError(CoreApiConst::ErrBadTagValue, tr("Некорректный ИНН кассира"));
    // Both limits are inclusive: a size of 32 passes, 33 fails, and empty values pass.
    if (reg.additionalParam().size() > MAX_ADDITIONAL_PARAM
        || reg.additionalParamData().size() > MAX_ADDITIONAL_PARAM_DATA) {
        return setError(CoreApiConst::ErrBadTagValue,
                        tr("Некорректный дополнительный параметр ОР"));
    }
    if (offline && reg.getEncriptionMode()) {
        return setError(CoreApiConst::ErrBadTagValue,
                        tr("В Автономном режиме ККТ не может использовать шифрование"));
    }
    // One forbidden bit is enough to refuse the whole set: taxes of 0x09 share 0x08 with the mask
    // and fail, while 0x05 shares nothing and passes.
    if ((reg.taxes() & FORBIDDEN_TAXES) != 0)
        return setError(CoreApiConst::ErrBadTagValue, tr("Заданы некорректные налоговые системы"));
    if (offline && (reg.extFlags().flags() & fdf::InternetOnly) != 0) {
        return setError(
            CoreApiConst::ErrBadTagValue,
            tr("Нельзя ККТ в автономном режиме использовать для расчетов всети интернет"));
    }
    return true;
}

bool RegDataValidator::checkReasons(const IncomingReg &reg)
{
    // A zero reason mask is accepted while the storage is not fiscalised, since that is a first
    // registration with nothing to change.
    if (fs_.isFiscalized() && reg.reasons().toInt() == 0)
        return setError(CoreApiConst::ErrBadTagValue, tr("Укажите причины перерегистрации"));
    return true;
}

bool RegDataValidator::checkFsOwner(const IncomingReg &reg)
{
    // A re-registration has to keep the registration number stored with the earlier one; the
    // message names that earlier number.
    if (reg.regNumber() != oldReg_.regNumber()) {
        return setError(CoreApiConst::ErrBadRegNumber,
                        tr("Некорректный РНМ. ККТ зарегистрирована с ") + oldReg_.regNumber());
    }
    // Compares the serial of the earlier registration with this register's own, so a storage
    // fiscalised in another register is refused even when the registration number matches.
    if (oldReg_.serial() != model_.serial()) {
        return setError(CoreApiConst::ErrFsOfOtherCashbox,
                        tr("Чужой фн. ФН был зарегистрирован на ККТ ") + oldReg_.serial());
    }
    return true;
}
