#ifndef TRANSLITERATION_H
#define TRANSLITERATION_H

#include <QString>

// The Latin form in which the daemon writes its messages for HTTP clients, which may read
// Latin-1 only. The client library matches what came back against the same form.
namespace transliteration {

// Each Russian letter by its Latin letters, in upper case ("Неверный пароль" reads
// "NEVERNYJ PAROL'"), the sign "№" as "#"; every other character as it is.
QString toLatin(const QString &text);
// toLatin, then every character outside Latin-1 as '?': the text of an HTTP error answer.
QString toLatin1(const QString &text);

} // namespace transliteration

#endif // TRANSLITERATION_H
