#include "widgets/firmwarewidget.h"

#include "ui_firmwarewidget.h"
#include "widgets/portform.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSerialPort>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <limits>

namespace {

const qint32 BAUD_RATE = 921600;
const char START_BYTE = 0x04;
const int HEADER_SIZE = 6;
const int BLOCK_SIZE = 1024;
const int PAUSE_MS = 20;
// While waiting for the rest of an answer: the longest sleep between two looks at the port.
const int POLL_MS = 5;

const quint8 CMD_BEGIN = 0x00;
const quint8 CMD_BLOCK = 0x01;
const quint8 CMD_END = 0x02;
const quint8 CMD_INSTALL = 0x03;
const quint8 CMD_VERIFY = 0x04;
const quint8 CMD_REBOOT = 0xF0;
const quint8 CMD_PING = 0xFF;

const int PING_TIMEOUT_MS = 10000;
const int REBOOT_TIMEOUT_MS = 10000;
const int VERIFY_TIMEOUT_MS = 60000;
const int BEGIN_TIMEOUT_MS = 60000;
const int BLOCK_TIMEOUT_MS = 5000;
const int END_TIMEOUT_MS = 60000;
const int INSTALL_TIMEOUT_MS = 300000;

void applyLineSettings(QSerialPort *port)
{
    port->setBaudRate(BAUD_RATE, QSerialPort::AllDirections);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
}

void releasePort(QSerialPort *port)
{
    port->close();
    port->deleteLater();
}

// A field of the answer, the bytes missing at its end read as zeros.
template<typename T>
T answerField(const QByteArray &answer, int offset)
{
    QByteArray bytes = answer.mid(offset, int(sizeof(T)));
    bytes.append(QByteArray(int(sizeof(T)) - int(bytes.size()), '\0'));
    return qFromLittleEndian<T>(bytes.constData());
}

} // namespace

FirmwareWidget::FirmwareWidget(QWidget *parent)
    : QWidget(parent),
      ui(new Ui::FirmwareWidget)
{
    ui->setupUi(this);
    on_tbPortsReload_released();
    ui->progressBar->hide();
}

FirmwareWidget::~FirmwareWidget()
{
    delete ui;
}

void FirmwareWidget::append(const QString &line)
{
    ui->textBrowser->append(line);
}

void FirmwareWidget::on_tbPortsReload_released()
{
    ui->cbPort->clear();
    ui->cbPort->addItems(PortForm::portNames());
}

void FirmwareWidget::on_tbOpenFile_released()
{
    ui->leFirmareFile->clear();
    const QString file = QFileDialog::getOpenFileName(
        this, tr("Укажите файл прошивки"), QDir::homePath(), tr("Файл прошивки (*.signed.img)"));
    if (!file.isEmpty())
        ui->leFirmareFile->setText(file);
}

QSerialPort *FirmwareWidget::openPort()
{
    const QString name = ui->cbPort->currentText();
    if (name.isEmpty()) {
        append(tr("Не указан порт назначения"));
        return nullptr;
    }
    auto *port = new QSerialPort(name, this);
    applyLineSettings(port);
    if (!port->open(QIODevice::ReadWrite)) {
        append(tr("Ошибка открытия порта: ") + port->errorString());
        delete port;
        return nullptr;
    }
    return port;
}

