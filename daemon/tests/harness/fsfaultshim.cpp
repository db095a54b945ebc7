// A preloaded library for the whole-program tests: it makes the file system under some folders
// fail the way a full disk or a read-only mount does, without a mount of its own, so that the
// tests run the same everywhere (also where nobody may mount).
//
// The environment variable FSFAULT_CONTROL names a control file. While that file is absent
// nothing changes. While it exists, its first word is the mode and each following line a
// folder (absolute path) the mode applies to:
// - "nospace": writes (write, pwrite, writev, pwritev, fallocate) of more than 0 bytes to a
//   file below a folder fail with ENOSPC, as on a full disk; reads, truncations and new empty
//   files still work.
// - "readonly": opening a file below a folder for writing or creating, and making, renaming or
//   removing a name there, fail with EROFS, as on a read-only mount.
// The file is read at every call: a test switches a fault on and off while the program runs.
// The checked inline forms of open would clash with the definitions here.
#undef _FORTIFY_SOURCE
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

enum class Mode {
    None,
    NoSpace,
    ReadOnly
};

constexpr size_t CONTROL_SIZE = 8192;
constexpr size_t PATH_SIZE = 4096;

// The control file as it stands now; Mode::None when there is none.
Mode readControl(char *text, size_t size)
{
    const char *control = getenv("FSFAULT_CONTROL");
    if (!control || !*control)
        return Mode::None;
    // Raw system calls: this library's own open and read must not come back here.
    const long fd = syscall(SYS_openat, AT_FDCWD, control, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Mode::None;
    size_t used = 0;
    for (;;) {
        const long got = syscall(SYS_read, int(fd), text + used, size - 1 - used);
        if (got <= 0)
            break;
        used += size_t(got);
        if (used >= size - 1)
            break;
    }
    syscall(SYS_close, int(fd));
    text[used] = '\0';
    if (strncmp(text, "nospace", 7) == 0)
        return Mode::NoSpace;
    if (strncmp(text, "readonly", 8) == 0)
        return Mode::ReadOnly;
    return Mode::None;
}

// Whether the path lies below one of the control file's folders.
bool below(const char *text, const char *path)
{
    const char *line = strchr(text, '\n');
    while (line) {
        ++line;
        const char *end = strchr(line, '\n');
        const size_t length = end ? size_t(end - line) : strlen(line);
        if (length > 0 && strncmp(path, line, length) == 0
            && (path[length] == '/' || path[length] == '\0'))
            return true;
        line = end;
    }
    return false;
}

bool pathHit(Mode wanted, const char *path)
{
    if (!path || path[0] != '/')
        return false;
    char text[CONTROL_SIZE];
    return readControl(text, sizeof text) == wanted && below(text, path);
}

bool fdHit(Mode wanted, int fd)
{
    char text[CONTROL_SIZE];
    if (readControl(text, sizeof text) != wanted)
        return false;
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[PATH_SIZE];
    const long got = syscall(SYS_readlinkat, AT_FDCWD, link, path, sizeof path - 1);
    if (got <= 0)
        return false;
    path[got] = '\0';
    return below(text, path);
}

bool writesFail(int fd, size_t count)
{
    return count > 0 && fdHit(Mode::NoSpace, fd);
}

bool opensFail(const char *path, int flags)
{
    return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0 && pathHit(Mode::ReadOnly, path);
}

template<typename Function>
Function next(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

int failWith(int error)
{
    errno = error;
    return -1;
}

mode_t modeOf(int flags, va_list args)
{
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode_t(va_arg(args, int)) : 0;
}

// The real call, unless a write of bytes to fd is to fail for want of space.
template<typename Real, typename... Args>
auto writeOr(Real real, int fd, size_t bytes, Args... args) -> decltype(real(args...))
{
    if (writesFail(fd, bytes))
        return decltype(real(args...))(failWith(ENOSPC));
    return real(args...);
}

size_t bytesOf(const struct iovec *vector, int count)
{
    size_t bytes = 0;
    for (int i = 0; i < count; ++i)
        bytes += vector[i].iov_len;
    return bytes;
}

// The real call, unless opening the path so is to fail on a read-only folder.
template<typename Real, typename... Args>
int openOr(Real real, const char *path, int flags, Args... args)
{
    if (opensFail(path, flags))
        return failWith(EROFS);
    return real(args...);
}

// The real call, unless one of the paths lies in a read-only folder.
template<typename Real, typename... Args>
int changeOr(Real real, const char *path, const char *other, Args... args)
{
    if (pathHit(Mode::ReadOnly, path) || (other && pathHit(Mode::ReadOnly, other)))
        return failWith(EROFS);
    return real(args...);
}

} // namespace

#define REAL(name, type) static const auto real = next<type>(#name)
// The mode of an open that creates, from the variable arguments after flags.
#define OPEN_MODE(flags)            \
    mode_t mode = 0;                \
    {                               \
        va_list args;               \
        va_start(args, flags);      \
        mode = modeOf(flags, args); \
        va_end(args);               \
    }

extern "C" {

ssize_t write(int fd, const void *buffer, size_t count)
{
    REAL(write, ssize_t(*)(int, const void *, size_t));
    return writeOr(real, fd, count, fd, buffer, count);
}

ssize_t pwrite(int fd, const void *buffer, size_t count, off_t offset)
{
    REAL(pwrite, ssize_t(*)(int, const void *, size_t, off_t));
    return writeOr(real, fd, count, fd, buffer, count, offset);
}

ssize_t pwrite64(int fd, const void *buffer, size_t count, off64_t offset)
{
    REAL(pwrite64, ssize_t(*)(int, const void *, size_t, off64_t));
    return writeOr(real, fd, count, fd, buffer, count, offset);
}

ssize_t writev(int fd, const struct iovec *vector, int count)
{
    REAL(writev, ssize_t(*)(int, const struct iovec *, int));
    return writeOr(real, fd, bytesOf(vector, count), fd, vector, count);
}

ssize_t pwritev(int fd, const struct iovec *vector, int count, off_t offset)
{
    REAL(pwritev, ssize_t(*)(int, const struct iovec *, int, off_t));
    return writeOr(real, fd, bytesOf(vector, count), fd, vector, count, offset);
}

int fallocate(int fd, int mode, off_t offset, off_t length)
{
    REAL(fallocate, int (*)(int, int, off_t, off_t));
    return writeOr(real, fd, size_t(length), fd, mode, offset, length);
}

int fallocate64(int fd, int mode, off64_t offset, off64_t length)
{
    REAL(fallocate64, int (*)(int, int, off64_t, off64_t));
    return writeOr(real, fd, size_t(length), fd, mode, offset, length);
}

int posix_fallocate(int fd, off_t offset, off_t length)
{
    REAL(posix_fallocate, int (*)(int, off_t, off_t));
    // This one reports its error as its result.
    return writesFail(fd, size_t(length)) ? ENOSPC : real(fd, offset, length);
}

int posix_fallocate64(int fd, off64_t offset, off64_t length)
{
    REAL(posix_fallocate64, int (*)(int, off64_t, off64_t));
    return writesFail(fd, size_t(length)) ? ENOSPC : real(fd, offset, length);
}

int open(const char *path, int flags, ...)
{
    REAL(open, int (*)(const char *, int, ...));
    OPEN_MODE(flags)
    return openOr(real, path, flags, path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    REAL(open64, int (*)(const char *, int, ...));
    OPEN_MODE(flags)
    return openOr(real, path, flags, path, flags, mode);
}

int openat(int dirfd, const char *path, int flags, ...)
{
    REAL(openat, int (*)(int, const char *, int, ...));
    OPEN_MODE(flags)
    return openOr(real, path, flags, dirfd, path, flags, mode);
}

int openat64(int dirfd, const char *path, int flags, ...)
{
    REAL(openat64, int (*)(int, const char *, int, ...));
    OPEN_MODE(flags)
    return openOr(real, path, flags, dirfd, path, flags, mode);
}

int __open_2(const char *path, int flags)
{
    REAL(__open_2, int (*)(const char *, int));
    return openOr(real, path, flags, path, flags);
}

int __open64_2(const char *path, int flags)
{
    REAL(__open64_2, int (*)(const char *, int));
    return openOr(real, path, flags, path, flags);
}

int mkdir(const char *path, mode_t mode)
{
    REAL(mkdir, int (*)(const char *, mode_t));
    return changeOr(real, path, nullptr, path, mode);
}

int rename(const char *from, const char *to)
{
    REAL(rename, int (*)(const char *, const char *));
    return changeOr(real, from, to, from, to);
}

int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned int flags)
{
    REAL(renameat2, int (*)(int, const char *, int, const char *, unsigned int));
    return changeOr(real, from, to, fromDir, from, toDir, to, flags);
}

int unlink(const char *path)
{
    REAL(unlink, int (*)(const char *));
    return changeOr(real, path, nullptr, path);
}

} // extern "C"
