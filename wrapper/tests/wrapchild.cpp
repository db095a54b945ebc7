// A small program for the supervisor's tests; its behaviour is picked by WRAPCHILD_MODE:
//   sleep (or unset)  sleeps until a signal ends it
//   exit              exits with WRAPCHILD_CODE after WRAPCHILD_DELAY_MS
//   segv              raises SIGSEGV after WRAPCHILD_DELAY_MS
//   print             prints "ENV name=value" for each variable and "ARG text" for each
//                     argument to its standard output, then sleeps
//   stderr            writes WRAPCHILD_TEXT to its standard error, then sleeps
//   ignoreterm        ignores SIGTERM, prints "ready" and sleeps
// It is compiled, so that /proc/<pid>/exe names this file and not an interpreter.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

extern char **environ;

namespace {

int envNumber(const char *name, int fallback)
{
    const char *value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

[[noreturn]] void sleepForever()
{
    for (;;)
        ::pause();
}

} // namespace

int main(int argc, char **argv)
{
    const char *mode = std::getenv("WRAPCHILD_MODE");
    const int delayMs = envNumber("WRAPCHILD_DELAY_MS", 0);
    if (!mode || !*mode || std::strcmp(mode, "sleep") == 0)
        sleepForever();
    if (std::strcmp(mode, "exit") == 0) {
        ::usleep(useconds_t(delayMs) * 1000);
        return envNumber("WRAPCHILD_CODE", 0);
    }
    if (std::strcmp(mode, "segv") == 0) {
        ::usleep(useconds_t(delayMs) * 1000);
        std::signal(SIGSEGV, SIG_DFL);
        std::raise(SIGSEGV);
        return 1;
    }
    if (std::strcmp(mode, "print") == 0) {
        for (char **env = environ; *env; ++env)
            std::printf("ENV %s\n", *env);
        for (int i = 1; i < argc; ++i)
            std::printf("ARG %s\n", argv[i]);
        std::fflush(stdout);
        sleepForever();
    }
    if (std::strcmp(mode, "stderr") == 0) {
        const char *text = std::getenv("WRAPCHILD_TEXT");
        std::fputs(text ? text : "wrapchild error output", stderr);
        std::fflush(stderr);
        sleepForever();
    }
    if (std::strcmp(mode, "ignoreterm") == 0) {
        std::signal(SIGTERM, SIG_IGN);
        std::puts("ready");
        std::fflush(stdout);
        sleepForever();
    }
    std::fprintf(stderr, "wrapchild: unknown mode %s\n", mode);
    return 2;
}
