/*
 * Reads typed values out of JSON objects and keeps the first thing found wrong. Each reader
 * registers a visit with the names its object holds, and every read goes through member(), which
 * marks its name as asked for and checks the type. Readers of nested objects and lists share one
 * error with the reader they came from, so a failure deep in the file shows at the top. Reads go
 * on after a failure with defaults or empty values, so the caller has to ask for the error at the
 * end, after all reading is done.
 */
#include "emujsonreader.h"

#include <QJsonArray>
#include <QLocale>
#include <QVariant>

#include <cmath>

namespace {

// The names of the JSON types in the errors.
QString typeName(QJsonValue::Type type)
{
    // The default covers an undefined value.
    switch (type) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a flag");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a text");
    case QJsonValue::Array:
        return QStringLiteral("a list");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    default:
        return QStringLiteral("nothing");
    }
}

// Doubles hold every integer up to this one exactly; a bound above it is rounded.
constexpr qint64 EXACT_DOUBLE_LIMIT = qint64(1) << 53;

} // namespace

// Starts a new shared error and visit list; the readers made by object() and objects() join it
// through the private constructor.
EmuJsonReader::EmuJsonReader(const QJsonObject &object)
    : EmuJsonReader(object, QString(), std::make_shared<Shared>())
{}

EmuJsonReader::EmuJsonReader(const QJsonObject &object, const QString &path,
                             std::shared_ptr<Shared> shared)
    : object_(object),
      path_(path),
      shared_(std::move(shared)),
      asked_(std::make_shared<QSet<QString>>())
{
    // The visit holds the same set as asked_, so names asked for later, also through a copy of
    // this reader, count for it.
    shared_->visits.append(Visit{path_, object_.keys(), asked_});
}

// Call it after the last read: a name not yet asked for at this moment is recorded as unknown, and
// that error stays even if the name is read afterwards. ok() goes the same way.
QString EmuJsonReader::error() const
{
    failOnUnknownNames();
    return shared_->error;
}

bool EmuJsonReader::ok() const
{
    return error().isEmpty();
}

// Goes through the visits in the order the readers were made and stops at the first unknown name.
// An error found earlier by a read takes precedence. Calling object() twice for one member makes
// two visits, and each must ask for every name of it.
void EmuJsonReader::failOnUnknownNames() const
{
    for (const Visit &visit : shared_->visits) {
        if (!shared_->error.isEmpty())
            return;
        for (const QString &name : visit.names) {
            if (!visit.asked->contains(name)) {
                fail(visit.path.isEmpty() ? name : visit.path + QLatin1Char('.') + name,
                     QStringLiteral("a member the emulator does not know"));
                return;
            }
        }
    }
}

// A missing member and one of the wrong type both come back undefined and give the fallback; the
// second has also recorded an error.
QString EmuJsonReader::text(const char *key, const QString &fallback) const
{
    const QJsonValue value = member(key, QJsonValue::String);
    return value.isUndefined() ? fallback : value.toString();
}

QByteArray EmuJsonReader::bytes(const char *key) const
{
    return hexBytes(text(key), pathOf(key));
}

// For a damaged text the result is empty, since fromHexDigits clears its output before it checks
// anything.
QByteArray EmuJsonReader::hexBytes(const QString &text, const QString &path) const
{
    QByteArray out;
    QString what;
    if (!fromHexDigits(text, out, &what))
        fail(path, what);
    return out;
}

// An empty text is valid and gives no bytes. The output is filled once the whole text has passed,
// so a failure never leaves part of it.
bool EmuJsonReader::fromHexDigits(const QString &text, QByteArray &out, QString *what)
{
    // QByteArray::fromHex skips what is no digit and takes a lone last digit as a byte: a
    // damaged text would read as other bytes.
    out.clear();
    if (text.size() % 2 != 0) {
        if (what)
            *what = QStringLiteral("an odd number of hexadecimal digits");
        return false;
    }
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F'))) {
            if (what)
                *what = QStringLiteral("\"%1\" is no hexadecimal digit").arg(c);
            return false;
        }
    }
    // After the check the text is plain ASCII, so the conversion to Latin-1 loses nothing.
    out = QByteArray::fromHex(text.toLatin1());
    return true;
}

bool EmuJsonReader::flag(const char *key, bool fallback) const
{
    const QJsonValue value = member(key, QJsonValue::Bool);
    return value.isUndefined() ? fallback : value.toBool();
}

// For a missing or mistyped member the new reader has an empty object: its reads give defaults and
// it adds no unknown names.
EmuJsonReader EmuJsonReader::object(const char *key) const
{
    return EmuJsonReader(member(key, QJsonValue::Object).toObject(), pathOf(key), shared_);
}

