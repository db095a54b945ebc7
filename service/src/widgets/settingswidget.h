#ifndef SETTINGSWIDGET_H
#define SETTINGSWIDGET_H

#include <QWidget>

class FsWrapper;
namespace Ui {
class SettingsWidget;
}

// The settings tab: the register's clock, serial number, paper width and rounding type, each
// read into its widget and written back from it.
class SettingsWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsWidget(QWidget *parent = nullptr);
    ~SettingsWidget() override;

    void setFsWrapper(FsWrapper *wrapper) { fsWrapper_ = wrapper; }
    FsWrapper *fsWrapper() const { return fsWrapper_; }

signals:
    // Around the serial-number write: from before its exchange until its box is closed.
    void busy();
    void iddle();

private slots:
    void on_pbFromHost_released();
    void on_pbFromCashbox_released();
    void on_pbToCashbox_released();
    void on_pbReadSerial_released();
    void on_pbWriteSerial_released();
    void on_pbReadPrinterSettings_released();
    void on_pbWritePrinterSettings_released();
    void on_pbReadFrSettings_released();
    void on_pbWriteFrSettings_released();

private:
    void report(bool ok, const QString &title, const QString &failure);
    void fail(const QString &title, const QString &text);

    Ui::SettingsWidget *ui;
    FsWrapper *fsWrapper_ = nullptr;
};

#endif // SETTINGSWIDGET_H
