#include "widgets/cashopsdialog.h"

#include "data/cashstatusdata.h"
#include "handlers/reportscorehandler.h"
#include "handlers/uicashboxserviceapi.h"
#include "ui_cashopsdialog.h"
#include "utils/fixedmath.h"
#include "utils/fixnumber.h"
#include "widgets/dialogsupport.h"
#include "widgets/screenfit.h"
#include "wrappers/cashboxstatuswrapper.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QtConcurrent>

CashOpsDialog::CashOpsDialog(QWidget *parent)
    : QDialog(parent),
      ui(new Ui::CashOpsDialog),
      handler(new ReportsCoreHandler(this)),
      statusWrapper(new CashboxStatusWrapper(this))
{
    ui->setupUi(this);
    screenfit::keepOnScreen(this);
    setWindowTitle(tr("Операции с наличностью"));
    connect(statusWrapper, &CashboxStatusWrapper::statusChanged, this,
            &CashOpsDialog::statusChanged);
    connect(handler, &ReportsCoreHandler::showBusy, this, &CashOpsDialog::showBusy);
    connect(handler, &ReportsCoreHandler::error, this, &CashOpsDialog::onError);
    connect(handler, &ReportsCoreHandler::cashOpSuccess, this, &CashOpsDialog::close);
    connect(handler, &ReportsCoreHandler::earlierDocumentMade, this, [this](const QString &text) {
        dialogsupport::showNotice(this, tr("Операции с наличностью"), text);
    });
    connect(handler, &ReportsCoreHandler::documentAsked, this,
            [this](const QString &text, const QString &goOn, const QString &stop) {
                handler->chooseDocument(
                    dialogsupport::askChoice(this, tr("Операции с наличностью"), text, goOn, stop));
            });
    // Enter in the amount makes a cash in (its own handling below): "Внесение" is the button
    // drawn as the default. A button that has the focus is the default while it has it, and
    // Enter there presses that button.
    ui->pbIntroduction->setDefault(true);
    // Enter in the amount is taken before the field's own handling, which would put back the
    // last value in an emptied field.
    ui->dsbCash->installEventFilter(this);
    if (auto *edit = ui->dsbCash->findChild<QLineEdit *>()) {
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textEdited, this, [this]() { edited_ = true; });
        // Every text, also one the field does not take as a value (emptied).
        connect(edit, &QLineEdit::textChanged, this, &CashOpsDialog::updateButtons);
    }
    statusChanged();
    ui->dsbCash->setFocus(Qt::OtherFocusReason);
    // The status published when the read ends reaches the dialog through its wrapper.
    statusRead_ = QtConcurrent::run([]() {
        UiCashboxServiceApi api(nullptr);
        api.loadCashboxStatus(false);
    });
}

CashOpsDialog::~CashOpsDialog()
{
    // The status read is left to end on its own: it touches nothing of the dialog.
    delete ui;
}

void CashOpsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    ui->dsbCash->setFocus(Qt::OtherFocusReason);
    if (!edited_)
        ui->dsbCash->selectAll();
}

namespace {

bool isEnter(const QKeyEvent *event)
{
    return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
           && !(event->modifiers() & ~Qt::KeypadModifier);
}

} // namespace

bool CashOpsDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && isEnter(static_cast<QKeyEvent *>(event))) {
        enterPressed();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CashOpsDialog::enterPressed()
{
    if (!busy_ && hasSum())
        on_pbIntroduction_released();
}

bool CashOpsDialog::hasSum() const
{
    // An emptied field still holds its last value, which the cashier no longer sees.
    return !ui->dsbCash->cleanText().trimmed().isEmpty() && ui->dsbCash->hasAcceptableInput();
}

void CashOpsDialog::updateButtons()
{
    const bool sum = hasSum();
    ui->pbIntroduction->setEnabled(sum);
    ui->pbPayout->setEnabled(sum);
}

void CashOpsDialog::reject()
{
    if (!busy_)
        QDialog::reject();
}

void CashOpsDialog::statusChanged()
{
    const CashStatusData cash = CashboxStatusWrapper::status().cash();
    ui->textBrowser->setHtml(cash.toHtml().join(QLatin1Char('\n')));
    if (edited_)
        return;
    ui->dsbCash->setValue(cash.cash().toDouble());
    ui->dsbCash->selectAll();
    updateButtons();
}

void CashOpsDialog::onError(const QString &message)
{
    dialogsupport::showError(this, tr("Операции с наличностью"), message);
}

void CashOpsDialog::showBusy(bool busy)
{
    busy_ = busy;
    setDisabled(busy);
}

void CashOpsDialog::on_pbIntroduction_released()
{
    if (hasSum())
        handler->introduction(FixNumber(fixedmath::MONEY_MULTIPLIER, ui->dsbCash->value()));
}

void CashOpsDialog::on_pbPayout_released()
{
    if (hasSum())
        handler->payout(FixNumber(fixedmath::MONEY_MULTIPLIER, ui->dsbCash->value()));
}
