/*
 * Wraps the modal message boxes and moves requisites between line edits and a request wrapper. A
 * dialog takes the field pointers from its form, fills them, installs the validators and later
 * calls requestMap() for each request. The boxes block the caller until they are answered.
 */
#include "widgets/dialogsupport.h"

#include "data/cashier.h"
#include "data/regdata.h"
#include "utils/hexstringvalidator.h"
#include "utils/innvalidator.h"
#include "wrappers/baseworkincomingwrapper.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace dialogsupport {

namespace {

// The fiscalization dialog keeps its own constant of 64 for the same validator; change the two
// together.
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

bool askChoice(QWidget *parent, const QString &title, const QString &message,
               const QString &yesText, const QString &noText)
{
    // Both buttons must be in this set: button() returns null for one that is not, and the result
    // is used at once.
    QMessageBox box(QMessageBox::Question, title, message, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.button(QMessageBox::Yes)->setText(yesText);
    box.button(QMessageBox::No)->setText(noText);
    // Enter or Escape chooses the side that signs nothing.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

// Only the cashier pair may be null; the other fields are used unchecked.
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
    // setValidator() does not take ownership, so the field is made the parent and frees its
    // validator.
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
