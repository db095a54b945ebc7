#ifndef SRVWRAPPER_H
#define SRVWRAPPER_H

#include "srvmanifest/exeinstance.h"

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>

// A supervisor of one program: starts it as a child process with the wrapper's changes to the
// environment, copies its output into the log, reports its start and end and starts it again
// when it ends while restarting is enabled.
class BaseSrvWrapper : public QObject
{
    Q_OBJECT
public:
    explicit BaseSrvWrapper(const ExeInstance &exeInstance, QObject *parent = nullptr);
    ~BaseSrvWrapper() override;

    ExeInstance exeInstance() const;

    virtual bool isValid() const;
    virtual bool isRunning() const = 0;

signals:
    void started(const QString &exe);
    void finished(const QString &exe);

public slots:
    // With sync the call waits for the start, or for the end, up to SrvWrapper::WAIT_MS.
    virtual void start(bool sync = false) = 0;
    virtual void stop(bool sync = false) = 0;

protected:
    ExeInstance exeInstance_;
    bool restartEnabled_ = false;
};

class SrvWrapper : public BaseSrvWrapper
{
    Q_OBJECT
public:
    // How long a start or an end is waited for.
    static constexpr int WAIT_MS = 30000;
    // How long a program that ended with startoptions::EXIT_HTTP_UNAVAILABLE waits before it
    // is started again; any other end is started again at once.
    static constexpr int HTTP_RESTART_PAUSE_MS = 5000;
    // How long a program told to end (SIGTERM) may take before it is killed.
    static constexpr int KILL_WAIT_MS = 30000;

    explicit SrvWrapper(const ExeInstance &exeInstance, QObject *parent = nullptr);
    ~SrvWrapper() override;

    bool isRunning() const override;

    int killWaitMs() const { return killWaitMs_; }
    void setKillWaitMs(int ms) { killWaitMs_ = ms; }
    // The kill wait that supervisors made afterwards start with (a test host shortens it).
    static void setDefaultKillWaitMs(int ms);

    // The environment a program started now gets, from the wrapper's own.
    static QProcessEnvironment childEnvironment(const QProcessEnvironment &inherited,
                                                const QString &wrapperDir,
                                                const QString &programDir);

    // Sends SIGTERM to every program that a supervisor runs at this moment; only
    // async-signal-safe steps, for the crash handlers.
    static void terminateRecordedChildren();

public slots:
    void start(bool sync = false) override;
    void stop(bool sync = false) override;

private slots:
    void error(QProcess::ProcessError error);
    void serviceFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void readyReadStandardError();
    void readyReadStandardOutput();
    void serviceStarted();
    void stateChanged(QProcess::ProcessState newState);

private:
    // Ends the running program: SIGTERM, and SIGKILL once killWaitMs has passed.
    void endProcess(bool sync);
    void recordPid(qint64 pid);
    void forgetPid();

    QPointer<QProcess> process_;
    int killWaitMs_;
    // Set while the supervisor itself ends the program, whose end is then no crash.
    bool stopping_ = false;
    // Counts the runs, so that a late kill timer never hits a later run.
    quint64 run_ = 0;
    int pidSlot_ = -1;
};

// A supervisor for a copy of the record: restarting off, no process yet.
BaseSrvWrapper *createSrvWrapper(const ExeInstance &exeInstance, QObject *parent);

#endif // SRVWRAPPER_H
