#include "utils/logsafe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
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

namespace {

// A value's size in the log as logvariant writes it: indented JSON, 4 spaces a level, each line
// after a line end and the 15 spaces of a continuation, and followed by the space the message
// stream writes after each item. An upper bound: every entry is counted with a comma, every
// escape at its longest. The whole entry stays within LOG_VALUE_MAX: the value gets what the
// logger's head of the entry (time, level, file, line, thread, function) leaves.
constexpr qint64 LOG_VALUE_MAX = 65536;
constexpr qint64 ENTRY_HEAD = 512;
constexpr qint64 LINE_START = 17;
constexpr qint64 INDENT = 4;

qint64 jsonTextSize(const QString &text)
{
    qint64 size = 2;
    for (const QChar c : text) {
        const ushort code = c.unicode();
        if (code == '"' || code == '\\')
            size += 2;
        else if (code < 0x20)
            size += 6;
        else if (code < 0x80)
            size += 1;
        else if (code < 0x800 || c.isSurrogate())
            size += 2;
        else
            size += 3;
    }
    return size;
}

bool isContainer(const QVariant &value)
{
    const int type = value.typeId();
    return type == QMetaType::QVariantMap || type == QMetaType::QVariantList;
}

qint64 leafSize(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return 5;
    case QMetaType::Double:
    case QMetaType::Float:
        return QByteArray::number(value.toDouble(), 'g', QLocale::FloatingPointShortest).size();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return value.toString().size();
    default:
        return value.isNull() ? 4 : jsonTextSize(value.toString());
    }
}

// The lines of one entry at the depth: keySize is its member name with ": " (0 in a list).
qint64 loggedSize(const QVariant &value, int depth, qint64 keySize)
{
    const qint64 line = LINE_START + INDENT * depth + keySize;
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        qint64 size = 2 * line + 3;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            size += loggedSize(it.value(), depth + 1, jsonTextSize(it.key()) + 2);
        return size;
    }
    if (value.typeId() == QMetaType::QVariantList) {
        qint64 size = 2 * line + 3;
        for (const QVariant &item : value.toList())
            size += loggedSize(item, depth + 1, 0);
        return size;
    }
    return line + leafSize(value) + 1;
}

const QString CUT_KEY = QStringLiteral("\u2026");

// The entry that tells where a value was cut, and the size of the whole.
QString cutMark(qint64 whole)
{
    return QStringLiteral("\u2026(%1 bytes)").arg(whole);
}

qint64 markSize(int depth, qint64 whole, bool inMap)
{
    return loggedSize(cutMark(whole), depth, inMap ? jsonTextSize(CUT_KEY) + 2 : 0);
}

// The container with its first entries, as many as the budget left holds, and the cut mark
// where the next does not fit; an entry that does not fit whole is itself cut, when its own
// first entries and mark fit. The container's own lines are in the budget already.
QVariant boundedCopy(const QVariant &value, int depth, qint64 &left, qint64 whole, bool &cut)
{
    const bool isMap = value.typeId() == QMetaType::QVariantMap;
    QVariantMap map;
    QVariantList list;
    const auto take = [&](const QString &key, const QVariant &item) {
        const qint64 keySize = isMap ? jsonTextSize(key) + 2 : 0;
        const qint64 size = loggedSize(item, depth + 1, keySize);
        const qint64 mark = markSize(depth + 1, whole, isMap);
        if (size + mark <= left) {
            left -= size;
            isMap ? void(map.insert(key, item)) : list.append(item);
            return true;
        }
        const qint64 frame = 2 * (LINE_START + INDENT * (depth + 1) + keySize) + 3;
        if (isContainer(item) && frame + markSize(depth + 2, whole, true) + mark <= left) {
            left -= frame;
            const QVariant part = boundedCopy(item, depth + 1, left, whole, cut);
            isMap ? void(map.insert(key, part)) : list.append(part);
            if (cut)
                return false;
        }
        cut = true;
        isMap ? void(map.insert(CUT_KEY, cutMark(whole))) : list.append(cutMark(whole));
        return false;
    };
    if (isMap) {
        const QVariantMap source = value.toMap();
        for (auto it = source.cbegin(); it != source.cend() && take(it.key(), it.value()); ++it) {}
        return map;
    }
    const QVariantList source = value.toList();
    for (const QVariant &item : source) {
        if (!take(QString(), item))
            break;
    }
    return list;
}

} // namespace

QVariant logMaskedInput(const QVariant &value)
{
    const QVariant copy = cleaned(value, true, true);
    if (!isContainer(copy))
        return copy;
    // The indented text ends with a line end, after which logvariant writes one more, empty,
    // continuation line: it is counted too.
    const qint64 whole = loggedSize(copy, 0, 0) + LINE_START;
    if (whole <= LOG_VALUE_MAX - ENTRY_HEAD)
        return copy;
    qint64 left = LOG_VALUE_MAX - ENTRY_HEAD - 3 * LINE_START - 3;
    bool cut = false;
    return boundedCopy(copy, 0, left, whole, cut);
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
