#ifndef MODELDATA_H
#define MODELDATA_H

#include <QByteArray>
#include <QChar>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <array>

// The register's model identity, as its model command (0x131) answers it: model number,
// service model number, model name, factory serial number, a three-character version and an
// opaque sign text carried in the internal map form.
class ModelData
{
public:
    // The number of the product; it stands in for a version that is not three characters long.
    static const QString DEFAULT_VERSION;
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
    // Always three characters (three zero characters in a default record).
    QString version() const;
    // Exactly three characters are taken; any other text gives DEFAULT_VERSION.
    void setVersion(const QString &version);

    // Model set, service model at least 1, a model name, and a serial of 1 to 20 characters
    // once trimmed.
    bool isValid() const;

    // Reads the 66-byte model answer (little-endian); any other length changes nothing and
    // gives false.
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
    std::array<QChar, 3> version_{};
    QString sign_;
};

Q_DECLARE_METATYPE(ModelData)

#endif // MODELDATA_H
