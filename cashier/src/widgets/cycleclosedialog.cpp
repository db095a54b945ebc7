/*
 * Closes a shift from a form that also shows counters: a short timer asks the handler for them,
 * and the map that comes back is parsed and rendered as HTML. Each of the two buttons packs the
 * requisites anew and starts its own handler call. The handler may put a question through
 * documentAsked, and the answer returns to it by chooseDocument. An error leaves the dialog open
 * for another try, while cycleClosed closes it.
 */
#include "widgets/cycleclosedialog.h"

#include "fs/fscounters.h"
#include "handlers/reportscorehandler.h"
#include "ui_cycleclosedialog.h"
#include "widgets/dialogsupport.h"
#include "widgets/screenfit.h"
#include "wrappers/cashboxstatuswrapper.h"
#include "wrappers/cyclecloseincomingwrapper.h"
#include "wrappers/sessionwrapper.h"

#include <QTimer>

namespace {

// The counters are asked for once exec() runs the event loop.
constexpr int COUNTERS_DELAY_MS = 50;

} // namespace

CycleCloseDialog::CycleCloseDialog(QWidget *parent)
    : QDialog(parent),
      ui(new Ui::CycleCloseDialog),
      handler(new ReportsCoreHandler(this)),
      statusWrapper(new CashboxStatusWrapper(this))
{
    ui->setupUi(this);
    screenfit::keepOnScreen(this);
    setWindowTitle(tr("Закрытие смены"));
    connect(handler, &ReportsCoreHandler::cycleCountersLoaded, this,
            &CycleCloseDialog::updateCounters);
    connect(handler, &ReportsCoreHandler::showBusy, this, &CycleCloseDialog::showBusy);
    connect(handler, &ReportsCoreHandler::error, this, &CycleCloseDialog::onError);
    connect(handler, &ReportsCoreHandler::cycleClosed, this, &CycleCloseDialog::close);
    connect(handler, &ReportsCoreHandler::earlierDocumentMade, this, [this](const QString &text) {
        dialogsupport::showNotice(this, tr("Закрытие смены"), text);
    });
    // askChoice() blocks in an event loop of its own, and its result goes back to the handler:
    // true for the goOn button, false for the stop button or Escape.
    connect(handler, &ReportsCoreHandler::documentAsked, this,
            [this](const QString &text, const QString &goOn, const QString &stop) {
                handler->chooseDocument(
                    dialogsupport::askChoice(this, tr("Закрытие смены"), text, goOn, stop));
            });
    // A named document and a created one leave through the same signal, so a listener cannot tell
    // them apart by the signal alone.
    connect(handler, &ReportsCoreHandler::documentNamed, this, &CycleCloseDialog::documentCreated);
    connect(handler, &ReportsCoreHandler::documentCreated, this,
            &CycleCloseDialog::documentCreated);
    // The handler as the context: a dialog destroyed before the timer fires asks nothing.
    QTimer::singleShot(COUNTERS_DELAY_MS, handler, &ReportsCoreHandler::getCycleCounters);
    fields_ = dialogsupport::cashierFields(ui);
    fields_.fill(handler->session()->cashier(), statusWrapper->status().regData());
    fields_.installValidators();
}

CycleCloseDialog::~CycleCloseDialog()
{
    delete ui;
}

void CycleCloseDialog::reject()
{
    if (!busy_)
        QDialog::reject();
}

void CycleCloseDialog::showBusy(bool busy)
{
    busy_ = busy;
    setDisabled(busy);
}

void CycleCloseDialog::onError(const QString &msg)
{
    dialogsupport::showError(this, tr("Закрытие смены"), msg);
}

QVariantMap CycleCloseDialog::requestMap() const
{
    // Built for each press, so no value of an earlier attempt can stay in the map. It lives on the
    // stack and needs no parent.
    CycleCloseIncomingWrapper wrapper(nullptr);
    return fields_.requestMap(wrapper);
}

void CycleCloseDialog::updateCounters(const QVariantMap &data)
{
    FsCounters counters;
    counters.parseMap(data);
    ui->textBrowser->setHtml(counters.toHtml());
}

void CycleCloseDialog::on_tbPrint_released()
{
    const bool brief = ui->cbBrief->isChecked();
    handler->closeCycle(requestMap(), brief);
}

void CycleCloseDialog::on_tbSilentPrint_released()
{
    const bool brief = ui->cbBrief->isChecked();
    handler->closeCycleSilent(requestMap(), brief);
}
