/*
 * Holds one industry requisite in form fields alone: setIndustryProperty() spreads it over them
 * and industryProperty() builds a new one from what they show. Edits lead to checkValue(), which
 * builds the requisite and lets its own isValid() decide both the message and the OK button.
 */
#include "widgets/industrypropertydialog.h"

#include "data/coreapiconst.h"
#include "ui_industrypropertydialog.h"
#include "widgets/screenfit.h"

#include <QPushButton>

IndustryPropertyDialog::IndustryPropertyDialog(QWidget *parent)
    : QDialog(parent),
      ui(new Ui::IndustryPropertyDialog)
{
    ui->setupUi(this);
    screenfit::keepOnScreen(this);
    setWindowTitle(tr("Отраслевой реквизит"));
    checkValue();
    // The box clamps to this, so a greater identifier is shown as 72.
    ui->sbFed->setMaximum(72);
    connect(ui->sbFed, &QSpinBox::valueChanged, this, &IndustryPropertyDialog::checkValue);
    connect(ui->dateEdit, &QDateEdit::dateChanged, this, &IndustryPropertyDialog::checkValue);
    for (QLineEdit *edit : {ui->leDocNum, ui->leValue}) {
        connect(edit, &QLineEdit::textEdited, this, &IndustryPropertyDialog::checkValue);
        // textChanged also reports setText(), which textEdited leaves out.
        connect(edit, &QLineEdit::textChanged, this, &IndustryPropertyDialog::checkValue);
    }
}

IndustryPropertyDialog::~IndustryPropertyDialog()
{
    delete ui;
}

void IndustryPropertyDialog::setIndustryProperty(const IndustryProperty &prop)
{
    ui->dateEdit->setDate(prop.docDt());
    ui->sbFed->setValue(prop.fedId().toInt());
    ui->leDocNum->setText(prop.docNumber());
    ui->leValue->setText(prop.value());
    // The setters above ran the check on a half-filled form, or not at all where a field kept its
    // value; this run judges the whole requisite.
    checkValue();
}

IndustryProperty IndustryPropertyDialog::industryProperty() const
{
    IndustryProperty prop;
    prop.setDocDt(ui->dateEdit->date());
    prop.setDocNumber(ui->leDocNum->text());
    prop.setFedId(QString::number(ui->sbFed->value()));
    prop.setValue(ui->leValue->text());
    return prop;
}

void IndustryPropertyDialog::checkValue()
{
    CoreApiConst::ErrorCode code;
    QString message;
    const bool valid = industryProperty().isValid(false, code, message);
    ui->lMessage->setText(valid ? QString() : message);
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(valid);
}
