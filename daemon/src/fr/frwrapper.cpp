#include "fr/frwrapper.h"

#include "cfg/coreconfigstore.h"
#include "fr/frapi.h"

#include <QDebug>
#include <QSerialPortInfo>
#include <QtEndian>

namespace {

const FsRwTimeout STATUS_TIMEOUT{2000, 1000};

QByteArray prefixBytes(quint8 cashier, quint32 password)
{
    QByteArray out(5, '\0');
    out[0] = char(cashier);
    qToLittleEndian(password, out.data() + 1);
    return out;
}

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
            link_.clear();
        }
    }
    portName_ = portName;
    if (!link_) {
        link_ = new FrApi(portName_, this);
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

quint32 FsWrapper::password() const
{
    if (password_ != 0)
        return password_;
    return cashier_ == FALLBACK_CASHIER ? fallbackPassword_ : 0;
}

QByteArray FsWrapper::cashierPrefix(quint16 code) const
{
    switch (fs::prefixForm(code)) {
    case fs::PrefixForm::Stored:
        return prefixBytes(cashier_, password_);
    case fs::PrefixForm::Resolved:
        return prefixBytes(cashier_ == 0 ? quint8(0xFF) : cashier_, password());
    case fs::PrefixForm::Clock:
        if (cashier_ == 0 || password_ == 0)
            return prefixBytes(0xFF, fallbackPassword_);
        return prefixBytes(cashier_, password_);
    case fs::PrefixForm::None:
        break;
    }
    return QByteArray();
}

void FsWrapper::setCashier(int newCashier)
{
    cashier_ = quint8(newCashier & 0xFF);
}

void FsWrapper::setPassword(int newPassword)
{
    password_ = quint32(newPassword);
}

fs::RepCode FsWrapper::exec(const FsReq &req, FsRep &rep, const FsRwTimeout &timeout)
{
    // A length field of 16 bits cannot describe more data; nothing goes out.
    if (req.data().size() > FsMsg::MAX_DATA_SIZE) {
        qWarning().noquote() << "Request" << QString::number(req.code(), 16) << "data size"
                             << req.data().size() << "does not fit a frame";
        return fs::REP_TOO_LARGE;
    }
    if (!isOpen() && !open(portName_))
        return fs::REP_NO_LINK;
    if (!link_->exec(req, timeout.readTimeout, timeout.writeTimeout, rep))
        return fs::REP_NO_LINK;
    // A frame whose CRC does not match cannot be trusted, whatever code it reads.
    if (rep.parsingRes() == fs::RepParsingBadCrc)
        return fs::REP_BAD_REPLY;
    return rep.repCode();
}

fs::RepCode FsWrapper::fromParsingRes(fs::RepParsingRes res)
{
    return res == fs::RepParsingOk ? fs::REP_OK : fs::REP_BAD_REPLY;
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

fs::RepCode FsWrapper::getFsStatus(std::optional<FsStatus> &status)
{
    status.reset();
    FsRep rep;
    const fs::RepCode code = exec(FsReq(0x30), rep, STATUS_TIMEOUT);
    if (code != fs::REP_OK)
        return code;
    return fromParsingRes(rep.getFsStatus(status));
}

bool FsWrapper::hasFs()
{
    if (!isOpen())
        return false;
    std::optional<FsStatus> status;
    return getFsStatus(status) == fs::REP_OK && status.has_value() && !status->serial().isEmpty();
}

bool FsWrapper::searchPort(QString &portName)
{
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
    if (!found)
        return false;
    portName = portName_;
    close();
    // A store for this call: its end writes the name to the file.
    CoreConfigStore store;
    store.setDefaultFrPortName(portName);
    return true;
}
