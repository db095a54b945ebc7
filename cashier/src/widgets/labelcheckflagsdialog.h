#ifndef LABELCHECKFLAGSDIALOG_H
#define LABELCHECKFLAGSDIALOG_H

#include <QDialog>

namespace Ui {
class LabelCheckFlagsDialog;
}

// "Проверка марки": which outcomes of the marking-code check still let the position go on, and
// whether the request about the code is left out. A new dialog for every check, all unticked.
class LabelCheckFlagsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LabelCheckFlagsDialog(QWidget *parent = nullptr);
    ~LabelCheckFlagsDialog() override;

    // The check flags of the ticked boxes (LabelCheckData::LabelCheckFlag values), 0 to 63.
    int flags() const;

private:
    Ui::LabelCheckFlagsDialog *ui;
};

#endif // LABELCHECKFLAGSDIALOG_H
