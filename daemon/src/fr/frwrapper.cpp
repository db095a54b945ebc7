#include "fr/frwrapper.h"

#include "cfg/coreconfigstore.h"
#include "data/cashstatusdata.h"
#include "data/modeldata.h"
#include "fr/frapi.h"
#include "fr/frbytes.h"
#include "print/printbitmap.h"
#include "utils/cp866.h"
#include "utils/fixnumber.h"

#include <QDebug>
#include <QSerialPortInfo>
#include <QtEndian>

#include <algorithm>

using frbytes::leBytes;
using frbytes::leField;

namespace {

const FsRwTimeout STATUS_TIMEOUT{2000, 1000};
const FsRwTimeout SHORT_TIMEOUT{2000, 1000};
const FsRwTimeout DEVICE_TIMEOUT{5000, 1000};
const FsRwTimeout CYCLE_TIMEOUT{30000, 1000};
const int MAX_SERIAL_SIZE = 8;
// A text up to this long goes in one 0x1C3; a longer one is cut at the last line feed at or
// before this index.
const int PRINT_PIECE_SIZE = 2000;
const quint8 PLACEMENT_FLAG = 0x10;

quint8 placement(quint8 alignment, bool flag)
{
    return flag ? quint8(alignment | PLACEMENT_FLAG) : alignment;
}

QString versionString(quint8 major, quint8 minor, quint8 build)
{
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(build);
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

bool FsWrapper::hasFsAfterDrain(int attempts)
{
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
    close();
    // A store for this call: its end writes the name to the file.
    CoreConfigStore store;
    store.setDefaultFrPortName(portName);
    return true;
}

fs::RepCode FsWrapper::command(quint16 code, const QByteArray &params, FsRep &rep,
                               const FsRwTimeout &timeout)
{
    return exec(FsReq(code, cashierPrefix(code) + params), rep, timeout);
}

fs::RepCode FsWrapper::command(quint16 code, const QByteArray &params, const FsRwTimeout &timeout)
{
    FsRep rep;
    return command(code, params, rep, timeout);
}

fs::RepCode FsWrapper::readCycleDts(QDateTime &open, QDateTime &close)
{
    open = QDateTime();
    close = QDateTime();
    FsRep rep;
    const fs::RepCode code = command(0x100, QByteArray(), rep, CYCLE_TIMEOUT);
    if (code != fs::REP_OK)
        return code;
    const QByteArray data = rep.data();
    const quint32 openTime = leField<quint32>(data, 0);
    const quint32 closeTime = leField<quint32>(data, 4);
    if (openTime != 0)
        open = QDateTime::fromSecsSinceEpoch(openTime, Qt::UTC);
    if (closeTime != 0)
        close = QDateTime::fromSecsSinceEpoch(closeTime, Qt::UTC);
    return code;
}

fs::RepCode FsWrapper::readDirectory(quint8 catalogue, quint8 index, QByteArray &record)
{
    record.clear();
    FsRep rep;
    QByteArray params;
    params.append(char(catalogue)).append(char(index));
    const fs::RepCode code = command(0x101, params, rep, DEVICE_TIMEOUT);
    if (code == fs::REP_OK)
        record = rep.data();
    return code;
}

fs::RepCode FsWrapper::writeDirectory(quint8 catalogue, const QByteArray &record)
{
    return command(0x102, QByteArray(1, char(catalogue)) + record, DEVICE_TIMEOUT);
}

fs::RepCode FsWrapper::readDt(QDateTime &clock)
{
    clock = QDateTime();
    FsRep rep;
    const fs::RepCode code = command(0x103, QByteArray(), rep, DEVICE_TIMEOUT);
    if (code != fs::REP_OK)
        return code;
    // The register counts its own wall-clock time; shown as local time, not shifted.
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(leField<quint32>(rep.data(), 0), Qt::UTC);
    clock = QDateTime(utc.date(), utc.time(), Qt::LocalTime);
    qWarning().noquote() << "Register clock" << clock << clock.toString(Qt::ISODate)
                         << clock.timeSpec();
    return code;
}

fs::RepCode FsWrapper::writeDt(const QDateTime &clock)
{
    const QDateTime relabelled(clock.date(), clock.time(), Qt::UTC);
    return command(0x104, leBytes(quint32(relabelled.toSecsSinceEpoch())), DEVICE_TIMEOUT);
}

fs::RepCode FsWrapper::readModelData(ModelData &model)
{
    model = ModelData();
    FsRep rep;
    const fs::RepCode code = command(0x131, QByteArray(), rep, SHORT_TIMEOUT);
    if (code != fs::REP_OK)
        return code;
    ModelData parsed;
    if (!parsed.parseDeviceData(rep.data()))
        return fs::REP_BAD_MODEL;
    model = parsed;
    return code;
}

fs::RepCode FsWrapper::readDsn(QString &versionText, quint32 &versionCode, qint64 &value,
                               QByteArray &deviceSerial)
{
    deviceSerial.clear();
    FsRep rep;
    const fs::RepCode code = command(0x132, QByteArray(), rep, DEVICE_TIMEOUT);
    if (code != fs::REP_OK)
        return code;
    const QByteArray data = rep.data();
    const quint8 major = leField<quint8>(data, 0);
    const quint8 minor = leField<quint8>(data, 1);
    const quint8 build = leField<quint8>(data, 2);
    versionText = versionString(major, minor, build);
    versionCode = (quint32(major) << 16) | (quint32(minor) << 8) | quint32(build);
    value = leField<qint64>(data, 3);
    deviceSerial = data.mid(11);
    return code;
}

fs::RepCode FsWrapper::readFirmwareVersion(QString &version)
{
    version.clear();
    FsRep rep;
    const fs::RepCode code = command(0x133, QByteArray(), rep, SHORT_TIMEOUT);
    if (code != fs::REP_OK)
        return code;
    const QByteArray data = rep.data();
    if (data.size() != 3)
        return fs::REP_BAD_MODEL;
    version = versionString(quint8(data.at(0)), quint8(data.at(1)), quint8(data.at(2)));
    return code;
}

fs::RepCode FsWrapper::writeSerial(const QString &serial)
{
    const QString trimmed = serial.trimmed();
    bool ok = false;
    const qulonglong number = trimmed.toULongLong(&ok, 10);
    // toULongLong accepts a leading sign; the register takes digits only.
    const bool digitsOnly =
        std::all_of(trimmed.cbegin(), trimmed.cend(), [](QChar c) { return c.isDigit(); });
    if (!ok || !digitsOnly || number == 0 || trimmed.size() > MAX_SERIAL_SIZE)
        return fs::REP_BAD_SERIAL;
    return command(0x13F, trimmed.toLatin1(), SHORT_TIMEOUT);
}

fs::RepCode FsWrapper::readSetting(quint16 code, quint8 number, QByteArray &value)
{
    value.clear();
    FsRep rep;
    const fs::RepCode result = command(code, QByteArray(1, char(number)), rep, DEVICE_TIMEOUT);
    if (result == fs::REP_OK)
        value = rep.data();
    return result;
}

fs::RepCode FsWrapper::readFrSettings(quint8 number, QByteArray &value)
{
    return readSetting(0x140, number, value);
}

fs::RepCode FsWrapper::writeFrSettings(quint8 number, const QByteArray &value)
{
    return command(0x141, QByteArray(1, char(number)) + value, DEVICE_TIMEOUT);
}

fs::RepCode FsWrapper::readCashStatus(CashStatusData &cash)
{
    FsRep rep;
    const fs::RepCode code = command(0x1A2, QByteArray(), rep, DEVICE_TIMEOUT);
    // Whatever the result: after a failure the reply holds no data and every field is 0.
    cash = CashStatusData();
    cash.parseFsData(rep.data());
    return code;
}

fs::RepCode FsWrapper::cashIn(const FixNumber &amount)
{
    return command(0x1A3, leBytes(amount.value()), DEVICE_TIMEOUT);
}

fs::RepCode FsWrapper::cashOut(const FixNumber &amount)
{
    return command(0x1A4, leBytes(amount.value()), DEVICE_TIMEOUT);
}

fs::RepCode FsWrapper::send1B1(quint8 kind, const QByteArray &data)
{
    return command(0x1B1, QByteArray(1, char(kind)) + data, DEVICE_TIMEOUT);
}

fs::RepCode FsWrapper::send1B2(qint32 value)
{
    return command(0x1B2, leBytes(value), DEVICE_TIMEOUT);
}

fs::RepCode FsWrapper::getPrinterStatus()
{
    return command(0x1C0, QByteArray(), DEVICE_TIMEOUT);
}

fs::RepCode FsWrapper::readPrinterSettings(quint8 number, QByteArray &value)
{
    return readSetting(0x1C1, number, value);
}

fs::RepCode FsWrapper::writePrinterSettings(quint8 number, const QByteArray &value)
{
    return command(0x1C2, QByteArray(1, char(number)) + value, DEVICE_TIMEOUT);
}

fs::RepCode FsWrapper::printLines(quint8 lineSpacing, quint8 alignment, quint8 font, quint8 style,
                                  const QString &text)
{
    QByteArray head;
    head.append(char(lineSpacing)).append(char(alignment)).append(char(font)).append(char(style));
    const auto send = [&](const QString &piece) {
        return command(0x1C3, head + cp866::encode(piece), DEVICE_TIMEOUT);
    };
    QString rest = text;
    while (rest.size() >= PRINT_PIECE_SIZE) {
        const int cut = rest.lastIndexOf(QLatin1Char('\n'), PRINT_PIECE_SIZE);
        // A run without a line feed goes whole.
        if (cut < 0)
            return send(rest);
        const fs::RepCode code = send(rest.left(cut));
        if (code != fs::REP_OK)
            return code;
        rest = rest.mid(cut + 1);
        if (rest.isEmpty())
            return fs::REP_OK;
    }
    return send(rest);
}

fs::RepCode FsWrapper::sendPrinterCmd(const QByteArray &data)
{
    return command(0x1C4, data, DEVICE_TIMEOUT);
}

fs::RepCode FsWrapper::cutPaper()
{
    return command(0x1C5, QByteArray(), DEVICE_TIMEOUT);
}

fs::RepCode FsWrapper::printImage(quint8 alignment, bool flag, const PrintBitmap &bitmap)
{
    QByteArray params = leBytes(quint16(bitmap.width())) + leBytes(quint16(bitmap.height()));
    params.append(char(placement(alignment, flag)));
    return command(0x1C6, params + bitmap.data(), DEVICE_TIMEOUT);
}

fs::RepCode FsWrapper::printBarcode(quint8 symbology, quint8 alignment, bool flag,
                                    const QString &text)
{
    QByteArray params;
    params.append(char(symbology)).append(char(placement(alignment, flag)));
    return command(0x1C7, params + text.toUtf8(), DEVICE_TIMEOUT);
}

fs::RepCode FsWrapper::printQrCode(quint8 alignment, bool flag, const QString &text)
{
    return command(0x1C8, QByteArray(1, char(placement(alignment, flag))) + text.toUtf8(),
                   DEVICE_TIMEOUT);
}
