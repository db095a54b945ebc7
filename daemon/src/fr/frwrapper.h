#ifndef FRWRAPPER_H
#define FRWRAPPER_H

#include "fr/frmsg.h"
#include "fr/fsprefix.h"
#include "fr/fsrepcode.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class FrApi;

namespace fs {

// Results this layer gives itself; every other code is the register's, passed through.
enum : RepCode {
    REP_OK = 0,
    // The request's data do not fit the 16-bit length field; nothing was sent.
    REP_TOO_LARGE = 0x1FB,
    // No link: the port did not open, no reply came, or the frame failed before its code.
    REP_NO_LINK = 0x1FD,
    // Storage error 8: the requested data are absent.
    REP_NO_DATA = 0x508,
    // A reply the decoder rejected, or one whose CRC did not match.
    REP_BAD_REPLY = 0x5FD,
    // A reply of the wrong size or content for the command.
    REP_BAD_DATA = 0x5FF
};

} // namespace fs

// The read and write time-outs of one register command, in ms.
struct FsRwTimeout
{
    quint32 readTimeout;
    quint32 writeTimeout;
};

// The command layer of the register: owns the serial link, the cashier number and access
// password that commands carry, and the one path on which every command runs.
class FsWrapper : public QObject
{
    Q_OBJECT
public:
    static constexpr quint8 FALLBACK_CASHIER = 255;

    // Lists the serial ports to try in searchPort, in the order to try them.
    using PortLister = std::function<QStringList()>;

    explicit FsWrapper(QObject *parent = nullptr);
    ~FsWrapper() override;

    bool open(const QString &portName);
    void close();
    bool isOpen() const;
    QString portName() const;

    int cashier() const;
    quint32 password() const;
    // The five prefix bytes (cashier, password) of a command in the form its code takes; empty
    // for a command without a prefix.
    QByteArray cashierPrefix(quint16 code) const;

    fs::RepCode exec(const FsReq &req, FsRep &rep, const FsRwTimeout &timeout);
    static fs::RepCode fromParsingRes(fs::RepParsingRes res);

    // Finds the port where a storage answers and stores it as the default register port.
    bool searchPort(QString &portName);
    void setPortLister(const PortLister &lister);
    // The system's serial ports in its order; pseudo-terminals are never among them.
    static QStringList systemPorts();

    fs::RepCode getFsStatus(std::optional<FsStatus> &status);
    // A link is open and a storage with a serial number answers its status.
    bool hasFs();

signals:
    void sedReq(FsReq req, quint32 readTimeout, quint32 writeTimeout);
    void exchangeStarted();
    void exchangeFinished();

public slots:
    void setCashier(int newCashier);
    void setPassword(int newPassword);

private:
    QString portName_;
    quint8 cashier_;
    quint32 password_;
    QPointer<FrApi> link_;
    quint32 fallbackPassword_;
    PortLister portLister_;
};

#endif // FRWRAPPER_H
