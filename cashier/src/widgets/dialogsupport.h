#ifndef DIALOGSUPPORT_H
#define DIALOGSUPPORT_H

#include <QString>
#include <QVariantMap>

class BaseWorkIncomingWrapper;
class Cashier;
class QLineEdit;
class QWidget;
class RegData;

// What the cashier's operation dialogs share without a base class of their own.
namespace dialogsupport {

// The critical box of a failed request: the dialog's title, the daemon's text verbatim, the
// single button Ok and no default button. A box opened while its dialog is disabled still takes
// the cashier's Ok.
void showError(QWidget *parent, const QString &title, const QString &message);
// The information box of what the cashier is to know before the operation goes on (an earlier
// document made after all): the title, the text, the single button Ok.
void showNotice(QWidget *parent, const QString &title, const QString &message);
// The question box of a choice between going on (Yes, with yesText) and stopping (No, with
// noText, the default and Escape button): whether the cashier chose to go on.
bool askChoice(QWidget *parent, const QString &title, const QString &message,
               const QString &yesText, const QString &noText);

// The requisite fields of a shift-bound document; a form without the cashier rows leaves those
// two null.
struct WorkFields
{
    QLineEdit *cashier = nullptr;
    QLineEdit *cashierInn = nullptr;
    QLineEdit *address = nullptr;
    QLineEdit *place = nullptr;
    QLineEdit *additionalParam = nullptr;
    QLineEdit *additionalData = nullptr;

    // The initial texts, set before any validator (a field cuts a text past its maximum).
    void fill(const Cashier &cashier, const RegData &registration) const;
    // The hex validator on the value field, then the INN validator where the form has it.
    void installValidators() const;
    // The fields as typed, in the form's order, on the fresh wrapper, and its map.
    QVariantMap requestMap(BaseWorkIncomingWrapper &wrapper) const;
};

// The fields of a form with the cashier rows, and of one without them.
template<class Form>
WorkFields cashierFields(Form *form)
{
    return WorkFields{form->leCashier, form->leCashierInn,      form->leAddress,
                      form->lePlace,   form->leAdditionalParam, form->leAdditionalParamData};
}

template<class Form>
WorkFields placeFields(Form *form)
{
    return WorkFields{nullptr,
                      nullptr,
                      form->leAddress,
                      form->lePlace,
                      form->leAdditionalParam,
                      form->leAdditionalParamData};
}

} // namespace dialogsupport

#endif // DIALOGSUPPORT_H
