/*
 * Turns six tick boxes into one number of check flags, which the caller reads after the dialog is
 * accepted.
 */
#include "widgets/labelcheckflagsdialog.h"

#include "data/labelcheckdata.h"
#include "ui_labelcheckflagsdialog.h"
#include "widgets/screenfit.h"

LabelCheckFlagsDialog::LabelCheckFlagsDialog(QWidget *parent)
    : QDialog(parent),
      ui(new Ui::LabelCheckFlagsDialog)
{
    ui->setupUi(this);
    screenfit::keepOnScreen(this);
    setWindowTitle(tr("Проверка марки"));
}

LabelCheckFlagsDialog::~LabelCheckFlagsDialog()
{
    delete ui;
}

int LabelCheckFlagsDialog::flags() const
{
    // The flags are separate bits and each box adds its own at most once, so the sum equals their
    // bitwise OR: no box ticked gives 0, all six give 63.
    int result = LabelCheckData::NoSkip;
    if (ui->cbSkipFsResult->isChecked())
        result += LabelCheckData::SkipFsResult;
    if (ui->cbSkipFsWrong->isChecked())
        result += LabelCheckData::SkipFsWrong;
    if (ui->cbSkipNetworkError->isChecked())
        result += LabelCheckData::SkipNetworkError;
    if (ui->cbSkipIfRequestError->isChecked())
        result += LabelCheckData::SkipIfRequestError;
    if (ui->cbSkipIsStatusError->isChecked())
        result += LabelCheckData::SkipIsStatusError;
    if (ui->cbSkipB5->isChecked())
        result += LabelCheckData::SkipB5;
    return result;
}
