#ifndef SRVROOT_H
#define SRVROOT_H

#include "srvmanifest/srvwrapper.h"

#include <QLocale>
#include <QObject>
#include <QPointer>

#include <functional>

class QTcpServer;
class QTcpSocket;
class TrayIcon;

// The reusable base of a program's root object: keeps the command line, creates the
// application object, sets up the log, the codec and the translations, and ends the log.
class BaseDaemonRoot : public QObject
{
    Q_OBJECT
public:
    BaseDaemonRoot(int &argc, char **argv);
    ~BaseDaemonRoot() override;

    virtual bool createApplication() = 0;
    // Log flags, the application object, the folders and the log, the codec and the locale.
    virtual bool start();
    // Runs the event loop (SIGTERM, SIGINT and SIGHUP quit it with 0) and gives its result.
    virtual int exec();
    // Ends the log.
    virtual void stop();

public slots:
    void setUpLocale(const QLocale &locale) { doSetUpLocale(locale); }
    void setUpLocale() { doSetUpLocale(QLocale::system()); }

protected:
    virtual void doSetUpLocale(const QLocale &locale);

    int &argc_;
    char **argv_;
};

// The wrapper's root: the application with its identity and the single-instance guard on
// 127.0.0.1:65101 (which also takes the control commands), the supervised program and the tray.
// A control connection carries one command: it is read when its first bytes arrive within
// COMMAND_WAIT_MS, answered "READY" when it is one, and closed in every case. Nothing waits
// for a connection, so the supervised program is restarted whatever the port receives. At
// MAX_CONTROL_CONNECTIONS the oldest connection that has sent nothing yet is closed to make
// room for a new one, so that silent connections cannot keep a command out.
class SrvRoot : public BaseDaemonRoot
{
    Q_OBJECT
public:
    static constexpr quint16 GUARD_PORT = 65101;
    static constexpr int GUARD_TRIES = 10;
    static constexpr int GUARD_RETRY_MS = 200;
    static constexpr int COMMAND_WAIT_MS = 1000;
    // What a command connection may send and hold: the longest command with room for the
    // white space around it (a longer input is no command), and the connections open at once;
    // one beyond them takes the place of the oldest that has sent nothing, or is closed at once
    // when every one has sent its command.
    static constexpr qint64 MAX_COMMAND_BYTES = 16;
    static constexpr int MAX_CONTROL_CONNECTIONS = 8;
    // The organisation domain of the application object, the daemon's.
    static const QString ORGANIZATION_DOMAIN;
    static const QString KILL_CHILDREN;

    SrvRoot(int &argc, char **argv);
    ~SrvRoot() override;

    bool createApplication() override;
    bool start() override;
    void stop() override;

    void startServices();
    void stopServices();
    void killManifestPrograms();

    BaseSrvWrapper *currentService() const { return service; }
    TrayIcon *trayIcon() const { return tray; }

protected:
    void doSetUpLocale(const QLocale &locale) override;

private slots:
    void guardConnected();

private:
    bool takeGuard();
    void serveControl(QTcpSocket *socket);
    // Closes the oldest connection that has sent nothing; false when each has sent something.
    bool dropSilentConnection();
    void runCommand(QTcpSocket *socket);

    QPointer<BaseSrvWrapper> service;
    QPointer<QTcpServer> guard;
    TrayIcon *tray = nullptr;
    bool guardTaken_ = false;
    // The try that took the guard, told in the log once it is open.
    int guardTry_ = -1;
    int controlConnections_ = 0;
    // The connections whose command has not come yet, the oldest first.
    QList<QPointer<QTcpSocket>> silent_;
};

// Builds the root, runs exec when start succeeds (else the result is -1), stops it in either
// case and gives the result.
int runDaemonRoot(int &argc, char **argv);

// Stores the hook (the first call of the process; later calls keep it) and installs the
// handlers: SIGTERM, SIGINT and SIGHUP end the event loop (QuitOnSignal); SIGSEGV, SIGILL,
// SIGFPE and SIGABRT send SIGTERM to the supervised programs and end the process with 5, 6, 7
// and 8; a failed allocation ends it with 3, terminate with 4.
void installCrashHandlers(const std::function<void()> &hook);
// The hook stored by the first installCrashHandlers; run on the orderly way out.
std::function<void()> crashHook();
// The handler of the crash signals: only async-signal-safe steps.
void handleSignal(int signal);
// The exit code of a signal in the wrapper's table, -1 for another.
int signalExitCode(int signal);

#endif // SRVROOT_H
