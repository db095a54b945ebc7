#ifndef PRINTWIDGET_H
#define PRINTWIDGET_H

#include "widgets/fswrapperpage.h"

// The page "Печать" of the main window; its commands come with their own work.
class PrintWidget : public FsWrapperPage
{
    Q_OBJECT
public:
    using FsWrapperPage::FsWrapperPage;
};

#endif // PRINTWIDGET_H
