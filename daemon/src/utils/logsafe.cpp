#include "utils/logsafe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariantHash>
#include <QVariantList>

namespace {

QString normalisedKey(const QString &key)
{
    QString out;
    out.reserve(key.size());
    for (const QChar c : key) {
        if (c != QLatin1Char('_') && c != QLatin1Char('-') && !c.isSpace())
            out.append(c.toLower());
    }
    return out;
}

template<typename Map>
Map withoutSecrets(const Map &map)
{
    Map out;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        if (!isSecretKey(it.key()))
            out.insert(it.key(), logSafe(it.value()));
    }
    return out;
}

} // namespace

bool isSecretKey(const QString &key)
{
    const QString k = normalisedKey(key);
    static const char *const contained[] = {"password", "passwd", "secret", "sessionid",
                                            "authorization"};
    for (const char *word : contained) {
        if (k.contains(QLatin1String(word)))
            return true;
    }
    static const char *const endings[] = {"pin", "pincode", "pwd"};
    for (const char *word : endings) {
        if (k.endsWith(QLatin1String(word)))
            return true;
    }
    return false;
}

QVariantMap logSafe(const QVariantMap &map)
{
    return withoutSecrets(map);
}

QVariant logSafe(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
        return withoutSecrets(value.toMap());
    case QMetaType::QVariantHash:
        return withoutSecrets(value.toHash());
    case QMetaType::QVariantList: {
        QVariantList out;
        const QVariantList list = value.toList();
        out.reserve(list.size());
        for (const QVariant &item : list)
            out.append(logSafe(item));
        return out;
    }
    case QMetaType::QJsonObject:
        return withoutSecrets(value.toJsonObject().toVariantMap());
    case QMetaType::QJsonArray:
        return logSafe(QVariant(value.toJsonArray().toVariantList()));
    case QMetaType::QJsonValue:
        return logSafe(value.value<QJsonValue>().toVariant());
    case QMetaType::QJsonDocument: {
        const QJsonDocument doc = value.toJsonDocument();
        return logSafe(doc.isArray() ? QVariant(doc.array().toVariantList())
                                     : QVariant(doc.object().toVariantMap()));
    }
    default:
        return value;
    }
}
