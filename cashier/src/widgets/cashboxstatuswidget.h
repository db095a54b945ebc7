#ifndef CASHBOXSTATUSWIDGET_H
#define CASHBOXSTATUSWIDGET_H

#include <QString>
#include <QWidget>

class CashboxStatusWrapper;
class FittedPage;

namespace Ui {
class CashboxStatusWidget;
}

// The register's whole status as an HTML page, with a refresh button. It shows the status the
// program received last; the refresh button disables it and asks for a new one through
// needUpdate(), and the next status that arrives enables it again. A value too wide for the
// dock is shown elided, its whole text in its tooltip, and a caption too long for its column
// breaks between its words (FittedPage).
class CashboxStatusWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CashboxStatusWidget(QWidget *parent = nullptr);
    ~CashboxStatusWidget() override;

signals:
    void needUpdate();

private slots:
    void updateStatus();
    void startUpdate();

private:
    Ui::CashboxStatusWidget *ui;
    CashboxStatusWrapper *status_;
    // The page of the last status, fitted to the view.
    FittedPage *page_;
};

#endif // CASHBOXSTATUSWIDGET_H
