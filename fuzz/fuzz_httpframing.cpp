// The connection guard's request framing: the bytes of one connection, arriving in pieces of
// a size the first byte picks, are cut into requests one after another (head, declared body,
// chunked body) until they run out or one is refused.
#include "fuzzsupport.h"

#include "workers/httprequestframing.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::setUp();
    const QByteArray input = fuzz::bytes(data, size);
    const int step = 1 + fuzz::selector(input) % 64;
    const QByteArray stream = fuzz::rest(input);

    // Small limits, so that the fuzzer reaches them.
    HttpRequestFraming framing(512, 1024);
    QByteArray held;
    for (qsizetype at = 0; at < stream.size();) {
        held += stream.mid(at, step);
        at += step;
        for (;;) {
            const HttpRequestFraming::State state = framing.advance(held);
            if (state == HttpRequestFraming::State::Refused) {
                const int status = framing.refusal();
                if (status != 400 && status != 413 && status != 431)
                    std::abort();
                return 0;
            }
            if (state == HttpRequestFraming::State::Incomplete)
                break;
            if (framing.length() <= 0 || framing.length() > held.size())
                std::abort();
            held.remove(0, framing.length());
            framing.reset();
        }
    }
    // Each byte is looked at a bounded number of times.
    if (framing.scanned() > 6 * (stream.size() + 16))
        std::abort();
    return 0;
}
