#ifndef INDUSTRYPROPSWIDGET_H
#define INDUSTRYPROPSWIDGET_H

#include "data/agentdata.h"

#include <QList>
#include <QModelIndex>
#include <QWidget>

namespace Ui {
class IndustryPropsWidget;
}
class IndustryPropsModel;

// The list of industry requisites (tags 1262 to 1265) of a receipt item or of a receipt: a
// table with add and remove buttons; a double-click edits a row in IndustryPropertyDialog.
class IndustryPropsWidget : public QWidget
{
    Q_OBJECT
public:
    explicit IndustryPropsWidget(QWidget *parent = nullptr);
    ~IndustryPropsWidget() override;

    void setPropsList(const QList<IndustryProperty> &props);
    QList<IndustryProperty> propsList() const;

public slots:
    void on_tbAddIndustryProp_released();
    void on_tbRemoveIndustryProp_released();
    void on_tvIndustryProps_doubleClicked(const QModelIndex &index);

private:
    Ui::IndustryPropsWidget *ui;
    IndustryPropsModel *model_;
};

#endif // INDUSTRYPROPSWIDGET_H
