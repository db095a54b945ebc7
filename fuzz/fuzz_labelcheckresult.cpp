// The storage's answer to the marking-code check (B6): the verdict byte, then records.
#include "fuzzsupport.h"

#include "data/labelcheckresult.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::setUp();
    const QByteArray input = fuzz::bytes(data, size);
    const CheckLabelFlags flags = CheckLabelFlags::fromInt(fuzz::selector(input));

    // The records as the register link splits them: whole records one after the other.
    Tlv::Stlv records;
    QByteArray rest = fuzz::rest(input);
    while (rest.size() >= Tlv::HEAD_SIZE) {
        const int length = quint8(rest.at(2)) | (quint8(rest.at(3)) << 8);
        const int raw = Tlv::HEAD_SIZE + length;
        if (raw > rest.size())
            break;
        Tlv tlv;
        if (tlv.setRawData(rest.left(raw)))
            records.append(tlv);
        rest = rest.mid(raw);
    }

    LabelCheckResult result;
    result.parseB6(flags, records);
    const Tlv::Stlv written = result.toTlv();
    for (const Tlv &tlv : written)
        tlv.toRawData();
    const QVariantMap map = result.toMap();
    LabelCheckResult back;
    back.parseMap(map);
    return 0;
}
