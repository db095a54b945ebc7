/*
 * Runs one framed request and its reply over a 115200 baud, 8N1 serial line. exec() drives the
 * rest: it closes and reopens the port, compares the device found with the expected one, sends the
 * frame with writeAndWait() and reads the answer through readOwnReply(), which calls read() until
 * a frame fits. open() records in device_ what the descriptor and the name lead to, and the
 * comparison uses that record. The calls block their thread. current_ must hold the running
 * request before read() logs a frame, as the masking of the dump depends on it.
 */
#include "fr/frapi.h"

#include "fr/fsprefix.h"
#include "fr/portlost.h"
#include "fr/seriallock.h"
#include "utils/loghelpers.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QThread>
#include <QtEndian>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/sysmacros.h>
#endif

FrApi::FrApi(const QString &portName, QObject *parent)
    : QObject(parent),
      port_(new QSerialPort(portName, this)),
      name_(portName)
{}

FrApi::~FrApi()
{
    close();
}

void FrApi::applySettings()
{
    port_->setBaudRate(QSerialPort::Baud115200, QSerialPort::AllDirections);
    port_->setDataBits(QSerialPort::Data8);
    port_->setStopBits(QSerialPort::OneStop);
    port_->setParity(QSerialPort::NoParity);
    port_->setFlowControl(QSerialPort::NoFlowControl);
    // Zero leaves QSerialPort's read buffer without a limit, so a long reply is not held back by
    // its size.
    port_->setReadBufferSize(0);
}

bool FrApi::open()
{
    if (!port_)
        return false;
    applySettings();
    bool opened = port_->open(QIODevice::ReadWrite);
    // A process killed while it held the port may have left its lock behind; a stale one is
    // taken over, a lock of a running process is respected.
    if (!opened && port_->error() == QSerialPort::PermissionError
        && SerialLock::removeStale(port_->portName())) {
        port_->clearError();
        opened = port_->open(QIODevice::ReadWrite);
    }
    if (!opened) {
        qWarning().noquote() << "Cannot open port" << port_->portName() << port_->errorString();
        return false;
    }
    // Bytes left from before the open could otherwise be taken for the start of the next reply.
    port_->clear(QSerialPort::AllDirections);
    port_->clearError();
    applySettings();
    port_->clear(QSerialPort::AllDirections);
    port_->clearError();
    // Taken only after a successful open, so a failed one leaves the device of the last open in
    // place.
    device_ = openedDevice();
    return true;
}

FrApi::Device FrApi::openedDevice() const
{
    Device device;
    device.path = QFileInfo(name_).canonicalFilePath();
#ifdef Q_OS_UNIX
    struct stat info = {};
    // The open descriptor is asked, not the path, so the number is that of the device really
    // opened even if the name is pointed elsewhere meanwhile.
    if (::fstat(int(port_->handle()), &info) == 0)
        device.number = quint64(info.st_rdev);
#endif
    describeUsbAdapter(device);
    return device;
}

void FrApi::describeUsbAdapter(Device &device)
{
#ifdef Q_OS_LINUX
    // Only a device that sits on a USB bus is looked up: the system's list of ports is read
    // then, and a pseudo-terminal (no entry under /sys/dev/char) or a built-in port costs one
    // look at the file system.
    if (device.number == 0)
        return;
    const dev_t number = dev_t(device.number);
    // Device 188:0 gives /sys/dev/char/188:0, a link whose resolved path runs through the bus the
    // device sits on. A missing entry resolves to an empty string and ends the look-up.
    const QString node =
        QStringLiteral("/sys/dev/char/%1:%2").arg(major(number)).arg(minor(number));
    if (!QFileInfo(node).canonicalFilePath().contains(QLatin1String("/usb")))
        return;
#endif
    if (device.path.isEmpty())
        return;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &port : ports) {
        // Both sides are resolved paths, so a port given by a symbolic link still matches its
        // system entry.
        if (QFileInfo(port.systemLocation()).canonicalFilePath() != device.path)
            continue;
        device.serialNumber = port.serialNumber();
        if (port.hasVendorIdentifier())
            device.vendor = port.vendorIdentifier();
        if (port.hasProductIdentifier())
            device.product = port.productIdentifier();
        return;
    }
}

// Fills path and number only, so compare the result with sameFile(): operator== would tell it
// apart from the same USB adapter whose serial number or ids are known.
FrApi::Device FrApi::namedDevice() const
{
    Device named;
    const QString path = QFileInfo(name_).canonicalFilePath();
    if (path.isEmpty())
        return named;
    named.path = path;
#ifdef Q_OS_UNIX
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0)
        named.number = quint64(info.st_rdev);
#endif
    return named;
}

QString FrApi::Device::text() const
{
    QString out = path + QLatin1Char(' ') + QString::number(number);
    if (!serialNumber.isEmpty())
        out += QStringLiteral(" serial ") + serialNumber;
    if (vendor)
        out += QStringLiteral(" vendor %1").arg(*vendor, 4, 16, QLatin1Char('0'));
    if (product)
        out += QStringLiteral(" product %1").arg(*product, 4, 16, QLatin1Char('0'));
    return out;
}

bool FrApi::isOpen() const
{
    return port_ && port_->isOpen();
}

void FrApi::close()
{
    if (port_ && port_->isOpen())
        port_->close();
}

QString FrApi::portName() const
{
    return port_ ? port_->portName() : QString();
}

