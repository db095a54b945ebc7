/*
 * Drives one mailing of the logs. Pressing the button disables the dialog and hands the typed
 * comment to the helper, whose signals then move the progress bar and end the attempt: a
 * successful result accepts the dialog, an error enables it for another try.
 */
#include "widgets/logsdialog.h"

#include "logs/sendmailhelper.h"
#include "ui_logsdialog.h"
#include "widgets/screenfit.h"

#include <QMessageBox>

LogsDialog::LogsDialog(QWidget *parent)
    : QDialog(parent),
      ui(new Ui::LogsDialog),
      helper_(new SendMailHelper(this))
{
    ui->setupUi(this);
    screenfit::keepOnScreen(this);
    setWindowTitle(tr("Отправка логов"));
    const QString size = helper_->logsSize();
    ui->lbLogsSize->setText(QStringLiteral("Текущий размер логов: ")
                            + (size.isEmpty() ? QStringLiteral("нет данных") : size));
    connect(helper_, &SendMailHelper::progressRegion, ui->progressBar, &QProgressBar::setRange);
    connect(helper_, &SendMailHelper::progressValue, ui->progressBar, &QProgressBar::setValue);
    connect(helper_, &SendMailHelper::sendResult, this, &LogsDialog::onResult);
    connect(helper_, &SendMailHelper::error, this, &LogsDialog::onError);
}

LogsDialog::~LogsDialog()
{
    delete ui;
}

void LogsDialog::on_toolButton_released()
{
    // Disabled before the send begins, so that a second press cannot start another mail; onError
    // is the place that enables it again.
    setEnabled(false);
    helper_->sendMail(false, ui->plainTextEdit->document()->toPlainText());
}

void LogsDialog::onResult(bool success)
{
    if (success)
        accept();
}

void LogsDialog::onError(QString msg)
{
    setEnabled(true);
    QMessageBox::critical(this, tr("Отправка логов"), msg, QMessageBox::Ok, QMessageBox::NoButton);
}
