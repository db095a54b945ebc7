/*
 * Judges a registration number while it is typed: number form and length come first, and only a
 * full-length text is checked against the stored serial number and INN.
 */
#include "utils/regnumbervalidator.h"

#include "data/regnumber.h"

namespace {

constexpr int REG_NUMBER_SIZE = 16;

} // namespace

RegNumberValidator::RegNumberValidator(QObject *parent)
    : QValidator(parent)
{}

RegNumberValidator::~RegNumberValidator() = default;

QValidator::State RegNumberValidator::validate(QString &input, int &pos) const
{
    Q_UNUSED(pos)
    if (input.isEmpty())
        return Intermediate;
    bool ok = false;
    // Only ok matters here. Sixteen digits stay far below the 64-bit limit of about 9.2e18, so a
    // full-length number cannot overflow.
    input.toLongLong(&ok, 10);
    if (!ok || input.size() > REG_NUMBER_SIZE)
        return Invalid;
    if (input.size() < REG_NUMBER_SIZE)
        return Intermediate;
    return RegNumber(input, serial_, inn_).isValid() ? Acceptable : Invalid;
}

void RegNumberValidator::setInn(const QString &inn)
{
    if (inn_ == inn)
        return;
    inn_ = inn;
    emit innChanged();
}

void RegNumberValidator::setSerial(const QString &serial)
{
    if (serial_ == serial)
        return;
    serial_ = serial;
    emit serialChanged();
}
