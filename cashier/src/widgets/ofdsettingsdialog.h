#ifndef OFDSETTINGSDIALOG_H
#define OFDSETTINGSDIALOG_H

#include <QDialog>
#include <QString>

class OfdSettingsWrapper;

namespace Ui {
class OfdSettingsDialog;
}

// How the daemon reaches its three outside servers (the operator's, the marking service's and
// the keys server) and the operator's INN. The dialog shows and edits the record of its
// wrapper, which loads it from the daemon on opening and saves it back on apply.
class OfdSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit OfdSettingsDialog(QWidget *parent = nullptr);
    ~OfdSettingsDialog() override;

public slots:
    // Nothing closes the dialog while a request runs: its answer must reach the cashier.
    void reject() override;

private slots:
    void onError(const QString &message);
    void showBusy(bool busy);
    void onReloaded();
    void onSuccess();
    void save();
    void onInnEdited();
    void reset();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QString boxTitle() const;

    Ui::OfdSettingsDialog *ui;
    OfdSettingsWrapper *wrapper = nullptr;
    bool busy_ = false;
};

#endif // OFDSETTINGSDIALOG_H
