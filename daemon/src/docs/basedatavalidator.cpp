/*
 * Implements the checks that validators share. The static ones just return a verdict, while
 * checkRegNumber also records a code and a message through setError, which stay readable until the
 * next clearError or failure.
 */
#include "docs/basedatavalidator.h"

#include "data/regnumber.h"
#include "utils/formatutils.h"
#include "utils/inn.h"

BaseDataValidator::BaseDataValidator(QObject *parent)
    : QObject(parent)
{}

BaseDataValidator::~BaseDataValidator() = default;

void BaseDataValidator::clearError()
{
    lastError_ = CoreApiConst::Ok;
    lastErrorMsg_.clear();
}

// Returning false lets a check record its failure and leave in one statement.
bool BaseDataValidator::setError(CoreApiConst::ErrorCode code, const QString &message)
{
    lastError_ = code;
    lastErrorMsg_ = message;
    return false;
}

bool BaseDataValidator::checkInn(const QString &text, bool emptyAllowed)
{
    return Inn(text).isValid(emptyAllowed);
}

bool BaseDataValidator::checkString(const QString &text, int maxLength, bool exactLength,
                                    bool emptyAllowed, QString *error)
{
    QString reason;
    if (FormatUtils::checkString(text, maxLength, exactLength, emptyAllowed, reason))
        return true;
    // On success error keeps its old content, so the caller must go by the returned value.
    if (error)
        *error = reason;
    return false;
}

bool BaseDataValidator::checkEmail(const QString &text, int maxLength, bool emptyAllowed,
                                   QString *error)
{
    QString reason;
    if (FormatUtils::checkEmail(text, maxLength, emptyAllowed, reason))
        return true;
    if (error)
        *error = reason;
    return false;
}

bool BaseDataValidator::checkRegNumber(const QString &regNumber, const QString &serial,
                                       const QString &inn)
{
    clearError();
    // The INN is checked first because the registration number is verified against it: a bad INN
    // would otherwise be reported as a bad number.
    if (!checkInn(inn, false))
        return setError(CoreApiConst::ErrBadUserInn, tr("Некорректный ИНН пользователя"));
    if (!RegNumber(regNumber, serial, inn).isValid())
        return setError(CoreApiConst::ErrBadRegNumber, tr("Некорректный РНМ"));
    return true;
}
