#include "cfg/serviceconfig.h"

#include "utils/accesspassword.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace {

const QString FOLDER = QStringLiteral("Kelvo");
const QString FILE_NAME = QStringLiteral("tolvaservice.conf");
const QString KEY_FALLBACK_ACCESS_PASSWORD = QStringLiteral("SERVICE/fallbackAccessPassword");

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
