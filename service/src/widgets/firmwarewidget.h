#ifndef FIRMWAREWIDGET_H
#define FIRMWAREWIDGET_H

#include <QByteArray>
#include <QWidget>

class QSerialPort;
namespace Ui {
class FirmwareWidget;
}

// The firmware update: speaks the register's loader protocol over a serial port of its own,
// apart from the main window's register link. Each operation opens the port, sends its
// commands and releases the port; every report is a line in the widget's text browser.
class FirmwareWidget : public QWidget
{
    Q_OBJECT
public:
    explicit FirmwareWidget(QWidget *parent = nullptr);
    ~FirmwareWidget() override;

private slots:
    void on_tbPortsReload_released();
    void on_tbOpenFile_released();
    void on_pbCheckConnection_released();
    void on_pbReboot_released();
    void on_pbVerifyFirmware_released();
    void on_pbSendFirmware_released();

private:
    // The port chosen, opened at the loader's line settings; null after a line that says why.
    QSerialPort *openPort();
    // Sends one request and waits for its answer: true for a well-formed answer of status 0.
    bool sendCommand(quint8 command, const QByteArray &data, int timeoutMs, QSerialPort *port);
    // One command of its own on a port of its own (check, reboot, verify).
    void runSingle(quint8 command, int timeoutMs);
    void append(const QString &line);

    Ui::FirmwareWidget *ui;
};

#endif // FIRMWAREWIDGET_H
