/*
 * Holds an agent flag, a provider INN and the provider and agent records as properties with change
 * signals, and converts them to and from a QVariantMap. The single-field setters compare before
 * they store, so setting a value already held emits nothing. The flag steers the rest: which row
 * is selected, and whether agent data is checked and written. setData() resets everything and then
 * loads a map; save() goes back through buildMap(), which validates, and emits either the map or
 * an error.
 */
#include "wrappers/agentdatawrapper.h"

#include "data/coreapiconst.h"
#include "data/fdfconstants.h"
#include "utils/inn.h"

namespace {

// Masks over the flag's bits. A flag of 0x02 gives 0x02 with this mask and 0 with PAY_AGENTS, so
// it counts as a bank agent only.
constexpr int BANK_AGENTS = 0x03;
constexpr int PAY_AGENTS = 0x0C;
// The union of the two masks above (0x03 | 0x0C = 0x0F): the kinds whose map carries agentData.
constexpr int AGENT_DATA_KINDS = 0x0F;

QString joinPhones(const QStringList &phones)
{
    return phones.join(QStringLiteral(","));
}

} // namespace

AgentDataWrapper::AgentDataWrapper(QObject *parent)
    : QObject(parent)
{
    // NotAgent has to stay the first row: agentFlagIndex() returns 0 as its fallback and searches
    // from row 1. The order of the others is free, as rows are matched by their code.
    const QList<QPair<int, QString>> kinds = {
        {NotAgent, tr("НЕ АГЕНТ")},
        {BankAgent, QStringLiteral("БАНК. ПЛ. АГЕНТ")},
        {BankSubAgent, QStringLiteral("БАНК. ПЛ.СУБАГЕНТ")},
        {PayAgent, QStringLiteral("ПЛ. АГЕНТ")},
        {PaySubAgent, QStringLiteral("ПЛ. СУБАГЕНТ")},
        {Attorney, QStringLiteral("ПОВЕРЕННЫЙ")},
        {Broker, QStringLiteral("КОМИССИОНЕР")},
        {Agent, QStringLiteral("АГЕНТ")},
    };
    for (const auto &kind : kinds)
        agentFlagModel_.append(QVariantMap{{QStringLiteral("code"), kind.first},
                                           {QStringLiteral("name"), kind.second}});
    emit agentFlagModelChanged();
}

AgentDataWrapper::~AgentDataWrapper() = default;

QVariantList AgentDataWrapper::agentFlagModel() const
{
    return agentFlagModel_;
}

// Compares whole values, not bits. NotAgent is not in the list, so it gives false like a foreign
// number.
bool AgentDataWrapper::isKnownKind(int flag)
{
    switch (flag) {
    case BankAgent:
    case BankSubAgent:
    case PayAgent:
    case PaySubAgent:
    case Attorney:
    case Broker:
    case Agent:
        return true;
    default:
        return false;
    }
}

int AgentDataWrapper::agentFlagIndex() const
{
    if (!isKnownKind(agentFlag_))
        return 0;
    for (int i = 1; i < agentFlagModel_.size(); ++i) {
        if (agentFlagModel_.at(i).toMap().value(QStringLiteral("code")).toInt() == agentFlag_)
            return i;
    }
    return 0;
}

// Row 0 and an index outside the model, such as the -1 of a combo box with no selection, both set
// the flag to 0.
void AgentDataWrapper::setAgentFlagIndex(int index)
{
    int flag = 0;
    if (index >= 1 && index < agentFlagModel_.size())
        flag = agentFlagModel_.at(index).toMap().value(QStringLiteral("code"), 0).toInt();
    setAgentFlag(flag);
}

AgentDataWrapper::ItemPayAgentFlag AgentDataWrapper::agentFlag() const
{
    return ItemPayAgentFlag(agentFlag_);
}

// The flag is stored without a check against the known kinds; agentFlagIndex() shows an unknown
// one as row 0.
void AgentDataWrapper::setAgentFlag(int flag)
{
    if (flag == agentFlag_)
        return;
    agentFlag_ = flag;
    emitFlagSignals();
}

bool AgentDataWrapper::isPayAgent() const
{
    return (agentFlag_ & PAY_AGENTS) != 0;
}

bool AgentDataWrapper::isBankAgent() const
{
    return (agentFlag_ & BANK_AGENTS) != 0;
}

