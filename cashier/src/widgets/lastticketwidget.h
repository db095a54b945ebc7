#ifndef LASTTICKETWIDGET_H
#define LASTTICKETWIDGET_H

#include <QVariantMap>
#include <QWidget>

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
    // Sets the page in the largest font, down to a floor, at which it fits the view's width.
    void fitPage();

    Ui::LastTicketWidget *ui;
};

#endif // LASTTICKETWIDGET_H
