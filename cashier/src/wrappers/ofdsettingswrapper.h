#ifndef OFDSETTINGSWRAPPER_H
#define OFDSETTINGSWRAPPER_H

#include "data/ofdsettings.h"
#include "handlers/basecorehandler.h"

#include <QMap>
#include <QString>
#include <QVariantMap>

class CashboxStatusWrapper;

// The register's OFD connection settings for the OFD settings dialog: loaded from the daemon
// and saved back, offered field by field as properties. Entering the INN of a known operator
// fills in that operator's whole record; any other INN leaves the defaults with that INN.
class OfdSettingsWrapper : public BaseCoreHandler
{
    Q_OBJECT
    Q_PROPERTY(bool innEnabled READ innEnabled NOTIFY innEnabledChanged)
    Q_PROPERTY(QString inn READ inn WRITE setInn NOTIFY innChanged)
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY addressChanged)
    Q_PROPERTY(quint16 port READ port WRITE setPort NOTIFY portChanged)
    Q_PROPERTY(QString dns READ dns WRITE setDns NOTIFY dnsChanged)
    Q_PROPERTY(
        uint queryInterval READ queryInterval WRITE setQueryInterval NOTIFY queryIntervalChanged)
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString shortName READ shortName WRITE setShortName NOTIFY shortNameChanged)
    Q_PROPERTY(
        QString labelsAddress READ labelsAddress WRITE setLabelsAddress NOTIFY labelsAddressChanged)
    Q_PROPERTY(quint16 labelsPort READ labelsPort WRITE setLabelsPort NOTIFY labelsPortChanged)
    Q_PROPERTY(QString keysAddress READ keysAddress WRITE setKeysAddress NOTIFY keysAddressChanged)
    Q_PROPERTY(quint16 keysPort READ keysPort WRITE setKeysPort NOTIFY keysPortChanged)
    Q_PROPERTY(int testTimeout READ testTimeout WRITE setTestTimeout NOTIFY testTimeoutChanged)
    Q_PROPERTY(int keysTimeout READ keysTimeout WRITE setKeysTimeout NOTIFY keysTimeoutChanged)
public:
    static constexpr int FIRST_LOAD_DELAY_MS = 50;

    explicit OfdSettingsWrapper(QObject *parent);
    ~OfdSettingsWrapper() override;

    void processResult(const CoreTransaction &transaction, const CoreApiResult &result) override;

    // True while the register is not fiscalised.
    bool innEnabled() const;
    QString inn() const;
    void setInn(const QString &inn);
    QString address() const;
    void setAddress(const QString &address);
    quint16 port() const;
    void setPort(quint16 port);
    QString dns() const;
    void setDns(const QString &dns);
    uint queryInterval() const;
    void setQueryInterval(uint interval);
    QString url() const;
    void setUrl(const QString &url);
    QString name() const;
    void setName(const QString &name);
    QString shortName() const;
    void setShortName(const QString &shortName);
    QString labelsAddress() const;
    void setLabelsAddress(const QString &address);
    quint16 labelsPort() const;
    void setLabelsPort(quint16 port);
    QString keysAddress() const;
    void setKeysAddress(const QString &address);
    quint16 keysPort() const;
    void setKeysPort(quint16 port);
    int testTimeout() const;
    void setTestTimeout(int timeout);
    int keysTimeout() const;
    void setKeysTimeout(int timeout);

signals:
    void success();
    void reloaded();
    void innEnabledChanged();
    void innChanged();
    void addressChanged();
    void portChanged();
    void dnsChanged();
    void queryIntervalChanged();
    void urlChanged();
    void nameChanged();
    void shortNameChanged();
    void labelsAddressChanged();
    void labelsPortChanged();
    void keysAddressChanged();
    void keysPortChanged();
    void testTimeoutChanged();
    void keysTimeoutChanged();

public slots:
    void reload();
    void reloadSupported();
    void save();
    void setData(QVariantMap map);

private:
    // The request on the pool thread: the session cashier, the operation, the parameters, a
    // new id, the log lines and the exchange. No status reload follows.
    TaskResult settingsRequest(CoreApiConst::RemoteCommand operation,
                               const QVariantMap &params) const;
    void emitFieldsChanged();
    // Writes and emits the signal only when the value differs from what the getter gives.
    template<typename T, typename Write>
    void store(const T &current, const T &value, Write write, void (OfdSettingsWrapper::*signal)());

    CashboxStatusWrapper *status_ = nullptr;
    OfdSettings settings_;
    QMap<QString, OfdSettings> supported_;
};

#endif // OFDSETTINGSWRAPPER_H
