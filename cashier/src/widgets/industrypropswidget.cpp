/*
 * Shows a list of requisites in a table whose model holds the data, so setPropsList() and
 * propsList() only pass it through. Adding and editing run a modal dialog and touch the model only
 * when it is accepted.
 */
#include "widgets/industrypropswidget.h"

#include "models/industrypropsmodel.h"
#include "ui_industrypropswidget.h"
#include "widgets/industrypropertydialog.h"

#include <QHeaderView>

IndustryPropsWidget::IndustryPropsWidget(QWidget *parent)
    : QWidget(parent),
      ui(new Ui::IndustryPropsWidget),
      model_(new IndustryPropsModel(this))
{
    // setupUi() also connects the on_<object>_<signal> slots by object name; renaming a widget in
    // the form without its slot breaks the connection.
    ui->setupUi(this);
    ui->tvIndustryProps->setModel(model_);
    QHeaderView *header = ui->tvIndustryProps->horizontalHeader();
    header->setStretchLastSection(true);
    // The short columns take what they need, so the value column keeps its caption whole.
    for (int column = 0; column + 1 < model_->columnCount(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    ui->tvIndustryProps->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->tvIndustryProps->setSelectionBehavior(QAbstractItemView::SelectRows);
}

IndustryPropsWidget::~IndustryPropsWidget()
{
    delete ui;
}

void IndustryPropsWidget::setPropsList(const QList<IndustryProperty> &props)
{
    model_->setProps(props);
}

QList<IndustryProperty> IndustryPropsWidget::propsList() const
{
    return model_->props();
}

void IndustryPropsWidget::on_tbAddIndustryProp_released()
{
    IndustryPropertyDialog dlg(this);
    if (dlg.exec() == QDialog::Accepted)
        model_->addItem(dlg.industryProperty());
}

void IndustryPropsWidget::on_tbRemoveIndustryProp_released()
{
    // With no current cell the index is invalid and its row is -1, so nothing is removed.
    const int row = ui->tvIndustryProps->currentIndex().row();
    if (row >= 0)
        model_->removeItem(row);
}

void IndustryPropsWidget::on_tvIndustryProps_doubleClicked(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    IndustryPropertyDialog dlg(this);
    // The dialog works on its own fields, so cancelling leaves the row as it was.
    dlg.setIndustryProperty(model_->propAt(index.row()));
    if (dlg.exec() == QDialog::Accepted)
        model_->setItem(index.row(), dlg.industryProperty());
}
