#include "data/modeldata.h"

#include "utils/cp866.h"
#include <QStringList>
#include <QTextCodec>
#include <QtEndian>

namespace {

const QString KEY_MODEL = QStringLiteral("model");
const QString KEY_SRV_MODEL = QStringLiteral("srvModel");
const QString KEY_MODEL_NAME = QStringLiteral("modelName");
const QString KEY_SERIAL = QStringLiteral("serial");
const QString KEY_VERSION = QStringLiteral("version");
const QString KEY_SIGN = QStringLiteral("sign");

constexpr int MAX_SERIAL_LENGTH = 20;

// Offsets and sizes of the fields of the model answer.
constexpr int OFS_MODEL = 0;
constexpr int OFS_SRV_MODEL = 2;
constexpr int OFS_SERIAL = 6;
constexpr int LEN_SERIAL = 20;
constexpr int OFS_MODEL_NAME = 26;
constexpr int LEN_MODEL_NAME = 32;
constexpr int OFS_VERSION = 58;
constexpr int LEN_VERSION = 8;

} // namespace

const QString ModelData::DEFAULT_VERSION = QStringLiteral("350");

ModelData::ModelData() = default;

ModelData::ModelData(const QVariantMap &map)
{
    parseMap(map);
}

QString ModelData::version() const
{
    return QString(version_.data(), int(version_.size()));
}

void ModelData::setVersion(const QString &version)
{
    const QString v = version.size() == int(version_.size()) ? version : DEFAULT_VERSION;
    for (size_t i = 0; i < version_.size(); ++i)
        version_[i] = v.at(int(i));
}

bool ModelData::isValid() const
{
    const QString trimmedSerial = serial_.trimmed();
    return model_ != 0 && srvModel_ >= 1 && !modelName_.isEmpty() && !trimmedSerial.isEmpty()
           && trimmedSerial.size() <= MAX_SERIAL_LENGTH;
}

bool ModelData::parseDeviceData(const QByteArray &data)
{
    if (data.size() != DEVICE_DATA_SIZE)
        return false;
    const char *raw = data.constData();
    model_ = qFromLittleEndian<quint16>(raw + OFS_MODEL);
    srvModel_ = qFromLittleEndian<qint32>(raw + OFS_SRV_MODEL);
    // Zero bytes are padding wherever they stand; spaces are kept as the register sent them.
    serial_ = QString::fromLatin1(data.mid(OFS_SERIAL, LEN_SERIAL).replace('\0', QByteArray()));
    modelName_ =
        cp866::decode(data.mid(OFS_MODEL_NAME, LEN_MODEL_NAME).replace('\0', QByteArray()));
    QByteArray version = data.mid(OFS_VERSION, LEN_VERSION);
    const int end = version.indexOf('\0');
    if (end >= 0)
        version.truncate(end);
    setVersion(QString::fromLatin1(version));
    return true;
}

bool ModelData::operator==(const ModelData &other) const
{
    return model_ == other.model_ && srvModel_ == other.srvModel_ && modelName_ == other.modelName_
           && serial_ == other.serial_ && version_ == other.version_ && sign_ == other.sign_;
}

bool ModelData::operator!=(const ModelData &other) const
{
    return !(*this == other);
}

QString ModelData::toHtml(bool wholePage) const
{
    QStringList lines;
    if (wholePage) {
        lines << QStringLiteral("<html><head>")
              << QStringLiteral(
                     "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">")
              << QStringLiteral("</head><body>");
    }
    lines << QStringLiteral("<h1 align=\"center\">%1</h1>").arg(modelName_.toHtmlEscaped())
          << QStringLiteral("<p align=\"center\"><b>%1</b></p>").arg(serial_.toHtmlEscaped())
          << QStringLiteral("<p align=\"center\">ВЕРСИЯ<b>: %1</b></p>")
                 .arg(version().toHtmlEscaped())
          << QStringLiteral("<hr>");
    if (wholePage)
        lines << QStringLiteral("</body></html>");
    return lines.join(QLatin1Char('\n'));
}

QVariantMap ModelData::toMap() const
{
    QVariantMap map = toExtMap();
    map.insert(KEY_SIGN, sign_);
    return map;
}

QVariantMap ModelData::toExtMap() const
{
    return {
        {KEY_MODEL, int(model_)}, {KEY_SRV_MODEL, srvModel_}, {KEY_MODEL_NAME, modelName_},
        {KEY_SERIAL, serial_},    {KEY_VERSION, version()},
    };
}

void ModelData::parseMap(const QVariantMap &map)
{
    model_ = quint16(map.value(KEY_MODEL).toUInt() & 0xFFFF);
    srvModel_ = map.value(KEY_SRV_MODEL).toInt();
    modelName_ = map.value(KEY_MODEL_NAME).toString();
    serial_ = map.value(KEY_SERIAL).toString();
    setVersion(map.value(KEY_VERSION).toString());
    sign_ = map.value(KEY_SIGN).toString();
}
