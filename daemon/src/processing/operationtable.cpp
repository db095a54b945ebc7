#include "processing/operationtable.h"

#include "data/coreapiconst.h"
#include "data/receipt.h"
#include "data/regdata.h"
#include "docs/calcreportdoc.h"
#include "docs/cycleclosedoc.h"
#include "docs/cycleopendoc.h"
#include "docs/fsclosedoc.h"
#include "processing/registrationrecords.h"

using namespace CoreApiConst;

namespace {

using Row = OperationRow;
using Access = OperationRow::Access;
using Ffd = OperationRow::Ffd;
using Rule = OperationRow::StateRule;
using Storage = OperationRow::Storage;
using Repeat = OperationRow::Repeat;
using Right = Cashier::Permission;

// What each kind of request signs. A receipt or correction: everything its body gives the
// receipt's records.
bool sameReceipt(const QVariantMap &first, const QVariantMap &repeat, const RegData &)
{
    return Receipt(first).hasSameFiscalContent(Receipt(repeat));
}

// A shift-bound report: the records it sends with the document, under the registration held.
template<class Incoming>
bool sameRecords(const QVariantMap &first, const QVariantMap &repeat, const RegData &reg)
{
    return Incoming(first).toTlv(reg) == Incoming(repeat).toTlv(reg);
}

// The shift close sends the shift's marking-check words too, the same for both.
bool sameCycleClose(const QVariantMap &first, const QVariantMap &repeat, const RegData &reg)
{
    return CycleCloseIncoming(first).toTlv(reg, 0, 0)
           == CycleCloseIncoming(repeat).toTlv(reg, 0, 0);
}

Row plain(quint32 operation, Access access, Right right = Right(0))
{
    Row row;
    row.operation = operation;
    row.access = access;
    row.right = right;
    return row;
}

// Checked against the register's state: the storage belongs to this register, the format
// checks, then the rule.
Row checked(Row row, Ffd ffd, Rule rule = Rule::None)
{
    row.checksState = true;
    row.ffd = ffd;
    row.stateRule = rule;
    return row;
}

Row needs(Row row, Storage storage)
{
    row.storage = storage;
    return row;
}

// Signs or completes documents: only on a storage identified in the turn.
Row writing(Row row)
{
    row.writesStorage = true;
    row.storage = Storage::Identified;
    return row;
}

// A fiscal document made under its id, of the archived types given, kept under the id as the
// repeat rule says; a repeat with another body is refused. A document left open by a request cut
// short is cancelled at the start, and a failed commit answered as the storage shows it.
Row document(Row row, Repeat repeat, OperationRow::SignsSame signsSame, QList<quint8> types)
{
    row = writing(row);
    row.makesDocument = true;
    row.repeat = repeat;
    row.signsSame = signsSame;
    row.archivedTypes = std::move(types);
    row.leftOpen = OperationRow::LeftOpen::CancelledNotStarted;
    row.failedCommit = OperationRow::FailedCommit::AsStorageShows;
    return row;
}

// Answered 1 "Команда не поддерживается" (at the stage the row's rules name).
Row unsupported(Row row)
{
    row.supported = false;
    return row;
}

// The cash operations: kept under their id in the cash table.
Row cash(quint32 operation)
{
    Row row =
        checked(plain(operation, Access::Right, Cashier::CycleClose), Ffd::Current, Rule::Shift);
    row.repeat = Repeat::CashTable;
    return row;
}

const QList<Row> &table()
{
    static const QList<Row> rows = [] {
        // It completes the unfinished document, and makes none of its own.
        Row notPrinted = writing(plain(OpPrintNotPrinted, Access::Credentials));
        notPrinted.restoresFirst = false;
        const Row lookup = checked(plain(0, Access::Right, Cashier::Reports), Ffd::Current);
        const auto onIdentified = [&lookup](quint32 operation) {
            Row row = needs(lookup, Storage::Identified);
            row.operation = operation;
            return row;
        };
        // The archive's copy; a number the archive lacks is read of whatever storage answers,
        // as an archive read of the storage would be. A copy by external id is how a till
        // learns what became of its document: it needs no more than the right to make it.
        Row copy = lookup;
        copy.operation = OpCopyDocument;
        copy.access = Access::RightOrMakerOfId;
        Row fsReport = lookup;
        fsReport.operation = OpFsReport;
        return QList<Row>{
            plain(OpGetCashierNames, Access::Free),
            plain(OpCheckLogin, Access::Free),
            needs(plain(OpGetStatus, Access::Free), Storage::Checked),
            unsupported(checked(plain(OpEmptyCommand, Access::Right, Cashier::WriteSerial),
                                Ffd::None, Rule::Unsupported)),
            unsupported(plain(OpSaveCashier, Access::Right, Cashier::Settings)),
            document(checked(plain(OpOpenCycle, Access::Right, Cashier::CycleOpen), Ffd::Current,
                             Rule::Shift),
                     Repeat::PrintedFirst, &sameRecords<CycleOpenIncoming>, {2}),
            document(checked(plain(OpCloseCycle, Access::Right, Cashier::CycleClose),
                             Ffd::Supported, Rule::Shift),
                     Repeat::PrintedFirst, &sameCycleClose, {5}),
            plain(OpDownloadCashiers, Access::Right, Cashier::Settings),
            checked(plain(OpPrintPreRegReport, Access::Right, Cashier::Fiscalization),
                    Ffd::Supported, Rule::ShiftClosed),
            // A registration or a re-registration.
            document(checked(plain(OpFiscalize, Access::Right, Cashier::Fiscalization),
                             Ffd::Supported, Rule::ShiftClosed),
                     Repeat::Answered, &RegistrationRecords::signsSame, {1, 11}),
            plain(OpCleanFs, Access::Right, Cashier::Fiscalization),
            plain(OpGetCounters, Access::Credentials),
            document(checked(plain(OpCalcReport, Access::Right, Cashier::Reports), Ffd::Current,
                             Rule::Shift),
                     Repeat::Answered, &sameRecords<CalcReportIncoming>, {21}),
            plain(OpOfdExchange, Access::InProcessOnly),
            onIdentified(OpFindFsDocument),
            onIdentified(OpFindOfdTicket),
            onIdentified(OpTlvDocument),
            onIdentified(OpRegArchiveDocument),
            onIdentified(OpRegArchiveTlvDocument),
            document(checked(plain(OpCloseFs, Access::Right, Cashier::Fiscalization),
                             Ffd::Supported, Rule::ShiftClosed),
                     Repeat::Answered, &sameRecords<FsCloseIncoming>, {6}),
            document(checked(plain(OpReceipt, Access::ReceiptRight), Ffd::Current, Rule::Shift),
                     Repeat::PrintedFirst, &sameReceipt, {3, 4}),
            document(
                checked(plain(OpCorrection, Access::CorrectionRight), Ffd::Current, Rule::Shift),
                Repeat::PrintedFirst, &sameReceipt, {31, 41}),
            checked(plain(OpCheckLabel, Access::ReceiptOrCorrectionRight), Ffd::Current,
                    Rule::Shift),
            plain(OpGetOfdSettings, Access::InProcessOrCredentials),
            plain(OpSetOfdSettings, Access::Right, Cashier::Settings),
            checked(plain(OpGetOfflineNotifications, Access::Right, Cashier::OfflineNotifications),
                    Ffd::Current, Rule::OfflineOnly),
            unsupported(plain(OpRemoveCashier, Access::Right, Cashier::Settings)),
            checked(plain(OpSelfTest, Access::Free), Ffd::Current),
            notPrinted,
            plain(OpGetModelData, Access::Free),
            plain(OpPrintText, Access::Credentials),
            // The counters and the drawer under the registration held: of that storage only.
            onIdentified(OpXReport),
            fsReport,
            unsupported(plain(OpFullClean, Access::Unsupported)),
            copy,
            plain(OpReadSettings, Access::Credentials),
            plain(OpWriteSettings, Access::Right, Cashier::Settings),
            checked(plain(OpCleanLabels, Access::ReceiptOrCorrectionRight), Ffd::Current,
                    Rule::Shift),
            cash(OpCashIn),
            cash(OpCashOut),
        };
    }();
    return rows;
}

} // namespace

