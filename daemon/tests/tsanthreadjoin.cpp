// Linked into the tests only in the race-detector build. Qt runs its threads detached and
// QThread::wait() learns that a thread has finished through Qt's own futex-based lock, which
// the detector cannot see: every access a finished thread made would look unordered with what
// the waiting thread does next. These two overrides tell the detector what wait() guarantees:
// the end of the thread (its finished() signal, emitted on the thread itself) happens before a
// successful wait() returns.
#include <QThread>

#include <dlfcn.h>

extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);

namespace {

template<typename Function>
Function next(const char *symbol)
{
    void *address = dlsym(RTLD_NEXT, symbol);
    if (!address)
        qFatal("race-detector build: %s not found", symbol);
    return reinterpret_cast<Function>(address);
}

} // namespace

void QThread::start(QThread::Priority priority)
{
    using Start = void (*)(QThread *, QThread::Priority);
    static const Start realStart = next<Start>("_ZN7QThread5startENS_8PriorityE");
    QObject::connect(this, &QThread::finished, [this] { __tsan_release(this); });
    realStart(this, priority);
}

bool QThread::wait(QDeadlineTimer deadline)
{
    using Wait = bool (*)(QThread *, QDeadlineTimer);
    static const Wait realWait = next<Wait>("_ZN7QThread4waitE14QDeadlineTimer");
    const bool finished = realWait(this, deadline);
    if (finished)
        __tsan_acquire(this);
    return finished;
}
