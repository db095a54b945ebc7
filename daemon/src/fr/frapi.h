#ifndef FRAPI_H
#define FRAPI_H

#include "fr/frmsg.h"

#include <QObject>
#include <QPointer>

#include <optional>

class QSerialPort;

// The serial port to the register and one request-reply exchange at a time. The port is closed
// and reopened before every request; a reply frame of another request (one the register still
// owed an earlier client of the line) is dropped and the reply awaited on within the same
// time-out; a reply that does not come is asked for again with 0x05, and a repeated reply with
// another request's id makes the request go out once more. Once told the device a storage was
// identified on, it sends nothing to another device that a reopen finds behind the name.
class FrApi : public QObject
{
    Q_OBJECT
public:
    static constexpr char REPEAT_REPLY = 0x05;
    // The longest pause inside a frame before the read gives up.
    static constexpr int FRAME_GAP_MS = 100;
    static constexpr int POLL_MS = 10;

    // What tells one device behind the port's name from another: the device number of the file
    // the port opened and the path the name resolved to then and, for a USB adapter, what the
    // system tells of it (QSerialPortInfo's serial number, vendor and product), so that another
    // adapter that takes the same name is another device. A pseudo-terminal or a built-in port
    // has none of these three. Null before an open.
    struct Device
    {
        quint64 number = 0;
        QString path;
        QString serialNumber;
        std::optional<quint16> vendor;
        std::optional<quint16> product;
        bool isNull() const { return number == 0 && path.isEmpty(); }
        // The same device file behind the name: number and path, whatever else is told.
        bool sameFile(const Device &other) const
        {
            return number == other.number && path == other.path;
        }
        bool operator==(const Device &other) const
        {
            return sameFile(other) && serialNumber == other.serialNumber && vendor == other.vendor
                   && product == other.product;
        }
        bool operator!=(const Device &other) const { return !(*this == other); }
        // For the log: path, number and what the system told.
        QString text() const;
    };

    explicit FrApi(const QString &portName, QObject *parent = nullptr);
    ~FrApi() override;

    bool open();
    bool isOpen() const;
    void close();
    QString portName() const;
    // Reads and drops what the line brings until it stays quiet for quietMs, for maxMs at most;
    // gives the number of bytes dropped.
    qint64 drain(int quietMs, int maxMs);
    // The device the port has open now, or had at its last open.
    const Device &device() const { return device_; }
    // The device every exchange must reach: an exchange whose reopen finds another one behind
    // the name sends nothing and fails, and deviceChanged() tells it. A null device expects
    // none.
    void expectDevice(const Device &device)
    {
        expected_ = device;
        deviceChanged_ = false;
    }
    bool deviceChanged() const { return deviceChanged_; }
    // The device file the port's name leads to now (path and number), read from the file
    // system alone: nothing goes on the line, and the port stays as it is. Null when the name
    // leads nowhere.
    Device namedDevice() const;

signals:
    void executed(FsRep rep);
    void exchangeStarted();
    void exchangeFinished();

public slots:
    bool exec(FsReq req, quint32 readTimeout, quint32 writeTimeout, FsRep &rep);
    bool read(FsRep &rep, quint32 readTimeout);

private:
    void applySettings();
    void writeAndWait(const QByteArray &raw, quint32 writeTimeout);
    // Reads frames until one carries the id (or fails its checks) or the time-out has passed
    // since the call; the reply is left untouched when none does.
    bool readOwnReply(FsRep &rep, quint32 id, quint32 readTimeout);

    // The device of the open port, read from its descriptor and its name.
    Device openedDevice() const;
    // What the system tells of the USB adapter behind the device file, when it is one.
    static void describeUsbAdapter(Device &device);

    QPointer<QSerialPort> port_;
    // The name as given: the port's own name drops a leading "/dev/".
    QString name_;
    Device device_;
    Device expected_;
    bool deviceChanged_ = false;
    // The request of the running exchange; it tells which bytes of the reply dump to blank.
    FsReq current_;
};

#endif // FRAPI_H
