#ifndef LEDGERLYMAINWINDOW_H
#define LEDGERLYMAINWINDOW_H

#include <QMainWindow>
#include <QVariantMap>

class AppRootHandler;
class CashboxStatusWrapper;
class QLabel;
class SessionWrapper;

namespace Ui {
class LedgerlyMainWindow;
}

// The cashier program's one top-level window. Its constructor runs the login first; only a
// cashier who has logged in gets a working window, and a rejected login closes the window
// 100 ms later. The window keeps its actions enabled to match the cashier's permissions and
// the register's state, shows the shift, the storage's warnings and the cashier in its status
// bar, and carries the register-status dock and the last-document dock.
class LedgerlyMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit LedgerlyMainWindow(QWidget *parent = nullptr);
    ~LedgerlyMainWindow() override;

protected:
    // With a document of unknown outcome kept, closing asks once whether to close; the kept ids
    // stay either way, to be learnt at the next log-in.
    void closeEvent(QCloseEvent *event) override;

private slots:
    void updateStatus();
    void updateSession();
    void recalcMenu();
    void onDocumentCreated(QVariantMap data);
    void on_actionCycleClose_triggered();
    void on_actionCycleOpen_triggered();
    void on_actionCalcReport_triggered();
    void on_actionFsReport_triggered();
    void on_actionXReport_triggered();
    void on_actionArchiveDocs_triggered();
    void on_actionCorrection_triggered();
    void on_actionReceipt_triggered();
    void on_actionFiscalization_triggered();
    void on_actionCloseFs_triggered();
    void on_actionShowStatus_triggered();
    void on_actionShowLastTicket_triggered();
    void on_actionLogs_triggered();
    void on_actionCashiers_triggered();
    void on_actionOfdConfig_triggered();
    void on_actionCleanMgm_triggered();
    void on_actionCashOps_triggered();

private:
    // One receipt screen at a time in the MDI area (see the source).
    void openReceiptScreen(bool correction);
    // What became of the documents kept from an unknown outcome, learnt right after the log-in
    // with the window disabled, each made one told to the cashier and shown in the
    // last-document dock.
    void learnKeptDocuments();

    Ui::LedgerlyMainWindow *ui;
    AppRootHandler *handler_;
    CashboxStatusWrapper *status_;
    SessionWrapper *session_;
    QLabel *stateLabel_ = nullptr;
    QLabel *warningsLabel_ = nullptr;
    QLabel *cashierLabel_ = nullptr;
    bool loggedIn_ = false;
};

#endif // LEDGERLYMAINWINDOW_H
