/*
 * Offers a pseudo-terminal as a serial line under a symbolic link and moves bytes between it and
 * the emulator. open creates the terminal and the link, startThread runs the given function on its
 * own thread, and serve is the loop that passes input to feed and calls idle when there is none.
 * stop asks for the end, which serve and pause both notice; shutdown also waits for the thread,
 * then closes the terminal and removes the link.
 */
#include "emupty.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The longest single wait for room to write, not a limit on the whole transfer.
const int WRITE_TIMEOUT_MS = 1000;
// How long poll waits for input, and so roughly how often idle runs on a quiet line and how late a
// stop is noticed.
const int IDLE_MS = 10;
// While no client has the slave open, look again this often: short, so that a client that
// reopens the port for every request does not wait for the emulator.
const int NO_CLIENT_MS = 1;

} // namespace

EmuPtyLine::~EmuPtyLine()
{
    shutdown();
}

bool EmuPtyLine::open(const QString &linkPath, QString *error)
{
    // Closes a terminal already created, so a failed open leaves no descriptor behind, and returns
    // false for the caller to pass on.
    const auto fail = [&](const QString &text) {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
        if (error)
            *error = text;
        return false;
    };
    // O_NOCTTY keeps the terminal from becoming the process's controlling one. O_NONBLOCK makes
    // reads and writes return EAGAIN instead of blocking, which serve and writeAll rely on.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        return fail(QStringLiteral("cannot create a pseudo-terminal"));
    termios tio{};
    // Raw mode stops the terminal from echoing, translating line ends or acting on control bytes,
    // any of which would alter binary data.
    if (::tcgetattr(master_, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(master_, TCSANOW, &tio);
    }
    slavePath_ = QString::fromLocal8Bit(::ptsname(master_));
    // The link test comes first because exists() follows links and is false for one left over with
    // its target gone. Such a link is replaced; a real file or directory is never removed.
    const QFileInfo link(linkPath);
    if (link.isSymLink())
        QFile::remove(linkPath);
    else if (link.exists())
        return fail(QStringLiteral("%1 exists and is not a symbolic link").arg(linkPath));
    if (!QFile::link(slavePath_, linkPath))
        return fail(QStringLiteral("cannot create the link %1").arg(linkPath));
    // Set last, so shutdown removes a link only after open has made one.
    linkPath_ = linkPath;
    return true;
}

void EmuPtyLine::stop()
{
    // Held while the flag is set, so a pause cannot check the flag, miss the notification and then
    // sleep its full time.
    const std::lock_guard<std::mutex> lock(stopMutex_);
    stop_ = true;
    stopCalled_.notify_all();
}

// Sleeps up to ms, less if stop is called, and returns false once stopped. With 0 or less it just
// reports the state.
bool EmuPtyLine::pause(int ms)
{
    std::unique_lock<std::mutex> lock(stopMutex_);
    if (ms > 0)
        stopCalled_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return bool(stop_); });
    return !stop_;
}

// The function must return once stop is called, or the join in shutdown waits forever. A thread
// still running must be joined before another is started, since destroying a joinable std::thread
// ends the program.
void EmuPtyLine::startThread(const std::function<void()> &serve)
{
    thread_ = std::make_unique<std::thread>(serve);
}

void EmuPtyLine::serve(const std::function<void(const QByteArray &)> &feed,
                       const std::function<void()> &idle)
{
    while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        const int r = ::poll(&p, 1, IDLE_MS);
        if (r < 0 && errno != EINTR)
            break;
        if (r > 0 && (p.revents & POLLIN)) {
            char buf[4096];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0) {
                // A chunk is whatever has arrived, so it may hold part of a frame or several. The
                // loop then looks for more input before it lets idle run.
                feed(QByteArray(buf, int(n)));
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
        }
        // Reached after a timeout, a hang-up or a failed read. On a hang-up poll returns at once,
        // so without the short sleep below the loop would spin.
        idle();
        // EIO or hang-up: no client has the slave open; look again shortly.
        if (r > 0 && !(p.revents & POLLIN))
            std::this_thread::sleep_for(std::chrono::milliseconds(NO_CLIENT_MS));
    }
}

void EmuPtyLine::shutdown()
{
    // The thread has to end before the descriptor is closed, as it may still be using it. A second
    // call, such as the destructor's after an explicit one, finds nothing left to do.
    stop();
    if (thread_ && thread_->joinable())
        thread_->join();
    thread_.reset();
    if (master_ >= 0)
        ::close(master_);
    master_ = -1;
    if (!linkPath_.isEmpty() && QFileInfo(linkPath_).isSymLink())
        QFile::remove(linkPath_);
    linkPath_.clear();
}

// Continues after partial writes and waits for room when the terminal's buffer is full. On false,
// part of the bytes may already have gone out.
bool EmuPtyLine::writeAll(const QByteArray &bytes) const
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd p{master_, POLLOUT, 0};
        if (::poll(&p, 1, WRITE_TIMEOUT_MS) <= 0)
            return false;
    }
    return true;
}

// "-" means standard output, which stays open when the QFile closes; any other path is appended
// to, so earlier entries remain. Gives null when the file cannot be opened.
std::unique_ptr<QFile> EmuPtyLine::openJournal(const QString &path)
{
    auto file = std::make_unique<QFile>();
    bool ok = false;
    if (path == QLatin1String("-")) {
        ok = file->open(stdout, QIODevice::WriteOnly);
    } else {
        file->setFileName(path);
        ok = file->open(QIODevice::WriteOnly | QIODevice::Append);
    }
    return ok ? std::move(file) : nullptr;
}
