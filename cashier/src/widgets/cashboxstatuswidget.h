#ifndef CASHBOXSTATUSWIDGET_H
#define CASHBOXSTATUSWIDGET_H

#include <QString>
#include <QWidget>

class CashboxStatusWrapper;

namespace Ui {
class CashboxStatusWidget;
}

// The register's whole status as an HTML page, with a refresh button. It shows the status the
// program received last; the refresh button disables it and asks for a new one through
// needUpdate(), and the next status that arrives enables it again. A value too wide for the
// dock is shown elided, its whole text in its tooltip, and shown again to the view's new width
// whenever the view's width changes.
class CashboxStatusWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CashboxStatusWidget(QWidget *parent = nullptr);
    ~CashboxStatusWidget() override;

signals:
    void needUpdate();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void updateStatus();
    void startUpdate();

private:
    // Shows the page to the view's width: whole, then every value elided that carries it past.
    void refit();

    Ui::CashboxStatusWidget *ui;
    CashboxStatusWrapper *status_;
    // The page of the last status, every value whole.
    QString page_;
    // The page shows fitted to the view's width width_.
    bool fitted_ = false;
    int width_ = -1;
    bool fitting_ = false;
};

#endif // CASHBOXSTATUSWIDGET_H
