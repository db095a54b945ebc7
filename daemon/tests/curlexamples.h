#ifndef CURLEXAMPLES_H
#define CURLEXAMPLES_H

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The curl examples of a Markdown file of the checkout (the README, the HTTP guide), as a
// reader of it would type them against `make run`'s daemon on 127.0.0.1:8088:
//
//     $ curl -s -u su:$(cat .run/su-password) -H 'Content-Type: application/json' -d @FILE 'http://127.0.0.1:8088/PATH?QUERY'
//     {
//         "result": 0
//     }
//
// "-u su:..." logs in as su, "-d @FILE" posts a file of the checkout and "-d '...'" the text
// between the quotes (neither: a GET), with the type "-H 'Content-Type: ...'" names, else the one
// curl sends for "-d" (application/x-www-form-urlencoded); the URL may stand in single quotes.
// The indented lines after a command, up to the next command or the end of the block, are its
// answer.
namespace curlexamples {

struct Example
{
    QByteArray path;
    bool su = false;
    std::optional<QByteArray> body;
    // The request's Content-Type: empty without a body.
    QByteArray contentType;
    QJsonObject answer;
    // The command as it stands in the file.
    QString line;
};

inline QStringList fileLines(const QString &path, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("no file %1").arg(path);
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

// The answer printed after line i.
inline bool readAnswer(const QStringList &lines, int i, const QString &urlPath, QJsonObject &answer,
                       QString &error)
{
    QStringList json;
    for (int j = i + 1; j < lines.size() && lines.at(j).startsWith(QStringLiteral("    "))
                        && !lines.at(j).trimmed().startsWith(QLatin1Char('$'));
         ++j)
        json << lines.at(j);
    QJsonParseError parseError;
    const QJsonDocument doc =
        QJsonDocument::fromJson(json.join(QLatin1Char('\n')).toUtf8(), &parseError);
    if (!doc.isObject()) {
        error = QStringLiteral("the answer shown to %1 is no JSON object: %2")
                    .arg(urlPath, parseError.errorString());
        return false;
    }
    answer = doc.object();
    return true;
}

// The level of a Markdown heading line (the number of its "#"), 0 for another line.
inline int headingLevel(const QString &line)
{
    int level = 0;
    while (level < line.size() && line.at(level) == QLatin1Char('#'))
        ++level;
    return level > 0 && level < line.size() && line.at(level) == QLatin1Char(' ') ? level : 0;
}

// The curl lines of the section under heading, up to the next heading of its level or above,
// in order; sourceDir holds the files that "-d @FILE" names.
inline bool section(const QString &file, const QString &heading, const QString &sourceDir,
                    QList<Example> &examples, QString &error)
{
    const QStringList lines = fileLines(file, error);
    const int start = lines.indexOf(heading);
    if (start < 0) {
        if (error.isEmpty())
            error = QStringLiteral("%1 has no section %2").arg(file, heading);
        return false;
    }
    const int level = headingLevel(heading);
    static const QRegularExpression curl(QStringLiteral(
        "^\\$ curl -s( -u su:\\$\\(cat \\.run/su-password\\))?( -H 'Content-Type: ([^']+)')?"
        "( -d (@\\S+|'[^']*'))? ('?)http://127\\.0\\.0\\.1:8088([^\\s']+)\\6$"));
    for (int i = start + 1; i < lines.size(); ++i) {
        const int at = headingLevel(lines.at(i));
        if (at > 0 && at <= level)
            break;
        const QString line = lines.at(i).trimmed();
        if (!line.startsWith(QStringLiteral("$ curl ")))
            continue;
        const QRegularExpressionMatch m = curl.match(line);
        if (!m.hasMatch()) {
            error = QStringLiteral("a curl line of another form: ") + line;
            return false;
        }
        Example example;
        example.line = line;
        example.su = !m.captured(1).isEmpty();
        const QString data = m.captured(5);
        if (data.startsWith(QLatin1Char('@'))) {
            QFile body(sourceDir + QLatin1Char('/') + data.mid(1));
            if (!body.open(QIODevice::ReadOnly)) {
                error = QStringLiteral("no file ") + data.mid(1);
                return false;
            }
            // As curl sends "-d @FILE": without the file's line ends.
            example.body = body.readAll().replace('\r', QByteArray()).replace('\n', QByteArray());
        } else if (!data.isEmpty()) {
            example.body = data.mid(1, data.size() - 2).toUtf8();
        }
        if (example.body) {
            example.contentType = m.captured(2).isEmpty()
                                      ? QByteArray("application/x-www-form-urlencoded")
                                      : m.captured(3).toUtf8();
        }
        example.path = m.captured(7).toUtf8();
        if (!readAnswer(lines, i, m.captured(7), example.answer, error))
            return false;
        examples << example;
    }
    if (examples.isEmpty()) {
        error = QStringLiteral("no curl line in %1").arg(heading);
        return false;
    }
    return true;
}

// Whether every key shown is in the answer with the same value: objects key by key, so that a
// trimmed answer compares with the whole one.
inline bool shownIn(const QJsonValue &shown, const QJsonValue &answer)
{
    if (shown.isObject()) {
        if (!answer.isObject())
            return false;
        const QJsonObject a = answer.toObject();
        const QJsonObject o = shown.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (!a.contains(it.key()) || !shownIn(it.value(), a.value(it.key())))
                return false;
        }
        return true;
    }
    return shown == answer;
}

// The value with every date-time text, and each value of the keys named, replaced by a mark,
// so that answers of different moments and runs compare equal.
inline QJsonValue withoutChanging(const QJsonValue &value, const QSet<QString> &changing)
{
    static const QRegularExpression dateTime(QStringLiteral(
        "^\\d{4}-\\d{2}-\\d{2}(T\\d{2}:\\d{2}(:\\d{2}(\\.\\d+)?)?(Z|[+-]\\d{2}:\\d{2})?)?$"));
    if (value.isObject()) {
        QJsonObject out;
        const QJsonObject in = value.toObject();
        for (auto it = in.begin(); it != in.end(); ++it) {
            out.insert(it.key(), changing.contains(it.key())
                                     ? QJsonValue(QStringLiteral("<%1>").arg(it.key()))
                                     : withoutChanging(it.value(), changing));
        }
        return out;
    }
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &v : value.toArray())
            out.append(withoutChanging(v, changing));
        return out;
    }
    if (value.isString() && dateTime.match(value.toString()).hasMatch())
        return QStringLiteral("<date-time>");
    return value;
}

} // namespace curlexamples

#endif // CURLEXAMPLES_H
