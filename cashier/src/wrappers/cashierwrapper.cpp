/*
 * Exposes one cashier record as editable properties and turns it into a save request. Loading goes
 * from parseMap through setCashierData to setCashier, which replaces the whole record and
 * announces its properties in one go. A single edit goes mostly through setField or
 * setPermissionBit, which signal when the value differs from the one held. The base class's save
 * hands the object to the model, and saveTransaction packs the record under the login of the
 * model's current cashier. Operations that change the record also log it.
 */
#include "wrappers/cashierwrapper.h"

#include "data/coreapiconst.h"
#include "models/basecatalogmodel.h"
#include "utils/cashiermaps.h"
#include "utils/loghelpers.h"
#include "utils/logsafe.h"

#include <QMessageLogger>

// The cashier as the operation found it, under the operation's own file, line and function.
#define LOG_CASHIER() logCashier(__FILE__, __LINE__, Q_FUNC_INFO)

// Pairs each permission with the signal of its property; setCashier and setPermissions walk the
// table, so a permission property without a row here would not be announced by them.
const CashierWrapper::PermissionProperty CashierWrapper::PERMISSION_PROPERTIES[] = {
    {Cashier::Receipts, &CashierWrapper::permReceiptsChanged},
    {Cashier::Reports, &CashierWrapper::permReportsChanged},
    {Cashier::Settings, &CashierWrapper::permSettingsChanged},
    {Cashier::Fiscalization, &CashierWrapper::permFiscalizationChanged},
    {Cashier::ReturnReceipts, &CashierWrapper::permReturnReceiptsChanged},
    {Cashier::WriteSerial, &CashierWrapper::permWriteSerialChanged},
    {Cashier::CycleOpen, &CashierWrapper::permCycleOpenChanged},
    {Cashier::CycleClose, &CashierWrapper::permCycleCloseChanged},
    {Cashier::Corrections, &CashierWrapper::permCorrectionsChanged},
    {Cashier::ReturnCorrections, &CashierWrapper::permReturnCorrectionsChanged},
    {Cashier::OfflineNotifications, &CashierWrapper::permOfflineNotificationsChanged},
};

CashierWrapper::CashierWrapper(QObject *parent)
    : BaseCatalogItemWrapper(parent)
{
    LOG_CASHIER();
}

CashierWrapper::~CashierWrapper() = default;

void CashierWrapper::logCashier(const char *file, int line, const char *function) const
{
    // The logger is given the caller's position, which is why LOG_CASHIER is a macro: file, line
    // and function expand where the operation is written. The map passes logMaskedInput before
    // logvariant; keep that order, as the record holds a password.
    QMessageLogger(file, line, function).warning().noquote()
        << logvariant(logMaskedInput(QVariant(cashier_.toMap())));
}

Cashier CashierWrapper::cashier() const
{
    return cashier_;
}

void CashierWrapper::setCashier(const Cashier &cashier)
{
    cashier_ = cashier;
    // Logged after the replacement, unlike in the other setters; a parseMap call so leaves three
    // entries, two of the old record and one of the new.
    LOG_CASHIER();
    // The signals go out without comparing, after the whole record is in place, so a handler
    // reading several properties finds them consistent.
    emit cashierDataChanged();
    emit idChanged();
    emit serverIdChanged();
    emit loginChanged();
    emit nameChanged();
    emit passwordChanged();
    emit innChanged();
    emit permissionsChanged();
    for (const PermissionProperty &property : PERMISSION_PROPERTIES)
        emit(this->*property.changed)();
    emit isSuChanged();
    emit cashierIsEnabledChanged();
}

QVariantMap CashierWrapper::cashierData() const
{
    return cashier_.toMap();
}

void CashierWrapper::setCashierData(const QVariantMap &data)
{
    LOG_CASHIER();
    setCashier(CashierMaps::fromMap(data));
}

void CashierWrapper::parseMap(const QVariantMap &map)
{
    LOG_CASHIER();
    setCashierData(map);
}

QVariantMap CashierWrapper::toMap() const
{
    return cashier_.toMap();
}

