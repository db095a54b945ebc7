/*
 * Moves a settings section between its map form and one group of an INI file. Both directions walk
 * the section's key list, so a value outside that list is never written and never read from the
 * file.
 */
#include "cfg/baseiniconfigstore.h"

#include "cfg/iserviceconfigdata.h"

#include <QSettings>

BaseIniConfigStore::BaseIniConfigStore(const QString &fileName, QObject *parent)
    : QObject(parent),
      settings_(new QSettings(fileName, QSettings::IniFormat, this))
{}

BaseIniConfigStore::BaseIniConfigStore(QSettings *settings, QObject *parent)
    : QObject(parent),
      settings_(settings)
{}

BaseIniConfigStore::~BaseIniConfigStore() = default;

void BaseIniConfigStore::saveSection(IServiceConfigData *section)
{
    if (!section || !settings_)
        return;
    const QStringList keys = section->keys();
    const QVariantMap values = section->toMap();
    const QString group = section->sectionName();
    settings_->beginGroup(group);
    for (const QString &key : keys)
        settings_->setValue(key, values.value(key));
    settings_->endGroup();
}

void BaseIniConfigStore::loadSection(IServiceConfigData *section)
{
    if (!section || !settings_)
        return;
    const QStringList keys = section->keys();
    // Starting from the present values matters because parseMap may reset an absent key: ApiConfig
    // would turn a missing httpPort into 0.
    QVariantMap values = section->toMap();
    const QString group = section->sectionName();
    settings_->beginGroup(group);
    for (const QString &key : keys)
        values.insert(key, settings_->value(key, values.value(key)));
    settings_->endGroup();
    section->parseMap(values);
}
