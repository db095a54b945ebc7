#ifndef BASEDATAVALIDATOR_H
#define BASEDATAVALIDATOR_H

#include "data/coreapiconst.h"

#include <QObject>
#include <QString>

// The base of the validators that gate an operation on request data: the code and the message
// of the last failed check, the signals that report the outcome, and the checks of taxpayer
// numbers, texts and registration numbers that the validators share.
class BaseDataValidator : public QObject
{
    Q_OBJECT

public:
    explicit BaseDataValidator(QObject *parent = nullptr);
    ~BaseDataValidator() override;

    CoreApiConst::ErrorCode lastError() const { return lastError_; }
    const QString &lastErrorMsg() const { return lastErrorMsg_; }
    // Code 0, an empty message.
    void clearError();

    // The text is a valid taxpayer number; an empty (or all-zero) one passes when emptyAllowed.
    static bool checkInn(const QString &text, bool emptyAllowed);
    // FormatUtils::checkString; on failure the reason (beginning with a blank) is written to
    // error when it is given.
    static bool checkString(const QString &text, int maxLength, bool exactLength, bool emptyAllowed,
                            QString *error);
    // FormatUtils::checkEmail, the reason written as by checkString.
    static bool checkEmail(const QString &text, int maxLength, bool emptyAllowed, QString *error);

    // Clears the error, then checks the user's INN (code 12) and that the registration number
    // belongs to the serial and the INN (code 13).
    bool checkRegNumber(const QString &regNumber, const QString &serial, const QString &inn);

signals:
    void errorText(QString msg);
    void error(CoreApiConst::ErrorCode code, QString txt);
    void success();

protected:
    // Stores the code and the message of a failed check; always false.
    bool setError(CoreApiConst::ErrorCode code, const QString &message);

private:
    CoreApiConst::ErrorCode lastError_ = CoreApiConst::Ok;
    QString lastErrorMsg_;
};

#endif // BASEDATAVALIDATOR_H
