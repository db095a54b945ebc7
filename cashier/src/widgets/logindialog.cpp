/*
 * Lets the cashier pick a name, type a password and log in, and closes with Accepted when the
 * handler reports success. The handler supplies the cashier list, whose entries travel as item
 * data in the combo box and come back at login. Busy and error signals disable or enable the
 * dialog and return the focus to the password. The register's address can be edited or searched
 * for here, and either way the cashier list is reloaded afterwards.
 */
#include "widgets/logindialog.h"

#include "client/cashboxconnectioncfg.h"
#include "handlers/loginhandler.h"
#include "ui_logindialog.h"
#include "utils/loghelpers.h"
#include "widgets/screenfit.h"
#include "widgets/searchcashboxdialog.h"
#include "wrappers/cashboxstatuswrapper.h"

#include <QDebug>
#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

LoginDialog::LoginDialog(QWidget *parent)
    : QDialog(parent),
      ui(new Ui::LoginDialog),
      handler_(new LoginHandler(this)),
      status_(new CashboxStatusWrapper(this))
{
    ui->setupUi(this);
    screenfit::keepOnScreen(this);
    // Logs true when the logo cannot be loaded from the resources, together with the entries of
    // the resource root.
    qWarning().noquote() << QIcon(QStringLiteral(":/icons/logo.png")).isNull()
                         << loglist(QDir(QStringLiteral(":/")).entryList());
    connect(handler_, &LoginHandler::cashiersModelChanged, this, &LoginDialog::onCashiersChanged);
    connect(handler_, &BaseCoreHandler::showBusy, this, &LoginDialog::showBusy);
    connect(handler_, &BaseCoreHandler::error, this, &LoginDialog::onError);
    // The main window's constructor waits for this Accepted before it sets up anything further.
    connect(handler_, &LoginHandler::loginned, this, &QDialog::accept);
    connect(status_, &CashboxStatusWrapper::statusChanged, this, &LoginDialog::updateStatus);
    // Push buttons in a dialog are auto-default, so Enter could otherwise press Close. The pointer
    // is null if the form has no such button.
    if (QPushButton *close = ui->buttonBox->button(QDialogButtonBox::Close))
        close->setAutoDefault(false);
    // The cashier types the password first: Enter then logs in with the chosen name.
    focusPassword();
}

LoginDialog::~LoginDialog()
{
    delete ui;
}

void LoginDialog::onCashiersChanged()
{
    // Cleared first, so that a reload replaces the names instead of adding them again.
    ui->cbCashier->clear();
    const QVariantList cashiers = handler_->cashiersModel();
    // The whole entry is stored under Qt::UserRole, the default role for item data;
    // on_pbLogin_released reads the login from there, as the box shows only the name.
    for (const QVariant &entry : cashiers)
        ui->cbCashier->addItem(entry.toMap().value(QStringLiteral("name")).toString(), entry);
}

void LoginDialog::showBusy(bool busy)
{
    setDisabled(busy);
    // Disabled, the dialog lost its focus: a list loaded or a log-in refused, the keys go back
    // to the password.
    if (!busy)
        focusPassword();
}

void LoginDialog::onError(const QString &msg)
{
    // An error can arrive while the dialog is still disabled, and a disabled field takes no focus,
    // so this must precede focusPassword.
    setEnabled(true);
    QMessageBox::critical(this, tr("Авторизация в ККТ"), msg, QMessageBox::Ok,
                          QMessageBox::NoButton);
    focusPassword();
}

void LoginDialog::focusPassword()
{
    // Selected, a refused password is typed over rather than sent again.
    ui->lePassword->selectAll();
    ui->lePassword->setFocus(Qt::OtherFocusReason);
}

void LoginDialog::on_tbConfig_released()
{
    QDialog dialog(this);
    // Both this object and the dialog are locals. The lambda below may hold a reference to it
    // because it runs inside exec(), while they exist.
    CashboxConnectionCfg cfg(nullptr);
    auto *hostLabel = new QLabel(tr("Адрес"), &dialog);
    auto *portLabel = new QLabel(tr("Порт"), &dialog);
    auto *host = new QLineEdit(cfg.cashboxHost(), &dialog);
    auto *port = new QSpinBox(&dialog);
    port->setMinimum(0);
    // The range matches quint16, so the cast on saving loses nothing.
    port->setMaximum(65535);
    port->setValue(cfg.cashboxPort());
    auto *layout = new QGridLayout;
    layout->addWidget(hostLabel, 0, 0);
    layout->addWidget(host, 0, 1);
    layout->addWidget(portLabel, 1, 0);
    layout->addWidget(port, 1, 1);
    auto *buttons = new QDialogButtonBox(&dialog);
    layout->addWidget(buttons, 2, 1, 1, 2);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    buttons->setStandardButtons(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    dialog.setLayout(layout);
    LoginHandler *handler = handler_;
    // Writes the settings only on Save; Cancel emits no accepted signal and leaves them as they
    // were.
    connect(
        &dialog, &QDialog::accepted, &dialog,
        [&cfg, host, port, handler]() {
            cfg.setCashboxHost(host->text());
            cfg.setCashboxPort(static_cast<quint16>(port->value()));
            // The timer is bound to the handler, not to the dialog, which may be gone when it
            // fires. The reload starts from the event loop with the new address already stored.
            QTimer::singleShot(20, handler, &LoginHandler::reloadCashiers);
        },
        Qt::DirectConnection);
    dialog.exec();
}

void LoginDialog::updateStatus()
{
    // Without a valid model the label is cleared, so the name of a register reached earlier does
    // not stay on view.
    const ModelData model = CashboxStatusWrapper::status().modelData();
    // The title part of the model's page (name, serial number, version), without its head.
    if (model.isValid())
        ui->label->setText(model.toHtml(false));
    else
        ui->label->clear();
}

void LoginDialog::on_tbReload_released()
{
    handler_->reloadCashiers();
}

void LoginDialog::on_tbSearch_released()
{
    SearchCashboxDialog dialog(this);
    // A cancelled search leaves the cashier list untouched.
    if (dialog.exec() == QDialog::Accepted)
        handler_->reloadCashiers();
}

void LoginDialog::on_pbLogin_released()
{
    // With an empty box currentData is an invalid variant, the map is empty, and the handler
    // receives an empty login.
    const QVariantMap entry = ui->cbCashier->currentData(Qt::UserRole).toMap();
    handler_->login(entry.value(QStringLiteral("login")).toString(), ui->lePassword->text());
}
