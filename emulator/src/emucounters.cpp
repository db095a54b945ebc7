#include "emucounters.h"
#include "emubytes.h"

#include "emuarchive.h"
#include "emudevice.h"
#include "emustate.h"
#include "emustorage.h"

namespace {

using emubytes::le;
using emubytes::leAt;

const quint8 COUNTERS_TYPES[] = {0, 1};
const int RECEIPT_COUNT_OFFSET = 2;
const int BLOCKS_OFFSET = 6;
const int BLOCK_SIZE = 76;
const int SUM_SIZE = 6;
const int CORRECTIONS_OFFSET = 310;
const int CORRECTION_BLOCK_SIZE = 10;
const int DRAWER_SIZE = 48;
const int DRAWER_ENTRY_SIZE = 10;
// The drawer's totals: shift cash-ins, shift payouts, total cash-ins, total payouts.
const int SHIFT_CASH_INS = 0;
const int SHIFT_PAYOUTS = 1;
const quint16 VAT_TAGS[] = {1102, 1103, 1104, 1105, 1106, 1107};
const int OPERATION_TYPES = 4;

// The archive types of a receipt, a form ("БСО") and their corrections.
const quint8 TYPE_RECEIPT = 3;
const quint8 TYPE_FORM = 4;
const quint8 TYPE_CORRECTION = 31;
const quint8 TYPE_FORM_CORRECTION = 41;
const quint8 TYPE_CYCLE_OPEN = 2;

// A record's value as a little-endian number of up to 8 bytes; 0 when there is none.
qint64 numberOf(const QByteArray &records, quint16 tag)
{
    const QByteArray value = EmuArchive::findRecord(records, tag).mid(4);
    if (value.size() > 8)
        return 0;
    quint64 number = 0;
    for (int i = int(value.size()) - 1; i >= 0; --i)
        number = (number << 8) | quint8(value.at(i));
    return qint64(number);
}

void addCount(QByteArray &raw, int offset)
{
    qToLittleEndian(quint32(leAt<quint32>(raw, offset) + 1), raw.data() + offset);
}

void addSum(QByteArray &raw, int offset, qint64 kopecks)
{
    const quint64 sum = emubytes::field<quint64>(raw.mid(offset, SUM_SIZE), 0) + quint64(kopecks);
    raw.replace(offset, SUM_SIZE, le(sum).left(SUM_SIZE));
}

QByteArray &countersOf(EmuStorage &storage, quint8 type)
{
    QByteArray &raw = storage.counters[type];
    if (raw.size() != EmuStorage::COUNTERS_SIZE)
        raw = QByteArray(EmuStorage::COUNTERS_SIZE, '\0');
    return raw;
}

// A receipt's body after the date-time, number and fiscal sign: the operation type and the
// total of its commit (0x16), 5 bytes.
const int RECEIPT_BODY_HEAD = 13;
const int RECEIPT_TOTAL_SIZE = 5;

quint8 operationTypeOf(const EmuDocument &doc)
{
    return doc.body.size() > RECEIPT_BODY_HEAD ? quint8(doc.body.at(RECEIPT_BODY_HEAD)) : 0;
}

qint64 totalOf(const EmuDocument &doc)
{
    return qint64(
        emubytes::field<quint64>(doc.body.mid(RECEIPT_BODY_HEAD + 1, RECEIPT_TOTAL_SIZE), 0));
}

// The cash of a document of this operation type goes into the drawer (income, return of
// expense) or out of it (return of income, expense).
qint64 drawerShare(quint8 operationType, qint64 cash)
{
    return operationType == 1 || operationType == 4 ? cash : -cash;
}

} // namespace

