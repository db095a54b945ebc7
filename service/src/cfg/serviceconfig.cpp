/*
 * Reads the service's settings from an INI file in the user's generic configuration folder. Each
 * getter opens the file by the path from filePath and converts the text it finds, so no value is
 * kept between calls.
 */
#include "cfg/serviceconfig.h"

#include "utils/accesspassword.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace {

const QString FOLDER = QStringLiteral("Kelvo");
const QString FILE_NAME = QStringLiteral("tolvaservice.conf");
const QString KEY_FALLBACK_ACCESS_PASSWORD = QStringLiteral("SERVICE/fallbackAccessPassword");
const QString KEY_DEFAULT_PIN = QStringLiteral("SERVICE/defaultPin");

} // namespace

QString ServiceConfig::filePath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(base).filePath(FOLDER + QLatin1Char('/') + FILE_NAME);
}

quint32 ServiceConfig::fallbackAccessPassword()
{
    const QSettings settings(filePath(), QSettings::IniFormat);
    return accesspassword::parseFallback(settings.value(KEY_FALLBACK_ACCESS_PASSWORD).toString());
}

int ServiceConfig::defaultPin()
{
    const QSettings settings(filePath(), QSettings::IniFormat);
    bool ok = false;
    const qlonglong pin = settings.value(KEY_DEFAULT_PIN).toString().trimmed().toLongLong(&ok);
    // Text that is missing or not a number clears ok and gives DEFAULT_PIN, as does a number
    // outside MIN_PIN to MAX_PIN. The range is tested on the 64-bit value, before the cast to int
    // could cut it.
    if (!ok || pin < MIN_PIN || pin > MAX_PIN)
        return DEFAULT_PIN;
    return int(pin);
}
