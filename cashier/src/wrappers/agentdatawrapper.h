#ifndef AGENTDATAWRAPPER_H
#define AGENTDATAWRAPPER_H

#include "data/agentdata.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

// The agent data of one receipt item as properties: the agent kind (tag 1222), the supplier's
// taxpayer number and data and, for the payment agents, the agent's and operators' data.
// save checks the whole and publishes the item map.
class AgentDataWrapper : public QObject
{
    Q_OBJECT
public:
    enum ItemPayAgentFlag {
        NotAgent = 0,
        BankAgent = 1,
        BankSubAgent = 2,
        PayAgent = 4,
        PaySubAgent = 8,
        Attorney = 16,
        Broker = 32,
        Agent = 64
    };
    Q_ENUM(ItemPayAgentFlag)

private:
    Q_PROPERTY(QVariantList agentFlagModel READ agentFlagModel NOTIFY agentFlagModelChanged)
    Q_PROPERTY(
        int agentFlagIndex READ agentFlagIndex WRITE setAgentFlagIndex NOTIFY agentFlagIndexChanged)
    Q_PROPERTY(ItemPayAgentFlag agentFlag READ agentFlag WRITE setAgentFlag NOTIFY agentFlagChanged)
    Q_PROPERTY(bool isPayAgent READ isPayAgent NOTIFY isPayAgentChanged)
    Q_PROPERTY(bool isBankAgent READ isBankAgent NOTIFY isBankAgentChanged)
    Q_PROPERTY(QString providerInn READ providerInn WRITE setProviderInn NOTIFY providerInnChanged)
    Q_PROPERTY(
        QString providerName READ providerName WRITE setProviderName NOTIFY providerNameChanged)
    Q_PROPERTY(QString providerPhones READ providerPhones WRITE setProviderPhones NOTIFY
                   providerPhonesChanged)
    Q_PROPERTY(
        QString operatorName READ operatorName WRITE setOperatorName NOTIFY operatorNameChanged)
    Q_PROPERTY(QString operatorInn READ operatorInn WRITE setOperatorInn NOTIFY operatorInnChanged)
    Q_PROPERTY(QString operatorAddress READ operatorAddress WRITE setOperatorAddress NOTIFY
                   operatorAddressChanged)
    Q_PROPERTY(QString agentPhones READ agentPhones WRITE setAgentPhones NOTIFY agentPhonesChanged)
    Q_PROPERTY(QString payOperatorPhones READ payOperatorPhones WRITE setPayOperatorPhones NOTIFY
                   payOperatorPhonesChanged)
    Q_PROPERTY(QString operatorPhones READ operatorPhones WRITE setOperatorPhones NOTIFY
                   operatorPhonesChanged)
    Q_PROPERTY(
        QString bankOperation READ bankOperation WRITE setBankOperation NOTIFY bankOperationChanged)

public:
    explicit AgentDataWrapper(QObject *parent = nullptr);
    ~AgentDataWrapper() override;

    QVariantList agentFlagModel() const;
    int agentFlagIndex() const;
    void setAgentFlagIndex(int index);
    ItemPayAgentFlag agentFlag() const;
    // Any int is taken as it is.
    void setAgentFlag(int flag);
    void setAgentFlag(ItemPayAgentFlag flag) { setAgentFlag(int(flag)); }
    bool isPayAgent() const;
    bool isBankAgent() const;

    QString providerInn() const;
    void setProviderInn(const QString &inn);
    QString providerName() const;
    void setProviderName(const QString &name);
    QString providerPhones() const;
    void setProviderPhones(const QString &phones);
    QString operatorName() const;
    void setOperatorName(const QString &name);
    QString operatorInn() const;
    void setOperatorInn(const QString &inn);
    QString operatorAddress() const;
    void setOperatorAddress(const QString &address);
    QString agentPhones() const;
    void setAgentPhones(const QString &phones);
    QString payOperatorPhones() const;
    void setPayOperatorPhones(const QString &phones);
    QString operatorPhones() const;
    void setOperatorPhones(const QString &phones);
    QString bankOperation() const;
    void setBankOperation(const QString &operation);

    // The map save would publish, or an empty one when the data are not valid.
    QVariantMap toMap() const;
    ProviderData providerData() const;
    void setProviderData(const ProviderData &data);
    AgentData agentData() const;
    void setAgentData(const AgentData &data);

    // Phones edited as one comma-separated text, each part trimmed and led by "+"; a blank
    // text is no phone at all.
    static QStringList parsePhones(const QString &text);

signals:
    void saveData(const QVariantMap &data);
    void finish();
    void error(const QString &msg);
    void agentFlagModelChanged();
    void agentFlagIndexChanged();
    void agentFlagChanged();
    void isPayAgentChanged();
    void isBankAgentChanged();
    void providerInnChanged();
    void providerNameChanged();
    void providerPhonesChanged();
    void operatorNameChanged();
    void operatorInnChanged();
    void operatorAddressChanged();
    void agentPhonesChanged();
    void payOperatorPhonesChanged();
    void operatorPhonesChanged();
    void bankOperationChanged();

public slots:
    bool save();
    void clean();
    void setData(const QVariantMap &map);

private:
    static bool isKnownKind(int flag);
    // The checks of save; false with the message on the first failure.
    bool buildMap(QVariantMap &map, QString &message) const;
    void emitFlagSignals();
    void emitAllSignals();

    QVariantList agentFlagModel_;
    int agentFlag_ = 0;
    QString providerInn_;
    ProviderData providerData_;
    AgentData agentData_;
};

#endif // AGENTDATAWRAPPER_H
