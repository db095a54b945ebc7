/*
 * Prints archived documents by number and records cash deposits and payouts through the shared
 * FsWrapper. The index of the report type box drives two things that have to agree: the label and
 * range of the number box, and the wrapper call made on printing. The slots are connected by name
 * in setupUi, and without a wrapper the three buttons do nothing. Success is silent here; a failed
 * call opens a critical box.
 */
#include "widgets/reportswidget.h"

#include "fr/frwrapper.h"
#include "ui_reportswidget.h"
#include "utils/fixnumber.h"

#include <QMessageBox>

namespace {

const int DOCUMENT_MAXIMUM = 300000;
const int REGISTRATION_MAXIMUM = 72;
// Items from this index on, 3 and 4 in the print switch, take a registration number instead of a
// document number.
const int FIRST_REGISTRATION_KIND = 3;
const quint32 KOPECKS = 100;

} // namespace

ReportsWidget::ReportsWidget(QWidget *parent)
    : QWidget(parent),
      ui(new Ui::ReportsWidget)
{
    ui->setupUi(this);
}

ReportsWidget::~ReportsWidget()
{
    delete ui;
}

void ReportsWidget::on_cbReportType_currentIndexChanged(int index)
{
    const bool registration = index >= FIRST_REGISTRATION_KIND;
    ui->lDocNumber->setText(registration ? tr("Порядковый номер") : tr("Номер документа"));
    // Lowering the maximum also clamps the value already entered: 500 becomes 72 on a change to a
    // registration type. The limit keeps the later quint8 casts lossless.
    ui->sbDocNumber->setMaximum(registration ? REGISTRATION_MAXIMUM : DOCUMENT_MAXIMUM);
}

void ReportsWidget::on_pbPrint_released()
{
    if (!fsWrapper_)
        return;
    const int n = ui->sbDocNumber->value();
    PFsArchiveReportBase doc;
    QSharedPointer<OfdTicketInfo> ticket;
    fs::RepCode code = fs::REP_OK;
    QString text;
    switch (ui->cbReportType->currentIndex()) {
    case 0:
        code = fsWrapper_->findDocument(qint32(n), doc, QStringList(), true);
        text = tr(" Ошибка печати документа по номеру");
        break;
    case 1:
        code = fsWrapper_->getOfdTicket(qint32(n), ticket, true);
        text = tr(" Ошибка печати квитанции по номеру документа");
        break;
    case 2:
        code = fsWrapper_->printFsDocument(qint32(n));
        text = tr(" Ошибка печати документа в TLV формате по номеру");
        break;
    case 3:
        code = fsWrapper_->findRegDocument(quint8(n), doc, QStringList(), true);
        text = tr(" Ошибка печати документа регистрации / перерегистрации по порядковому номеру");
        break;
    case 4:
        code = fsWrapper_->printFsRegDocument(quint8(n));
        text = tr(" Ошибка печати документа регистрации / перерегистрации в TLV формате по "
                  "порядковому номеру");
        break;
    // An index without a case, such as -1 for no selection, prints nothing and shows no box.
    default:
        return;
    }
    if (code != fs::REP_OK)
        QMessageBox::critical(this, tr("Печать Отчета"), text, QMessageBox::Ok);
}

void ReportsWidget::on_pbIntroduction_released()
{
    if (!fsWrapper_)
        return;
    if (fsWrapper_->cashIn(FixNumber(KOPECKS, ui->dsbAmount->value())) != fs::REP_OK)
        QMessageBox::critical(this, tr("Внесение"), tr("Ошибка Внесения"), QMessageBox::Ok);
}

void ReportsWidget::on_pbPayout_released()
{
    if (!fsWrapper_)
        return;
    // Deposit and payout read the same amount box.
    if (fsWrapper_->cashOut(FixNumber(KOPECKS, ui->dsbAmount->value())) != fs::REP_OK)
        QMessageBox::critical(this, tr("Выплата"), tr("Ошибка выплаты"), QMessageBox::Ok);
}