CoreTransaction CashierWrapper::saveTransaction() const
{
    CoreTransaction transaction;
    transaction.setOperation(CoreApiConst::OpSaveCashier);
    // The login and password are those of the model's current cashier, not of the record being
    // edited, which travels in the params; without a model they are not set here.
    if (model() != nullptr) {
        const Cashier current = model()->currentCashier();
        transaction.setCashierLogin(current.login());
        transaction.setCashierPassword(current.password());
    }
    transaction.setParams(cashier_.toMap());
    transaction.genUid();
    return transaction;
}

void CashierWrapper::onModelChanged()
{
    // cashierIsEnabled compares with the model's current cashier, so another model can change its
    // answer.
    emit cashierIsEnabledChanged();
}

// Shared path of the plain setters: read, compare, write, signal. An equal value ends it silently,
// so a bound control writing back what it has just read starts no loop. The record's member
// functions come as template parameters, since their types differ between number and text fields.
template<typename Value, typename Read, typename Write>
void CashierWrapper::setField(const Value &value, Read read, Write write, Signal changed)
{
    if ((cashier_.*read)() == value)
        return;
    (cashier_.*write)(value);
    emit(this->*changed)();
}

int CashierWrapper::id() const
{
    return cashier_.id();
}

void CashierWrapper::setId(int id)
{
    LOG_CASHIER();
    setField(id, &Cashier::id, &Cashier::setId, &CashierWrapper::idChanged);
}

qlonglong CashierWrapper::serverId() const
{
    return cashier_.serverId();
}

void CashierWrapper::setServerId(qlonglong serverId)
{
    LOG_CASHIER();
    // Compared in full; the record keeps the register's 32 bits.
    if (serverId == qlonglong(cashier_.serverId()))
        return;
    cashier_.setServerId(static_cast<qint32>(serverId));
    emit serverIdChanged();
}

QString CashierWrapper::login() const
{
    return cashier_.login();
}

void CashierWrapper::setLogin(const QString &login)
{
    LOG_CASHIER();
    setField(login, &Cashier::login, &Cashier::setLogin, &CashierWrapper::loginChanged);
}

QString CashierWrapper::name() const
{
    return cashier_.name();
}

void CashierWrapper::setName(const QString &name)
{
    LOG_CASHIER();
    setField(name, &Cashier::name, &Cashier::setName, &CashierWrapper::nameChanged);
}

QString CashierWrapper::password() const
{
    return cashier_.password();
}

void CashierWrapper::setPassword(const QString &password)
{
    LOG_CASHIER();
    setField(password, &Cashier::password, &Cashier::setPassword, &CashierWrapper::passwordChanged);
}

QString CashierWrapper::inn() const
{
    return cashier_.inn();
}

void CashierWrapper::setInn(const QString &inn)
{
    LOG_CASHIER();
    setField(inn, &Cashier::inn, &Cashier::setInn, &CashierWrapper::innChanged);
}

int CashierWrapper::permissions() const
{
    return int(cashier_.permissions().toInt());
}

// A super user's record, read as 8191, is left alone when 8191 is written back; a different number
// replaces the stored set as a whole, so the signal of each permission in the table is sent.
void CashierWrapper::setPermissions(int permissions)
{
    LOG_CASHIER();
    // Against the value as read: 8191 for the super user.
    if (permissions == this->permissions())
        return;
    cashier_.setPermissions(Cashier::Permissions::fromInt(quint32(permissions)));
    emit permissionsChanged();
    for (const PermissionProperty &property : PERMISSION_PROPERTIES)
        emit(this->*property.changed)();
}

// The combined number changes along with a single permission, so both its own signal and
// permissionsChanged are sent; a permission already in the wanted state sends neither.
void CashierWrapper::setPermissionBit(Cashier::Permission bit, bool on, Signal changed)
{
    if (cashier_.hasPermission(bit) == on)
        return;
    cashier_.setPermission(bit, on);
    emit(this->*changed)();
    emit permissionsChanged();
}

// Each permission property from here on is a pair around one Cashier flag: the reader asks
// hasPermission, the writer logs and passes the flag and the signal to setPermissionBit. Flag and
// signal must belong to the same property, or a bound switch would not follow the change.
bool CashierWrapper::permReceipts() const
{
    return cashier_.hasPermission(Cashier::Receipts);
}

