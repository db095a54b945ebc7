#ifndef OISMWORKER_H
#define OISMWORKER_H

#include "processing/baseexchangeworker.h"

#include <QByteArray>
#include <QString>

// Carries the marking notifications that the fiscal storage holds for the marking service to
// that service's server and the service's tickets back into the storage, built as the
// operator's worker is. A pass runs while the cached storage status counts unsent
// notifications; it is gated by the operator settings' validity and connects to the marking
// service's address. The storage is never told about this connection. Logs in the category
// "oism".
class OismWorker : public BaseExchangeWorker
{
    Q_OBJECT
public:
    OismWorker();
    ~OismWorker() override;

    // Connects to the marking service (connect true) or drops the connection (false).
    bool syncConnectedState(bool connect);

public slots:
    // A wake-up: a pass at once, or one more right after the pass that is running.
    void send();
    // One exchange pass; inside a running pass it only asks for one more after it.
    void loop();
    // The next notification for the marking service, in its session container.
    bool readOismMessage(QByteArray &message, const QString &fsNumber);
    // Abandons reading the current notification; the pass does not call it.
    bool cancelOismMessage();
    // Hands the body of the marking service's answer to the storage.
    bool writeOismTicket(const QByteArray &answer, const QString &fsNumber);
};

#endif // OISMWORKER_H
