#ifndef RUNTIMEUISETTINGS_H
#define RUNTIMEUISETTINGS_H

#include "data/fdfconstants.h"

#include <QObject>
#include <QString>
#include <QVariant>

class QSettings;

// Small choices of the program kept from one run to the next, in the user's native settings
// store of the application ("Kelvo"/"ledgerly.conf"): for now the tax system of the last
// receipt, group "UI_RUNTIME".
class RuntimeUiSettings : public QObject
{
    Q_OBJECT
public:
    static const QString GROUP_UI_RUNTIME;
    static const QString KEY_LAST_TAX_SYS;

    explicit RuntimeUiSettings(QObject *parent);
    ~RuntimeUiSettings() override;

    QVariant value(const QString &group, const QString &key, const QVariant &defaultValue) const;
    void setValue(const QString &group, const QString &key, const QVariant &value);

    void setLastTaxSys(fdf::Tax tax);
    // The stored tax system when it is one the program offers (1, 2, 4, 16, 32), else 0.
    fdf::Tax lastTaxSys() const;

private:
    QSettings *settings_ = nullptr;
};

#endif // RUNTIMEUISETTINGS_H
