#ifndef LOCALIZATIONMANAGER_H
#define LOCALIZATIONMANAGER_H

#include <QString>
#include <QStringList>

// The process-wide registry of the base names of the program's own translation files. The
// locale set-up installs one translator per registered name. Safe to use from any thread.
class LocalizationManager
{
public:
    // Every registered name, in no defined order.
    static QStringList localisations();
    static void addLocalisation(const QString &name);
    static void addLocalisations(const QStringList &names);
};

#endif // LOCALIZATIONMANAGER_H
