/*
 * Keeps the core settings in an owner-only INI file and answers the transactions that read or
 * write a settings section. The single values under CORE go straight through settings_, each
 * access between beginGroup() and endGroup(). The receipt section is also cached in
 * receiptConfig_, filled at first use. A transaction works on a section object of its own instead
 * of that cache, and a write drops the cache so that the next receiptConfig() loads again.
 */
#include "cfg/coreconfigstore.h"

#include "utils/accesspassword.h"
#include "utils/appdirectories.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>

#include <memory>

namespace {

const QString GROUP_CORE = QStringLiteral("CORE");
const QString KEY_DEFAULT_FR_PORT_NAME = QStringLiteral("defaultFrPortName");
const QString KEY_FALLBACK_ACCESS_PASSWORD = QStringLiteral("fallbackAccessPassword");
const QString KEY_INITIAL_SU_PASSWORD = QStringLiteral("initialSuPassword");
const QString KEY_SECTION = QStringLiteral("section");
const QString KEY_VALUE = QStringLiteral("value");
const QString SECTION_RECEIPT = QStringLiteral("RECEIPT");

// On Unix the Owner and User flags set the same mode bits, so together they give 0600.
const QFileDevice::Permissions PRIVATE_FILE = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ReadUser | QFileDevice::WriteUser;

} // namespace

// The path is prepared while the base class is being built, before any member exists, which is why
// preparedFilePath() is static.
CoreConfigStore::CoreConfigStore(QObject *parent)
    : BaseIniConfigStore(preparedFilePath(), parent)
{}

CoreConfigStore::~CoreConfigStore()
{
    // The cached section needs no saving here, as setReceiptConfig() has already passed it to
    // saveSection().
    receiptConfig_.reset();
    if (settings_) {
        // The flush may put a new file in place, so the mode is set after it, not before.
        settings_->sync();
        keepPrivate();
    }
}

QString CoreConfigStore::filePath()
{
    return AppDirectories().cfgPath() + QStringLiteral("/core.conf");
}

QString CoreConfigStore::preparedFilePath()
{
    const QString path = filePath();
    // The settings layer replaces the file on every write but keeps the mode of the file it
    // replaces; a file it creates itself would be readable by others.
    QFile file(path);
    // NewOnly makes the open fail, instead of emptying the file, when another store has created it
    // since the check.
    if (!file.exists())
        file.open(QIODevice::WriteOnly | QIODevice::NewOnly, PRIVATE_FILE);
    else
        file.setPermissions(PRIVATE_FILE);
    return path;
}

void CoreConfigStore::keepPrivate() const
{
    const QString path = settings_->fileName();
    if (QFile::exists(path))
        QFile::setPermissions(path, PRIVATE_FILE);
}

QString CoreConfigStore::defaultFrPortName() const
{
    if (!settings_)
        return QString();
    // The current group is state of settings_ that every method here shares: without the matching
    // endGroup(), a later lookup would go to CORE/CORE.
    settings_->beginGroup(GROUP_CORE);
    const QString name = settings_->value(KEY_DEFAULT_FR_PORT_NAME, QString()).toString().trimmed();
    settings_->endGroup();
    return name;
}

void CoreConfigStore::setDefaultFrPortName(const QString &name)
{
    if (!settings_)
        return;
    settings_->beginGroup(GROUP_CORE);
    // Not flushed here; the sync() in the destructor writes it at the latest.
    settings_->setValue(KEY_DEFAULT_FR_PORT_NAME, name.trimmed());
    settings_->endGroup();
}

quint32 CoreConfigStore::fallbackAccessPassword() const
{
    if (!settings_)
        return DEFAULT_FALLBACK_ACCESS_PASSWORD;
    settings_->beginGroup(GROUP_CORE);
    const QString text = settings_->value(KEY_FALLBACK_ACCESS_PASSWORD).toString();
    settings_->endGroup();
    return accesspassword::parseFallback(text);
}

QString CoreConfigStore::initialSuPassword()
{
    if (!settings_)
        return QString();
    settings_->beginGroup(GROUP_CORE);
    QString password = settings_->value(KEY_INITIAL_SU_PASSWORD).toString();
    if (password.isEmpty()) {
        // bounded(100) gives 0 to 99, and padding keeps two digits: 7 becomes "07".
        password = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(100), 2, 10,
                                            QLatin1Char('0'));
        settings_->setValue(KEY_INITIAL_SU_PASSWORD, password);
    }
    settings_->endGroup();
    // Written at once, so that every store of the process reads the same value.
    settings_->sync();
    keepPrivate();
    return password;
}

ReceiptConfigData CoreConfigStore::receiptConfig()
{
    if (!receiptConfig_) {
        ReceiptConfigData config;
        loadSection(&config);
        receiptConfig_ = config;
    }
    return *receiptConfig_;
}

void CoreConfigStore::setReceiptConfig(const ReceiptConfigData &config)
{
    // The object given to saveSection() is the one cached afterwards, so the cache holds whatever
    // the save leaves in it.
    ReceiptConfigData copy(config);
    saveSection(&copy);
    receiptConfig_ = copy;
}

CoreApiResult CoreConfigStore::processSettingsRequest(const CoreTransaction &transaction)
{
    const QVariantMap params = transaction.params();
    const QString section = params.value(KEY_SECTION).toString();
    const CoreApiConst::RemoteCommand operation = transaction.operation();
    // The operation is checked before the section, so a wrong operation gives
    // ErrBadTransactionType whatever section it names.
    if (operation != CoreApiConst::OpReadSettings && operation != CoreApiConst::OpWriteSettings)
        return CoreApiResult(CoreApiConst::ErrBadTransactionType);
    if (section != SECTION_RECEIPT) {
        return CoreApiResult(CoreApiConst::ErrSettingsSectionNotSupported,
                             QCoreApplication::translate("CoreConfigStore",
                                                         "Указан некорректный раздел настроек: %1")
                                 .arg(section));
    }

    // A fresh section object: the cached copy is neither used nor changed by a read.
    std::unique_ptr<ReceiptConfigData> data = std::make_unique<ReceiptConfigData>();
    if (operation == CoreApiConst::OpReadSettings) {
        loadSection(data.get());
        return data->toResult();
    }
    // A request without a value, or whose map lacks the amount, writes zero; it does not keep the
    // stored amount.
    data->parseMap(params.value(KEY_VALUE).toMap());
    saveSection(data.get());
    // Loading again makes the reply show what the store now gives back, not what the client sent.
    loadSection(data.get());
    const CoreApiResult result = data->toResult();
    invalidateSection(section);
    return result;
}

IServiceConfigData *CoreConfigStore::createSection(const QString &name)
{
    if (name == SECTION_RECEIPT)
        return new ReceiptConfigData();
    return nullptr;
}

bool CoreConfigStore::invalidateSection(const QString &name)
{
    if (name != SECTION_RECEIPT)
        return false;
    // The result is true even when nothing was cached: it tells that the name is known, not that a
    // copy was dropped.
    receiptConfig_.reset();
    return true;
}