bool FirmwareWidget::sendCommand(quint8 command, const QByteArray &data, int timeoutMs,
                                 QSerialPort *port)
{
    append(tr("КОМАНДА %1").arg(command, 2, 16, QLatin1Char('0')));
    port->clear(QSerialPort::AllDirections);
    port->clearError();
    port->close();
    // A failed reopening shows as the time-out below.
    port->open(QIODevice::ReadWrite);

    QByteArray frame(1, START_BYTE);
    QByteArray length(4, '\0');
    qToLittleEndian<qint32>(qint32(data.size()), length.data());
    frame.append(length).append(char(command)).append(data);
    {
        QEventLoop loop;
        auto *timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(port, &QSerialPort::readyRead, &loop, &QEventLoop::quit);
        connect(timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        port->write(frame);
        port->flush();
        timer->start(timeoutMs);
        loop.exec();
        timer->stop();
        delete timer;
    }

    bool ok = false;
    if (port->bytesAvailable() <= 0) {
        append(tr("Таймаут ожидания ответа на команду"));
        QThread::msleep(PAUSE_MS);
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    QByteArray answer = port->readAll();
    const auto readMore = [&] {
        QCoreApplication::processEvents();
        if (port->bytesAvailable() <= 0)
            port->waitForReadyRead(POLL_MS);
        answer.append(port->readAll());
    };
    while (answer.size() < HEADER_SIZE && clock.elapsed() < timeoutMs)
        readMore();
    const char start = answer.isEmpty() ? '\0' : answer.at(0);
    const qint32 textLength = answerField<qint32>(answer, 1);
    const quint8 status = answerField<quint8>(answer, 5);
    // In 64 bits: a length near the top of its range cannot wrap; a negative one is no answer.
    const qint64 expected = qint64(textLength) + HEADER_SIZE;
    while (textLength >= 0 && answer.size() < expected && clock.elapsed() < timeoutMs)
        readMore();
    if (start != START_BYTE || textLength < 0 || answer.size() < expected) {
        append(tr("Некорректный ответ на команду"));
    } else {
        append(status == 0 ? tr("УСПЕШНО!") : tr("ОШИБКА %1").arg(uint(status)));
        if (answer.size() > HEADER_SIZE) {
            QByteArray text = answer.mid(HEADER_SIZE);
            const qsizetype zero = text.indexOf('\0');
            if (zero >= 0)
                text.truncate(zero);
            append(QString::fromUtf8(text));
        }
        ok = status == 0;
    }
    QThread::msleep(PAUSE_MS);
    return ok;
}

void FirmwareWidget::runSingle(quint8 command, int timeoutMs)
{
    QSerialPort *port = openPort();
    if (!port) {
        append(tr("Ошибка открытия пота"));
        return;
    }
    sendCommand(command, QByteArray(), timeoutMs, port);
    releasePort(port);
}

void FirmwareWidget::on_pbCheckConnection_released()
{
    runSingle(CMD_PING, PING_TIMEOUT_MS);
}

void FirmwareWidget::on_pbReboot_released()
{
    runSingle(CMD_REBOOT, REBOOT_TIMEOUT_MS);
}

void FirmwareWidget::on_pbVerifyFirmware_released()
{
    runSingle(CMD_VERIFY, VERIFY_TIMEOUT_MS);
}

void FirmwareWidget::on_pbSendFirmware_released()
{
    const QString path = ui->leFirmareFile->text();
    if (path.isEmpty()) {
        append(tr("Не указан файл прошивки"));
        return;
    }
    // Only a regular file is an image: a folder or a device file is no firmware.
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        append(tr("Не найден файл прошивки"));
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        append(tr("Ошибка открытия файла: ") + file.errorString());
        return;
    }
    // The size travels as a signed 32-bit number.
    const qint64 size = file.size();
    if (size > std::numeric_limits<qint32>::max()) {
        append(tr("Ошибка открытия файла: ") + QStringLiteral("File too large"));
        return;
    }
    QSerialPort *port = openPort();
    if (!port) {
        append(tr("Ошибка открытия пота"));
        return;
    }
    qWarning() << "Firmware size" << size;
    QByteArray sizeBytes(4, '\0');
    qToLittleEndian<qint32>(qint32(size), sizeBytes.data());
    if (sendCommand(CMD_BEGIN, sizeBytes, BEGIN_TIMEOUT_MS, port)) {
        ui->progressBar->setRange(0, int(size));
        ui->progressBar->show();
        bool sent = true;
        for (qint64 offset = 0; offset < size; offset += BLOCK_SIZE) {
            // Every block must read whole: a file that shrinks or fails meanwhile ends the
            // transfer before the image is committed.
            const qint64 want = qMin<qint64>(BLOCK_SIZE, size - offset);
            const QByteArray block = file.read(want);
            if (block.size() != want) {
                append(tr("Ошибка открытия файла: ") + file.errorString());
                sent = false;
                break;
            }
            qWarning() << "Firmware block" << offset << block.size() << size;
            append(QStringLiteral("SEND FROM %1 %2 BYTES").arg(offset).arg(block.size()));
            if (!sendCommand(CMD_BLOCK, block, BLOCK_TIMEOUT_MS, port)) {
                sent = false;
                break;
            }
            ui->progressBar->setValue(int(offset));
            repaint();
            QCoreApplication::processEvents();
        }
        ui->progressBar->hide();
        if (sent && sendCommand(CMD_END, QByteArray(), END_TIMEOUT_MS, port))
            sendCommand(CMD_INSTALL, QByteArray(), INSTALL_TIMEOUT_MS, port);
    }
    file.close();
    releasePort(port);
}
