/*
 * Launches one child program with its output redirected and follows it by polling. The setters
 * only store values, so they must be called before start(), which turns them into the spawn's
 * arguments and records the pid. From then on the end of the child is noticed only in reap(),
 * which state() and waitForFinished() go through; processId(), exitStatus() and exitCode() just
 * report what was last stored. No lock guards these fields.
 */
#ifndef SPAWNEDPROCESS_H
#define SPAWNEDPROCESS_H

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QIODevice>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// A child process started with posix_spawn, with the part of QProcess's interface that
// DaemonFixture uses. Under the race detector the fixture starts its children with it: the
// detector's runtime stops on the vfork-like clone by which QProcess starts a child, while
// posix_spawn starts it without running instrumented code in between. Output goes to files
// only; readAll gives nothing.
class SpawnedProcess
{
public:
    SpawnedProcess() = default;
    ~SpawnedProcess()
    {
        // state() reaps first, so a child that has already ended gets no signal. After a kill the
        // wait collects the exit status, so that no zombie is left behind.
        if (state() == QProcess::Running) {
            kill();
            waitForFinished(10000);
        }
    }
    SpawnedProcess(const SpawnedProcess &) = delete;
    SpawnedProcess &operator=(const SpawnedProcess &) = delete;

    void setProcessEnvironment(const QProcessEnvironment &env) { env_ = env; }
    // Only the Append bit of the mode counts; without it start() empties an existing file. With no
    // path set the output goes to /dev/null.
    void setStandardOutputFile(const QString &path, QIODevice::OpenMode mode = QIODevice::Truncate)
    {
        out_ = path;
        outAppend_ = mode & QIODevice::Append;
    }
    void setStandardErrorFile(const QString &path, QIODevice::OpenMode mode = QIODevice::Truncate)
    {
        err_ = path;
        errAppend_ = mode & QIODevice::Append;
    }
    void setProcessChannelMode(QProcess::ProcessChannelMode) {}

    void start(const QString &program, const QStringList &arguments)
    {
        QList<QByteArray> args{QFile::encodeName(program)};
        for (const QString &a : arguments)
            args << a.toLocal8Bit();
        QList<QByteArray> env;
        for (const QString &e : env_.toStringList())
            env << e.toLocal8Bit();
        // posix_spawn takes null-terminated arrays of plain pointers. These point into the byte
        // arrays in args and env, which must stay alive and unchanged until the call returns.
        QList<char *> argv;
        for (QByteArray &a : args)
            argv << a.data();
        argv << nullptr;
        QList<char *> envp;
        for (QByteArray &e : env)
            envp << e.data();
        envp << nullptr;

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const QByteArray devNull("/dev/null");
        const QByteArray out = out_.isEmpty() ? devNull : QFile::encodeName(out_);
        const QByteArray err = err_.isEmpty() ? devNull : QFile::encodeName(err_);
        posix_spawn_file_actions_addopen(&actions, 0, devNull.constData(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.constData(),
                                         O_WRONLY | O_CREAT | (outAppend_ ? O_APPEND : O_TRUNC),
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.constData(),
                                         O_WRONLY | O_CREAT | (errAppend_ ? O_APPEND : O_TRUNC),
                                         0600);
        pid_t pid = 0;
        // Unlike posix_spawnp, this does not search PATH for the program. An empty env_ means the
        // child inherits this process's environment.
        const int rc = posix_spawn(&pid, args.first().constData(), &actions, nullptr, argv.data(),
                                   env_.isEmpty() ? environ : envp.data());
        posix_spawn_file_actions_destroy(&actions);
        pid_ = rc == 0 ? pid : 0;
        finished_ = rc != 0;
    }

    // Needs no waiting: start() already knows the result. It stays true after the child has ended.
    bool waitForStarted(int = 30000) const { return pid_ > 0; }
    qint64 processId() const { return finished_ ? 0 : pid_; }
    QProcess::ProcessState state()
    {
        reap(false);
        return pid_ > 0 && !finished_ ? QProcess::Running : QProcess::NotRunning;
    }
    void terminate() { signal(SIGTERM); }
    void kill() { signal(SIGKILL); }
    // Checks the child before the deadline, so 0 ms still makes one attempt; -1 waits without
    // limit. Returns true at once when no child was started.
    bool waitForFinished(int ms = 30000)
    {
        const QDeadlineTimer deadline(ms);
        while (!reap(false)) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(10);
        }
        return true;
    }
    QProcess::ExitStatus exitStatus() const
    {
        // A child that exits with 3 gives NormalExit and code 3; one ended by SIGKILL gives
        // CrashExit and code -1.
        return WIFEXITED(status_) ? QProcess::NormalExit : QProcess::CrashExit;
    }
    int exitCode() const { return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
    QByteArray readAll() { return QByteArray(); }

private:
    void signal(int sig)
    {
        // A reaped pid may already belong to another process, and kill() with pid 0 would signal
        // this process's own group.
        if (pid_ > 0 && !finished_)
            ::kill(pid_, sig);
    }
    // Whether the child has ended (reaped now or before).
    bool reap(bool)
    {
        if (finished_)
            return true;
        if (pid_ <= 0)
            return true;
        int status = 0;
        // With WNOHANG the result is 0 while the child still runs. The kernel hands out the exit
        // status only once, so it is kept here.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            status_ = status;
            finished_ = true;
        }
        return finished_;
    }

    QProcessEnvironment env_;
    QString out_;
    QString err_;
    bool outAppend_ = false;
    bool errAppend_ = false;
    pid_t pid_ = 0;
    // True before any start, so that an unused object counts as not running.
    bool finished_ = true;
    int status_ = 0;
};

#endif // SPAWNEDPROCESS_H
