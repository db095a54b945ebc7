#ifndef FSWRAPPERPAGE_H
#define FSWRAPPERPAGE_H

#include <QWidget>

class FsWrapper;

// A page of the main window that keeps the shared register link for its commands; it does
// not own the link.
class FsWrapperPage : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    void setFsWrapper(FsWrapper *wrapper) { fsWrapper_ = wrapper; }
    FsWrapper *fsWrapper() const { return fsWrapper_; }

private:
    FsWrapper *fsWrapper_ = nullptr;
};

#endif // FSWRAPPERPAGE_H
