#ifndef FRWRAPPER_H
#define FRWRAPPER_H

#include "fr/frapi.h"
#include "fr/frcommandtypes.h"

#include <QObject>
#include <QPointer>

// The command layer of the register: owns the serial link, the cashier number and access
// password that commands carry, and the one path on which every command runs.
class FsWrapper : public QObject
{
    Q_OBJECT
public:
    static constexpr quint8 FALLBACK_CASHIER = 255;
    // Status requests at bring-up before the port counts as one without a storage.
    static constexpr int BRING_UP_ATTEMPTS = 3;
    // The drain ends once the line is quiet this long, or after the longest.
    static constexpr int DRAIN_QUIET_MS = 100;
    static constexpr int DRAIN_LONGEST_MS = 1000;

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
    // Whether a command found the port closed and opened it again since the last call, which
    // clears it: the device behind the port's name may be another one since.
    bool takeReopened();
    // Holds the link to the device the port has open now, once a storage was identified on it:
    // from then on a command whose reopen finds another device behind the name, or a storage
    // status reply of another serial than the one held (holdStorage, when not empty), sends
    // nothing more and fails with the lost link, and so does every command after it until
    // releaseDevice. A bring-up releases the device before it looks for a storage.
    void holdDevice();
    void holdStorage(const QString &serial);
    void releaseDevice();
    // Whether the device held was lost that way.
    bool deviceLost() const { return lost_; }
    // Whether the port's name leads to another device file than the one held, told by the file
    // system alone (nothing goes on the line). A name that leads nowhere (the register away)
    // does not, nor does any while no device is held or no link is made.
    bool nameLeadsElsewhere() const;
    static fs::RepCode fromParsingRes(fs::RepParsingRes res);

    // Finds the port where a storage answers and stores it as the default register port.
    bool searchPort(QString &portName);
    void setPortLister(const PortLister &lister);
    // The system's serial ports in its order; pseudo-terminals are never among them.
    static QStringList systemPorts();

    // A link is open and a storage with a serial number answers its status.
    bool hasFs();
    // hasFs for a port just opened: what the line still brings (a reply meant for an earlier
    // client of the port) is drained first, and a reply of the wrong size or code is asked for
    // again after another drain, up to attempts times; no reply at all is not asked again.
    bool hasFsAfterDrain(int attempts = BRING_UP_ATTEMPTS);
    // Drops what the open line brings until it is quiet (see FrApi::drain).
    void drain();

#include "fr/frwrappercommands.h"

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
    bool reopened_ = false;
    // The device and storage held (null and empty while none is) and whether they were lost.
    FrApi::Device heldDevice_;
    QString heldSerial_;
    bool lost_ = false;
};

#endif // FRWRAPPER_H
