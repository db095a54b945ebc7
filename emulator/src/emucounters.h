#ifndef EMUCOUNTERS_H
#define EMUCOUNTERS_H

#include <QByteArray>

struct EmuDevice;
struct EmuDocument;
struct EmuState;
struct EmuStorage;

// The totals a register keeps as its documents are signed: the storage's shift and total
// counters (0x36), the shift's status (0x10) and the cash drawer (0x1A2).
namespace emucounters {

// The sums of a receipt or correction as the counters take them, in kopecks.
struct Sums
{
    qint64 total = 0;
    qint64 cash = 0;
    qint64 card = 0;
    qint64 prepay = 0;
    qint64 postpay = 0;
    qint64 barter = 0;
    // VAT 20%, 10%, 0%, none, 20/120, 10/110: the order of the counters' block.
    qint64 vats[6] = {0, 0, 0, 0, 0, 0};
};

// The sums of a document's raw records: total (1020), payments (1031, 1081, 1215-1217) and VAT
// sums (1102-1107). A signed receipt's total is its commit's (documentSigned).
Sums sumsOf(const QByteArray &records);

// A receipt of operation type 1 to 4 in every counters type: the receipt count, and the count and
// sums of the block of its type.
void addReceipt(EmuStorage &storage, quint8 operationType, const Sums &sums);
// A correction of operation type 1 to 4 in every counters type: the correction count, the
// count and amount of its type, and the payment sums of its type that the reports' totals carry.
void addCorrection(EmuStorage &storage, quint8 operationType, const Sums &sums);

// What a newly signed document changes: a shift open takes the archive's new shift number into
// the shift status (0x10) and starts the shift's receipt number, counters and cash-in and payout
// totals afresh; a receipt or correction adds to the counters of its operation type, moves its
// cash into or out of the drawer and takes its number in the shift into the status. Closing a
// shift changes none of them, the storage's totals stay: its report gets the shift's documents
// (1111) and receipts (1118), the shift's totals (1194) and the storage's (1157) as records. A
// re-registration, a storage close and a settlement report get the storage's totals (1157). The
// register keeps the time of a shift's open and of its close by its clock (0x100).
void documentSigned(EmuState &state, EmuDevice &device, EmuDocument &doc);

// The cash drawer of the device as the state keeps it: the reply of 0x1A2 (48 bytes).
QByteArray drawerRecord(const EmuDevice &device);
// The drawer of a record back into the device; false and nothing changed for a record of
// another size.
bool setDrawer(EmuDevice &device, const QByteArray &record);

} // namespace emucounters

#endif // EMUCOUNTERS_H
