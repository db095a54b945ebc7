#ifndef LASTTICKETWIDGET_H
#define LASTTICKETWIDGET_H

#include <QVariantMap>
#include <QWidget>

class FittedPage;

namespace Ui {
class LastTicketWidget;
}

// The last fiscal document that the cashier's operations created, or the last statistics
// report, as HTML. A map from which no document can be built changes nothing.
class LastTicketWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LastTicketWidget(QWidget *parent = nullptr);
    ~LastTicketWidget() override;

public slots:
    void onDocumentCreated(QVariantMap data);
    void onHtmlReportCreated(QString html);

private:
    Ui::LastTicketWidget *ui;
    // The page shown, fitted to the view.
    FittedPage *page_;
};

#endif // LASTTICKETWIDGET_H
