// The fixed-size answers of the register: the 345-byte cashier catalog record, the 48-byte
// storage status and the 66-byte model data. Each is tried at its own size and at the input's.
#include "fuzzsupport.h"

#include "data/cashier.h"
#include "data/cashstatusdata.h"
#include "data/modeldata.h"

namespace {

QByteArray sized(const QByteArray &input, int size)
{
    QByteArray b = input.left(size);
    b.append(QByteArray(size - int(b.size()), '\0'));
    return b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::setUp();
    const QByteArray input = fuzz::bytes(data, size);

    for (const QByteArray &record : {input, sized(input, Cashier::CATALOG_RECORD_SIZE)}) {
        Cashier cashier;
        if (cashier.parse(record)) {
            cashier.isValid();
            cashier.toMap();
            cashier.toMapWithRights(false);
            cashier.toCatalogRecord();
        }
    }
    for (const QByteArray &record : {input, sized(input, CashStatusData::FS_DATA_SIZE)}) {
        CashStatusData status;
        status.parseFsData(record);
        status.toMap();
    }
    for (const QByteArray &record : {input, sized(input, ModelData::DEVICE_DATA_SIZE)}) {
        ModelData model;
        if (model.parseDeviceData(record)) {
            model.isValid();
            model.toMap();
        }
    }
    return 0;
}
