#ifndef MGMCLEARINGDIALOG_H
#define MGMCLEARINGDIALOG_H

#include <QDialog>

namespace Ui {
class MgmClearingDialog;
}
class AppRootHandler;

// Clears the debug fiscal storage after a red warning: one press of the clean button, no further
// question. Accepted when the daemon reports the clearing done; open for another try after a
// failure.
class MgmClearingDialog : public QDialog
{
    Q_OBJECT
public:
    explicit MgmClearingDialog(QWidget *parent);
    ~MgmClearingDialog() override;

    // While the clearing runs the dialog stays, to show how it ended.
    void reject() override;

private slots:
    void showBusy(bool busy);
    void onError(const QString &message);

private:
    Ui::MgmClearingDialog *ui = nullptr;
    AppRootHandler *handler = nullptr;
    bool busy_ = false;
};

#endif // MGMCLEARINGDIALOG_H
