#ifndef AGENTDATA_H
#define AGENTDATA_H

#include "data/coreapiconst.h"
#include "data/fdfconstants.h"
#include "fs/tlv.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The requisites of a receipt item sold on someone else's behalf, and of regulated industries.
//
// Texts given through setters and maps are brought to what the register can print
// (FormatUtils::toCp866Text), except taxpayer numbers and phones. Map readers trim; a missing
// key clears its field. Checks stop at the first fault and report a result code with a message
// that names the requisite and its tag.

// The payment agent and money-transfer operator, record 1223. Which of its fields count is
// decided by the item's agent kind (tag 1222).
class AgentData
{
public:
    AgentData() = default;
    explicit AgentData(const QVariantMap &map);
    AgentData(const AgentData &other) = default;
    AgentData(AgentData &&other) noexcept = default;
    AgentData &operator=(const AgentData &other) = default;
    AgentData &operator=(AgentData &&other) noexcept = default;
    ~AgentData() = default;

    // 1026
    const QString &operatorName() const { return operatorName_; }
    void setOperatorName(const QString &name);
    // 1016, kept as given.
    const QString &operatorInn() const { return operatorInn_; }
    void setOperatorInn(const QString &inn);
    // 1005
    const QString &operatorAddress() const { return operatorAddress_; }
    void setOperatorAddress(const QString &address);
    // 1044
    const QString &bankOperation() const { return bankOperation_; }
    void setBankOperation(const QString &operation);
    // 1073
    const QStringList &agentPhones() const { return agentPhones_; }
    void setAgentPhones(const QStringList &phones);
    // 1074
    const QStringList &paysOperatorPhones() const { return paysOperatorPhones_; }
    void setPaysOperatorPhones(const QStringList &phones);
    // 1075
    const QStringList &operatorPhones() const { return operatorPhones_; }
    void setOperatorPhones(const QStringList &phones);

    bool isEmpty() const;

    bool operator==(const AgentData &other) const;
    bool operator!=(const AgentData &other) const;

    void parseMap(const QVariantMap &map);
    // Only the fields that are set; phone lists without blank entries.
    QVariantMap toMap() const;

    // Bank payment agents and subagents need every field, payment agents and subagents their
    // phones; attorneys, commission agents and other agents carry no agent data at all. Any
    // value that is not one agent kind passes, leaving code and message untouched.
    bool isValid(fdf::ItemPayAgentFlag flag, CoreApiConst::ErrorCode &code, QString &message) const;
    bool isValid(fdf::ItemPayAgentFlag flag) const;

    // Record 1223 with the children of the agent kind; an empty record for the kinds without
    // agent data.
    Tlv toTlv(fdf::ItemPayAgentFlag flag) const;
    void parseTlv(const Tlv &tlv);

private:
    QString operatorName_;
    QString operatorInn_;
    QString operatorAddress_;
    QString bankOperation_;
    QStringList agentPhones_;
    QStringList paysOperatorPhones_;
    QStringList operatorPhones_;
};

// The supplier of an item sold by an agent, record 1224: name 1225 and phones 1171.
class ProviderData
{
public:
    ProviderData() = default;
    explicit ProviderData(const QVariantMap &map);
    ProviderData(const ProviderData &other) = default;
    ProviderData(ProviderData &&other) noexcept = default;
    ProviderData &operator=(const ProviderData &other) = default;
    ProviderData &operator=(ProviderData &&other) noexcept = default;
    ~ProviderData() = default;

    const QString &name() const { return name_; }
    void setName(const QString &name);
    const QStringList &phones() const { return phones_; }
    void setPhones(const QStringList &phones);

    // No name or no phones.
    bool isEmpty() const;

    bool operator==(const ProviderData &other) const;
    bool operator!=(const ProviderData &other) const;

    void parseMap(const QVariantMap &map);
    // Empty unless both the name and the phones are set.
    QVariantMap toMap() const;

    bool isValid(bool allowEmpty, CoreApiConst::ErrorCode &code, QString &message) const;
    bool isValid() const;

    // Record 1224 when valid, else an empty record.
    Tlv toTlv() const;
    void parseTlv(const Tlv &tlv);

private:
    QString name_;
    QStringList phones_;
};

// An industry requisite: the federal authority (1262), date (1263) and number (1264) of the
// basis document and the value (1265). A receipt carries it as record 1261, an item as 1260.
class IndustryProperty
{
public:
    static constexpr quint16 RECEIPT_TAG = 1261;
    static constexpr quint16 ITEM_TAG = 1260;

    IndustryProperty() = default;
    explicit IndustryProperty(const QVariantMap &map);
    IndustryProperty(const IndustryProperty &other) = default;
    IndustryProperty(IndustryProperty &&other) noexcept = default;
    IndustryProperty &operator=(const IndustryProperty &other) = default;
    IndustryProperty &operator=(IndustryProperty &&other) noexcept = default;
    ~IndustryProperty() = default;

    const QString &fedId() const { return fedId_; }
    void setFedId(const QString &fedId);
    const QDate &docDt() const { return docDt_; }
    void setDocDt(const QDate &date);
    const QString &docNumber() const { return docNumber_; }
    void setDocNumber(const QString &number);
    const QString &value() const { return value_; }
    void setValue(const QString &value);

    // No authority or no value.
    bool isEmpty() const;

    bool operator==(const IndustryProperty &other) const;
    bool operator!=(const IndustryProperty &other) const;

    // "fedId", "date" (yyyy-MM-dd), "docNumber", "value".
    void parseMap(const QVariantMap &map);
    // Empty unless the authority and the value are set.
    QVariantMap toMap() const;

    bool isValid(bool allowEmpty, CoreApiConst::ErrorCode &code, QString &message) const;
    // Logs its verdict.
    bool isValid() const;

    // The record under RECEIPT_TAG or ITEM_TAG when valid; an empty record otherwise, also for
    // any other tag.
    Tlv toTlv(quint16 tag) const;
    // Reads a 1260 or 1261 record.
    void parseTlv(const Tlv &tlv);

private:
    QString fedId_;
    QDate docDt_;
    QString docNumber_;
    QString value_;
};

#endif // AGENTDATA_H