namespace emucounters {

Sums sumsOf(const QByteArray &records)
{
    Sums s;
    s.total = numberOf(records, 1020);
    s.cash = numberOf(records, 1031);
    s.card = numberOf(records, 1081);
    s.prepay = numberOf(records, 1215);
    s.postpay = numberOf(records, 1216);
    s.barter = numberOf(records, 1217);
    for (int i = 0; i < 6; ++i)
        s.vats[i] = numberOf(records, VAT_TAGS[i]);
    return s;
}

void addReceipt(EmuStorage &storage, quint8 operationType, const Sums &sums)
{
    if (operationType < 1 || operationType > OPERATION_TYPES)
        return;
    for (const quint8 type : COUNTERS_TYPES) {
        QByteArray &raw = countersOf(storage, type);
        addCount(raw, RECEIPT_COUNT_OFFSET);
        const int block = BLOCKS_OFFSET + BLOCK_SIZE * (operationType - 1);
        addCount(raw, block);
        const qint64 fields[] = {sums.total,   sums.cash,    sums.card,    sums.prepay,
                                 sums.postpay, sums.barter,  sums.vats[0], sums.vats[1],
                                 sums.vats[2], sums.vats[3], sums.vats[4], sums.vats[5]};
        int offset = block + 4;
        for (const qint64 value : fields) {
            addSum(raw, offset, value);
            offset += SUM_SIZE;
        }
    }
}

void addCorrection(EmuStorage &storage, quint8 operationType, qint64 total)
{
    if (operationType < 1 || operationType > OPERATION_TYPES)
        return;
    for (const quint8 type : COUNTERS_TYPES) {
        QByteArray &raw = countersOf(storage, type);
        addCount(raw, CORRECTIONS_OFFSET);
        const int block = CORRECTIONS_OFFSET + 4 + CORRECTION_BLOCK_SIZE * (operationType - 1);
        addCount(raw, block);
        addSum(raw, block + 4, total);
    }
}

void documentSigned(EmuState &state, EmuDevice &device, const EmuDocument &doc)
{
    switch (doc.type) {
    case TYPE_CYCLE_OPEN:
        state.storage.counters[0] = QByteArray(EmuStorage::COUNTERS_SIZE, '\0');
        device.counts[SHIFT_CASH_INS] = device.counts[SHIFT_PAYOUTS] = 0;
        device.sums[SHIFT_CASH_INS] = device.sums[SHIFT_PAYOUTS] = 0;
        state.storage.cycleNumber = state.archive.cycle;
        state.storage.receiptNumber = 0;
        break;
    case TYPE_RECEIPT:
    case TYPE_FORM:
    case TYPE_CORRECTION:
    case TYPE_FORM_CORRECTION: {
        const quint8 operationType = operationTypeOf(doc);
        // The operation type and the total are those of the commit; the records give the
        // payments and the VAT sums.
        Sums sums = sumsOf(doc.records);
        sums.total = totalOf(doc);
        if (doc.type == TYPE_RECEIPT || doc.type == TYPE_FORM)
            addReceipt(state.storage, operationType, sums);
        else
            addCorrection(state.storage, operationType, sums.total);
        if (operationType >= 1 && operationType <= OPERATION_TYPES)
            device.cash += drawerShare(operationType, sums.cash);
        state.storage.receiptNumber = state.archive.receiptsInCycle;
        break;
    }
    default:
        break;
    }
}

QByteArray drawerRecord(const EmuDevice &device)
{
    QByteArray out;
    for (int i = 0; i < 4; ++i)
        out += le(device.counts[i]) + le(device.sums[i]);
    return out + le(device.cash);
}

bool setDrawer(EmuDevice &device, const QByteArray &record)
{
    if (record.size() != DRAWER_SIZE)
        return false;
    for (int i = 0; i < 4; ++i) {
        device.counts[i] = leAt<quint16>(record, i * DRAWER_ENTRY_SIZE);
        device.sums[i] = leAt<qint64>(record, i * DRAWER_ENTRY_SIZE + 2);
    }
    device.cash = leAt<qint64>(record, 4 * DRAWER_ENTRY_SIZE);
    return true;
}

} // namespace emucounters
