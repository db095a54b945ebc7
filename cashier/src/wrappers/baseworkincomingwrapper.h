#ifndef BASEWORKINCOMINGWRAPPER_H
#define BASEWORKINCOMINGWRAPPER_H

#include <QObject>
#include <QString>
#include <QVariantMap>

class BaseWorkIncoming;
class CashboxStatusWrapper;
class SessionWrapper;

// The common data of a shift-bound request (shift open and close, the settlement report, the
// storage close) as properties: filled from the logged-in cashier and the registration in
// force when built and on reset, edited by its dialog, sent as toMap.
class BaseWorkIncomingWrapper : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString cashier READ cashier WRITE setCashier NOTIFY cashierChanged)
    Q_PROPERTY(QString cashierInn READ cashierInn WRITE setCashierInn NOTIFY cashierInnChanged)
    Q_PROPERTY(QString additionalParam READ additionalParam WRITE setAdditionalParam NOTIFY
                   additionalParamChanged)
    Q_PROPERTY(QString additionalData READ additionalData WRITE setAdditionalData NOTIFY
                   additionalDataChanged)
    Q_PROPERTY(QString ownerName READ ownerName WRITE setOwnerName NOTIFY ownerNameChanged)
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY addressChanged)
    Q_PROPERTY(QString place READ place WRITE setPlace NOTIFY placeChanged)
    Q_PROPERTY(bool canChangeOwnerName READ canChangeOwnerName NOTIFY canChangeOwnerNameChanged)
    Q_PROPERTY(bool canChangeAddress READ canChangeAddress NOTIFY canChangeAddressChanged)
    Q_PROPERTY(bool canChangePlace READ canChangePlace NOTIFY canChangePlaceChanged)
public:
    // Takes the request (it may be null: every operation then does nothing).
    BaseWorkIncomingWrapper(BaseWorkIncoming *request, QObject *parent);
    ~BaseWorkIncomingWrapper() override;

    QString cashier() const;
    void setCashier(const QString &value);
    QString cashierInn() const;
    void setCashierInn(const QString &value);
    QString additionalParam() const;
    void setAdditionalParam(const QString &value);
    // The bytes as lower-case hexadecimal text.
    QString additionalData() const;
    void setAdditionalData(const QString &value);
    QString ownerName() const;
    // The owner's name is the registration's: a write is ignored.
    void setOwnerName(const QString &value);
    QString address() const;
    void setAddress(const QString &value);
    QString place() const;
    void setPlace(const QString &value);
    bool canChangeOwnerName() const;
    bool canChangeAddress() const;
    bool canChangePlace() const;

    Q_INVOKABLE QVariantMap toMap() const;

signals:
    void cashierChanged();
    void cashierInnChanged();
    void additionalParamChanged();
    void additionalDataChanged();
    void ownerNameChanged();
    void addressChanged();
    void placeChanged();
    void canChangeOwnerNameChanged();
    void canChangeAddressChanged();
    void canChangePlaceChanged();

public slots:
    void reset();

protected:
    BaseWorkIncoming *request() const;

private slots:
    void onStatusChanged();

private:
    using Getter = const QString &(BaseWorkIncoming::*)() const;
    using Setter = void (BaseWorkIncoming::*)(const QString &);
    QString text(Getter getter) const;
    void setText(Getter getter, Setter setter, const QString &value,
                 void (BaseWorkIncomingWrapper::*changed)());

    BaseWorkIncoming *request_ = nullptr;
    CashboxStatusWrapper *status_ = nullptr;
    SessionWrapper *session_ = nullptr;
};

#endif // BASEWORKINCOMINGWRAPPER_H
