/*
 * Opens a shift with the requisites in the form: the button chosen decides whether openCycle or
 * openCycleSilent gets the map. The handler drives the rest by signals, which lock the form, show
 * notices and errors, ask for a choice and pass documents on to the dialog's listeners. Only
 * cycleOpened closes the dialog from the handler's side, so a failed request leaves the typed
 * fields for another try.
 */
#include "widgets/cycleopendialog.h"

#include "handlers/reportscorehandler.h"
#include "ui_cycleopendialog.h"
#include "widgets/dialogsupport.h"
#include "widgets/screenfit.h"
#include "wrappers/cashboxstatuswrapper.h"
#include "wrappers/cycleopenincomingwrapper.h"
#include "wrappers/sessionwrapper.h"

CycleOpenDialog::CycleOpenDialog(QWidget *parent)
    : QDialog(parent),
      ui(new Ui::CycleOpenDialog),
      handler(new ReportsCoreHandler(this)),
      statusWrapper(new CashboxStatusWrapper(this))
{
    // Must come first: it creates the line edits whose pointers cashierFields() copies. It also
    // connects the on_..._released slots by object name, so a button renamed in the form loses its
    // slot without a compile error.
    ui->setupUi(this);
    screenfit::keepOnScreen(this);
    setWindowTitle(tr("Открытие смены"));
    connect(handler, &ReportsCoreHandler::showBusy, this, &CycleOpenDialog::showBusy);
    connect(handler, &ReportsCoreHandler::error, this, &CycleOpenDialog::onError);
    connect(handler, &ReportsCoreHandler::cycleOpened, this, &CycleOpenDialog::close);
    connect(handler, &ReportsCoreHandler::earlierDocumentMade, this, [this](const QString &text) {
        dialogsupport::showNotice(this, tr("Открытие смены"), text);
    });
    connect(handler, &ReportsCoreHandler::documentAsked, this,
            [this](const QString &text, const QString &goOn, const QString &stop) {
                handler->chooseDocument(
                    dialogsupport::askChoice(this, tr("Открытие смены"), text, goOn, stop));
            });
    connect(handler, &ReportsCoreHandler::documentNamed, this, &CycleOpenDialog::documentCreated);
    connect(handler, &ReportsCoreHandler::documentCreated, this, &CycleOpenDialog::documentCreated);
    fields_ = dialogsupport::cashierFields(ui);
    fields_.fill(handler->session()->cashier(), statusWrapper->status().regData());
    fields_.installValidators();
}

CycleOpenDialog::~CycleOpenDialog()
{
    delete ui;
}

void CycleOpenDialog::reject()
{
    // Escape and the window's close button both end here, so this one test holds the dialog open
    // in either case.
    if (!busy_)
        QDialog::reject();
}

void CycleOpenDialog::showBusy(bool busy)
{
    busy_ = busy;
    setDisabled(busy);
}

void CycleOpenDialog::onError(const QString &msg)
{
    dialogsupport::showError(this, tr("Открытие смены"), msg);
}

QVariantMap CycleOpenDialog::requestMap() const
{
    CycleOpenIncomingWrapper wrapper(nullptr);
    return fields_.requestMap(wrapper);
}

void CycleOpenDialog::on_tbPrint_released()
{
    handler->openCycle(requestMap());
}

void CycleOpenDialog::on_tbSilentPrint_released()
{
    handler->openCycleSilent(requestMap());
}
