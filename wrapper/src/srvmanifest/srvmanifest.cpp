/*
 * Builds the list of programs to supervise from a JSON file. Construction copies the default over
 * the manifest path and then parses that copy, so edits made there do not outlast the next
 * construction. Each entry becomes an ExeInstance, with missing folders filled from the defaults,
 * and is kept only if its executable can be run at that moment. Failures to open or parse are
 * logged, not returned: the caller sees an empty list.
 */
#include "srvmanifest/srvmanifest.h"

#include "utils/appdirectories.h"
#include "utils/loghelpers.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QVariantMap>

namespace {

// Keys are matched exactly, letter case included; an absent key reads as an empty value, not as an
// error.
const QString KEY_DEFAULT_EXE_PATH = QStringLiteral("defaultExePath");
const QString KEY_SERVICES = QStringLiteral("services");
const QString KEY_NAME = QStringLiteral("name");
const QString KEY_DESCRIPTION = QStringLiteral("description");
const QString KEY_EXE_PATH = QStringLiteral("exePath");
const QString KEY_WORK_DIR = QStringLiteral("workDir");
const QString KEY_PARAMS = QStringLiteral("params");

const QFileDevice::Permissions ALL_PERMISSIONS(AppDirectories::DefaultPermissions);
// Read and write for everyone; the core's rule keeps the owner's part of it.
const QFileDevice::Permissions MANIFEST_PERMISSIONS =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
    | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::WriteGroup
    | QFileDevice::ReadOther | QFileDevice::WriteOther;

} // namespace

SrvManifest::SrvManifest(const QString &defaultManifest, const QString &manifestPath,
                         const QString &defaultWorkDir, const QString &preparedDir)
    : defaultManifest_(defaultManifest),
      manifestPath_(manifestPath),
      defaultWorkDir_(defaultWorkDir),
      preparedDir_(preparedDir)
{
    restoreDefault();
    parseManifest();
}

SrvManifest::SrvManifest(SrvManifest &&other) noexcept
{
    // The source ends up with empty paths as well as no entries, so it needs a new value before it
    // can restore or parse again.
    swap(other);
}
SrvManifest &SrvManifest::operator=(SrvManifest &&other) noexcept
{
    swap(other);
    return *this;
}
SrvManifest::~SrvManifest() = default;

void SrvManifest::swap(SrvManifest &other) noexcept
{
    defaultExePath_.swap(other.defaultExePath_);
    services_.swap(other.services_);
    defaultManifest_.swap(other.defaultManifest_);
    manifestPath_.swap(other.manifestPath_);
    defaultWorkDir_.swap(other.defaultWorkDir_);
    preparedDir_.swap(other.preparedDir_);
}

bool SrvManifest::operator==(const SrvManifest &other) const
{
    // The paths count too: equal programs read from different files make unequal manifests. The
    // order of the entries matters as well.
    return defaultExePath_ == other.defaultExePath_ && services_ == other.services_
           && defaultManifest_ == other.defaultManifest_ && manifestPath_ == other.manifestPath_
           && defaultWorkDir_ == other.defaultWorkDir_ && preparedDir_ == other.preparedDir_;
}

QString SrvManifest::defaultExePath() const
{
    return defaultExePath_;
}
QList<ExeInstance> SrvManifest::services() const
{
    return services_;
}
QString SrvManifest::defaultManifest() const
{
    return defaultManifest_;
}
QString SrvManifest::manifestPath() const
{
    return manifestPath_;
}
QString SrvManifest::defaultWorkDir() const
{
    return defaultWorkDir_;
}

void SrvManifest::restoreDefault()
{
    // No step's result is looked at: a failure leaves the file missing or as it was, and the
    // reading then says what it finds.
    makePathWithPermissions(preparedDir_, ALL_PERMISSIONS);
    // QFile::copy refuses to overwrite, so the old file has to go first or its content would stay
    // in use.
    QFile::remove(manifestPath_);
    QFile::copy(defaultManifest_, manifestPath_);
    // The copy takes over the source's permissions, which may be read-only, so they are set
    // explicitly.
    setPathPermissions(manifestPath_, MANIFEST_PERMISSIONS);
}

void SrvManifest::parseManifest()
{
    // Cleared before the file is opened, so a failed read leaves nothing from an earlier one; the
    // default folder stays empty then too.
    defaultExePath_.clear();
    services_.clear();
    QFile file(manifestPath_);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical() << file.fileName() << logtab << file.errorString();
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    file.close();
    if (parseError.error != QJsonParseError::NoError) {
        qCritical() << manifestPath_ << logtab << parseError.errorString();
        return;
    }
    // Valid JSON whose top level is not an object gives an empty map, and so no entries and no log
    // line.
    const QVariantMap map = document.toVariant().toMap();
    defaultExePath_ = map.value(KEY_DEFAULT_EXE_PATH).toString();
    // Applies only after a successful parse; applicationDirPath needs the application object to
    // exist.
    if (defaultExePath_.isEmpty())
        defaultExePath_ = QCoreApplication::applicationDirPath();
    const QVariantList services = map.value(KEY_SERVICES).toList();
    for (const QVariant &service : services) {
        // An entry that is not an object gives an empty map, hence an empty name, and is dropped
        // by isValid below.
        const QVariantMap entry = service.toMap();
        // restartOnExit is not read from the file, so each record keeps its initial true.
        ExeInstance record;
        record.setDescription(entry.value(KEY_DESCRIPTION).toString());
        record.setExePath(entry.value(KEY_EXE_PATH).toString());
        record.setName(entry.value(KEY_NAME).toString());
        record.setWorkDir(entry.value(KEY_WORK_DIR).toString());
        // With the default folder "/opt/t", an entry holding only the name "daemon" gets the full
        // path "/opt/t/daemon" there.
        if (record.exePath().isEmpty())
            record.setExePath(defaultExePath_);
        if (record.workDir().isEmpty())
            record.setWorkDir(defaultWorkDir_);
        QStringList params;
        // Arguments become text: the number 5 is passed as "5" and true as "true".
        for (const QVariant &param : entry.value(KEY_PARAMS).toList())
            params << param.toString();
        record.setParams(params);
        // Must follow the filling of the folders, since the test looks for the file at its full
        // path. Rejected entries are dropped without a log line.
        if (record.isValid())
            services_ << record;
    }
}
