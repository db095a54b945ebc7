#include "emucounters.h"
#include "emubytes.h"

#include "emuarchive.h"
#include "emudevice.h"
#include "emustate.h"
#include "emustorage.h"

namespace {

using emubytes::le;
using emubytes::leAt;
using emubytes::record;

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
const quint8 TYPE_CYCLE_CLOSE = 5;
// The reports that carry the storage's totals alone: the re-registration, the storage close and
// the settlement report.
const quint8 TYPE_REREGISTRATION = 11;
const quint8 TYPE_FS_CLOSE = 6;
const quint8 TYPE_CALC_REPORT = 21;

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

QByteArray &sizedRecord(QMap<quint8, QByteArray> &map, quint8 type, int size)
{
    QByteArray &raw = map[type];
    if (raw.size() != size)
        raw = QByteArray(size, '\0');
    return raw;
}

QByteArray &countersOf(EmuStorage &storage, quint8 type)
{
    return sizedRecord(storage.counters, type, EmuStorage::COUNTERS_SIZE);
}

// The payment sums of the corrections: cash, card, prepayment, postpayment and barter for each
// operation type.
const int CORRECTION_PAYMENTS = 5;

QByteArray &correctionPaymentsOf(EmuStorage &storage, quint8 type)
{
    return sizedRecord(storage.correctionPayments, type, EmuStorage::CORRECTION_PAYMENTS_SIZE);
}

int correctionPaymentsAt(int operationIndex)
{
    return operationIndex * CORRECTION_PAYMENTS * SUM_SIZE;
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

QByteArray sumRecord(quint16 tag, quint64 kopecks)
{
    return record(tag, emubytes::vln(kopecks));
}

quint64 sumAt(const QByteArray &raw, int offset)
{
    return emubytes::field<quint64>(raw.mid(offset, SUM_SIZE), 0);
}

// The block of one operation type as the records of a totals structure: count, the sums and the
// VAT sums, in the order of the counters' block.
QByteArray blockRecords(const QByteArray &raw, int block)
{
    static const quint16 SUM_TAGS[] = {1201, 1136, 1138, 1218, 1219, 1220,
                                       1139, 1140, 1143, 1183, 1141, 1142};
    QByteArray out = record(1135, le(leAt<quint32>(raw, block)));
    int offset = block + 4;
    for (const quint16 tag : SUM_TAGS) {
        out += sumRecord(tag, sumAt(raw, offset));
        offset += SUM_SIZE;
    }
    return out;
}

// The corrections of one operation type as the records of a totals structure: count, total and
// the payment sums, in the order of a receipt block.
QByteArray correctionRecords(const QByteArray &raw, const QByteArray &payments, int i)
{
    static const quint16 PAYMENT_TAGS[] = {1136, 1138, 1218, 1219, 1220};
    const int block = CORRECTIONS_OFFSET + 4 + CORRECTION_BLOCK_SIZE * i;
    QByteArray out =
        record(1135, le(leAt<quint32>(raw, block))) + sumRecord(1201, sumAt(raw, block + 4));
    int offset = correctionPaymentsAt(i);
    for (const quint16 tag : PAYMENT_TAGS) {
        out += sumRecord(tag, sumAt(payments, offset));
        offset += SUM_SIZE;
    }
    return out;
}

// A shift's (1194) or the storage's (1157) totals of a counters type, as the reports carry them.
QByteArray totalsRecord(quint16 tag, EmuStorage &storage, quint8 type)
{
    static const quint16 BLOCK_TAGS[] = {1129, 1130, 1131, 1132};
    static const quint16 CORRECTION_TAGS[] = {1145, 1232, 1146, 1233};
    const QByteArray &raw = countersOf(storage, type);
    // Read alone: a type without corrections reads as zeros and is not kept.
    const QByteArray payments = storage.correctionPayments.value(type);
    QByteArray value = record(1134, le(leAt<quint32>(raw, RECEIPT_COUNT_OFFSET)));
    QByteArray corrections = record(1144, le(leAt<quint32>(raw, CORRECTIONS_OFFSET)));
    for (int i = 0; i < OPERATION_TYPES; ++i) {
        value += record(BLOCK_TAGS[i], blockRecords(raw, BLOCKS_OFFSET + BLOCK_SIZE * i));
        corrections += record(CORRECTION_TAGS[i], correctionRecords(raw, payments, i));
    }
    return record(tag, value + record(1133, corrections));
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

void addCorrection(EmuStorage &storage, quint8 operationType, const Sums &sums)
{
    if (operationType < 1 || operationType > OPERATION_TYPES)
        return;
    for (const quint8 type : COUNTERS_TYPES) {
        QByteArray &raw = countersOf(storage, type);
        addCount(raw, CORRECTIONS_OFFSET);
        const int block = CORRECTIONS_OFFSET + 4 + CORRECTION_BLOCK_SIZE * (operationType - 1);
        addCount(raw, block);
        addSum(raw, block + 4, sums.total);
        QByteArray &payments = correctionPaymentsOf(storage, type);
        int offset = correctionPaymentsAt(operationType - 1);
        for (const qint64 value : {sums.cash, sums.card, sums.prepay, sums.postpay, sums.barter}) {
            addSum(payments, offset, value);
            offset += SUM_SIZE;
        }
    }
}

void documentSigned(EmuState &state, EmuDevice &device, EmuDocument &doc)
{
    switch (doc.type) {
    case TYPE_CYCLE_CLOSE: {
        // The shift's documents, from its open report to this one, and its receipts.
        quint32 opened = doc.number;
        for (auto it = state.archive.documents.cbegin(); it != state.archive.documents.cend();
             ++it) {
            if (it->type == TYPE_CYCLE_OPEN && it->number < doc.number)
                opened = it->number;
        }
        doc.records += record(1111, le(quint32(doc.number - opened + 1)))
                       + record(1118, le(quint32(state.archive.receiptsInCycle)))
                       + totalsRecord(1194, state.storage, 0)
                       + totalsRecord(1157, state.storage, 1);
        device.cycleClose = device.utcClock();
        break;
    }
    case TYPE_REREGISTRATION:
    case TYPE_FS_CLOSE:
    case TYPE_CALC_REPORT:
        doc.records += totalsRecord(1157, state.storage, 1);
        break;
    case TYPE_CYCLE_OPEN:
        device.cycleOpen = device.utcClock();
        state.storage.counters[0] = QByteArray(EmuStorage::COUNTERS_SIZE, '\0');
        state.storage.correctionPayments.remove(0);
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
            addCorrection(state.storage, operationType, sums);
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
