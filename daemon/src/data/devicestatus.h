#ifndef DEVICESTATUS_H
#define DEVICESTATUS_H

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "utils/fixnumber.h"

// The register's device state: serial and hardware texts, the version as a number
// (major * 65536 + minor * 256 + patch) and as text, the machine's network addresses as one
// comma-separated text, the battery level in percent and the printer state code.
class DeviceStatus
{
public:
    DeviceStatus();
    explicit DeviceStatus(const QVariantMap &map);
    DeviceStatus(const DeviceStatus &other) = default;
    DeviceStatus(DeviceStatus &&other) noexcept = default;
    DeviceStatus &operator=(const DeviceStatus &other) = default;
    DeviceStatus &operator=(DeviceStatus &&other) noexcept = default;
    ~DeviceStatus() = default;

    QString dsn() const { return dsn_; }
    void setDsn(const QString &dsn) { dsn_ = dsn; }
    QString hw() const { return hw_; }
    void setHw(const QString &hw) { hw_ = hw; }
    quint32 versionCode() const { return versionCode_; }
    void setVersionCode(const quint32 &versionCode) { versionCode_ = versionCode; }
    QString versionText() const { return versionText_; }
    void setVersionText(const QString &versionText) { versionText_ = versionText; }
    // The addresses as one text, separated by ",".
    QString ipAddress() const { return ipAddress_; }
    void setIpAddress(const QString &ipAddress) { ipAddress_ = ipAddress; }
    // The address text split at ",", empty parts kept.
    QStringList ipAddresses() const;
    const FixNumber &accumLevel() const { return accumLevel_; }
    void setAccumLevel(const FixNumber &accumLevel) { accumLevel_ = accumLevel; }
    int printerStatus() const { return printerStatus_; }
    void setPrinterStatus(int printerStatus) { printerStatus_ = printerStatus; }

    // Serial, hardware and version texts given and a version number other than 0.
    bool isValid() const;

    bool operator==(const DeviceStatus &other) const;
    bool operator!=(const DeviceStatus &other) const;

    // Lines of the "Об устройстве" table of the status page.
    QStringList toHtml() const;

    // "accumLevel" as the FixNumber map form.
    QVariantMap toMap() const;
    // "accumLevel" as text with "%".
    QVariantMap toExtMap() const;
    // Every field from its key; a missing "accumLevel" gives the empty number.
    void parseMap(const QVariantMap &map);

private:
    QVariantMap commonMap() const;

    QString dsn_;
    QString hw_;
    quint32 versionCode_ = 0;
    QString versionText_;
    QString ipAddress_;
    FixNumber accumLevel_{10, qint64(500)};
    qint32 printerStatus_ = 0;
};

Q_DECLARE_METATYPE(DeviceStatus)

#endif // DEVICESTATUS_H
