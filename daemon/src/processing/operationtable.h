#ifndef OPERATIONTABLE_H
#define OPERATIONTABLE_H

#include "data/cashier.h"

#include <QList>
#include <QVariantMap>

class RegData;

// What the register thread knows of each operation it serves, one row an operation: who may
// run it, which register state it is checked against, whether it makes a fiscal document, what
// it needs of the storage before it runs, and its document half: the archived document types it
// makes, how a repeat under its id is answered, how a start that meets a document left open in
// the storage is settled and how a commit that failed is answered. The access check, the state
// check, the turn's gate, the print watcher, its scopes and the document controllers read the
// row; nothing else keeps these facts.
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
        // As Right; a look-up by external id also for a cashier who may make a document under
        // an id: the look-up then asks the right of what it finds (OperationTable::mayLookUp).
        RightOrMakerOfId,
        // The receipt rules: a cashier who may make receipts, corrections, or either.
        ReceiptRight,
        CorrectionRight,
        ReceiptOrCorrectionRight,
        // Answered "not supported" before any check (see supported).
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
        // No handler: refused (see supported).
        Unsupported
    };
    // What the operation needs of the storage before it runs.
    enum class Storage {
        // Nothing: it runs on whatever answers the port, or reads no storage at all.
        None,
        // The storage that answers now is told when the link is up; the operation runs also
        // when none is.
        Checked,
        // A storage identified in the same turn; without one the operation is answered with the
        // lost link.
        Identified
    };

    // How a repeat under the request's id (CoreTransaction::transactionId) is answered.
    enum class Repeat {
        // Not kept under its id: every request is a new one.
        None,
        // Kept with its document: a repeat answers the first result, in the form it asks for,
        // and makes nothing anew.
        Answered,
        // As Answered, the first document printed first when it was left unfinished.
        PrintedFirst,
        // Answered from the cash table: the operation leaves no archived document, the
        // register's count of operations tells whether it was made.
        CashTable
    };
    // Whether two request bodies sign the same document (reg is the registration held): a
    // repeat whose body would sign anything else is no repeat, and is refused 64.
    using SignsSame = bool (*)(const QVariantMap &first, const QVariantMap &repeat,
                               const RegData &reg);
    // How a start command that the storage refuses because a document is open in it is
    // settled.
    enum class LeftOpen {
        // The operation starts no document of the storage.
        None,
        // The open document, begun by a request cut short before its commit and so never
        // signed, is cancelled, and the request answered "not started", to be repeated; the
        // repeat makes its document once.
        CancelledNotStarted
    };
    // How a commit that failed (refused, its reply lost, garbled or naming another number) is
    // answered.
    enum class FailedCommit {
        // The operation commits no document of the storage.
        None,
        // As the storage shows it now: the document when the storage made it (its number and
        // sign, the row settled as a success), the lost link when the storage cannot be read
        // now (the row kept, so that the repeat answers the document), and the commit's own
        // code only when the storage shows the document not made. A signed document is never
        // answered with a failure code.
        AsStorageShows
    };

    quint32 operation = 0;
    Access access = Access::Right;
    // The right of Access::Right; none refuses every cashier.
    Cashier::Permission right = Cashier::Permission(0);
    // Whether the register serves the operation. One that it does not is answered 1 "Команда не
    // поддерживается" at the stage its access or state rule names (Access::Unsupported before
    // any check, StateRule::Unsupported at the state check), else by the dispatch once its
    // right has passed.
    bool supported = true;
    // Whether the operation is checked against the register's state at all.
    bool checksState = false;
    Ffd ffd = Ffd::None;
    StateRule stateRule = StateRule::None;
    // Whether it signs or completes documents of the storage: refused while the storage is
    // refused. Every row that makes a document does.
    bool writesStorage = false;
    // Whether it makes a fiscal document under its id; such a row names its document half.
    bool makesDocument = false;
    Storage storage = Storage::None;
    // Whether the unfinished document of the storage is completed before it runs.
    bool restoresFirst = true;

    // The document half.
    Repeat repeat = Repeat::None;
    // Compares a repeat's body with the first's: set for every row kept with its document.
    SignsSame signsSame = nullptr;
    // The types of the storage's archive that the operation's document may have: a restore
    // takes the archived document of the row's number only when it is of one of them.
    QList<quint8> archivedTypes;
    LeftOpen leftOpen = LeftOpen::None;
    FailedCommit failedCommit = FailedCommit::None;

    // Whether a request is kept under its id with its document in the print watcher: only
    // such an operation asks the watcher for its id, and only such one opens a watcher scope.
    bool keepsDocument() const
    {
        return repeat == Repeat::Answered || repeat == Repeat::PrintedFirst;
    }
};

class OperationTable
{
public:
    // The row of the operation; an operation the thread does not serve gets a row that refuses
    // every cashier and needs nothing of the storage.
    static const OperationRow &row(quint32 operation);
    // Every row, in the order of the operation codes.
    static const QList<OperationRow> &rows();
    // Whether the row's right lets the cashier run the operation (the super user holds every
    // right); the kinds of access settled before any right is asked give false.
    static bool permits(const OperationRow &row, const Cashier &cashier);
    // The row of the document operation that makes archived documents of the type; the row of
    // an operation not served (which refuses every cashier) when none does.
    static const OperationRow &rowOfArchivedType(int type);
    // Whether the cashier may learn what became of an external id under which the row's
    // operation was made or begun (made null: nothing of the id exists): the look-up's own
    // right, else the right of that operation; of an id of which nothing exists, the right of
    // any operation kept under its id. Never more than the right to make the document.
    static bool mayLookUp(const Cashier &cashier, const OperationRow *made);
};

#endif // OPERATIONTABLE_H
