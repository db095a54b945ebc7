// The forms of the model record that both builds share: maps, validity, comparison and HTML.
// Each build's own modeldata.cpp reads the register's answer and holds the version.
#include "data/modeldata.h"

#include <QStringList>

namespace {

const QString KEY_MODEL = QStringLiteral("model");
const QString KEY_SRV_MODEL = QStringLiteral("srvModel");
const QString KEY_MODEL_NAME = QStringLiteral("modelName");
const QString KEY_SERIAL = QStringLiteral("serial");
const QString KEY_VERSION = QStringLiteral("version");
const QString KEY_SIGN = QStringLiteral("sign");

// The limit applies to the trimmed text, so padding around a serial does not count towards it.
constexpr int MAX_SERIAL_LENGTH = 20;

} // namespace

ModelData::ModelData(const QVariantMap &map)
{
    parseMap(map);
}

bool ModelData::isValid() const
{
    // Only this local copy is trimmed. serial_ keeps its padding, and operator== compares it with
    // the padding, so a serial of 18 characters and 4 spaces passes here as 18.
    const QString trimmedSerial = serial_.trimmed();
    return model_ != 0 && srvModel_ >= 1 && !modelName_.isEmpty() && !trimmedSerial.isEmpty()
           && trimmedSerial.size() <= MAX_SERIAL_LENGTH;
}

bool ModelData::operator==(const ModelData &other) const
{
    return model_ == other.model_ && srvModel_ == other.srvModel_ && modelName_ == other.modelName_
           && serial_ == other.serial_ && version() == other.version() && sign_ == other.sign_;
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
    // The texts are escaped because they land inside markup: a name such as "A<B" would otherwise
    // start a tag.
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
    // Built on toExtMap, so a key added there shows up in both forms.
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
    // Only the low 16 bits are kept: 65537 becomes 1, while 65536 becomes 0, which isValid rejects
    // just like a missing key.
    model_ = quint16(map.value(KEY_MODEL).toUInt() & 0xFFFF);
    srvModel_ = map.value(KEY_SRV_MODEL).toInt();
    modelName_ = map.value(KEY_MODEL_NAME).toString();
    serial_ = map.value(KEY_SERIAL).toString();
    // The setter applies the three-character rule, so a map without a version ends up with
    // DEFAULT_VERSION.
    setVersion(map.value(KEY_VERSION).toString());
    // A map made by toExtMap carries no sign, so reading one clears whatever sign_ held.
    sign_ = map.value(KEY_SIGN).toString();
}
