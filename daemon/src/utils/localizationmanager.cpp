/*
 * Keeps a set of names behind one mutex, created on first use. Adding a name twice leaves one
 * entry, and readers get a list copied under the lock.
 */
#include "utils/localizationmanager.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QSharedPointer>

namespace {

struct Registry
{
    QMutex mutex;
    QSharedPointer<QSet<QString>> names = QSharedPointer<QSet<QString>>::create();
};

Registry &registry()
{
    static Registry r;
    return r;
}

} // namespace

QStringList LocalizationManager::localisations()
{
    Registry &r = registry();
    QMutexLocker locker(&r.mutex);
    return QStringList(r.names->cbegin(), r.names->cend());
}

void LocalizationManager::addLocalisation(const QString &name)
{
    Registry &r = registry();
    QMutexLocker locker(&r.mutex);
    r.names->insert(name);
}

void LocalizationManager::addLocalisations(const QStringList &names)
{
    Registry &r = registry();
    // One lock covers the whole list, so a reader sees either none of its new names or all.
    QMutexLocker locker(&r.mutex);
    for (const QString &name : names)
        r.names->insert(name);
}
