#ifndef ACCESSPASSWORD_H
#define ACCESSPASSWORD_H

#include <QString>
#include <QtGlobal>

// The access password that the register link sends for the fallback cashier 255. The daemon
// and the service tool read it from their settings files in the same form.
namespace accesspassword {

constexpr quint32 DEFAULT_FALLBACK = 0x5A1C7E03;

// Eight hexadecimal digits once trimmed; anything else reads as DEFAULT_FALLBACK.
quint32 parseFallback(const QString &text);

} // namespace accesspassword

#endif // ACCESSPASSWORD_H
