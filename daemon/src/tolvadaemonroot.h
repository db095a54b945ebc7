#ifndef TOLVADAEMONROOT_H
#define TOLVADAEMONROOT_H

#include "cfg/apiconfig.h"
#include "discoverythrottle.h"

#include <QBasicTimer>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QThread>

class QHttpServer;
class QUdpSocket;

// The daemon's root object, on the main thread for the whole life of the process. It owns
// the HTTP server and the discovery socket and holds the worker threads.
class TolvaDaemonRoot : public QObject
{
    Q_OBJECT
public:
    TolvaDaemonRoot(int &argc, char **argv);
    ~TolvaDaemonRoot() override;

    // The whole life of the daemon: the event loop's exit code, -1 when initialising fails.
    static int run(int &argc, char **argv);
    // Log settings, databases, the application object, folders, log, codec and locale.
    bool init();
    bool createApplication();
    // Stops the HTTP server, the discovery socket and the three threads, then the log.
    void shutdown();
    // The orderly stop of a stop signal: every request from now on is answered as one to
    // repeat, the register thread finishes the request it is on (within REGISTER_STOP_MS),
    // its answer goes out, and then the event loop ends.
    void beginStop();
    // Asks the thread to quit and keeps the event loop turning until it has finished; a
    // thread still running after THREAD_STOP_MS is terminated.
    void stopThread(QPointer<QThread> &thread);

    static constexpr int START_DELAY_MS = 100;
    static constexpr int THREAD_STOP_MS = 30000;
    // The longest exchange of one register command: three reads of 60 s and a write.
    static constexpr int REGISTER_STOP_MS = 3 * 60000 + 1000;
    // How long the answers written as the event loop ended may take to leave.
    static constexpr int FLUSH_MS = 2000;
    // The organisation domain of the application object.
    static const QString ORGANIZATION_DOMAIN;

signals:
    void sendToOfd();
    // Asks the register worker to end its thread once the command it is on is done.
    void quitRegisterAfterTask();

public slots:
    void setUpLocale(const QLocale &locale);
    void setUpLocale();
    // (Re)creates the HTTP server from "api.cfg" (takeHttp); none while HTTP is off.
    void startHttp();
    void stopHttp();
    // (Re)creates the discovery socket from "api.cfg" (takeUdp); none while discovery is off.
    void startUdp();
    void stopUdp();
    // Reads the pending datagrams, at most DiscoveryThrottle::DATAGRAMS_PER_TURN in one turn
    // of the event loop, and answers the discovery requests among them within the throttle's
    // bounds; other datagrams are dropped. Each is logged while the throttle allows a line,
    // the rest counted in one line a second.
    void processPendingDatagramm();
    // Sends one discovery answer, when the register's model data is valid.
    void sendBroadCast();
    // Takes the HTTP address first: at the start a daemon that cannot take it writes why on
    // its error output and in its log and ends the event loop with
    // startoptions::EXIT_HTTP_UNAVAILABLE, before any worker starts. Then the worker threads
    // that are not running, then discovery.
    void startAfterExec();

public:
    // Takes the HTTP settings of "api.cfg": the server listens on their address and port and
    // replaces the one before. When the address cannot be taken, the server before (if any)
    // goes on with its settings, the failure is logged as critical and false returned, with
    // the address, the port and the system's reason in error (may be null).
    bool takeHttp(QString *error);
    // Likewise the discovery settings: a port that cannot be bound leaves the socket before
    // bound, with error; without one before, the unbound socket stays (nothing is heard).
    bool takeUdp(QString *error);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    // Sends a discovery answer; false when none went (no socket, no valid model data).
    bool answer();
    // The discovery settings, read again only when "api.cfg" has changed.
    const ApiConfig &discoveryConfig();
    // What tells a change of "api.cfg": its time and size.
    static QString configStamp();
    // Answers what is still queued as requests to repeat, then ends the event loop; once.
    void finishStop();
    void flushHttp();

    int &argc_;
    char **argv_;
    QHttpServer *httpServer_ = nullptr;
    QUdpSocket *udpSocket_ = nullptr;
    QPointer<QThread> frThread_;
    QPointer<QThread> ofdThread_;
    QPointer<QThread> oismThread_;
    ApiConfig udpConfig_;
    QString udpConfigStamp_;
    DiscoveryThrottle throttle_;
    QBasicTimer summaryTimer_;
    bool stopping_ = false;
    bool stopFinished_ = false;
};

#endif // TOLVADAEMONROOT_H
