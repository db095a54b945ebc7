// The client library's reading of the daemon's HTTP answers (quillon::decodeAnswer): a status
// and a body, read in one of the answer forms of the routes. The first byte picks the form, the
// second the status, the third the key of the form; the rest is the body. The seeds are answers
// of the daemon as it sent them.
#include "fuzzsupport.h"

#include "client/serviceanswer.h"

namespace {

const int STATUSES[] = {200, 204, 401, 404, 502, 302, 500, 400};
const char *const KEYS[] = {"", "data", "document", "status", "cashier", "ofd", "modelData"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::setUp();
    if (size < 3)
        return 0;
    quillon::AnswerShape shape;
    shape.form = quillon::AnswerForm(data[0] % 4);
    const int status = STATUSES[data[1] % (sizeof STATUSES / sizeof STATUSES[0])];
    shape.key = QString::fromLatin1(KEYS[data[2] % (sizeof KEYS / sizeof KEYS[0])]);
    shape.externalId = QStringLiteral("X1");
    const QByteArray body(reinterpret_cast<const char *>(data) + 3, qsizetype(size - 3));
    const CoreApiResult result = quillon::decodeAnswer(status, body, shape);
    // What a caller does with it next.
    (void)result.descr();
    (void)result.toMap();
    return 0;
}
