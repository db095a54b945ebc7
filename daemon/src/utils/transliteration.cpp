/*
 * Spells Russian text in Latin letters for readers limited to Latin-1. toLatin looks up every
 * character in one shared table, and toLatin1 works on its result, so Cyrillic letters are already
 * spelled out when the characters still above Latin-1 are replaced.
 */
#include "utils/transliteration.h"

#include <QHash>

namespace {

// Keys are upper-case letters, so the case must be raised before a lookup. Some letters share a
// spelling, both signs giving an apostrophe, so the result cannot be turned back.
const QHash<QChar, QString> &transliterationTable()
{
    static const QHash<QChar, QString> table = {
        {QChar(0x0410), QStringLiteral("A")},   {QChar(0x0411), QStringLiteral("B")},
        {QChar(0x0412), QStringLiteral("V")},   {QChar(0x0413), QStringLiteral("G")},
        {QChar(0x0414), QStringLiteral("D")},   {QChar(0x0415), QStringLiteral("E")},
        {QChar(0x0401), QStringLiteral("JO")},  {QChar(0x0416), QStringLiteral("ZH")},
        {QChar(0x0417), QStringLiteral("Z")},   {QChar(0x0418), QStringLiteral("I")},
        {QChar(0x0419), QStringLiteral("J")},   {QChar(0x041A), QStringLiteral("K")},
        {QChar(0x041B), QStringLiteral("L")},   {QChar(0x041C), QStringLiteral("M")},
        {QChar(0x041D), QStringLiteral("N")},   {QChar(0x041E), QStringLiteral("O")},
        {QChar(0x041F), QStringLiteral("P")},   {QChar(0x0420), QStringLiteral("R")},
        {QChar(0x0421), QStringLiteral("S")},   {QChar(0x0422), QStringLiteral("T")},
        {QChar(0x0423), QStringLiteral("U")},   {QChar(0x0424), QStringLiteral("F")},
        {QChar(0x0425), QStringLiteral("H")},   {QChar(0x0426), QStringLiteral("TS")},
        {QChar(0x0427), QStringLiteral("CH")},  {QChar(0x0428), QStringLiteral("SH")},
        {QChar(0x0429), QStringLiteral("SCH")}, {QChar(0x042A), QStringLiteral("'")},
        {QChar(0x042B), QStringLiteral("Y")},   {QChar(0x042C), QStringLiteral("'")},
        {QChar(0x042D), QStringLiteral("E")},   {QChar(0x042E), QStringLiteral("JU")},
        {QChar(0x042F), QStringLiteral("JA")},  {QChar(0x2116), QStringLiteral("#")},
    };
    return table;
}

} // namespace

namespace transliteration {

QString toLatin(const QString &text)
{
    const QHash<QChar, QString> &table = transliterationTable();
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Case is raised for the lookup alone: a Latin "b" is not in the table and stays small.
        const auto it = table.constFind(c.toUpper());
        if (it != table.constEnd())
            out.append(it.value());
        else
            out.append(c);
    }
    return out;
}

QString toLatin1(const QString &text)
{
    QString latin = toLatin(text);
    for (QChar &c : latin) {
        // U+00E9 stays, U+20AC turns into '?'. A character held as a surrogate pair gives two
        // question marks.
        if (c.unicode() > 0xFF)
            c = QLatin1Char('?');
    }
    return latin;
}

} // namespace transliteration
