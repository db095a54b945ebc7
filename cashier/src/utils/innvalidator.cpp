#include "utils/innvalidator.h"

#include "utils/inn.h"

InnValidator::InnValidator(QObject *parent)
    : QValidator(parent)
{}

InnValidator::~InnValidator() = default;

QValidator::State InnValidator::validate(QString &input, int &pos) const
{
    Q_UNUSED(pos)
    if (input.isEmpty())
        return Intermediate;
    bool ok = false;
    const qlonglong number = input.toLongLong(&ok, 10);
    if (!ok)
        return Invalid;
    // Written back with zeros to the input's length, the number must give the input itself: a
    // sign or blanks do not.
    if (QStringLiteral("%1").arg(number, int(input.size()), 10, QLatin1Char('0')) != input)
        return Invalid;
    if (Inn(input).isValid(false))
        return Acceptable;
    return input.size() == 12 ? Invalid : Intermediate;
}
