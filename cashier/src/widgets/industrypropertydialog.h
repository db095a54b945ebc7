#ifndef INDUSTRYPROPERTYDIALOG_H
#define INDUSTRYPROPERTYDIALOG_H

#include "data/agentdata.h"

#include <QDialog>

namespace Ui {
class IndustryPropertyDialog;
}

// One industry requisite entered or changed: the FOIV identifier, the document's date and
// number and the value. Every change runs the requisite's check; the message shows under the
// fields and OK stays disabled until the requisite is valid.
class IndustryPropertyDialog : public QDialog
{
    Q_OBJECT
public:
    explicit IndustryPropertyDialog(QWidget *parent = nullptr);
    ~IndustryPropertyDialog() override;

    void setIndustryProperty(const IndustryProperty &prop);
    IndustryProperty industryProperty() const;

public slots:
    void checkValue();

private:
    Ui::IndustryPropertyDialog *ui;
};

#endif // INDUSTRYPROPERTYDIALOG_H
