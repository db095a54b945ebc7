/*
 * Keeps one serial link to the register and sends requests over it, opening the port again when a
 * request finds it closed. exec tests the data size, the lost flag and the link before anything
 * goes out, then judges the reply by its CRC and, for a storage status, by the serial held. A
 * mismatch with the device or serial held sets the lost flag, and exec refuses requests until
 * holdDevice or releaseDevice clears it. Port search and bring-up build on open and a status
 * request, and searchPort stores the port it finds as the default.
 */
#include "fr/frwrapper.h"

#include "cfg/coreconfigstore.h"
#include "fr/frapi.h"
#include "fs/fsstatus.h"

#include <QDebug>
#include <QSerialPortInfo>

namespace {

// The storage status command, whose reply names the storage's serial.
constexpr quint16 STORAGE_STATUS = 0x30;

} // namespace

FsWrapper::FsWrapper(QObject *parent)
    : QObject(parent),
      cashier_(0),
      password_(0),
      fallbackPassword_(CoreConfigStore().fallbackAccessPassword())
{}

FsWrapper::~FsWrapper()
{
    if (link_)
        link_->close();
}

bool FsWrapper::open(const QString &portName)
{
    if (!(link_ && link_->isOpen() && link_->portName() == portName)) {
        if (link_) {
            link_->close();
            link_->deleteLater();
            // deleteLater leaves the object alive until the event loop runs, so the pointer would
            // still be set; clearing it here is what makes the code below build a new link.
            link_.clear();
        }
    }
    // The name is kept even when the open fails, because exec uses it to try again.
    portName_ = portName;
    if (!link_) {
        link_ = new FrApi(portName_, this);
        link_->expectDevice(heldDevice_);
        link_->open();
    }
    const bool opened = isOpen();
    qWarning().noquote() << "Register port" << portName_ << (opened ? "true" : "false");
    return opened;
}

void FsWrapper::close()
{
    if (!link_)
        return;
    // portName_ stays, so the next exec opens the same port again.
    link_->close();
    link_->deleteLater();
    link_.clear();
}

bool FsWrapper::isOpen() const
{
    return link_ && link_->isOpen();
}

QString FsWrapper::portName() const
{
    return portName_;
}

int FsWrapper::cashier() const
{
    return cashier_ == 0 ? -1 : int(cashier_);
}

fs::RepCode FsWrapper::exec(const FsReq &req, FsRep &rep, const FsRwTimeout &timeout)
{
    // A length field of 16 bits cannot describe more data; nothing goes out.
    if (req.data().size() > FsMsg::MAX_DATA_SIZE) {
        qWarning().noquote() << "Request" << QString::number(req.code(), 16) << "data size"
                             << req.data().size() << "does not fit a frame";
        return fs::REP_TOO_LARGE;
    }
    // The device held is gone: nothing more goes out until the next bring-up.
    if (lost_)
        return fs::REP_NO_LINK;
    if (!isOpen()) {
        if (!open(portName_))
            return fs::REP_NO_LINK;
        // Set only for a reopen made here; an open called directly does not count for
        // takeReopened.
        reopened_ = true;
    }
    if (!link_->exec(req, timeout.readTimeout, timeout.writeTimeout, rep)) {
        // The pointer turns null if the link is deleted during the exchange, so it is tested again
        // before use.
        lost_ = link_ && link_->deviceChanged();
        return fs::REP_NO_LINK;
    }
    // A frame whose CRC does not match cannot be trusted, whatever code it reads.
    if (rep.parsingRes() == fs::RepParsingBadCrc)
        return fs::REP_BAD_REPLY;
    if (rep.repCode() == fs::REP_OK && req.code() == STORAGE_STATUS && !heldSerial_.isEmpty()) {
        // heldSerial_ is stored trimmed, so the reply's serial is trimmed too. A status that does
        // not decode passes this check and leaves the verdict to the caller.
        std::optional<FsStatus> status;
        if (rep.getFsStatus(status) == fs::RepParsingOk && status
            && status->serial().trimmed() != heldSerial_) {
            qCritical().noquote() << "STATUS OF ANOTHER STORAGE" << status->serial()
                                  << "IN PLACE OF" << heldSerial_;
            lost_ = true;
            return fs::REP_NO_LINK;
        }
    }
    return rep.repCode();
}

