#include "widgets/dialogsupport.h"

#include "data/cashier.h"
#include "data/regdata.h"
#include "utils/hexstringvalidator.h"
#include "utils/innvalidator.h"
#include "wrappers/baseworkincomingwrapper.h"

#include <QLineEdit>
#include <QMessageBox>

namespace dialogsupport {

namespace {

constexpr int ADDITIONAL_DATA_MAX = 64;

} // namespace

void showError(QWidget *parent, const QString &title, const QString &message)
{
    QMessageBox::critical(parent, title, message, QMessageBox::Ok, QMessageBox::NoButton);
}

void showNotice(QWidget *parent, const QString &title, const QString &message)
{
    QMessageBox::information(parent, title, message, QMessageBox::Ok, QMessageBox::NoButton);
}

void WorkFields::fill(const Cashier &loggedIn, const RegData &registration) const
{
    if (cashier)
        cashier->setText(loggedIn.name());
    if (cashierInn)
        cashierInn->setText(loggedIn.inn());
    address->setText(registration.address());
    place->setText(registration.place());
}

void WorkFields::installValidators() const
{
    additionalData->setValidator(
        new HexStringValidator(ADDITIONAL_DATA_MAX, false, true, additionalData));
    if (cashierInn)
        cashierInn->setValidator(new InnValidator(cashierInn));
}

QVariantMap WorkFields::requestMap(BaseWorkIncomingWrapper &wrapper) const
{
    if (cashier)
        wrapper.setCashier(cashier->text());
    if (cashierInn)
        wrapper.setCashierInn(cashierInn->text());
    wrapper.setAddress(address->text());
    wrapper.setPlace(place->text());
    wrapper.setAdditionalParam(additionalParam->text());
    wrapper.setAdditionalData(additionalData->text());
    return wrapper.toMap();
}

} // namespace dialogsupport
