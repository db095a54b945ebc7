// The print markup parser: any text becomes print blocks, however its tags nest or fail to
// close, and its tree is released again.
#include "fuzzsupport.h"

#include "print/bbcode/bbcodeparser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::setUp();
    const QByteArray input = fuzz::bytes(data, size);
    BbCodeParser parser;
    parser.parse(QString::fromUtf8(input));
    parser.document();
    return 0;
}