void FsWrapper::holdDevice()
{
    heldDevice_ = link_ ? link_->device() : FrApi::Device();
    // Holding a device forgets the serial, so holdStorage must come after holdDevice, or the
    // serial check in exec stays off.
    heldSerial_.clear();
    lost_ = false;
    if (link_)
        link_->expectDevice(heldDevice_);
}

bool FsWrapper::nameLeadsElsewhere() const
{
    if (heldDevice_.isNull() || !link_)
        return false;
    const FrApi::Device named = link_->namedDevice();
    return !named.isNull() && !named.sameFile(heldDevice_);
}

void FsWrapper::holdStorage(const QString &serial)
{
    heldSerial_ = serial.trimmed();
}

void FsWrapper::releaseDevice()
{
    heldDevice_ = FrApi::Device();
    heldSerial_.clear();
    lost_ = false;
    reopened_ = false;
    if (link_)
        link_->expectDevice(heldDevice_);
}

bool FsWrapper::takeReopened()
{
    const bool reopened = reopened_;
    reopened_ = false;
    return reopened;
}

void FsWrapper::setPortLister(const PortLister &lister)
{
    portLister_ = lister;
}

QStringList FsWrapper::systemPorts()
{
    QStringList names;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports) {
        const QString location = info.systemLocation();
        if (location.startsWith(QLatin1String("/dev/pts/"))
            || location == QLatin1String("/dev/ptmx"))
            continue;
        names << info.portName();
    }
    return names;
}

bool FsWrapper::hasFs()
{
    if (!isOpen())
        return false;
    std::optional<FsStatus> status;
    return getFsStatus(status) == fs::REP_OK && status.has_value() && !status->serial().isEmpty();
}

bool FsWrapper::hasFsAfterDrain(int attempts)
{
    // A port that closes between attempts ends the loop with false. A good status with an empty
    // serial is asked for again, like a refused reply.
    for (int attempt = 0; attempt < attempts && isOpen(); ++attempt) {
        drain();
        std::optional<FsStatus> status;
        const fs::RepCode code = getFsStatus(status);
        if (code == fs::REP_OK && status.has_value() && !status->serial().isEmpty())
            return true;
        // No reply: the port has no register, or the register is away.
        if (code == fs::REP_NO_LINK)
            return false;
        qWarning().noquote() << "Status reply refused at bring-up" << Qt::hex << code << Qt::dec
                             << "attempt" << attempt + 1;
    }
    return false;
}

void FsWrapper::drain()
{
    if (isOpen())
        link_->drain(DRAIN_QUIET_MS, DRAIN_LONGEST_MS);
}

bool FsWrapper::searchPort(QString &portName)
{
    // A search that finds nothing leaves the port name as it was: the next command must not
    // go to the last port tried.
    const QString previous = portName_;
    // Without this, open would reuse a link already open on a port of the same name. While lost_
    // is set exec refuses the status request too, so a held device must be released before a
    // search.
    close();
    portName.clear();
    const QStringList ports = portLister_ ? portLister_() : systemPorts();
    bool found = false;
    for (const QString &port : ports) {
        if (open(port) && hasFs()) {
            found = true;
            break;
        }
        close();
    }
    if (!found) {
        portName_ = previous;
        return false;
    }
    portName = portName_;
    // The link is closed but portName_ keeps the port found, so the next exec opens it and marks
    // it as reopened.
    close();
    // A store for this call: its end writes the name to the file.
    CoreConfigStore store;
    store.setDefaultFrPortName(portName);
    return true;
}
