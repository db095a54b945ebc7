/*
 * Collects one length-prefixed answer from a socket within a time limit. The target size starts as
 * the header's and grows once the header has arrived and told the length of the body.
 */
#include "utils/sessionmessage.h"

#include "fs/msgcontainerconst.h"
#include "utils/loghelpers.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QtEndian>

namespace session {

QByteArray readSessionMessage(QTcpSocket *socket, qint32 limitMs, const QLoggingCategory &category)
{
    using msgcontainer::BODY_LENGTH_OFFSET;
    using msgcontainer::HEADER_SIZE;

    QByteArray data;
    if (!socket) {
        qCCritical(category) << "SOCKET IS NULL";
        return data;
    }
    QElapsedTimer clock;
    clock.start();
    qint64 expected = HEADER_SIZE;
    bool lengthKnown = false;
    while (data.size() < expected) {
        if (clock.elapsed() >= limitMs)
            break;
        // Asking for no more than the missing bytes leaves whatever follows this answer in the
        // socket.
        data += socket->read(expected - data.size());
        if (!lengthKnown && data.size() >= HEADER_SIZE) {
            // Length bytes 10 01 (hex) mean 272, so 302 bytes are expected in all.
            lengthKnown = true;
            expected =
                HEADER_SIZE + qFromLittleEndian<quint16>(data.constData() + BODY_LENGTH_OFFSET);
        }
        if (data.size() >= expected || socket->bytesAvailable() > 0)
            continue;
        // Must stay positive: waitForReadyRead takes -1 as no time limit.
        const qint64 left = limitMs - clock.elapsed();
        if (left <= 0)
            break;
        // Blocks for the next segment instead of spinning; a closed peer sends nothing more.
        if (!socket->waitForReadyRead(int(left)) && socket->bytesAvailable() <= 0
            && socket->state() != QAbstractSocket::ConnectedState)
            break;
    }
    qCWarning(category) << "expected" << expected << "read" << data.size() << logbinary(data);
    return data;
}

} // namespace session
