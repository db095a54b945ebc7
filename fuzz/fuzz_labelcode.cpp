// Marking codes as clients send them: recognised by ProductCodeCreator, then everything a
// LabelCode derives from them.
#include "fuzzsupport.h"

#include "fs/tlv.h"
#include "utils/labelcode.h"
#include "utils/productcodecreator.h"

#include <QVariantMap>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::setUp();
    const QByteArray input = fuzz::bytes(data, size);
    // An odd first byte takes the text as Latin-1, where each byte becomes one character and none
    // is lost. An even one takes it as UTF-8, where malformed sequences turn into replacement
    // characters.
    const QString text = (fuzz::selector(input) & 1) ? QString::fromLatin1(fuzz::rest(input))
                                                     : QString::fromUtf8(fuzz::rest(input));

    const ProductCodeCreator creator;
    const LabelCode code = creator.create(text);
    // The getters run whatever isValid says, so they must cope with a code that was not
    // recognised.
    code.typeName();
    code.rawBytes();
    code.t91Offset();
    code.t92Offset();
    code.isValid();
    code.isComplete();
    code.isCheckReady();
    code.isGs();
    code.isEncodedTradeMark();
    code.isKnownType();
    code.hasProductId();
    code.lct2100();
    code.tailCrc();
    code.calc2115();
    code.toLongLong();
    code.identifiers();
    code.shortCodeAmount();
    code.toMap();
    // These helpers get the text directly, without create having looked at it first.
    LabelCode::decodeBase80(text.toLatin1());
    ProductCodeCreator::checkAndPrepareGs1(text);
    ProductCodeCreator::checkAndPrepareKis(text);
    ProductCodeCreator::isCheckDigitValid(text);

    // The second way in: the same text arrives under the label key of a map.
    LabelCode fromMap;
    fromMap.parseMap(QVariantMap{{QStringLiteral("label"), text}});
    fromMap.productCode().toTlv().toRawData();
    return 0;
}
