#ifndef CATALOGSWIDGET_H
#define CATALOGSWIDGET_H

#include "widgets/fswrapperpage.h"

// The page "Справочники" of the main window; its commands come with their own work.
class CatalogsWidget : public FsWrapperPage
{
    Q_OBJECT
public:
    using FsWrapperPage::FsWrapperPage;
};

#endif // CATALOGSWIDGET_H
