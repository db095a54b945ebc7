#include "data/modeldata.h"

#include "data/modelanswer.h"
#include "utils/cp866.h"

#include <QtEndian>

namespace {

using namespace modelanswer;

// A text field of the answer, with a NUL after it when its last byte is none.
QByteArray field(const QByteArray &data, int offset, int size)
{
    QByteArray out = data.mid(offset, size);
    if (!out.endsWith('\0'))
        out.append('\0');
    return out;
}

QString latin1UpToNul(const QByteArray &field)
{
    return QString::fromLatin1(field.left(field.indexOf('\0')));
}

} // namespace

ModelData::ModelData() = default;

bool ModelData::parseDeviceData(const QByteArray &data)
{
    if (data.size() != DEVICE_DATA_SIZE)
        return false;
    const char *raw = data.constData();
    model_ = qFromLittleEndian<quint16>(raw + OFS_MODEL);
    srvModel_ = qFromLittleEndian<qint32>(raw + OFS_SRV_MODEL);
    serial_ = latin1UpToNul(field(data, OFS_SERIAL, LEN_SERIAL));
    // The name keeps its NUL padding as U+0000 characters.
    modelName_ = cp866::decode(field(data, OFS_MODEL_NAME, LEN_MODEL_NAME));
    version_ = latin1UpToNul(field(data, OFS_VERSION, LEN_VERSION));
    return true;
}
