#ifndef STATUSWIDGET_H
#define STATUSWIDGET_H

#include <QWidget>

class FsWrapper;
namespace Ui {
class StatusWidget;
}

// The status tab: each button asks the register one thing and adds its HTML to the browser;
// a failure opens the button's critical box.
class StatusWidget : public QWidget
{
    Q_OBJECT
public:
    explicit StatusWidget(QWidget *parent = nullptr);
    ~StatusWidget() override;

    void setFsWrapper(FsWrapper *wrapper) { fsWrapper_ = wrapper; }
    FsWrapper *fsWrapper() const { return fsWrapper_; }

private slots:
    void on_pbGetSerial_released();
    void on_pbFirmware_released();
    void on_pbStatus_released();
    void on_pbCycle_released();
    void on_pbCycleCounters_released();
    void on_pbFiscCounters_released();
    void on_pbRegData_released();
    void on_pbFullFsStatus_released();
    void on_pbCleanFs_released();
    void on_pbCashboxCash_released();

private:
    void insert(const QString &html);
    void insert(const QStringList &lines);
    void fail(const QString &title, const QString &text);
    void counters(quint8 type);

    Ui::StatusWidget *ui;
    FsWrapper *fsWrapper_ = nullptr;
};

#endif // STATUSWIDGET_H
