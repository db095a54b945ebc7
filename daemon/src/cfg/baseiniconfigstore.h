#ifndef BASEINICONFIGSTORE_H
#define BASEINICONFIGSTORE_H

#include <QObject>
#include <QString>

class IServiceConfigData;
class QSettings;

// One INI settings file. Saves a section into the group of the section's name and loads it
// back. Errors are never reported: a missing or unreadable file leaves the section's values,
// an unwritable one loses the written values. Without a settings object nothing happens.
class BaseIniConfigStore : public QObject
{
    Q_OBJECT
public:
    // Opens fileName in INI format; the settings object is a child of the store and goes
    // with it.
    explicit BaseIniConfigStore(const QString &fileName, QObject *parent = nullptr);
    // Works on the given settings object, which the store does not own.
    explicit BaseIniConfigStore(QSettings *settings, QObject *parent = nullptr);
    ~BaseIniConfigStore() override;

    // Writes every key of the section into its group, in key order. Pending changes reach the
    // file at the settings object's next synchronisation, at the latest with the store's end.
    void saveSection(IServiceConfigData *section);
    // Reads every key of the section from its group, a key the file lacks keeping the
    // section's present value, and hands the result to the section's parseMap.
    void loadSection(IServiceConfigData *section);

protected:
    QSettings *settings_;
};

#endif // BASEINICONFIGSTORE_H
