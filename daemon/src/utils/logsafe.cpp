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

const QString MASK = QStringLiteral("***");

QVariant cleaned(const QVariant &value, bool mask, bool cut = false);

// A text longer than LOG_INPUT_MAX cut as logInput cuts it; its characters are left to the
// JSON form of the log, which escapes them.
QString cutText(const QString &text)
{
    if (text.size() <= LOG_INPUT_MAX)
        return text;
    return text.left(LOG_INPUT_MAX) + QStringLiteral("\u2026(%1 bytes)").arg(text.toUtf8().size());
}

// The map without its credentials: dropped, or with mask their values replaced by "***".
template<typename Map>
Map withoutSecrets(const Map &map, bool mask, bool cut)
{
    Map out;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        if (!isSecretKey(it.key()))
            out.insert(it.key(), cleaned(it.value(), mask, cut));
        else if (mask)
            out.insert(it.key(), MASK);
    }
    return out;
}

QVariant cleaned(const QVariant &value, bool mask, bool cut)
{
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
        return withoutSecrets(value.toMap(), mask, cut);
    case QMetaType::QVariantHash:
        return withoutSecrets(value.toHash(), mask, cut);
    case QMetaType::QVariantList: {
        QVariantList out;
        const QVariantList list = value.toList();
        out.reserve(list.size());
        for (const QVariant &item : list)
            out.append(cleaned(item, mask, cut));
        return out;
    }
    case QMetaType::QJsonObject:
        return withoutSecrets(value.toJsonObject().toVariantMap(), mask, cut);
    case QMetaType::QJsonArray:
        return cleaned(QVariant(value.toJsonArray().toVariantList()), mask, cut);
    case QMetaType::QJsonValue:
        return cleaned(value.value<QJsonValue>().toVariant(), mask, cut);
    case QMetaType::QJsonDocument: {
        const QJsonDocument doc = value.toJsonDocument();
        return cleaned(doc.isArray() ? QVariant(doc.array().toVariantList())
                                     : QVariant(doc.object().toVariantMap()),
                       mask, cut);
    }
    case QMetaType::QString:
        return cut ? QVariant(cutText(value.toString())) : value;
    default:
        return value;
    }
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
    return withoutSecrets(map, false, false);
}

QVariantMap logSafeInput(const QVariantMap &map)
{
    return withoutSecrets(map, false, true);
}

QVariant logSafe(const QVariant &value)
{
    return cleaned(value, false);
}

QVariant logMasked(const QVariant &value)
{
    return cleaned(value, true);
}

QVariant logMaskedInput(const QVariant &value)
{
    return cleaned(value, true, true);
}

namespace {

QString escapedInput(const QString &text, qsizetype byteSize)
{
    static const char HEX[] = "0123456789ABCDEF";
    QString out;
    out.reserve(qMin<qsizetype>(text.size(), LOG_INPUT_MAX) + 24);
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        const ushort code = text.at(i).unicode();
        QString piece;
        if (code == '\n')
            piece = QStringLiteral("\\n");
        else if (code == '\r')
            piece = QStringLiteral("\\r");
        else if (code < 0x20 || (code >= 0x7F && code <= 0x9F))
            piece =
                QStringLiteral("\\x") + QLatin1Char(HEX[code >> 4]) + QLatin1Char(HEX[code & 0xF]);
        else
            piece = text.at(i);
        if (out.size() + piece.size() > LOG_INPUT_MAX)
            break;
        out += piece;
    }
    if (i < text.size())
        out += QStringLiteral("\u2026(%1 bytes)").arg(byteSize);
    return out;
}

} // namespace

QString logInput(const QString &text)
{
    // The byte size is only needed for a cut text.
    const qsizetype bytes = text.size() > LOG_INPUT_MAX / 4 ? text.toUtf8().size() : text.size();
    return escapedInput(text, bytes);
}

QString logInput(const QByteArray &bytes)
{
    return escapedInput(QString::fromUtf8(bytes), bytes.size());
}
