/*
 * Loads the OFD settings through the service and saves them, with settings_ as the working copy
 * that the dialog edits. reload() and save() hand settingsRequest() to startTask(), and
 * processResult() puts a successful answer into settings_ through setData() and signals the
 * dialog. Field setters go through store() and change only the working copy until save() is
 * called. setInn() is the exception among them: it replaces the whole record.
 */
#include "wrappers/ofdsettingswrapper.h"

#include "handlers/uicashboxserviceapi.h"
#include "utils/inn.h"
#include "wrappers/cashboxstatuswrapper.h"
#include "wrappers/sessionwrapper.h"

#include <QTimer>

OfdSettingsWrapper::OfdSettingsWrapper(QObject *parent)
    : BaseCoreHandler(parent),
      status_(new CashboxStatusWrapper(this)),
      supported_(OfdSettings::SUPPORTED_OFD)
{
    // innEnabled is computed from the status and has no setter, so the status signal serves as its
    // change signal. Without this the INN field would keep its old state after a fiscalisation
    // until the next setData().
    connect(status_, &CashboxStatusWrapper::statusChanged, this,
            &OfdSettingsWrapper::innEnabledChanged);
    // The delay lets the constructor return first, so the creator can connect to the signals
    // before the load starts. With this as context, the call is dropped if the wrapper is
    // destroyed earlier.
    QTimer::singleShot(FIRST_LOAD_DELAY_MS, this, &OfdSettingsWrapper::reload);
}

OfdSettingsWrapper::~OfdSettingsWrapper() = default;

template<typename T, typename Write>
void OfdSettingsWrapper::store(const T &current, const T &value, Write write,
                               void (OfdSettingsWrapper::*signal)())
{
    // Stops the loop of a two-way binding, where the signal makes the field read the value and
    // write the same one back.
    if (current == value)
        return;
    // The write comes before the signal because receivers call the getter from within it.
    write();
    emit(this->*signal)();
}

void OfdSettingsWrapper::reload()
{
    startTask([this]() { return settingsRequest(CoreApiConst::OpGetOfdSettings, {}); });
}

void OfdSettingsWrapper::reloadSupported()
{
    reload();
}

void OfdSettingsWrapper::save()
{
    // The parameters are taken here, on the GUI thread, before the request starts.
    const QVariantMap params = settings_.toMap();
    // The map is captured by value, so the task does not touch settings_ and edits made meanwhile
    // wait for the next save.
    startTask([this, params]() { return settingsRequest(CoreApiConst::OpSetOfdSettings, params); });
}

BaseCoreHandler::TaskResult
OfdSettingsWrapper::settingsRequest(CoreApiConst::RemoteCommand operation,
                                    const QVariantMap &params) const
{
    CoreTransaction transaction;
    // Read when the task runs, so the request carries the cashier of that moment, not of the
    // click.
    const Cashier cashier = SessionWrapper::cashier();
    transaction.setCashierLogin(cashier.login());
    transaction.setCashierPassword(cashier.password());
    transaction.setOperation(operation);
    // A load passes an empty map, so its request is sent without setting parameters.
    if (!params.isEmpty())
        transaction.setParams(params);
    // The id has to exist before the next lines, so that the log and the exchange show the same
    // one.
    transaction.genUid();
    logTransaction(transaction);
    const CoreApiResult result = service()->exec(transaction);
    logResult(result);
    return TaskResult(transaction, result);
}

void OfdSettingsWrapper::processResult(const CoreTransaction &transaction,
                                       const CoreApiResult &result)
{
    qWarning() << boolText(result.isOk());
    if (!result.isOk())
        emit error(result.descr());
    // Comes before the failure return, so the busy state ends on either outcome.
    emit showBusy(false);
    // A failed request leaves settings_ alone, so what was typed survives a failed save.
    if (!result.isOk())
        return;
    switch (transaction.operation()) {
    case CoreApiConst::OpGetOfdSettings:
        setData(result.data());
        emit reloaded();
        return;
    case CoreApiConst::OpSetOfdSettings:
        // The answer to a save is loaded too, so the dialog shows what the service returned.
        setData(result.data());
        emit success();
        return;
    default:
        return;
    }
}

void OfdSettingsWrapper::setData(QVariantMap map)
{
    settings_.setMap(map);
    emitFieldsChanged();
    emit innChanged();
    emit innEnabledChanged();
}

// Leaves out the INN, whose signal both callers emit themselves. A new field needs its signal
// here, or it stays stale after a load.
void OfdSettingsWrapper::emitFieldsChanged()
{
    emit addressChanged();
    emit portChanged();
    emit dnsChanged();
    emit queryIntervalChanged();
    emit urlChanged();
    emit nameChanged();
    emit shortNameChanged();
    emit labelsAddressChanged();
    emit labelsPortChanged();
    emit keysAddressChanged();
    emit keysPortChanged();
    emit testTimeoutChanged();
    emit keysTimeoutChanged();
}

bool OfdSettingsWrapper::innEnabled() const
{
    return !CashboxStatusWrapper::status().isFiscalized();
}

QString OfdSettingsWrapper::inn() const
{
    return settings_.inn();
}

