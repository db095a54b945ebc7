#ifndef REPORTSWIDGET_H
#define REPORTSWIDGET_H

#include <QWidget>

class FsWrapper;
namespace Ui {
class ReportsWidget;
}

// The reports tab: prints an archived document in one of five forms, deposits and pays out
// cash.
class ReportsWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ReportsWidget(QWidget *parent = nullptr);
    ~ReportsWidget() override;

    void setFsWrapper(FsWrapper *wrapper) { fsWrapper_ = wrapper; }
    FsWrapper *fsWrapper() const { return fsWrapper_; }

private slots:
    void on_cbReportType_currentIndexChanged(int index);
    void on_pbPrint_released();
    void on_pbIntroduction_released();
    void on_pbPayout_released();

private:
    Ui::ReportsWidget *ui;
    FsWrapper *fsWrapper_ = nullptr;
};

#endif // REPORTSWIDGET_H
