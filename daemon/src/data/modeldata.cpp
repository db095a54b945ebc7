/*
 * Decodes the register's fixed-layout model answer into numbers and texts, rejecting an answer of
 * the wrong size before any field is touched.
 */
#include "data/modeldata.h"

#include "data/modelanswer.h"
#include "utils/cp866.h"

#include <QtEndian>

using namespace modelanswer;

// Must be as long as version_, because setVersion() indexes it without a further check.
const QString ModelData::DEFAULT_VERSION = QStringLiteral("350");

ModelData::ModelData() = default;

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

bool ModelData::parseDeviceData(const QByteArray &data)
{
    if (data.size() != DEVICE_DATA_SIZE)
        return false;
    const char *raw = data.constData();
    // Low byte first: the bytes 2D 01 give 0x012D, which is 301.
    model_ = qFromLittleEndian<quint16>(raw + OFS_MODEL);
    srvModel_ = qFromLittleEndian<qint32>(raw + OFS_SRV_MODEL);
    // Zero bytes are padding wherever they stand; spaces are kept as the register sent them.
    serial_ = QString::fromLatin1(data.mid(OFS_SERIAL, LEN_SERIAL).replace('\0', QByteArray()));
    modelName_ =
        cp866::decode(data.mid(OFS_MODEL_NAME, LEN_MODEL_NAME).replace('\0', QByteArray()));
    // Cut at the first zero, unlike the texts above, so leftovers behind it are dropped. A wrong
    // length only selects the default version; parsing still succeeds.
    QByteArray version = data.mid(OFS_VERSION, LEN_VERSION);
    const int end = version.indexOf('\0');
    if (end >= 0)
        version.truncate(end);
    setVersion(QString::fromLatin1(version));
    return true;
}
