// The record stream of the fiscal storage: one raw record read whole, its value through every
// typed reader, and the value read again as nested records.
#include "fuzzsupport.h"

#include "fs/tlv.h"

namespace {

void readTyped(const Tlv &tlv)
{
    bool ok = false;
    tlv.toUInt8(&ok);
    tlv.toBool(&ok);
    tlv.toUInt16(&ok);
    tlv.toUInt32(&ok);
    tlv.toVln(&ok);
    const FixNumber fvln = tlv.toFvln(&ok);
    if (ok)
        fvln.toString();
    tlv.toDateTime(&ok);
    tlv.toDate(&ok);
    tlv.toString();
    tlv.toInn(&ok);
    tlv.toStlvMultiMap(&ok);
    tlv.toStlvMap(&ok);
}

void readNested(const Tlv &tlv, int depth)
{
    bool ok = false;
    const Tlv::Stlv children = tlv.toStlv(&ok);
    if (!ok || depth > 4)
        return;
    for (const Tlv &child : children) {
        readTyped(child);
        readNested(child, depth + 1);
        // A nested record written again gives the bytes it was read from.
        if (child.isValid() && Tlv().setRawData(child.toRawData()) == false)
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::setUp();
    const QByteArray input = fuzz::bytes(data, size);

    Tlv whole;
    if (whole.setRawData(input)) {
        readTyped(whole);
        readNested(whole, 0);
        // A record of tag 0 is "no record" and writes nothing; any other is written back as read.
        if (whole.isValid() && whole.toRawData() != input)
            __builtin_trap();
    }

    // The input as the value of a record, as the storage's answers carry them.
    Tlv value;
    value.setTag(1);
    value.setValue(input);
    readTyped(value);
    readNested(value, 0);
    return 0;
}