QString AgentDataWrapper::providerInn() const
{
    return providerInn_;
}

void AgentDataWrapper::setProviderInn(const QString &inn)
{
    if (inn == providerInn_)
        return;
    // Kept as given, spaces included; buildMap() trims it on the way out.
    providerInn_ = inn;
    emit providerInnChanged();
}

QString AgentDataWrapper::providerName() const
{
    return providerData_.name();
}

void AgentDataWrapper::setProviderName(const QString &name)
{
    const QString trimmed = name.trimmed();
    // Compared after trimming, so a name that differs only in its outer spaces changes nothing and
    // emits nothing.
    if (trimmed == providerData_.name())
        return;
    providerData_.setName(trimmed);
    emit providerNameChanged();
}

// Splits at commas, trims each part and puts a plus sign before a part that lacks one: "123, +456"
// becomes "+123" and "+456", which joinPhones() shows as "+123,+456".
QStringList AgentDataWrapper::parsePhones(const QString &text)
{
    QStringList phones;
    // A field left empty holds no phone: "+" alone would reach the receipt as a number the
    // cashier never typed.
    if (text.trimmed().isEmpty())
        return phones;
    const QStringList parts = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
    for (const QString &part : parts) {
        QString phone = part.trimmed();
        if (!phone.startsWith(QLatin1Char('+')))
            phone.prepend(QLatin1Char('+'));
        phones.append(phone);
    }
    return phones;
}

QString AgentDataWrapper::providerPhones() const
{
    return joinPhones(providerData_.phones());
}

void AgentDataWrapper::setProviderPhones(const QString &phones)
{
    const QStringList list = parsePhones(phones);
    // The parsed lists are compared, not the texts: "123" entered over a stored "+123" is no
    // change. The other phone setters work the same way.
    if (list == providerData_.phones())
        return;
    providerData_.setPhones(list);
    emit providerPhonesChanged();
}

QString AgentDataWrapper::operatorName() const
{
    return agentData_.operatorName();
}

void AgentDataWrapper::setOperatorName(const QString &name)
{
    if (name == agentData_.operatorName())
        return;
    agentData_.setOperatorName(name);
    emit operatorNameChanged();
}

QString AgentDataWrapper::operatorInn() const
{
    return agentData_.operatorInn();
}

void AgentDataWrapper::setOperatorInn(const QString &inn)
{
    if (inn == agentData_.operatorInn())
        return;
    agentData_.setOperatorInn(inn);
    emit operatorInnChanged();
}

QString AgentDataWrapper::operatorAddress() const
{
    return agentData_.operatorAddress();
}

void AgentDataWrapper::setOperatorAddress(const QString &address)
{
    if (address == agentData_.operatorAddress())
        return;
    agentData_.setOperatorAddress(address);
    emit operatorAddressChanged();
}

QString AgentDataWrapper::agentPhones() const
{
    return joinPhones(agentData_.agentPhones());
}

void AgentDataWrapper::setAgentPhones(const QString &phones)
{
    const QStringList list = parsePhones(phones);
    if (list == agentData_.agentPhones())
        return;
    agentData_.setAgentPhones(list);
    emit agentPhonesChanged();
}

QString AgentDataWrapper::payOperatorPhones() const
{
    return joinPhones(agentData_.paysOperatorPhones());
}

void AgentDataWrapper::setPayOperatorPhones(const QString &phones)
{
    const QStringList list = parsePhones(phones);
    if (list == agentData_.paysOperatorPhones())
        return;
    agentData_.setPaysOperatorPhones(list);
    emit payOperatorPhonesChanged();
}

QString AgentDataWrapper::operatorPhones() const
{
    return joinPhones(agentData_.operatorPhones());
}

void AgentDataWrapper::setOperatorPhones(const QString &phones)
{
    const QStringList list = parsePhones(phones);
    if (list == agentData_.operatorPhones())
        return;
    agentData_.setOperatorPhones(list);
    emit operatorPhonesChanged();
}

QString AgentDataWrapper::bankOperation() const
{
    return agentData_.bankOperation();
}

void AgentDataWrapper::setBankOperation(const QString &operation)
{
    if (operation == agentData_.bankOperation())
        return;
    agentData_.setBankOperation(operation);
    emit bankOperationChanged();
}

