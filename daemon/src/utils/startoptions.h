#ifndef STARTOPTIONS_H
#define STARTOPTIONS_H

#include <cstdio>
#include <cstring>

namespace startoptions {

// The daemon's status when it cannot take its HTTP address at the start (the port is another
// program's, or the address is not the machine's): the supervisor starts it again after a
// pause rather than at once.
constexpr int EXIT_HTTP_UNAVAILABLE = 3;

// Answers "--help" (or "-h") with the usage text and "--version" with the version line, on
// standard output, before the program creates anything: neither touches a file or another
// process. Returns true when one was answered; the program then ends with 0.
inline bool answerHelpOrVersion(int argc, char **argv, const char *usage, const char *version)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs(version, stdout);
            return true;
        }
    }
    return false;
}

} // namespace startoptions

#endif // STARTOPTIONS_H