// With quietMs 50 and maxMs 500 the loop ends at the first 50 ms without a byte, or at the check
// after 500 ms on a line that keeps talking. The limit is looked at between waits, so the last
// wait can run past it by up to quietMs.
qint64 FrApi::drain(int quietMs, int maxMs)
{
    if (!isOpen())
        return 0;
    QElapsedTimer timer;
    timer.start();
    qint64 dropped = 0;
    while (timer.elapsed() < qint64(maxMs)) {
        if (port_->bytesAvailable() == 0 && !port_->waitForReadyRead(quietMs))
            break;
        dropped += port_->readAll().size();
    }
    if (dropped > 0)
        qWarning().noquote() << "DRAINED" << dropped;
    return dropped;
}

// Collects one frame byte by byte and hands it to rep only when it is whole; on false rep is
// untouched. True means that enough bytes came, not that they are valid: CRC and id are judged
// later from the parse result.
bool FrApi::read(FsRep &rep, quint32 readTimeout)
{
    if (!isOpen())
        return false;
    QElapsedTimer timer;
    timer.start();
    if (port_->bytesAvailable() == 0)
        port_->waitForReadyRead(int(readTimeout));
    // Covers the time left when the wait above returns early; a lost port ends it at once.
    // processEvents() lets other slots of this thread run in the middle of an exchange.
    while (port_->bytesAvailable() == 0 && timer.elapsed() < qint64(readTimeout)
           && !portLost(*port_)) {
        QThread::msleep(POLL_MS);
        QCoreApplication::processEvents();
    }

    QByteArray frame;
    int length = -1;
    bool ok = false;
    char byte = 0;
    while (port_->read(&byte, 1) == 1) {
        // Bytes before the start byte are skipped only while they are already there.
        if (frame.isEmpty() && byte != FsMsg::START_BYTE)
            continue;
        frame.append(byte);
        if (frame.size() == 3)
            length = qFromLittleEndian<quint16>(frame.constData() + 1);
        // Five bytes lie outside the counted length: the start byte, two of length and two of CRC.
        // Length 6 makes a frame of 11 bytes.
        if (length >= 0 && frame.size() == length + 5) {
            ok = true;
            break;
        }
        // When the pause runs out, the next one-byte read gets nothing and the loop ends with ok
        // still false.
        if (port_->bytesAvailable() == 0)
            port_->waitForReadyRead(FRAME_GAP_MS);
    }
    qWarning().noquote() << "REPLY" << logbinary(fs::maskedReplyFrame(frame, current_), "UTF-8")
                         << (ok ? "true" : "false");
    if (ok)
        rep.setRawData(frame);
    return ok;
}

void FrApi::writeAndWait(const QByteArray &raw, quint32 writeTimeout)
{
    const qint64 accepted = port_->write(raw);
    QElapsedTimer timer;
    timer.start();
    while (port_->bytesToWrite() > 0 && timer.elapsed() < qint64(writeTimeout)) {
        if (!port_->waitForBytesWritten(int(qint64(writeTimeout) - timer.elapsed())))
            break;
    }
    qWarning().noquote() << " WROTE " << accepted;
}

// Makes up to three attempts: the request, the one-byte ask for a repeat, then the same frame once
// more. The id is set once here, so all frames of one call carry the same id.
bool FrApi::exec(FsReq req, quint32 readTimeout, quint32 writeTimeout, FsRep &rep)
{
    emit exchangeStarted();
    req.generateId();
    rep = FsRep();
    // REP_NO_LINK, set in advance: the returns before the first write, or a first frame refused
    // before its code is read, then report no link.
    rep.setRepCode(0x1FD);

    close();
    if (!open())
        return false;
    if (!isOpen())
        return false;
    if (!expected_.isNull() && device_ != expected_) {
        // The name leads to another device than the one the storage was identified on: nothing
        // goes to it.
        qCritical().noquote() << "ANOTHER DEVICE BEHIND THE PORT" << port_->portName() << "NOW"
                              << device_.text() << "IN PLACE OF" << expected_.text();
        // Stays set until expectDevice() is called again.
        deviceChanged_ = true;
        close();
        return false;
    }
    const QByteArray raw = req.toRawData();
    if (raw.isEmpty())
        return false;
    current_ = req;

    port_->clearError();
    port_->clear(QSerialPort::AllDirections);
    qWarning().noquote() << "REQUEST" << logbinary(fs::maskedRequestFrame(req), "UTF-8");
    port_->clear(QSerialPort::AllDirections);
    port_->clearError();

    writeAndWait(raw, writeTimeout);
    if (readOwnReply(rep, req.id(), readTimeout))
        return true;

    const QByteArray repeat(1, REPEAT_REPLY);
    port_->write(repeat);
    qWarning().noquote() << "REPEAT" << logbinary(repeat, "UTF-8");
    // read() is used directly, without the filter by id: a frame of another request is not dropped
    // here but leads to the resend below.
    if (!read(rep, readTimeout))
        return false;
    if (rep.id() == req.id())
        return true;

    qWarning().noquote() << "RESEND" << logbinary(fs::maskedRequestFrame(req), "UTF-8");
    port_->write(raw);
    return readOwnReply(rep, req.id(), readTimeout);
}

bool FrApi::readOwnReply(FsRep &rep, quint32 id, quint32 readTimeout)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // The time-out covers all frames together: with 1000 ms, a stray frame read after 300
        // leaves 700 for the next.
        const qint64 left = qint64(readTimeout) - timer.elapsed();
        if (left <= 0)
            return false;
        // A frame that fails before its code keeps the code the reply holds now.
        FsRep candidate = rep;
        if (!read(candidate, quint32(left)))
            return false;
        // A frame that failed its checks cannot be told by its id; the command layer judges
        // it as before.
        if (candidate.parsingRes() != fs::RepParsingOk || candidate.id() == id) {
            rep = candidate;
            return true;
        }
        qWarning().noquote() << "Reply of another request dropped: id" << Qt::hex << candidate.id()
                             << "code" << candidate.repCode() << "awaited id" << id << Qt::dec;
    }
}