QList<EmuJsonReader> EmuJsonReader::objects(const char *key) const
{
    QList<EmuJsonReader> out;
    const QJsonArray list = member(key, QJsonValue::Array).toArray();
    for (int i = 0; i < list.size(); ++i) {
        const QString path = pathOf(key) + QStringLiteral("[%1]").arg(i);
        if (!list.at(i).isObject())
            fail(path,
                 QStringLiteral("%1 where an object belongs").arg(typeName(list.at(i).type())));
        // An element that is no object still gets a reader, an empty one, so positions in the
        // result match those in the file.
        out.append(EmuJsonReader(list.at(i).toObject(), path, shared_));
    }
    return out;
}

QString EmuJsonReader::pathOf(const char *key) const
{
    const QString name = QString::fromLatin1(key);
    return path_.isEmpty() ? name : path_ + QLatin1Char('.') + name;
}

// A JSON null is present and so counts as a wrong type, not as a missing member.
QJsonValue EmuJsonReader::member(const char *key, QJsonValue::Type type) const
{
    // Marked before the value is looked at, so a missing or mistyped member is not reported as an
    // unknown name as well.
    asked_->insert(QString::fromLatin1(key));
    const QJsonValue value = object_.value(QLatin1String(key));
    if (value.isUndefined() || value.type() == type)
        return value;
    fail(pathOf(key),
         QStringLiteral("%1 where %2 belongs").arg(typeName(value.type()), typeName(type)));
    return QJsonValue(QJsonValue::Undefined);
}

// Keeps the first error and drops later ones. It can be const because the error lives in the
// shared state, not in the reader.
void EmuJsonReader::fail(const QString &path, const QString &what) const
{
    if (shared_->error.isEmpty())
        shared_->error = path + QStringLiteral(": ") + what;
}

bool EmuJsonReader::wholeNumber(const char *key, qint64 low, qint64 high, qint64 &out) const
{
    const QJsonValue value = member(key, QJsonValue::Double);
    return !value.isUndefined() && checkWhole(value, pathOf(key), low, high, out);
}

// Writes out only on success, so the caller's value stands after a failure. wholeNumber has
// already had the type checked by member(), but the elements of a list arrive here unchecked.
bool EmuJsonReader::checkWhole(const QJsonValue &value, const QString &path, qint64 low,
                               qint64 high, qint64 &out) const
{
    if (!value.isDouble()) {
        fail(path, QStringLiteral("%1 where a number belongs").arg(typeName(value.type())));
        return false;
    }
    // The parser keeps a whole number that fits 64 bits as an integer, exact beyond 2^53 too;
    // any other as a double.
    const QVariant variant = value.toVariant();
    qint64 whole = 0;
    QString shown;
    bool inRange = false;
    if (variant.typeId() == QMetaType::LongLong) {
        whole = variant.toLongLong();
        shown = QString::number(whole);
        inRange = whole >= low && whole <= high;
    } else {
        const double number = value.toDouble();
        shown = QString::number(number, 'g', QLocale::FloatingPointShortest);
        // Infinity and NaN fail the first test, a fraction such as 1.5 the second.
        if (!std::isfinite(number) || number != std::floor(number)) {
            fail(path, QStringLiteral("%1 is not a whole number").arg(shown));
            return false;
        }
        // A bound that a double cannot hold is rounded up to one outside the range: below it,
        // then.
        const double top = double(high);
        inRange =
            number >= double(low) && (high < EXACT_DOUBLE_LIMIT ? number <= top : number < top);
        // Converted after the range check, because converting a double outside the range of qint64
        // is undefined.
        if (inRange)
            whole = qint64(number);
    }
    if (!inRange) {
        fail(path, QStringLiteral("%1 is outside %2..%3").arg(shown).arg(low).arg(high));
        return false;
    }
    out = whole;
    return true;
}

// An element that fails is left out, so the list can be shorter than the file's; the error names
// its index.
QList<qint64> EmuJsonReader::wholeNumbers(const char *key, qint64 low, qint64 high) const
{
    QList<qint64> out;
    const QJsonArray list = member(key, QJsonValue::Array).toArray();
    for (int i = 0; i < list.size(); ++i) {
        qint64 value = 0;
        if (checkWhole(list.at(i), pathOf(key) + QStringLiteral("[%1]").arg(i), low, high, value))
            out.append(value);
    }
    return out;
}

// An entry whose name is no number in the range, or whose value is no text, is skipped and
// recorded as an error, and the others are still read.
QMap<qint64, QString> EmuJsonReader::textsByWholeNumber(const char *key, qint64 low,
                                                        qint64 high) const
{
    QMap<qint64, QString> out;
    const QJsonObject texts = member(key, QJsonValue::Object).toObject();
    for (auto it = texts.constBegin(); it != texts.constEnd(); ++it) {
        const QString path = pathOf(key) + QLatin1Char('.') + it.key();
        bool isNumber = false;
        const qint64 number = it.key().toLongLong(&isNumber);
        if (!isNumber || number < low || number > high) {
            fail(path, QStringLiteral("the name is no number of %1..%2").arg(low).arg(high));
            continue;
        }
        if (!it.value().isString()) {
            fail(path, QStringLiteral("%1 where a text belongs").arg(typeName(it.value().type())));
            continue;
        }
        out.insert(number, it.value().toString());
    }
    return out;
}