const OperationRow &OperationTable::row(quint32 operation)
{
    // Refuses every cashier (no right), as an operation without a handler.
    static const Row unknown =
        unsupported(checked(plain(0, Access::Right), Ffd::Current, Rule::Unsupported));
    for (const Row &row : table()) {
        if (row.operation == operation)
            return row;
    }
    return unknown;
}

const QList<OperationRow> &OperationTable::rows()
{
    return table();
}

bool OperationTable::permits(const OperationRow &row, const Cashier &cashier)
{
    // The stored flags, but the super user's: every one.
    Cashier rights = cashier;
    rights.setPermissions(cashier.permissions());
    switch (row.access) {
    case Access::ReceiptRight:
        return rights.canReceipts();
    case Access::CorrectionRight:
        return rights.canCorrections();
    case Access::ReceiptOrCorrectionRight:
        return rights.canReceipts() || rights.canCorrections();
    case Access::Right:
    case Access::RightOrMakerOfId:
        return row.right != Right(0) && rights.hasPermission(row.right);
    default:
        // The other kinds are settled before any right is asked.
        return false;
    }
}

const OperationRow &OperationTable::rowOfArchivedType(int type)
{
    for (const Row &row : table()) {
        if (row.makesDocument && row.archivedTypes.contains(type))
            return row;
    }
    return OperationTable::row(0);
}

bool OperationTable::mayLookUp(const Cashier &cashier, const OperationRow *made)
{
    if (permits(row(OpCopyDocument), cashier))
        return true;
    if (made)
        return made->repeat != Repeat::None && permits(*made, cashier);
    for (const Row &row : table()) {
        if (row.repeat != Repeat::None && permits(row, cashier))
            return true;
    }
    return false;
}
