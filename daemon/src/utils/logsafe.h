#ifndef LOGSAFE_H
#define LOGSAFE_H

#include <QString>
#include <QVariant>
#include <QVariantMap>

// Copies of maps for the log, without credentials. Every entry whose key names a password,
// a PIN, a secret, a session id or an authorization is left out, at any depth: inside nested
// maps, hashes and lists and inside JSON objects and arrays held in a variant.

// Whether a map key names a credential ("password", "cashierPassword", "pin", "userPin",
// "sessionId", ...), ignoring case, '_' and '-'.
bool isSecretKey(const QString &key);

QVariantMap logSafe(const QVariantMap &map);
QVariant logSafe(const QVariant &value);
// The same, but an entry naming a credential stays with "***" as its value, so that the log
// shows which members a request carried.
QVariant logMasked(const QVariant &value);

// Text from outside input (a query, a body, a login name, a header value, a datagram) as a log
// line may hold it: control characters written escaped ("\\n", "\\r", "\\xNN"), so that no
// line break can forge a line, and the result cut at LOG_INPUT_MAX characters with "…(N bytes)"
// appended, N the size of the whole input in bytes, so that no request fills the log.
constexpr int LOG_INPUT_MAX = 2048;
QString logInput(const QString &text);
QString logInput(const QByteArray &bytes);
// A map of outside input for the log (a client's request): logSafe's copy with every text longer
// than LOG_INPUT_MAX cut as logInput cuts it (the log's JSON form escapes the characters).
QVariantMap logSafeInput(const QVariantMap &map);
// logMasked's copy with the long texts cut in the same way: a peer's answer for the log. The
// value as a whole is bounded too: when its lines as logvariant writes them (indented JSON, each
// line under the 15 spaces of a continuation) would take more than 64 KiB, it keeps its first
// entries within that and ends, where the cut falls, with an entry "…(N bytes)", N the size the
// whole value would have taken.
QVariant logMaskedInput(const QVariant &value);

#endif // LOGSAFE_H
