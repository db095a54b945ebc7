#ifndef LOGSDIALOG_H
#define LOGSDIALOG_H

#include <QDialog>

class SendMailHelper;

namespace Ui {
class LogsDialog;
}

// Mails the program's and the daemon's logs to support with the cashier's comment: shows how
// large the logs are, follows the mail's progress, closes itself when the mail has gone and
// shows the error when it has not.
class LogsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LogsDialog(QWidget *parent = nullptr);
    ~LogsDialog() override;

private slots:
    void on_toolButton_released();
    void onResult(bool success);
    void onError(QString msg);

private:
    Ui::LogsDialog *ui;
    SendMailHelper *helper_;
};

#endif // LOGSDIALOG_H
