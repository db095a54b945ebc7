#include "processing/operationtable.h"

#include "data/coreapiconst.h"

using namespace CoreApiConst;

namespace {

using Row = OperationRow;
using Access = OperationRow::Access;
using Ffd = OperationRow::Ffd;
using Rule = OperationRow::StateRule;
using Storage = OperationRow::Storage;
using Right = Cashier::Permission;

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

// A fiscal document: made only on a storage identified in the turn.
Row document(Row row)
{
    row.makesDocument = true;
    row.storage = Storage::Identified;
    return row;
}

const QList<Row> &table()
{
    static const QList<Row> rows = [] {
        Row notPrinted = document(plain(OpPrintNotPrinted, Access::Credentials));
        // It is the completion itself.
        notPrinted.restoresFirst = false;
        const Row lookup = checked(plain(0, Access::Right, Cashier::Reports), Ffd::Current);
        const auto onIdentified = [&lookup](quint32 operation) {
            Row row = needs(lookup, Storage::Identified);
            row.operation = operation;
            return row;
        };
        Row copy = needs(lookup, Storage::ArchiveOnly);
        copy.operation = OpCopyDocument;
        Row fsReport = lookup;
        fsReport.operation = OpFsReport;
        return QList<Row>{
            plain(OpGetCashierNames, Access::Free),
            plain(OpCheckLogin, Access::Free),
            needs(plain(OpGetStatus, Access::Free), Storage::Checked),
            checked(plain(OpEmptyCommand, Access::Right, Cashier::WriteSerial), Ffd::None,
                    Rule::Unsupported),
            plain(OpSaveCashier, Access::Right, Cashier::Settings),
            document(checked(plain(OpOpenCycle, Access::Right, Cashier::CycleOpen), Ffd::Current,
                             Rule::Shift)),
            document(checked(plain(OpCloseCycle, Access::Right, Cashier::CycleClose),
                             Ffd::Supported, Rule::Shift)),
            plain(OpDownloadCashiers, Access::Right, Cashier::Settings),
            checked(plain(OpPrintPreRegReport, Access::Right, Cashier::Fiscalization),
                    Ffd::Supported, Rule::ShiftClosed),
            document(checked(plain(OpFiscalize, Access::Right, Cashier::Fiscalization),
                             Ffd::Supported, Rule::ShiftClosed)),
            plain(OpCleanFs, Access::Right, Cashier::Fiscalization),
            plain(OpGetCounters, Access::Credentials),
            document(checked(plain(OpCalcReport, Access::Right, Cashier::Reports), Ffd::Current,
                             Rule::Shift)),
            plain(OpOfdExchange, Access::InProcessOnly),
            onIdentified(OpFindFsDocument),
            onIdentified(OpFindOfdTicket),
            onIdentified(OpTlvDocument),
            onIdentified(OpRegArchiveDocument),
            onIdentified(OpRegArchiveTlvDocument),
            document(checked(plain(OpCloseFs, Access::Right, Cashier::Fiscalization),
                             Ffd::Supported, Rule::ShiftClosed)),
            document(checked(plain(OpReceipt, Access::ReceiptRight), Ffd::Current, Rule::Shift)),
            document(
                checked(plain(OpCorrection, Access::CorrectionRight), Ffd::Current, Rule::Shift)),
            checked(plain(OpCheckLabel, Access::ReceiptOrCorrectionRight), Ffd::Current,
                    Rule::Shift),
            plain(OpGetOfdSettings, Access::InProcessOrCredentials),
            plain(OpSetOfdSettings, Access::Right, Cashier::Settings),
            checked(plain(OpGetOfflineNotifications, Access::Right, Cashier::OfflineNotifications),
                    Ffd::Current, Rule::OfflineOnly),
            plain(OpRemoveCashier, Access::Right, Cashier::Settings),
            checked(plain(OpSelfTest, Access::Free), Ffd::Current),
            notPrinted,
            plain(OpGetModelData, Access::Free),
            plain(OpPrintText, Access::Credentials),
            // The counters and the drawer under the registration held: of that storage only.
            onIdentified(OpXReport),
            fsReport,
            plain(OpFullClean, Access::Unsupported),
            copy,
            plain(OpReadSettings, Access::Credentials),
            plain(OpWriteSettings, Access::Right, Cashier::Settings),
            checked(plain(OpCleanLabels, Access::ReceiptOrCorrectionRight), Ffd::Current,
                    Rule::Shift),
            checked(plain(OpCashIn, Access::Right, Cashier::CycleClose), Ffd::Current, Rule::Shift),
            checked(plain(OpCashOut, Access::Right, Cashier::CycleClose), Ffd::Current,
                    Rule::Shift),
        };
    }();
    return rows;
}

} // namespace

const OperationRow &OperationTable::row(quint32 operation)
{
    // Refuses every cashier (no right), as an operation without a handler.
    static const Row unknown = checked(plain(0, Access::Right), Ffd::Current, Rule::Unsupported);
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
