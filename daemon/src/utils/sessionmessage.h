#ifndef SESSIONMESSAGE_H
#define SESSIONMESSAGE_H

#include <QByteArray>
#include <QLoggingCategory>

class QTcpSocket;

namespace session {

// How long the exchange workers and the keys updater collect one answer.
constexpr qint32 ANSWER_READ_LIMIT_MS = 9999;

// Reads one answer in its session container off the socket: first the 30-byte header, then as
// many body bytes as its length field (offset 24, little-endian) announces. Between reads it
// waits for more bytes with the time left. Returns what arrived by limitMs after the start,
// complete or not; earlier when the peer has closed and nothing is left to read. Logs the
// expected size and the bytes in category; a null socket gives an empty answer.
QByteArray readSessionMessage(QTcpSocket *socket, qint32 limitMs, const QLoggingCategory &category);

} // namespace session

#endif // SESSIONMESSAGE_H