void OfdSettingsWrapper::setInn(const QString &inn)
{
    // Spaces around the stored number do not count: with "123 " stored, setting "123" changes
    // nothing.
    if (inn == settings_.inn().trimmed())
        return;
    settings_.setInn(inn);
    const auto row = supported_.constFind(inn);
    // A number still being typed normally fails here and takes the other branch. On a match,
    // fields edited by hand are replaced along with the rest.
    if (Inn(inn).isValid(false) && row != supported_.constEnd()) {
        settings_ = row.value();
        emitFieldsChanged();
    } else {
        // The defaults, but the number stays as it was given: the dialog writes the field back
        // from it on every digit typed.
        settings_ = OfdSettings();
        settings_.setInn(inn);
    }
    // Sent in both branches. For an unknown INN it is the only sign that the other fields went
    // back to their defaults, so a listener should read them again here.
    emit reloaded();
    emit innChanged();
}

QString OfdSettingsWrapper::address() const
{
    return settings_.address();
}

void OfdSettingsWrapper::setAddress(const QString &address)
{
    // The parameter hides the getter of the same name, hence this->. Capturing by reference is
    // enough because store() runs the lambda before it returns.
    store(
        this->address(), address, [&] { settings_.setAddress(address); },
        &OfdSettingsWrapper::addressChanged);
}

quint16 OfdSettingsWrapper::port() const
{
    return settings_.port();
}

void OfdSettingsWrapper::setPort(quint16 port)
{
    // store() deduces one type from both values, so getter and parameter must agree; making only
    // one of them int breaks the build.
    store(
        this->port(), port, [&] { settings_.setPort(port); }, &OfdSettingsWrapper::portChanged);
}

QString OfdSettingsWrapper::dns() const
{
    return settings_.dns();
}

void OfdSettingsWrapper::setDns(const QString &dns)
{
    store(
        this->dns(), dns, [&] { settings_.setDns(dns); }, &OfdSettingsWrapper::dnsChanged);
}

uint OfdSettingsWrapper::queryInterval() const
{
    return settings_.queryInterval();
}

void OfdSettingsWrapper::setQueryInterval(uint interval)
{
    store(
        queryInterval(), interval, [&] { settings_.setQueryInterval(interval); },
        &OfdSettingsWrapper::queryIntervalChanged);
}

QString OfdSettingsWrapper::url() const
{
    return settings_.url();
}

void OfdSettingsWrapper::setUrl(const QString &url)
{
    store(
        this->url(), url, [&] { settings_.setUrl(url); }, &OfdSettingsWrapper::urlChanged);
}

QString OfdSettingsWrapper::name() const
{
    return settings_.name();
}

void OfdSettingsWrapper::setName(const QString &name)
{
    store(
        this->name(), name, [&] { settings_.setName(name); }, &OfdSettingsWrapper::nameChanged);
}

QString OfdSettingsWrapper::shortName() const
{
    return settings_.shortName();
}

void OfdSettingsWrapper::setShortName(const QString &shortName)
{
    store(
        this->shortName(), shortName, [&] { settings_.setShortName(shortName); },
        &OfdSettingsWrapper::shortNameChanged);
}

QString OfdSettingsWrapper::labelsAddress() const
{
    return settings_.labelsAddress();
}

void OfdSettingsWrapper::setLabelsAddress(const QString &address)
{
    store(
        labelsAddress(), address, [&] { settings_.setLabelsAddress(address); },
        &OfdSettingsWrapper::labelsAddressChanged);
}

quint16 OfdSettingsWrapper::labelsPort() const
{
    return settings_.labelsPort();
}

void OfdSettingsWrapper::setLabelsPort(quint16 port)
{
    store(
        labelsPort(), port, [&] { settings_.setLabelsPort(port); },
        &OfdSettingsWrapper::labelsPortChanged);
}

QString OfdSettingsWrapper::keysAddress() const
{
    return settings_.keysAddress();
}

void OfdSettingsWrapper::setKeysAddress(const QString &address)
{
    store(
        keysAddress(), address, [&] { settings_.setKeysAddress(address); },
        &OfdSettingsWrapper::keysAddressChanged);
}

quint16 OfdSettingsWrapper::keysPort() const
{
    return settings_.keysPort();
}

void OfdSettingsWrapper::setKeysPort(quint16 port)
{
    store(
        keysPort(), port, [&] { settings_.setKeysPort(port); },
        &OfdSettingsWrapper::keysPortChanged);
}

int OfdSettingsWrapper::testTimeout() const
{
    return settings_.testTimeout();
}

// Zero and negative values pass unchecked, since store() looks only for a difference.
void OfdSettingsWrapper::setTestTimeout(int timeout)
{
    store(
        testTimeout(), timeout, [&] { settings_.setTestTimeout(timeout); },
        &OfdSettingsWrapper::testTimeoutChanged);
}

int OfdSettingsWrapper::keysTimeout() const
{
    return settings_.keysTimeout();
}

// A timeout set here is lost if another INN is entered before save().
void OfdSettingsWrapper::setKeysTimeout(int timeout)
{
    store(
        keysTimeout(), timeout, [&] { settings_.setKeysTimeout(timeout); },
        &OfdSettingsWrapper::keysTimeoutChanged);
}
