/*
 * Moves single register settings between the form and the register through FsWrapper. Read slots
 * change their widget only after a successful call and otherwise show an error box; write slots
 * take the widget's value as it stands and pass the outcome to report. Paper width and rounding
 * type travel as one-byte values under the same setting number, but through separate wrapper
 * calls. Without a wrapper, the slots that need the register return silently.
 */
#include "widgets/settingswidget.h"

#include "data/modeldata.h"
#include "fr/frwrapper.h"
#include "ui_settingswidget.h"

#include <QMessageBox>

namespace {

// Setting 1 of each kind: the paper width in millimetres, the rounding type.
const quint8 SETTING_NUMBER = 1;
// Also the dividing line when reading: a byte up to 60 selects item 0, a larger one item 1.
const quint8 NARROW_PAPER = 60;
const quint8 WIDE_PAPER = 80;

} // namespace

SettingsWidget::SettingsWidget(QWidget *parent)
    : QWidget(parent),
      ui(new Ui::SettingsWidget)
{
    ui->setupUi(this);
}

SettingsWidget::~SettingsWidget()
{
    delete ui;
}

void SettingsWidget::fail(const QString &title, const QString &text)
{
    QMessageBox::critical(this, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

// The box is modal, so this returns only when the user has closed it; the serial-number write
// relies on that.
void SettingsWidget::report(bool ok, const QString &title, const QString &failure)
{
    if (ok)
        QMessageBox::information(this, title, tr("Успешно!"), QMessageBox::Ok,
                                 QMessageBox::NoButton);
    else
        fail(title, failure);
}

void SettingsWidget::on_pbFromHost_released()
{
    // Fills only the edit field from the computer's clock; the register's clock changes when the
    // field is written to it.
    ui->dateTimeEdit->setDateTime(QDateTime::currentDateTime());
}

void SettingsWidget::on_pbFromCashbox_released()
{
    if (!fsWrapper_)
        return;
    QDateTime clock;
    if (fsWrapper_->readDt(clock) == fs::REP_OK)
        ui->dateTimeEdit->setDateTime(clock);
    else
        fail(tr("Чтение даты из ККТ"), tr("Ошибка чтения даты"));
}

void SettingsWidget::on_pbToCashbox_released()
{
    if (!fsWrapper_)
        return;
    report(fsWrapper_->writeDt(ui->dateTimeEdit->dateTime()) == fs::REP_OK, tr("Запись даты в ККТ"),
           tr("Ошибка записи даты"));
}

void SettingsWidget::on_pbReadSerial_released()
{
    if (!fsWrapper_)
        return;
    ModelData model;
    if (fsWrapper_->readModelData(model) == fs::REP_OK)
        ui->leSerial->setText(model.serial());
    else
        fail(tr("Чтение ЗН ККТ"), tr("Ошибка чтения ЗН ККТ"));
}

void SettingsWidget::on_pbWriteSerial_released()
{
    if (!fsWrapper_)
        return;
    // The wrapper call is evaluated as an argument of report, so the exchange and then the box
    // both fall between the two signals.
    emit busy();
    report(fsWrapper_->writeSerial(ui->leSerial->text()) == fs::REP_OK, tr("Запись ЗН ККТ"),
           tr("Ошибка записи ЗН ККТ"));
    emit iddle();
}

void SettingsWidget::on_pbReadPrinterSettings_released()
{
    if (!fsWrapper_)
        return;
    QByteArray value;
    // An empty value counts as a failed read, because at(0) below needs at least one byte.
    if (fsWrapper_->readPrinterSettings(SETTING_NUMBER, value) != fs::REP_OK || value.isEmpty()) {
        fail(tr("Чтение настроек печати из ККТ"), tr("Ошибка чтения настроек печати"));
        return;
    }
    // The cast to quint8 keeps bytes from 128 up from comparing as negative numbers. For example,
    // 58 selects item 0 and 80 selects item 1.
    ui->cbPaperWidth->setCurrentIndex(quint8(value.at(0)) > NARROW_PAPER ? 1 : 0);
}

void SettingsWidget::on_pbWritePrinterSettings_released()
{
    if (!fsWrapper_)
        return;
    // Only item 0 writes 60; any other index, including -1 for no selection, writes 80.
    const char width = char(ui->cbPaperWidth->currentIndex() == 0 ? NARROW_PAPER : WIDE_PAPER);
    report(fsWrapper_->writePrinterSettings(SETTING_NUMBER, QByteArray(1, width)) == fs::REP_OK,
           tr("Запись настроек печати в ККТ"), tr("Ошибка записи настроек печати"));
}

void SettingsWidget::on_pbReadFrSettings_released()
{
    if (!fsWrapper_)
        return;
    QByteArray value;
    // The length check protects at(0), as in the printer settings.
    if (fsWrapper_->readFrSettings(SETTING_NUMBER, value) != fs::REP_OK || value.isEmpty()) {
        fail(tr("Чтение настроек ФР"), tr("Ошибка чтения настроек ФР"));
        return;
    }
    // A value with no item leaves the box without a current item.
    const int index = quint8(value.at(0));
    // With three items, byte 2 selects the last one and byte 3 gives -1.
    ui->cbRoundType->setCurrentIndex(index < ui->cbRoundType->count() ? index : -1);
}

void SettingsWidget::on_pbWriteFrSettings_released()
{
    if (!fsWrapper_)
        return;
    // With nothing selected the index is -1, whose low byte FF lets the register judge.
    const char type = char(ui->cbRoundType->currentIndex() & 0xFF);
    report(fsWrapper_->writeFrSettings(SETTING_NUMBER, QByteArray(1, type)) == fs::REP_OK,
           tr("Запись настроек ФР"), tr("Ошибка записи настроек ФР"));
}
