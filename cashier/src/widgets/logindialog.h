#ifndef LOGINDIALOG_H
#define LOGINDIALOG_H

#include <QDialog>

class CashboxStatusWrapper;
class LoginHandler;

namespace Ui {
class LoginDialog;
}

// The login at the program's start: the cashier picks a name from the daemon's list, types the
// password and logs in; the dialog accepts itself on a successful login. It also chooses the
// daemon: the address editor, the search and the reload of the list, and it shows the model
// of the connected register.
class LoginDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LoginDialog(QWidget *parent = nullptr);
    ~LoginDialog() override;

private slots:
    void onCashiersChanged();
    void showBusy(bool busy);
    void onError(const QString &msg);
    void on_tbConfig_released();
    void updateStatus();
    void on_tbReload_released();
    void on_tbSearch_released();
    void on_pbLogin_released();

private:
    // The focus in the password field, its text selected.
    void focusPassword();

    Ui::LoginDialog *ui;
    LoginHandler *handler_;
    CashboxStatusWrapper *status_;
};

#endif // LOGINDIALOG_H
