#ifndef OPERATIONTABLE_H
#define OPERATIONTABLE_H

#include "data/cashier.h"

#include <QList>

// What the register thread knows of each operation it serves, one row an operation: who may
// run it, which register state it is checked against, whether it makes a fiscal document and
// what it needs of the storage before it runs. The access check, the state check and the turn's
// gate read the row; nothing else keeps these facts.
struct OperationRow
{
    // Who may run the operation.
    enum class Access {
        // Anyone, without credentials.
        Free,
        // Only the exchange workers of this process (the uid they issued before queuing it).
        InProcessOnly,
        // The exchange workers of this process, or any known cashier.
        InProcessOrCredentials,
        // A known cashier, whatever its rights.
        Credentials,
        // A known cashier with the row's right.
        Right,
        // The receipt rules: a cashier who may make receipts, corrections, or either.
        ReceiptRight,
        CorrectionRight,
        ReceiptOrCorrectionRight,
        // Answered "not supported" before any check.
        Unsupported
    };
    // The format checks of the state check: none, that the storage supports the one format
    // this register works with, or that the registration uses it as well.
    enum class Ffd {
        None,
        Supported,
        Current
    };
    // The state check's own rule after the common checks.
    enum class StateRule {
        // Nothing more.
        None,
        // The shift rules of the receipts controller.
        Shift,
        // A registration needs the shift closed.
        ShiftClosed,
        // Only in the offline mode.
        OfflineOnly,
        // No handler: refused.
        Unsupported
    };
    // What the operation needs of the storage before it runs.
    enum class Storage {
        // Nothing.
        None,
        // Nothing of the storage: it reads the daemon's archive only.
        ArchiveOnly,
        // The storage that answers now is told when the link is up; the operation runs also
        // when none is.
        Checked,
        // A storage identified in the same turn; without one the operation is answered with the
        // lost link.
        Identified
    };

    quint32 operation = 0;
    Access access = Access::Right;
    // The right of Access::Right; none refuses every cashier.
    Cashier::Permission right = Cashier::Permission(0);
    // Whether the operation is checked against the register's state at all.
    bool checksState = false;
    Ffd ffd = Ffd::None;
    StateRule stateRule = StateRule::None;
    // Whether it makes a fiscal document (refused while the storage is refused).
    bool makesDocument = false;
    Storage storage = Storage::None;
    // Whether the unfinished document of the storage is completed before it runs.
    bool restoresFirst = true;
};

class OperationTable
{
public:
    // The row of the operation; an operation the thread does not serve gets a row that refuses
    // every cashier and needs nothing of the storage.
    static const OperationRow &row(quint32 operation);
    // Every row, in the order of the operation codes.
    static const QList<OperationRow> &rows();
};

#endif // OPERATIONTABLE_H
