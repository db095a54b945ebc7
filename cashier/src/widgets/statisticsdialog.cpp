/*
 * Shows counters first and a report's HTML later, in the same text browser. The constructor wires
 * the handler's signals and queues one counter request; isCycle chooses that request, the title
 * and the report to print. The handler's busy signal disables the dialog and blocks reject() until
 * it is withdrawn.
 */
#include "widgets/statisticsdialog.h"

#include "fs/fscounters.h"
#include "handlers/reportscorehandler.h"
#include "ui_statisticsdialog.h"
#include "widgets/dialogsupport.h"
#include "widgets/screenfit.h"

#include <QTimer>

namespace {

// The counters are asked for once exec() runs the event loop.
constexpr int COUNTERS_DELAY_MS = 50;

} // namespace

StatisticsDialog::StatisticsDialog(bool isCycle, QWidget *parent)
    : QDialog(parent),
      ui(new Ui::StatisticsDialog),
      handler(new ReportsCoreHandler(this)),
      isCycle(isCycle)
{
    ui->setupUi(this);
    screenfit::keepOnScreen(this);
    setWindowTitle(title());
    connect(handler, &ReportsCoreHandler::showBusy, this, &StatisticsDialog::showBusy);
    connect(handler, &ReportsCoreHandler::error, this, &StatisticsDialog::onError);
    connect(handler, &ReportsCoreHandler::xReportSuccess, this, &StatisticsDialog::onReportSuccess);
    // The handler as the context: a dialog destroyed before the timer fires asks nothing.
    if (isCycle)
        QTimer::singleShot(COUNTERS_DELAY_MS, handler, &ReportsCoreHandler::getCycleCounters);
    else
        QTimer::singleShot(COUNTERS_DELAY_MS, handler, &ReportsCoreHandler::getFsCounters);
    // Connected after the timer is set, yet in time: it can fire only once control is back in an
    // event loop.
    connect(handler, &ReportsCoreHandler::cycleCountersLoaded, this,
            &StatisticsDialog::updateCounters);
    connect(handler, &ReportsCoreHandler::fsCountersLoaded, this,
            &StatisticsDialog::updateCounters);
}

StatisticsDialog::~StatisticsDialog()
{
    delete ui;
}

QString StatisticsDialog::title() const
{
    return isCycle ? tr("Статистика за смену?") : tr("Статистика по ФН");
}

void StatisticsDialog::reject()
{
    // Escape and the window's close button both lead to reject() in QDialog, and the close button
    // still works on a disabled dialog, hence the flag besides setDisabled().
    if (!busy_)
        QDialog::reject();
}

void StatisticsDialog::onError(const QString &message)
{
    dialogsupport::showError(this, title(), message);
}

void StatisticsDialog::showBusy(bool busy)
{
    busy_ = busy;
    setDisabled(busy);
}

void StatisticsDialog::onReportSuccess(const QString &html)
{
    ui->textBrowser->setHtml(html);
    emit htmlReportCreated(html);
}

// Serves both counter signals: FsCounters parses either map and renders it, replacing the
// browser's whole content.
void StatisticsDialog::updateCounters(const QVariantMap &counters)
{
    FsCounters record;
    record.parseMap(counters);
    ui->textBrowser->setHtml(record.toHtml());
}

void StatisticsDialog::on_tbPrint_released()
{
    const bool brief = ui->cbBrief->isChecked();
    if (isCycle)
        handler->xReport(brief);
    else
        handler->fsReport(brief);
}
