#ifndef REPORTSDIALOG_H
#define REPORTSDIALOG_H

#include <QDialog>
#include <QVariantMap>

namespace Ui {
class ReportsDialog;
}
class CashboxStatusWrapper;
class ReportsCoreHandler;

// Reads one document back from the fiscal storage: a document by its number, the operator's
// receipt for it, a document as TLV, or a registration's results (also as TLV) by its ordinal
// number; shows the answer as HTML, and prints the document too when asked.
class ReportsDialog : public QDialog
{
    Q_OBJECT
public:
    // The kinds, in the order of the kind box.
    enum EKind {
        KindFindDoc = 0,
        KindOfdTicket,
        KindTlvDoc,
        KindRegDoc,
        KindRegTlvDoc
    };

    explicit ReportsDialog(QWidget *parent);
    ~ReportsDialog() override;

    // While a request runs the dialog stays, to show its answer or its error.
    void reject() override;

private slots:
    // The number's range follows the register status only when the kind changes.
    void statusChanged();
    void reportTypeChanged(int index);
    void on_tbReload_released();
    void on_tbPrint_released();
    void onError(const QString &message);
    void showBusy(bool busy);
    void onFindDocSuccess(const QVariantMap &map);
    void onOfdTicketSuccess(const QVariantMap &map);
    void onTlvDocSuccess(const QVariantMap &map);
    void onRegDocFromFsSuccess(const QVariantMap &map);
    void onRegTlvDocFromFsSuccess(const QVariantMap &map);

private:
    void send(bool silent);
    // The answer to the log, without credentials.
    static void logAnswer(const char *kind, const QVariantMap &map);
    // The HTML to the log line by line and into the text area; an empty text leaves it empty.
    void showHtml(const QString &html);

    Ui::ReportsDialog *ui = nullptr;
    ReportsCoreHandler *handler = nullptr;
    CashboxStatusWrapper *statusWrapper = nullptr;
    bool busy_ = false;
};

#endif // REPORTSDIALOG_H
