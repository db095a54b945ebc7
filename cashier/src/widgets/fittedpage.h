#ifndef FITTEDPAGE_H
#define FITTEDPAGE_H

#include <QObject>
#include <QString>

class QTextBrowser;

// An HTML page of captions and values (tables of two columns, a row a caption and its value)
// shown in a narrow view, the status dock's: every value readable at the
// view's width. Each line of a cell stays on one line. The caption column is at most a share
// of the view's width: a longer caption breaks between its words there. A value that no longer
// fits is cut to end in "…" and carries its whole text as its tooltip; so does a line of a row
// of its own (a receipt's item). The page is fitted again whenever the view's width changes.
class FittedPage : public QObject
{
public:
    explicit FittedPage(QTextBrowser *view);

    // The page, every value whole; the view shows it fitted.
    void setPage(const QString &html);
    const QString &page() const { return page_; }

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refit();

    QTextBrowser *view_;
    QString page_;
    // The page shows fitted to the view's width width_.
    bool fitted_ = false;
    int width_ = -1;
    bool fitting_ = false;
};

#endif // FITTEDPAGE_H
