#ifndef EMUPTY_H
#define EMUPTY_H

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QFile;

// The pseudo-terminal behind an emulated device: the master in raw mode and non-blocking, its
// slave published as a symbolic link that a client opens as its serial port, and the thread
// that serves it.
class EmuPtyLine
{
public:
    EmuPtyLine() = default;
    EmuPtyLine(const EmuPtyLine &) = delete;
    EmuPtyLine &operator=(const EmuPtyLine &) = delete;
    ~EmuPtyLine();

    // Opens the master and links linkPath to the slave (an existing symbolic link there is
    // replaced).
    bool open(const QString &linkPath, QString *error);
    // Runs serve on a thread of its own.
    void startThread(const std::function<void()> &serve);
    // Serves the line until stop(): every read goes to feed; idle runs after each look at the
    // line that brought nothing.
    void serve(const std::function<void(const QByteArray &)> &feed,
               const std::function<void()> &idle);
    // Ends serve() and every pause() at once.
    void stop();
    bool stopped() const { return stop_; }
    // Waits ms, or less once stop() is called; false when it was.
    bool pause(int ms);
    // Stops, waits for the serving thread, closes the master and removes the link. The owner
    // calls it before its own members go, since the thread uses them.
    void shutdown();

    int master() const { return master_; }
    QString linkPath() const { return linkPath_; }
    QString slavePath() const { return slavePath_; }

    // Writes all of bytes to the master, waiting for room up to a second at a time.
    bool writeAll(const QByteArray &bytes) const;
    // A journal file opened for appending; "-" is the standard output. Null on failure.
    static std::unique_ptr<QFile> openJournal(const QString &path);

private:
    int master_ = -1;
    QString linkPath_;
    QString slavePath_;
    std::atomic<bool> stop_{false};
    std::mutex stopMutex_;
    std::condition_variable stopCalled_;
    std::unique_ptr<std::thread> thread_;
};

#endif // EMUPTY_H
