/*
 * Keeps what the online service has answered: one session and the hardware models that session's
 * dealer may see. parseData tells the two kinds of answer apart by their keys, and a session has
 * to be taken first, because its dealer id filters the hardware list that follows. hardwareRequest
 * builds the body for asking that list and yields nothing until the stored session passes isValid.
 * The raw list and its lookup index change together in takeHardware.
 */
#include "data/ravelsessiondata.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString KEY_ID_SESSION = QStringLiteral("idSession");
const QString KEY_ID_USER = QStringLiteral("idUser");
const QString KEY_ID_DEALER = QStringLiteral("idDealer");
const QString KEY_NAME_DEALER = QStringLiteral("nameDealer");
const QString KEY_NAME_USER = QStringLiteral("nameUser");
const QString KEY_BLOCKED_USER = QStringLiteral("blockedUser");
const QString KEY_BLOCKED_DEALER = QStringLiteral("blockedDealer");
const QString KEY_HARDWARE = QStringLiteral("hardware");
const QString KEY_SESSION = QStringLiteral("session");

// A dealer that sees the models of every manufacturer.
constexpr qint64 ALL_MANUFACTURERS_DEALER = 2;
// Entries of any other hardware type are dropped from the stored list.
constexpr int CASH_REGISTER_HARDWARE_TYPE = 1;

// Goes through text, so a model sent as a JSON string and one sent as a JSON number are read
// alike. Text that is not a decimal number gives 0.
quint16 modelNumber(const QVariant &value)
{
    bool ok = false;
    const qulonglong number = value.toString().toULongLong(&ok, 10);
    return ok ? static_cast<quint16>(number) : 0;
}

} // namespace

namespace ravel {

HardwareModelIndex::HardwareModelIndex(const QVariantList &hardware)
{
    for (const QVariant &entry : hardware) {
        const QVariantMap map = entry.toMap();
        const quint16 model = modelNumber(map.value(QStringLiteral("officialModel")));
        const QString name = map.value(QStringLiteral("officialName")).toString();
        // With a model listed twice the later name replaces the earlier one here, while models_
        // keeps both names as keys.
        names_.insert(model, name);
        models_.insert(name.toLower(), model);
    }
}

// Text that is not JSON, or an object with neither key, returns false and leaves the stored data
// as it was. A refused session answer also returns false but empties both parts.
bool SessionData::parseData(const QByteArray &answer)
{
    qWarning().noquote() << "Reading an answer of the online service";
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(answer, &error);
    if (error.error != QJsonParseError::NoError) {
        qCritical().noquote() << "Online service answer is not JSON: code" << error.error
                              << "offset" << error.offset << error.errorString();
        return false;
    }
    const QVariantMap map = document.object().toVariantMap();
    if (map.contains(KEY_ID_SESSION)) {
        // Stored before the check because isValid reads session_. The previous session is
        // therefore gone even when the new one is refused.
        session_ = map;
        if (!isValid()) {
            clearSession();
            clearHardware();
            return false;
        }
        return true;
    }
    if (map.contains(KEY_HARDWARE)) {
        // Comes from the stored session. Without one it is -1, so a hardware answer is of use only
        // after a session answer.
        const qint64 dealer = idDealer();
        QVariantList kept;
        for (const QVariant &entry : map.value(KEY_HARDWARE).toList()) {
            const QVariantMap item = entry.toMap();
            const bool dealerMatches =
                dealer == ALL_MANUFACTURERS_DEALER
                || item.value(QStringLiteral("idManufacturer")).toLongLong() == dealer;
            if (dealerMatches
                && item.value(QStringLiteral("idHardwareType")).toInt()
                       == CASH_REGISTER_HARDWARE_TYPE)
                kept << entry;
        }
        takeHardware(kept);
        return true;
    }
    return false;
}

QString SessionData::idSession() const
{
    return session_.value(KEY_ID_SESSION).toString();
}

qint16 SessionData::idUser() const
{
    const auto it = session_.constFind(KEY_ID_USER);
    return it == session_.constEnd() ? qint16(-1) : static_cast<qint16>(it.value().toLongLong());
}

// A missing id gives -1, which isValid refuses along with 0.
qint64 SessionData::idDealer() const
{
    return session_.value(KEY_ID_DEALER, qint64(-1)).toLongLong();
}

QString SessionData::nameDealer() const
{
    return session_.value(KEY_NAME_DEALER).toString();
}

QString SessionData::nameUser() const
{
    return session_.value(KEY_NAME_USER).toString();
}

// A missing flag counts as blocked, so an incomplete answer cannot produce a usable session.
// blockedDealer follows the same rule.
bool SessionData::blockedUser() const
{
    return session_.value(KEY_BLOCKED_USER, true).toBool();
}

bool SessionData::blockedDealer() const
{
    return session_.value(KEY_BLOCKED_DEALER, true).toBool();
}

bool SessionData::isValid() const
{
    return !blockedUser() && !blockedDealer() && idDealer() > 0 && idUser() > 0
           && !idSession().isEmpty();
}

QByteArray SessionData::hardwareRequest() const
{
    if (!isValid())
        return QByteArray();
    const QJsonObject session{
        {KEY_ID_DEALER, idDealer()},
        {KEY_ID_SESSION, idSession()},
        {KEY_ID_USER, static_cast<int>(idUser())},
    };
    const QJsonObject afterChId{
        {QStringLiteral("hardware"), QStringLiteral("0")},
        {QStringLiteral("hardwareType"), QStringLiteral("0")},
    };
    const QJsonObject body{
        {KEY_SESSION, session},
        {QStringLiteral("web"), QJsonObject{{QStringLiteral("afterChId"), afterChId}}},
    };
    // QJsonObject keeps its keys sorted, so the compact text has them in ascending order.
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// The session part holds the session id, so the result must stay out of the logs too.
QVariantMap SessionData::toMap() const
{
    return {{KEY_HARDWARE, hardware_}, {KEY_SESSION, session_}};
}

void SessionData::clearSession()
{
    session_.clear();
}

void SessionData::clearHardware()
{
    takeHardware(QVariantList());
}

void SessionData::clear()
{
    clearSession();
    clearHardware();
}

bool SessionData::operator==(const SessionData &other) const
{
    return session_ == other.session_ && hardware_ == other.hardware_ && models_ == other.models_;
}

// The one place that assigns hardware_, which keeps the index built from the same list.
void SessionData::takeHardware(const QVariantList &hardware)
{
    hardware_ = hardware;
    models_ = HardwareModelIndex(hardware_);
}

} // namespace ravel
