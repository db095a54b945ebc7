#ifndef MODELDATA_H
#define MODELDATA_H

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

// The service tool's build of the register's model identity, as its model command (0x131)
// answers it: model number, service model number, model name (with the NUL padding of the
// answer kept), factory serial number, a version text of any length and an opaque sign text
// carried in the internal map form. The maps and HTML are those of the daemon's build.
class ModelData
{
public:
    // Length of the register's model answer.
    static constexpr int DEVICE_DATA_SIZE = 66;

    ModelData();
    explicit ModelData(const QVariantMap &map);
    ModelData(const ModelData &other) = default;
    ModelData(ModelData &&other) noexcept = default;
    ModelData &operator=(const ModelData &other) = default;
    ModelData &operator=(ModelData &&other) noexcept = default;
    ~ModelData() = default;

    quint16 model() const { return model_; }
    void setModel(const quint16 &model) { model_ = model; }
    int srvModel() const { return srvModel_; }
    void setSrvModel(const int &srvModel) { srvModel_ = srvModel; }
    QString modelName() const { return modelName_; }
    void setModelName(const QString &modelName) { modelName_ = modelName; }
    QString serial() const { return serial_; }
    void setSerial(const QString &serial) { serial_ = serial; }
    QString sign() const { return sign_; }
    void setSign(const QString &sign) { sign_ = sign; }
    // The stored text, of any length.
    QString version() const { return version_; }
    void setVersion(const QString &version) { version_ = version; }

    // Model set, service model at least 1, a model name, and a serial of 1 to 20 characters
    // once trimmed.
    bool isValid() const;

    // Reads the 66-byte model answer (little-endian): the serial and the version up to their
    // first NUL, the model name whole. Any other length changes nothing and gives false.
    bool parseDeviceData(const QByteArray &data);

    bool operator==(const ModelData &other) const;
    bool operator!=(const ModelData &other) const;

    QString toHtml(bool wholePage) const;

    QVariantMap toMap() const;
    // toMap without "sign".
    QVariantMap toExtMap() const;
    void parseMap(const QVariantMap &map);

private:
    quint16 model_ = 0;
    qint32 srvModel_ = 0;
    QString modelName_;
    QString serial_;
    QString version_;
    QString sign_;
};

Q_DECLARE_METATYPE(ModelData)

#endif // MODELDATA_H
