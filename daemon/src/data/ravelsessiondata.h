#ifndef RAVELSESSIONDATA_H
#define RAVELSESSIONDATA_H

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace ravel {

// The hardware models of a catalogue answer, by model number and by lower-cased name.
class HardwareModelIndex
{
public:
    HardwareModelIndex() = default;
    explicit HardwareModelIndex(const QVariantList &hardware);

    bool containsModel(quint16 model) const { return names_.contains(model); }
    QString officialName(quint16 model) const { return names_.value(model); }
    bool containsName(const QString &name) const { return models_.contains(name.toLower()); }
    quint16 officialModel(const QString &name) const { return models_.value(name.toLower(), 0); }

    const QHash<quint16, QString> &modelNames() const { return names_; }

    bool operator==(const HardwareModelIndex &other) const { return names_ == other.names_; }
    bool operator!=(const HardwareModelIndex &other) const { return !(*this == other); }

private:
    QHash<quint16, QString> names_;
    QHash<QString, quint16> models_;
};

// The client side of a session with the online service: the session answer, the dealer's
// hardware models and the body of the catalogue request. The session id is a credential and
// is never logged.
class SessionData
{
public:
    SessionData() = default;

    // Takes over a session answer (when it may be used) or a hardware answer.
    bool parseData(const QByteArray &answer);

    QString idSession() const;
    qint16 idUser() const;
    qint64 idDealer() const;
    QString nameDealer() const;
    QString nameUser() const;
    bool blockedUser() const;
    bool blockedDealer() const;

    bool isValid() const;
    // The catalogue request body, or nothing when the session may not be used.
    QByteArray hardwareRequest() const;

    QVariantMap toMap() const;
    HardwareModelIndex models() const { return models_; }
    QHash<quint16, QString> modelNames() const { return models_.modelNames(); }

    void clearSession();
    void clearHardware();
    void clear();

    bool operator==(const SessionData &other) const;
    bool operator!=(const SessionData &other) const { return !(*this == other); }

private:
    void takeHardware(const QVariantList &hardware);

    QVariantMap session_;
    QVariantList hardware_;
    HardwareModelIndex models_;
};

} // namespace ravel

#endif // RAVELSESSIONDATA_H
