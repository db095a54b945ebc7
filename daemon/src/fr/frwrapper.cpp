#include "fr/frwrapper.h"

#include "fr/frapi.h"
#include "utils/appdirectories.h"

#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSerialPortInfo>
#include <QSettings>
#include <QtEndian>

namespace {

const char CORE_CONF[] = "/core.conf";
const char CORE_GROUP[] = "CORE";
const char KEY_FALLBACK_ACCESS_PASSWORD[] = "fallbackAccessPassword";
const char KEY_DEFAULT_FR_PORT_NAME[] = "defaultFrPortName";
const int PASSWORD_HEX_DIGITS = 8;

QString coreConfPath()
{
    AppDirectories dirs;
    return dirs.cfgPath() + QLatin1String(CORE_CONF);
}

void keepPrivate(const QString &path)
{
    if (QFile::exists(path))
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                        | QFileDevice::ReadUser | QFileDevice::WriteUser);
}

quint32 readFallbackAccessPassword()
{
    QSettings settings(coreConfPath(), QSettings::IniFormat);
    settings.beginGroup(QLatin1String(CORE_GROUP));
    const QString text = settings.value(QLatin1String(KEY_FALLBACK_ACCESS_PASSWORD)).toString();
    settings.endGroup();
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits = digits.mid(2);
    bool ok = false;
    const quint32 value = digits.toUInt(&ok, 16);
    if (!ok || digits.isEmpty() || digits.size() > PASSWORD_HEX_DIGITS)
        return FsWrapper::DEFAULT_FALLBACK_ACCESS_PASSWORD;
    return value;
}

void storeDefaultFrPortName(const QString &name)
{
    const QString path = coreConfPath();
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.beginGroup(QLatin1String(CORE_GROUP));
        settings.setValue(QLatin1String(KEY_DEFAULT_FR_PORT_NAME), name.trimmed());
        settings.endGroup();
        settings.sync();
    }
    keepPrivate(path);
}

QMutex &settingsMutex()
{
    static QMutex mutex;
    return mutex;
}

FrLinkSettings &linkSettings()
{
    static FrLinkSettings settings = FsWrapper::defaultLinkSettings();
    return settings;
}

FrLinkSettings currentLinkSettings()
{
    QMutexLocker lock(&settingsMutex());
    return linkSettings();
}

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
      fallbackPassword_(DEFAULT_FALLBACK_ACCESS_PASSWORD)
{
    const FrLinkSettings settings = currentLinkSettings();
    if (settings.fallbackAccessPassword)
        fallbackPassword_ = settings.fallbackAccessPassword();
}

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

void FsWrapper::setLinkSettings(const FrLinkSettings &settings)
{
    QMutexLocker lock(&settingsMutex());
    linkSettings() = settings;
}

FrLinkSettings FsWrapper::defaultLinkSettings()
{
    return FrLinkSettings{readFallbackAccessPassword, storeDefaultFrPortName};
}
