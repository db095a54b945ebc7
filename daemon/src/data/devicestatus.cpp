/*
 * Keeps a snapshot of the device's state and turns it into a status-page table and two maps. Both
 * maps start from commonMap() and differ only in how they write the battery level; parseMap()
 * reads the internal one back. It overwrites every field, so keys missing from the map leave empty
 * texts and zeros, not earlier values.
 */
#include "data/devicestatus.h"

namespace {

const QString KEY_DSN = QStringLiteral("dsn");
const QString KEY_HW = QStringLiteral("hw");
const QString KEY_VERSION_CODE = QStringLiteral("versionCode");
const QString KEY_VERSION_TEXT = QStringLiteral("versionText");
const QString KEY_IP_ADDRESSES = QStringLiteral("ipAddresses");
const QString KEY_ACCUM_LEVEL = QStringLiteral("accumLevel");
const QString KEY_PRINTER_STATUS = QStringLiteral("printerStatus");

} // namespace

DeviceStatus::DeviceStatus() = default;

DeviceStatus::DeviceStatus(const QVariantMap &map)
{
    parseMap(map);
}

QStringList DeviceStatus::ipAddresses() const
{
    // An empty address text gives a list with one empty entry, not an empty list; "a,,b" gives
    // three entries.
    return ipAddress_.split(QLatin1Char(','), Qt::KeepEmptyParts, Qt::CaseSensitive);
}

bool DeviceStatus::isValid() const
{
    // Addresses, battery level and printer state do not count. Version 1.2.3 has the number 65536
    // + 512 + 3 = 66051; a code that parseMap() cannot read as a number is 0 and fails here.
    return !dsn_.isEmpty() && !hw_.isEmpty() && !versionText_.isEmpty() && versionCode_ != 0;
}

bool DeviceStatus::operator==(const DeviceStatus &other) const
{
    return dsn_ == other.dsn_ && hw_ == other.hw_ && versionCode_ == other.versionCode_
           && versionText_ == other.versionText_ && ipAddress_ == other.ipAddress_
           && accumLevel_ == other.accumLevel_ && printerStatus_ == other.printerStatus_;
}

bool DeviceStatus::operator!=(const DeviceStatus &other) const
{
    return !(*this == other);
}

QStringList DeviceStatus::toHtml() const
{
    // The texts are escaped so that a "<" or "&" in them cannot break the table's markup.
    return {
        QStringLiteral("<p align=\"center\"><b>Об устройстве</b></p>"),
        QStringLiteral("<table align=\"center\" width=100%><tbody>"),
        QStringLiteral("<tr><td>DSN:</td><td align=\"right\">%1</td></tr>")
            .arg(dsn_.toHtmlEscaped()),
        QStringLiteral("<tr><td>APK:</td><td align=\"right\">%1/%2</td></tr>")
            .arg(QString::number(versionCode_), versionText_.toHtmlEscaped()),
        QStringLiteral("<tr><td>IP адреса:</td><td align=\"right\">%1</td></tr>")
            .arg(ipAddress_.toHtmlEscaped()),
        QStringLiteral("</tbody></table><hr>"),
    };
}

QVariantMap DeviceStatus::commonMap() const
{
    // Fields written alike in both maps belong here; the callers add the battery level.
    return {
        {KEY_DSN, dsn_},
        {KEY_HW, hw_},
        {KEY_VERSION_CODE, versionCode_},
        {KEY_VERSION_TEXT, versionText_},
        {KEY_IP_ADDRESSES, ipAddress_},
        {KEY_PRINTER_STATUS, printerStatus_},
    };
}

QVariantMap DeviceStatus::toMap() const
{
    QVariantMap map = commonMap();
    map.insert(KEY_ACCUM_LEVEL, accumLevel_.toMap());
    return map;
}

QVariantMap DeviceStatus::toExtMap() const
{
    QVariantMap map = commonMap();
    // parseMap() cannot take this text back: it expects a nested map and reads anything else as
    // the empty number.
    map.insert(KEY_ACCUM_LEVEL, accumLevel_.toString() + QLatin1Char('%'));
    return map;
}

void DeviceStatus::parseMap(const QVariantMap &map)
{
    dsn_ = map.value(KEY_DSN).toString();
    hw_ = map.value(KEY_HW).toString();
    versionCode_ = map.value(KEY_VERSION_CODE).toUInt();
    versionText_ = map.value(KEY_VERSION_TEXT).toString();
    ipAddress_ = map.value(KEY_IP_ADDRESSES).toString();
    // Only the map form carries a level; anything else gives the empty number.
    accumLevel_.fromMap(map.value(KEY_ACCUM_LEVEL).toMap());
    printerStatus_ = map.value(KEY_PRINTER_STATUS).toInt();
}
