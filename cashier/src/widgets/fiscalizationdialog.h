#ifndef FISCALIZATIONDIALOG_H
#define FISCALIZATIONDIALOG_H

#include <QDialog>
#include <QString>
#include <QVariantMap>

class CashboxStatusWrapper;
class FiscalizationHandler;
class IncomingRegWrapper;

namespace Ui {
class FiscalizationDialog;
}

// The registration of the register: a first registration, a registration with a new fiscal
// storage, or a re-registration. The form edits the working copy of the registration wrapper,
// which checks it; the handler prints a preview of it or sends it. The form is filled once, when
// the dialog is made.
class FiscalizationDialog : public QDialog
{
    Q_OBJECT
public:
    explicit FiscalizationDialog(QWidget *parent = nullptr);
    ~FiscalizationDialog() override;

signals:
    void documentCreated(const QVariantMap &document);

public slots:
    // Nothing closes the dialog while a request runs: a registration makes a fiscal document,
    // and its answer must reach the cashier.
    void reject() override;

private slots:
    void onUserInnChanged(const QString &text);
    void onOperationIndexChanged(int index);
    void onOfflineModeReleased();
    void onAutoReleased();
    void showBusy(bool busy);
    void onError(const QString &msg);
    void on_tbRnm_released();
    void on_pbFiscalize_released();
    void on_pbPreprint_released();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void connectFields();
    void fill();

    Ui::FiscalizationDialog *ui;
    CashboxStatusWrapper *status_ = nullptr;
    IncomingRegWrapper *reg_ = nullptr;
    FiscalizationHandler *handler_ = nullptr;
    bool busy_ = false;
};

#endif // FISCALIZATIONDIALOG_H