void CashierWrapper::setPermReceipts(bool on)
{
    LOG_CASHIER();
    setPermissionBit(Cashier::Receipts, on, &CashierWrapper::permReceiptsChanged);
}

bool CashierWrapper::permReports() const
{
    return cashier_.hasPermission(Cashier::Reports);
}

void CashierWrapper::setPermReports(bool on)
{
    LOG_CASHIER();
    setPermissionBit(Cashier::Reports, on, &CashierWrapper::permReportsChanged);
}

bool CashierWrapper::permSettings() const
{
    return cashier_.hasPermission(Cashier::Settings);
}

void CashierWrapper::setPermSettings(bool on)
{
    LOG_CASHIER();
    setPermissionBit(Cashier::Settings, on, &CashierWrapper::permSettingsChanged);
}

bool CashierWrapper::permFiscalization() const
{
    return cashier_.hasPermission(Cashier::Fiscalization);
}

void CashierWrapper::setPermFiscalization(bool on)
{
    LOG_CASHIER();
    setPermissionBit(Cashier::Fiscalization, on, &CashierWrapper::permFiscalizationChanged);
}

bool CashierWrapper::permReturnReceipts() const
{
    return cashier_.hasPermission(Cashier::ReturnReceipts);
}

void CashierWrapper::setPermReturnReceipts(bool on)
{
    LOG_CASHIER();
    setPermissionBit(Cashier::ReturnReceipts, on, &CashierWrapper::permReturnReceiptsChanged);
}

bool CashierWrapper::permWriteSerial() const
{
    return cashier_.hasPermission(Cashier::WriteSerial);
}

void CashierWrapper::setPermWriteSerial(bool on)
{
    LOG_CASHIER();
    setPermissionBit(Cashier::WriteSerial, on, &CashierWrapper::permWriteSerialChanged);
}

bool CashierWrapper::permCycleOpen() const
{
    return cashier_.hasPermission(Cashier::CycleOpen);
}

void CashierWrapper::setPermCycleOpen(bool on)
{
    LOG_CASHIER();
    setPermissionBit(Cashier::CycleOpen, on, &CashierWrapper::permCycleOpenChanged);
}

bool CashierWrapper::permCycleClose() const
{
    return cashier_.hasPermission(Cashier::CycleClose);
}

void CashierWrapper::setPermCycleClose(bool on)
{
    LOG_CASHIER();
    setPermissionBit(Cashier::CycleClose, on, &CashierWrapper::permCycleCloseChanged);
}

bool CashierWrapper::permCorrections() const
{
    return cashier_.hasPermission(Cashier::Corrections);
}

void CashierWrapper::setPermCorrections(bool on)
{
    LOG_CASHIER();
    setPermissionBit(Cashier::Corrections, on, &CashierWrapper::permCorrectionsChanged);
}

bool CashierWrapper::permReturnCorrections() const
{
    return cashier_.hasPermission(Cashier::ReturnCorrections);
}

void CashierWrapper::setPermReturnCorrections(bool on)
{
    LOG_CASHIER();
    setPermissionBit(Cashier::ReturnCorrections, on, &CashierWrapper::permReturnCorrectionsChanged);
}

bool CashierWrapper::permOfflineNotifications() const
{
    return cashier_.hasPermission(Cashier::OfflineNotifications);
}

void CashierWrapper::setPermOfflineNotifications(bool on)
{
    LOG_CASHIER();
    setPermissionBit(Cashier::OfflineNotifications, on,
                     &CashierWrapper::permOfflineNotificationsChanged);
}

bool CashierWrapper::isSu() const
{
    return cashier_.isSuperUser();
}

bool CashierWrapper::cashierIsEnabled() const
{
    // A positive server id decides first, whichever cashier is current and whether or not there is
    // a model.
    if (cashier_.serverId() > 0)
        return false;
    // With server id 0 and a current login of "7", a record with login "7" gives false and one
    // with "8" gives true.
    if (model() != nullptr)
        return cashier_.login() != model()->currentCashier().login();
    return true;
}
