#ifndef STATISTICSDIALOG_H
#define STATISTICSDIALOG_H

#include <QDialog>
#include <QString>
#include <QVariantMap>

namespace Ui {
class StatisticsDialog;
}
class ReportsCoreHandler;

// The register's counters, of the current shift or of the whole fiscal storage, loaded once
// the dialog's event loop runs; the print button has the daemon print the matching report (the
// X report or the storage report), shows its HTML in place of the counters and hands it on.
class StatisticsDialog : public QDialog
{
    Q_OBJECT
public:
    StatisticsDialog(bool isCycle, QWidget *parent);
    ~StatisticsDialog() override;

    // While a request runs the dialog stays, to show its answer or its error.
    void reject() override;

signals:
    void htmlReportCreated(const QString &html);

private slots:
    void onError(const QString &message);
    void showBusy(bool busy);
    void onReportSuccess(const QString &html);
    void updateCounters(const QVariantMap &counters);
    void on_tbPrint_released();

private:
    QString title() const;

    Ui::StatisticsDialog *ui = nullptr;
    ReportsCoreHandler *handler = nullptr;
    bool isCycle = true;
    bool busy_ = false;
};

#endif // STATISTICSDIALOG_H
