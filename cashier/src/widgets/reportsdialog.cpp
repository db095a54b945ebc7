/*
 * Sends the chosen kind and number to a ReportsCoreHandler and turns the map it answers with into
 * HTML. Reload and print share one path, send(), and differ only in the silent flag. Each kind has
 * its own success signal and slot, which logs the map, builds a document object from it and hands
 * the HTML to showHtml(). The order of the kind box rows must match EKind, because the row index
 * selects both the number's range and the request.
 */
#include "widgets/reportsdialog.h"

#include "docs/basedoc.h"
#include "handlers/reportscorehandler.h"
#include "ui_reportsdialog.h"
#include "utils/fsarchivereportbase.h"
#include "utils/loghelpers.h"
#include "utils/logsafe.h"
#include "widgets/dialogsupport.h"
#include "widgets/screenfit.h"
#include "wrappers/cashboxstatuswrapper.h"

#include <QDebug>

namespace {

// The HTML of the fiscal document that a TLV answer describes; empty when no document comes
// out of the map.
QString fiscalDocHtml(const QVariantMap &map)
{
    const QSharedPointer<BaseDoc> doc = BaseDoc::createDocFromMap(map, nullptr);
    return doc ? doc->toHtml() : QString();
}

} // namespace

ReportsDialog::ReportsDialog(QWidget *parent)
    : QDialog(parent),
      ui(new Ui::ReportsDialog),
      handler(new ReportsCoreHandler(this)),
      statusWrapper(new CashboxStatusWrapper(this))
{
    ui->setupUi(this);
    screenfit::keepOnScreen(this);
    setWindowTitle(tr("Отчеты из ФН"));
    connect(ui->cbReportType, &QComboBox::currentIndexChanged, this,
            &ReportsDialog::reportTypeChanged);
    connect(statusWrapper, &CashboxStatusWrapper::statusChanged, this,
            &ReportsDialog::statusChanged);
    connect(handler, &ReportsCoreHandler::showBusy, this, &ReportsDialog::showBusy);
    connect(handler, &ReportsCoreHandler::error, this, &ReportsDialog::onError);
    connect(handler, &ReportsCoreHandler::findDocSuccess, this, &ReportsDialog::onFindDocSuccess);
    connect(handler, &ReportsCoreHandler::ofdTicketSuccess, this,
            &ReportsDialog::onOfdTicketSuccess);
    connect(handler, &ReportsCoreHandler::tlvDocSuccess, this, &ReportsDialog::onTlvDocSuccess);
    connect(handler, &ReportsCoreHandler::regDocFromFsSuccess, this,
            &ReportsDialog::onRegDocFromFsSuccess);
    connect(handler, &ReportsCoreHandler::regTlvDocFromFsSuccess, this,
            &ReportsDialog::onRegTlvDocFromFsSuccess);
    // The kind box was filled before its signal was connected, so the label and the number's range
    // are set here for the row it starts on.
    reportTypeChanged(ui->cbReportType->currentIndex());
}

ReportsDialog::~ReportsDialog()
{
    // The handler and the status wrapper are children of the dialog and go with it; the ui object
    // is no QObject and needs its own delete.
    delete ui;
}

void ReportsDialog::reject()
{
    // QDialog also routes closing the window through reject(), so this one check covers that as
    // well as Escape.
    if (!busy_)
        QDialog::reject();
}

void ReportsDialog::statusChanged() {}

void ReportsDialog::reportTypeChanged(int index)
{
    // An empty kind box reports -1.
    if (index < KindFindDoc || index > KindRegTlvDoc)
        return;
    const FsFullStatus fs = CashboxStatusWrapper::status().fs();
    int last = 0;
    // Relies on the order of EKind: kinds 0 to 2 take a document number, 3 and 4 a registration's
    // ordinal number. A new kind has to be placed on the matching side.
    if (index <= KindTlvDoc) {
        ui->lParamName->setText(tr("Номер ФД"));
        last = int(fs.status().lastFd());
    } else {
        ui->lParamName->setText(tr("Номер по порядку"));
        last = int(fs.lifeTime().regsCount());
    }
    // With nothing in the storage the range collapses to 0, which a request then sends.
    ui->sbReportParam->setMinimum(1);
    ui->sbReportParam->setMaximum(last);
    // Starts at the newest entry: with 3 registrations the range is 1 to 3 and the value 3.
    ui->sbReportParam->setValue(last);
}

void ReportsDialog::send(bool silent)
{
    // Cleared before the request, so an error or an answer that yields no document leaves an empty
    // area and not the previous report.
    ui->textBrowser->clear();
    const int index = ui->cbReportType->currentIndex();
    const qint32 number = ui->sbReportParam->value();
    switch (index) {
    case KindFindDoc:
        handler->findDoc(number, silent);
        break;
    case KindOfdTicket:
        handler->ofdTicket(number, silent);
        break;
    case KindTlvDoc:
        handler->tlvDoc(number, silent);
        break;
    case KindRegDoc:
        handler->regDocFromFs(number, silent);
        break;
    case KindRegTlvDoc:
        handler->regTlvDocFromFs(number, silent);
        break;
    default:
        break;
    }
}

void ReportsDialog::on_tbReload_released()
{
    send(true);
}

void ReportsDialog::on_tbPrint_released()
{
    send(false);
}

void ReportsDialog::onError(const QString &message)
{
    dialogsupport::showError(this, tr("Печать отчета"), message);
}

void ReportsDialog::showBusy(bool busy)
{
    busy_ = busy;
    // Disabling the dialog blocks its buttons, so they cannot start a second request; busy_ is
    // kept besides for reject(), which a disabled window can still reach.
    setDisabled(busy);
}

void ReportsDialog::logAnswer(const char *kind, const QVariantMap &map)
{
    qWarning().noquote() << kind << logvariant(logSafeInput(map));
}

void ReportsDialog::showHtml(const QString &html)
{
    if (html.isEmpty())
        return;
    const QStringList lines = html.split(QLatin1Char('\n'));
    for (const QString &line : lines)
        qWarning().noquote() << line;
    ui->textBrowser->setHtml(html);
}

void ReportsDialog::onFindDocSuccess(const QVariantMap &map)
{
    logAnswer("findDoc", map);
    const PFsArchiveReportBase doc = FsArchiveReportBase::createFromMap(map);
    if (doc)
        showHtml(doc->toHtml());
}

void ReportsDialog::onOfdTicketSuccess(const QVariantMap &map)
{
    logAnswer("ofdTicket", map);
    OfdTicketInfo ticket;
    ticket.fromMap(map);
    showHtml(ticket.toHtml());
}

void ReportsDialog::onTlvDocSuccess(const QVariantMap &map)
{
    logAnswer("tlvDoc", map);
    showHtml(fiscalDocHtml(map));
}

void ReportsDialog::onRegDocFromFsSuccess(const QVariantMap &map)
{
    logAnswer("regDocFromFs", map);
    const PFsArchiveReportBase doc = FsArchiveReportBase::createRegDocument(map);
    if (doc)
        showHtml(doc->toHtml());
}

void ReportsDialog::onRegTlvDocFromFsSuccess(const QVariantMap &map)
{
    logAnswer("regTlvDocFromFs", map);
    // Both TLV kinds are rendered the same way; they differ only in the request and its number.
    showHtml(fiscalDocHtml(map));
}
