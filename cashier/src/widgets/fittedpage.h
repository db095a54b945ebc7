#ifndef FITTEDPAGE_H
#define FITTEDPAGE_H

#include <QObject>
#include <QString>

class QTextBrowser;

// An HTML page of captions and values (tables of two columns, a row a caption and its value)
// shown in a narrow view, the docks' status and last document: every value readable at the
// view's width. Each line of a cell stays on one line. The caption column is at most a share
// of the view's width (wider only where a caption's longest word needs it): a longer caption
// breaks between its words there. A value that no longer fits is cut to end in "…" and carries
// its whole text as its tooltip; so does a line of a row of its own (a receipt's item), each
// line in its own type. A value is cut only where its own cell cannot hold it: an item's long
// name leaves the values below it whole. The page is fitted again whenever the view's width
// changes, once the event loop is back.
class FittedPage : public QObject
{
    Q_OBJECT
public:
    explicit FittedPage(QTextBrowser *view);

    // The page, every value whole; the view shows it fitted.
    void setPage(const QString &html);
    const QString &page() const { return page_; }
    // The view shows the page fitted to its width as it is now: no fit is waiting.
    bool isFitted() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Fits the page to the view's width now: only from outside every edit of its document.
    void refit();
    // Fits it once the event loop is back: a resize may come from inside such an edit.
    void refitLater();

    QTextBrowser *view_;
    QString page_;
    // The page shows fitted to the view's width width_.
    bool fitted_ = false;
    int width_ = -1;
    bool fitting_ = false;
    bool refitQueued_ = false;
};

#endif // FITTEDPAGE_H
