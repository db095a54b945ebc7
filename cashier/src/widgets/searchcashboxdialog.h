#ifndef SEARCHCASHBOXDIALOG_H
#define SEARCHCASHBOXDIALOG_H

#include <QDialog>

class CashboxFinder;
class CashboxesListModel;
class QModelIndex;

namespace Ui {
class SearchCashboxDialog;
}

// Searches the local network for daemons for a minute and lists each one found; a
// double-click stores the daemon's address and HTTP port as the program's connection settings
// and accepts the dialog. Closing the window ends the search at once.
class SearchCashboxDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SearchCashboxDialog(QWidget *parent = nullptr);
    ~SearchCashboxDialog() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void onCashboxesChanged();
    void on_listView_doubleClicked(const QModelIndex &index);

private:
    Ui::SearchCashboxDialog *ui;
    CashboxFinder *finder_;
    CashboxesListModel *model_;
};

#endif // SEARCHCASHBOXDIALOG_H
