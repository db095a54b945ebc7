/*
 * Moves connection settings between three groups of fields and a wrapper that talks to the daemon.
 * Values reach the fields through onReloaded and go back in save, except the INN, which is passed
 * to the wrapper at each edit. The wrapper's busy signal locks the dialog and blocks closing until
 * the request has ended.
 */
#include "widgets/ofdsettingsdialog.h"

#include "ui_ofdsettingsdialog.h"
#include "utils/innvalidator.h"
#include "widgets/screenfit.h"
#include "wrappers/ofdsettingswrapper.h"

#include <QCloseEvent>
#include <QMessageBox>

OfdSettingsDialog::OfdSettingsDialog(QWidget *parent)
    : QDialog(parent),
      ui(new Ui::OfdSettingsDialog)
{
    // The wrapper asks the daemon for the settings on its own, a moment after it is made.
    wrapper = new OfdSettingsWrapper(this);
    ui->setupUi(this);
    screenfit::keepOnScreen(this);
    // The validator is a child of the field and is deleted with it.
    ui->leOfdInn->setValidator(new InnValidator(ui->leOfdInn));

    connect(wrapper, &OfdSettingsWrapper::showBusy, this, &OfdSettingsDialog::showBusy);
    connect(wrapper, &OfdSettingsWrapper::error, this, &OfdSettingsDialog::onError);
    connect(wrapper, &OfdSettingsWrapper::reloaded, this, &OfdSettingsDialog::onReloaded);
    connect(ui->tbReload, &QToolButton::released, wrapper, &OfdSettingsWrapper::reload);
    connect(wrapper, &OfdSettingsWrapper::success, this, &OfdSettingsDialog::onSuccess);
    connect(ui->tbApply, &QToolButton::released, this, &OfdSettingsDialog::save);
    // The INN follows every change of the text, typed or set by code, because save does not read
    // this field.
    connect(ui->leOfdInn, &QLineEdit::textChanged, this, &OfdSettingsDialog::onInnEdited);
    connect(ui->leOfdInn, &QLineEdit::editingFinished, this, &OfdSettingsDialog::onInnEdited);
    connect(ui->tbDefaults, &QToolButton::released, this, &OfdSettingsDialog::reset);
}

OfdSettingsDialog::~OfdSettingsDialog()
{
    delete ui;
}

QString OfdSettingsDialog::boxTitle() const
{
    return tr("Настройка связи с ОФД");
}

void OfdSettingsDialog::onError(const QString &message)
{
    QMessageBox::critical(this, boxTitle(), message, QMessageBox::Ok, QMessageBox::NoButton);
}

void OfdSettingsDialog::showBusy(bool busy)
{
    // The flag is kept beside the disabled state because a disabled dialog can still be asked to
    // close; reject and closeEvent test it.
    busy_ = busy;
    setDisabled(busy);
}

void OfdSettingsDialog::onReloaded()
{
    // The field already holds what it is given back after an edit, so this raises no edit.
    ui->leOfdInn->setText(wrapper->inn());
    ui->gbOfd->setHost(wrapper->address());
    ui->gbOfd->setPort(wrapper->port());
    ui->gbOfd->setTimeout(static_cast<int>(wrapper->queryInterval()));
    ui->gbOism->setHost(wrapper->labelsAddress());
    ui->gbOism->setPort(wrapper->labelsPort());
    ui->gbOism->setTimeout(wrapper->testTimeout());
    ui->gbOkp->setHost(wrapper->keysAddress());
    ui->gbOkp->setPort(wrapper->keysPort());
    ui->gbOkp->setTimeout(wrapper->keysTimeout());
}

void OfdSettingsDialog::onSuccess()
{
    // The fields are filled again before the message, so the cashier sees the wrapper's values
    // behind it.
    onReloaded();
    QMessageBox::information(this, boxTitle(), tr("Успешно!"), QMessageBox::Ok);
}

void OfdSettingsDialog::save()
{
    // The INN is already the wrapper's, from the last edit of its field.
    wrapper->setAddress(ui->gbOfd->host());
    // Ports are narrowed to 16 bits, which holds 0 to 65535.
    wrapper->setPort(static_cast<quint16>(ui->gbOfd->port()));
    wrapper->setQueryInterval(static_cast<uint>(ui->gbOfd->timeout()));
    wrapper->setLabelsAddress(ui->gbOism->host());
    wrapper->setLabelsPort(static_cast<quint16>(ui->gbOism->port()));
    wrapper->setTestTimeout(ui->gbOism->timeout());
    wrapper->setKeysAddress(ui->gbOkp->host());
    wrapper->setKeysPort(static_cast<quint16>(ui->gbOkp->port()));
    wrapper->setKeysTimeout(ui->gbOkp->timeout());
    wrapper->save();
}

void OfdSettingsDialog::onInnEdited()
{
    wrapper->setInn(ui->leOfdInn->text());
}

void OfdSettingsDialog::reset()
{
    // An empty INN brings the defaults; the INN given back brings a known operator's row.
    const QString inn = ui->leOfdInn->text();
    // The field's text is already held in a local: if the wrapper answers this call with reloaded,
    // onReloaded overwrites the field with the wrapper's INN.
    wrapper->setInn(QString());
    wrapper->setInn(inn);
}

void OfdSettingsDialog::reject()
{
    if (busy_)
        return;
    QDialog::reject();
}

void OfdSettingsDialog::closeEvent(QCloseEvent *event)
{
    // The window's close button is refused here, before QDialog's handler; Escape goes to reject
    // directly, so both need the test.
    if (busy_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
