/*
 * Keeps small choices of the UI in the user's native QSettings store, named after the organization
 * and application names that QCoreApplication holds when the object is built. Both accessors open
 * the key's group, touch one key and close the group again, so the group prefix never carries over
 * from one access to the next. The tax system is stored as a plain integer and checked when it is
 * read, not when it is written.
 */
#include "utils/runtimeuisettings.h"

#include <QCoreApplication>
#include <QSet>
#include <QSettings>

const QString RuntimeUiSettings::GROUP_UI_RUNTIME = QStringLiteral("UI_RUNTIME");
const QString RuntimeUiSettings::KEY_LAST_TAX_SYS = QStringLiteral("lastTaxSys");

namespace {

// The tax systems a receipt may carry; 8 is named but not offered.
const QSet<int> &acceptedTaxes()
{
    static const QSet<int> taxes{fdf::TaxOsn, fdf::TaxUsnIncome, fdf::TaxUsnIncomeExpense,
                                 fdf::TaxEshn, fdf::TaxPatent};
    return taxes;
}

constexpr int LOW_BYTE = 0xFF;

} // namespace

RuntimeUiSettings::RuntimeUiSettings(QObject *parent)
    : QObject(parent),
      settings_(new QSettings(QSettings::NativeFormat, QSettings::UserScope,
                              QCoreApplication::organizationName(),
                              QCoreApplication::applicationName(), this))
{}

RuntimeUiSettings::~RuntimeUiSettings() = default;

QVariant RuntimeUiSettings::value(const QString &group, const QString &key,
                                  const QVariant &defaultValue) const
{
    settings_->beginGroup(group);
    const QVariant result = settings_->value(key, defaultValue);
    settings_->endGroup();
    return result;
}

void RuntimeUiSettings::setValue(const QString &group, const QString &key, const QVariant &value)
{
    settings_->beginGroup(group);
    settings_->setValue(key, value);
    settings_->endGroup();
    // Written at once: the program may end without a clean exit.
    settings_->sync();
}

void RuntimeUiSettings::setLastTaxSys(fdf::Tax tax)
{
    setValue(GROUP_UI_RUNTIME, KEY_LAST_TAX_SYS, int(tax));
}

fdf::Tax RuntimeUiSettings::lastTaxSys() const
{
    const int stored = value(GROUP_UI_RUNTIME, KEY_LAST_TAX_SYS, 0).toInt();
    // Only the low byte is compared: a stored 0x0102 gives 2, which is accepted, while 8 or 3
    // gives 0. A missing key or text that is no number reads as 0 and ends the same way.
    if (acceptedTaxes().contains(stored & LOW_BYTE))
        return fdf::Tax(stored & LOW_BYTE);
    return fdf::Tax(0);
}
