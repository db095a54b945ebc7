#include "fr/frapi.h"

#include "fr/fsprefix.h"
#include "fr/portlost.h"
#include "utils/loghelpers.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QThread>
#include <QtEndian>

namespace {

// The reply code of an exchange that read no frame: no link or no reply.
const fs::RepCode NO_REPLY = 0x1FD;
const int FRAME_EXTRA = 5;

QString hexText(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

} // namespace

FrApi::FrApi(const QString &portName, QObject *parent)
    : QObject(parent),
      port_(new QSerialPort(portName, this))
{}

FrApi::~FrApi()
{
    close();
}

bool FrApi::open()
{
    if (!port_->open(QIODevice::ReadWrite)) {
        qWarning().noquote() << "Cannot open port" << port_->portName() << port_->errorString();
        return false;
    }
    port_->clear(QSerialPort::AllDirections);
    port_->clearError();
    port_->setBaudRate(QSerialPort::Baud115200, QSerialPort::AllDirections);
    port_->setDataBits(QSerialPort::Data8);
    port_->setStopBits(QSerialPort::OneStop);
    port_->setParity(QSerialPort::NoParity);
    port_->setFlowControl(QSerialPort::NoFlowControl);
    port_->setReadBufferSize(0);
    port_->clear(QSerialPort::AllDirections);
    port_->clearError();
    return true;
}

void FrApi::close()
{
    if (port_->isOpen())
        port_->close();
}

bool FrApi::isOpen() const
{
    return port_->isOpen();
}

void FrApi::showRequest(const FsReq &req)
{
    const QByteArray masked = fs::maskedRequestFrame(req);
    emit showLog(true, hexText(masked));
    qWarning().noquote() << "REQUEST" << logbinary(masked, "UTF-8");
}

bool FrApi::read(FsRep &rep, uint readTimeout)
{
    QElapsedTimer timer;
    timer.start();
    // Bytes already buffered count as readable: the wait is for new ones only.
    if (port_->bytesAvailable() == 0)
        port_->waitForReadyRead(int(readTimeout));
    while (port_->bytesAvailable() == 0 && timer.elapsed() < qint64(readTimeout)
           && !portLost(*port_)) {
        QThread::msleep(POLL_MS);
        // Lets the port take in what the line holds.
        port_->waitForReadyRead(0);
    }

    QByteArray frame;
    int length = -1;
    bool ok = false;
    char byte = 0;
    while (port_->read(&byte, 1) == 1) {
        // Bytes before the start byte are dropped only while they are already there.
        if (frame.isEmpty() && byte != FsMsg::START_BYTE)
            continue;
        frame.append(byte);
        if (frame.size() == 3)
            length = qFromLittleEndian<quint16>(frame.constData() + 1);
        if (length >= 0 && frame.size() == length + FRAME_EXTRA) {
            ok = true;
            break;
        }
        if (port_->bytesAvailable() == 0)
            port_->waitForReadyRead(FRAME_GAP_MS);
    }

    const QByteArray masked = fs::maskedReplyFrame(frame, current_);
    emit showLog(false, hexText(masked));
    qWarning().noquote().nospace()
        << "REPLY " << logbinary(masked, "UTF-8") << logtab << (ok ? "true" : "false");
    if (ok)
        rep.setRawData(frame);
    return ok;
}

bool FrApi::exec(FsReq req, uint readTimeout, uint writeTimeout)
{
    emit exchangeStarted();
    req.generateId();
    current_ = req;
    FsRep rep;
    rep.setRepCode(NO_REPLY);
    bool result = false;

    close();
    if (open() && port_->isOpen()) {
        port_->clearError();
        port_->clear(QSerialPort::AllDirections);
        showRequest(req);
        port_->clear(QSerialPort::AllDirections);
        port_->clearError();

        const QByteArray raw = req.toRawData();
        const qint64 accepted = port_->write(raw);
        // Only how long to let the frame go out; the outcome tells nothing more.
        port_->waitForBytesWritten(int(writeTimeout));
        qWarning().noquote() << " WROTE " << accepted;

        result = read(rep, readTimeout);
        if (!result) {
            const QByteArray repeat(1, REPEAT_REPLY);
            emit showLog(true, hexText(repeat));
            port_->write(repeat);
            qWarning().noquote() << "REPEAT" << logbinary(repeat, "UTF-8");
            result = read(rep, readTimeout);
            // A reply to 0x05 with another id answers an older request: ask once more.
            if (result && rep.id() != req.id()) {
                qWarning().noquote() << "RESEND" << logbinary(fs::maskedRequestFrame(req), "UTF-8");
                emit showLog(true, hexText(fs::maskedRequestFrame(req)));
                port_->write(raw);
                // The older request's reply is not this one's: without an answer now, none.
                rep = FsRep();
                rep.setRepCode(NO_REPLY);
                result = read(rep, readTimeout);
            }
        }
    }

    emit executed(rep);
    emit exchangeFinished();
    return result;
}