// Checks and fills in one pass, so on false the map may already hold entries: agentData is checked
// after the flag and the provider's part are inserted. Callers must use the map only on true.
bool AgentDataWrapper::buildMap(QVariantMap &map, QString &message) const
{
    if (!Inn(providerInn_).isValid(false)) {
        message = tr("Некорректный ИНН поставщика");
        return false;
    }
    CoreApiConst::ErrorCode code = CoreApiConst::ErrorCode::Ok;
    if (!providerData_.isValid(false, code, message))
        return false;
    map.insert(QStringLiteral("agentFlag"), agentFlag_);
    map.insert(QStringLiteral("providerInn"), providerInn_.trimmed());
    map.insert(QStringLiteral("providerData"), providerData_.toMap());
    // A flag with none of these bits is written without agentData, and whatever agentData_ holds
    // is then not checked either.
    if (agentFlag_ & AGENT_DATA_KINDS) {
        if (!agentData_.isValid(fdf::ItemPayAgentFlag(quint8(agentFlag_)), code, message))
            return false;
        map.insert(QStringLiteral("agentData"), agentData_.toMap());
    }
    return true;
}

// With NotAgent nothing is validated and an empty map is sent, which setData() reads back as a
// cleared state. On success saveData goes out before finish, so a directly connected receiver has
// the map before it is told of the end; on failure only error is emitted.
bool AgentDataWrapper::save()
{
    if (agentFlag_ == NotAgent) {
        emit saveData(QVariantMap());
        emit finish();
        return true;
    }
    QVariantMap map;
    QString message;
    if (!buildMap(map, message)) {
        emit error(message);
        return false;
    }
    emit saveData(map);
    emit finish();
    return true;
}

// Emits nothing and drops the message: an empty map stands both for no agent and for data that
// fails the checks, and the caller cannot tell which.
QVariantMap AgentDataWrapper::toMap() const
{
    QVariantMap map;
    QString message;
    if (agentFlag_ == NotAgent || !buildMap(map, message))
        return {};
    return map;
}

ProviderData AgentDataWrapper::providerData() const
{
    return providerData_;
}

// Replaces the whole record without a signal, unlike the setters of its single fields;
// setAgentData() does the same.
void AgentDataWrapper::setProviderData(const ProviderData &data)
{
    providerData_ = data;
}

AgentData AgentDataWrapper::agentData() const
{
    return agentData_;
}

void AgentDataWrapper::setAgentData(const AgentData &data)
{
    agentData_ = data;
}

// The row index and the two kind tests are computed from the flag, so each change of it has to
// announce all four properties.
void AgentDataWrapper::emitFlagSignals()
{
    emit agentFlagIndexChanged();
    emit agentFlagChanged();
    emit isPayAgentChanged();
    emit isBankAgentChanged();
}

void AgentDataWrapper::emitAllSignals()
{
    emitFlagSignals();
    emit providerInnChanged();
    emit providerNameChanged();
    emit providerPhonesChanged();
    emit operatorNameChanged();
    emit operatorInnChanged();
    emit operatorAddressChanged();
    emit agentPhonesChanged();
    emit payOperatorPhonesChanged();
    emit operatorPhonesChanged();
    emit bankOperationChanged();
}

void AgentDataWrapper::clean()
{
    agentFlag_ = NotAgent;
    providerInn_.clear();
    providerData_ = ProviderData();
    agentData_ = AgentData();
    // Emitted after all the fields are reset, so a slot that reads several properties sees no mix
    // of old and new.
    emitAllSignals();
}

void AgentDataWrapper::setData(const QVariantMap &map)
{
    // Clearing first keeps values of the previous data from surviving where the map is empty or
    // its kind unknown. Listeners are notified twice: of the blank state here, and of the final
    // one at the end.
    clean();
    if (!map.isEmpty()) {
        const int flag = map.value(QStringLiteral("agentFlag")).toInt();
        if (isKnownKind(flag)) {
            agentFlag_ = flag;
            providerInn_ = map.value(QStringLiteral("providerInn")).toString();
            providerData_.parseMap(map.value(QStringLiteral("providerData")).toMap());
            // Relies on the order of the enum's values, while buildMap() tests bits: a new kind
            // with agent data has to satisfy both conditions to be written and read back.
            if (flag <= PaySubAgent)
                agentData_.parseMap(map.value(QStringLiteral("agentData")).toMap());
        }
    }
    emitAllSignals();
}
