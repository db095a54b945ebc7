#ifndef OFDWORKER_H
#define OFDWORKER_H

#include "fs/fstransportstate.h"
#include "processing/baseexchangeworker.h"

#include <QByteArray>
#include <QString>

// Carries the documents that the fiscal storage holds for the fiscal data operator to the
// operator's server and the operator's tickets back into the storage. A pass runs while the
// cached storage status says a message for the operator is waiting; it tells the storage when
// the connection opens, and ends with the connection dropped and, when the storage held it as
// open, the storage told so. Logs in the category "ofd".
class OfdWorker : public BaseExchangeWorker
{
    Q_OBJECT
public:
    OfdWorker();
    ~OfdWorker() override;

    // Brings the socket and the storage's view of the connection into line with connect.
    bool syncConnectedState(bool connect, const FsTransportState &state);

public slots:
    // A wake-up: a pass at once, or one more right after the pass that is running.
    void send();
    // One exchange pass; inside a running pass it only asks for one more after it.
    void loop();
    bool sendConnectionStatus(bool connected);
    // The next message for the operator, in its session container.
    bool readOfdMessage(QByteArray &message, const QString &fsNumber);
    // Abandons reading the current message; the pass does not call it.
    bool cancelOfdMessage();
    // Hands the body of the operator's answer to the storage.
    bool writeOfdTicket(const QByteArray &answer, const QString &fsNumber);
};

#endif // OFDWORKER_H
