#ifndef PRINTDOCUMENTFORMATTER_H
#define PRINTDOCUMENTFORMATTER_H

#include <QDateTime>
#include <QObject>
#include <QString>

#include "data/regdata.h"
#include "print/documentblock.h"
#include "print/textprinterdocument.h"

class BaseDoc;
class BaseReceiptDoc;
class BaseRegDoc;
class BaseWorkDoc;
class CalcReportDoc;
class CashboxStatus;
class CycleCloseDoc;
class CycleOpenDoc;
class FsCloseDoc;
class FsCorrectionCounters;
class FsCorrectionOperationCounters;
class FsCounters;
class FsOperationCounters;
class FsShortCounters;
class FsShortOperationCounters;
class FsTotalCounters;
class IncomingReg;
class ReceiptOperation;
class SimpleReceiptOperation;
class XReport;

// Lays out the daemon's printouts of documents and reports as print blocks for the register's
// printer. A formatter serves one printout: it keeps a copy of the registration data that is
// current when it is made (which decides, among others, the wording of strict-reporting-form
// registers) and builds without changing itself.
//
// Lines: a tab separates the label, printed at the left, from the value, printed flush right by
// the printer; sums are written with a full stop and no digit grouping. Nearly every line uses
// font 2.
class PrintDocumentFormatter : public QObject
{
    Q_OBJECT
public:
    // Attribute bytes of the blocks (bits 24 to 31 of the format word).
    enum EFlags : int {
        LEFT = 0x01000000,
        RIGHT = 0x02000000,
        CENTER = 0x04000000,
        CENTER_BOLD = 0x0C000000,
        CENTER_BOLD_INVERSE = 0x2C000000,
    };
    // The register's fonts, the sizes the print markup calls small, normal, middle and large.
    enum EFont : int {
        FONT_SMALL = 0,
        FONT_NORMAL = 1,
        FONT_MIDDLE = 2,
        FONT_LARGE = 3,
    };
    // The four operation kinds of a counters record, in print order.
    enum EOperation {
        DEBIT = 0,
        DEBIT_REFUND = 1,
        CREDIT = 2,
        CREDIT_REFUND = 3,
    };

    explicit PrintDocumentFormatter(const RegData &regData, QObject *parent = nullptr);
    ~PrintDocumentFormatter() override;

    const RegData &regData() const { return regData_; }
    // Strict-reporting forms ("БСО") instead of receipts.
    bool isBso() const;

    // Service pages. The welcome page first puts the program's logo into the data folder when
    // the file there is missing or its size differs from the built-in one.
    TextPrinterDocument welcome(const CashboxStatus &status) const;
    TextPrinterDocument selfTest(const CashboxStatus &status) const;
    TextPrinterDocument serialWritten(const CashboxStatus &status) const;

    // Shift, settlement-state and storage-close reports.
    TextPrinterDocument calcReport(const CalcReportDoc &doc, bool skipZero) const;
    TextPrinterDocument cycleOpen(const CycleOpenDoc &doc) const;
    TextPrinterDocument cycleClose(const CycleCloseDoc &doc, bool skipZero) const;
    TextPrinterDocument fsClose(const FsCloseDoc &doc) const;

    // A stored fiscal document again, by its type: skipZero goes to the shift-close and
    // settlement-state reports, brief leaves the receipt's QR code out. A null document, a type
    // without a printout or an object whose class does not fit its type gives an empty
    // document.
    TextPrinterDocument formatDocument(const BaseDoc *doc, bool skipZero, bool brief) const;
    // The shift's or the whole storage's statistics.
    TextPrinterDocument xreport(const XReport &report, bool skipZero) const;

    // The lines of one receipt item, as one text block.
    DocumentBlocks simpleReceiptOperation(const SimpleReceiptOperation &operation) const;
    // A marked item: with a valid check result, its check mark and the fraction of the pack.
    DocumentBlocks receiptOperation(const ReceiptOperation &operation) const;
    // Receipts, strict-reporting forms and their corrections; brief leaves the QR code out.
    TextPrinterDocument receipt(const BaseReceiptDoc *doc, bool brief) const;

    // The preview of a registration report from the request and the register's status.
    TextPrinterDocument regReportPreprint(const IncomingReg &reg,
                                          const CashboxStatus &status) const;
    // A stored registration or re-registration document.
    TextPrinterDocument regReport(const BaseRegDoc *doc) const;

    // Shared blocks. With skipZero set, sum lines whose value is not above zero are left out.
    DocumentBlock operationSums(const FsShortOperationCounters &counters, const QString &label,
                                bool skipZero) const;
    DocumentBlock correctionSums(const FsCorrectionOperationCounters &counters,
                                 const QString &label, bool skipZero) const;
    DocumentBlocks operationCounters(const FsOperationCounters &counters, const QString &label,
                                     bool skipZero) const;
    DocumentBlocks shortCounters(const FsShortCounters &counters, bool skipZero,
                                 const QString &trailing) const;
    DocumentBlocks correctionCounters(const FsCorrectionCounters &counters, bool skipZero) const;
    DocumentBlocks totalCounters(const FsTotalCounters &counters, bool skipZero) const;
    DocumentBlocks counters(const FsCounters &counters, bool skipZero) const;

    // The head of a shift-bound document: its BBCode header, then the owner, "ИНН", the
    // address, "МЕСТО РАСЧЕТОВ" (only with a place) and the printed title, centred.
    DocumentBlocks documentHeader(const BaseWorkDoc &doc) const;
    // "РН ККТ", "ФД … ФН …", the fiscal sign "ФП" in ten digits, then the BBCode footer.
    DocumentBlocks documentFooter(const BaseWorkDoc &doc) const;

    // The cashier's block: none for an empty text; "КАССИР " goes before a text that does not
    // name the cashier itself.
    DocumentBlocks cashierBlocks(const QString &cashier) const;
    // The cashier's line: the prefix goes before a text that does not name the cashier itself.
    static QString cashierText(const QString &cashier, const QString &prefix);
    // The blocks of a BBCode text of a document or report (none for an empty one). Images are
    // looked up in the daemon's images folder only: the texts come from requests.
    DocumentBlocks bbcodeBlocks(const QString &text) const;

    // The label of an operation kind: "ПРИХ.", "ВОЗВР. ПРИХ.", "РАСХ.", "ВОЗВР. РАСХ.".
    static QString operationLabel(int operation);

    // A default format (default width) with the font and the attribute byte.
    static PrintFormat format(int font, int flags);

    // The words that the strict-reporting-form mode chooses: "КОЛ.БСО" or "КОЛ. ЧЕКОВ" for the
    // count lines, "ВСЕГО БСО" or "ВСЕГО ЧЕКОВ" for the totals.
    QString countWord() const;
    QString totalWord() const;
    // "БСО ЗА СМЕНУ" or "ЧЕКОВ ЗА СМЕНУ".
    static QString shiftReceiptsWord(bool bso);

    // "ФП" and the fiscal sign in ten digits.
    static QString fiscalSignLine(quint32 fiscalCode);
    // "dd.MM.yyyy hh:mm".
    static QString dateTimeText(const QDateTime &dt);

private:
    template<typename Counters>
    DocumentBlocks totalsBlocks(const Counters &counters, bool skipZero) const;

    RegData regData_;
};

#endif // PRINTDOCUMENTFORMATTER_H
