/*
 * Builds the blocks that several printouts share: counter sections, the head and foot of
 * shift-bound documents, the cashier's line and the blocks of a BBCode text. The counter sections
 * nest: totalCounters and counters start from totalsBlocks, which calls operationCounters for each
 * kind in OPERATIONS, and that puts VAT lines after the block of operationSums. shortCounters and
 * correctionCounters walk the same list but leave out kinds without documents. The methods hand
 * back new blocks and change no member, so the order on the page is the caller's business. The
 * registration data is read here only through isBso, to choose the wording.
 */
#include "print/printdocumentformatter.h"

#include "docs/basedoc.h"
#include "fs/fscorrectioncounters.h"
#include "fs/fscorrectionoperationcounters.h"
#include "fs/fscounters.h"
#include "fs/fsoperationcounters.h"
#include "fs/fsshortcounters.h"
#include "fs/fsshortoperationcounters.h"
#include "fs/fstotalcounters.h"
#include "print/bbcode/bbcodeparser.h"
#include "utils/appdirectories.h"
#include "utils/fixnumber.h"

#include <QDebug>

#include <exception>

namespace {
constexpr int FONT = PrintDocumentFormatter::FONT_MIDDLE;

QString sum(const FixNumber &number)
{
    // The full stop is the decimal mark; the null QChar stands for no digit grouping.
    return number.toString(QLatin1Char('.'), QChar());
}

bool isPositive(const FixNumber &number)
{
    // A negative sum fails this test just as zero does, so skipZero drops its line too.
    return number.value() > 0;
}

// A sum line is printed unless zero sums are skipped and this one is not above zero.
bool printed(const FixNumber &number, bool skipZero)
{
    return !skipZero || isPositive(number);
}

// Picks the counters of one operation kind from any record that has these four accessors; the type
// of the result follows the record. It returns a reference into the record, so the record must
// outlive its use and the accessors themselves must return references.
template<typename Counters>
const auto &operationOf(const Counters &counters, int operation)
{
    switch (operation) {
    case PrintDocumentFormatter::DEBIT_REFUND:
        return counters.debitRefund();
    case PrintDocumentFormatter::CREDIT:
        return counters.credit();
    case PrintDocumentFormatter::CREDIT_REFUND:
        return counters.creditRefund();
    // DEBIT lands here, and so does a number outside the enum. operationLabel falls back the same
    // way, which keeps label and figures matched.
    default:
        return counters.debit();
    }
}

// The print order of the kinds. All three loops over a record's kinds use this list, so a kind
// missing here would vanish from those sections without an error.
const int OPERATIONS[] = {PrintDocumentFormatter::DEBIT, PrintDocumentFormatter::DEBIT_REFUND,
                          PrintDocumentFormatter::CREDIT, PrintDocumentFormatter::CREDIT_REFUND};
} // namespace

PrintDocumentFormatter::PrintDocumentFormatter(const RegData &regData, QObject *parent)
    : QObject(parent),
      regData_(regData)
{}

PrintDocumentFormatter::~PrintDocumentFormatter() = default;

bool PrintDocumentFormatter::isBso() const
{
    return regData_.extFlags().getFosaCashbox();
}

QString PrintDocumentFormatter::countWord() const
{
    return isBso() ? QStringLiteral("КОЛ.БСО") : QStringLiteral("КОЛ. ЧЕКОВ");
}

QString PrintDocumentFormatter::totalWord() const
{
    return isBso() ? QStringLiteral("ВСЕГО БСО") : QStringLiteral("ВСЕГО ЧЕКОВ");
}

// Static, with the mode as a parameter, so it can be asked without a formatter; countWord and
// totalWord take the mode from the formatter's own registration data.
QString PrintDocumentFormatter::shiftReceiptsWord(bool bso)
{
    return bso ? QStringLiteral("БСО ЗА СМЕНУ") : QStringLiteral("ЧЕКОВ ЗА СМЕНУ");
}

PrintFormat PrintDocumentFormatter::format(int font, int flags)
{
    PrintFormat result;
    result.setFont(font);
    result.setFlags(flags);
    return result;
}

QString PrintDocumentFormatter::operationLabel(int operation)
{
    switch (operation) {
    case DEBIT_REFUND:
        return tr("ВОЗВР. ПРИХ.");
    case CREDIT:
        return tr("РАСХ.");
    case CREDIT_REFUND:
        return tr("ВОЗВР. РАСХ.");
    default:
        return tr("ПРИХ.");
    }
}

// The count line is printed whatever skipZero says. For a total of 0 the block is that single line
// with skipZero set, and the count and total lines without it.
DocumentBlock PrintDocumentFormatter::operationSums(const FsShortOperationCounters &counters,
                                                    const QString &label, bool skipZero) const
{
    QStringList lines;
    lines << tr("%1 %2\t%3").arg(countWord(), label, QString::number(counters.count()));
    if (printed(counters.totalAmount(), skipZero))
        lines << tr("СУММА %1 всего\t%2").arg(label, sum(counters.totalAmount()));
    // The split by payment form needs a total above zero, even with skipZero off. With skipZero
    // on, a total of 150.00 made of 100.00 in cash and 50.00 by card gets two split lines out of
    // the five possible.
    if (isPositive(counters.totalAmount())) {
        if (printed(counters.cash(), skipZero))
            lines << tr("СУММА %1 НАЛ.\t%2").arg(label, sum(counters.cash()));
        if (printed(counters.card(), skipZero))
            lines << tr("СУММА %1 БЕЗНАЛ.\t%2").arg(label, sum(counters.card()));
        // From here on the texts do not carry the operation's label. Only their place in this
        // block tells which operation they belong to, so the lines must stay together.
        if (printed(counters.prepay(), skipZero))
            lines << tr("СУММА ПРЕДВАРИТЕЛЬНЫХ ОПЛАТ (АВАНСОВ)\t%1").arg(sum(counters.prepay()));
        if (printed(counters.postpay(), skipZero))
            lines << tr("СУММА ПОСЛЕДУЮЩИХ ОПЛАТ (КРЕДИТОВ)\t%1").arg(sum(counters.postpay()));
        if (printed(counters.barter(), skipZero))
            lines << tr("СУММА ИНОЙ ФОРМОЙ ОПЛАТЫ\t%1").arg(sum(counters.barter()));
    }
    return DocumentBlock(lines, format(FONT, LEFT));
}

// Only a count and an amount are printed for corrections, with no split by payment form. With
// skipZero set, an amount of 0 leaves the count line alone.
DocumentBlock PrintDocumentFormatter::correctionSums(const FsCorrectionOperationCounters &counters,
                                                     const QString &label, bool skipZero) const
{
    QStringList lines;
    lines << tr("%1 %2\t%3").arg(countWord(), label, QString::number(counters.count()));
    if (printed(counters.amount(), skipZero))
        lines << tr("СУММА %1 всего\t%2").arg(label, sum(counters.amount()));
    return DocumentBlock(lines, format(FONT, LEFT));
}

DocumentBlocks PrintDocumentFormatter::operationCounters(const FsOperationCounters &counters,
                                                         const QString &label, bool skipZero) const
{
    DocumentBlocks blocks{operationSums(counters, label, skipZero)};
    // A total of exactly zero ends the section here with skipZero off as well, so no run of zero
    // VAT lines follows it.
    if (counters.totalAmount().value() == 0)
        return blocks;
    // The table holds plain character pointers: QT_TR_NOOP only marks the texts for translation,
    // and tr looks them up in the loop below. In each text %1 takes the operation label and %2 the
    // sum.
    const struct
    {
        const char *text;
        const FixNumber &value;
    } vats[] = {
        {QT_TR_NOOP("СУММА НДС 20% %1\t%2"), counters.vat20()},
        {QT_TR_NOOP("СУММА НДС 10% %1\t%2"), counters.vat10()},
        {QT_TR_NOOP("СУМ. НДС РАСЧ. 20/120 %1\t%2"), counters.vat20_120()},
        {QT_TR_NOOP("СУМ. НДС РАСЧ. 10/110 %1\t%2"), counters.vat10_110()},
        {QT_TR_NOOP("ОБОРОТ С НДС 0% %1\t%2"), counters.vat0()},
        {QT_TR_NOOP("ОБОРОТ БЕЗ НДС %1\t%2"), counters.vatNone()},
    };
    QStringList lines;
    for (const auto &vat : vats) {
        if (printed(vat.value, skipZero))
            lines << tr(vat.text).arg(label, sum(vat.value));
    }
    // With skipZero set all six sums may have been dropped; no empty block is added then.
    if (!lines.isEmpty())
        blocks.append(DocumentBlock(lines, format(FONT, LEFT)));
    return blocks;
}

DocumentBlocks PrintDocumentFormatter::shortCounters(const FsShortCounters &counters, bool skipZero,
                                                     const QString &trailing) const
{
    // The title by the record's type: "НЕПЕРЕДАНО", "ЧЕКИ (БСО) КОРРЕКЦИИ" or an empty line.
    DocumentBlocks blocks{DocumentBlock(
        QStringList{counters.typeName(), QStringLiteral("ЧЕКОВ(БСО)\t%1").arg(counters.count())},
        format(FONT, CENTER))};
    // A kind with a count of 0 is left out whether or not skipZero is set. The flag acts only
    // inside the kinds that are printed.
    for (int operation : OPERATIONS) {
        const FsShortOperationCounters &sums = operationOf(counters, operation);
        if (sums.count() != 0)
            blocks.append(operationSums(sums, operationLabel(operation), skipZero));
    }
    // The caller's closing line, centred like the title. totalCounters passes an empty text and so
    // gets no such block.
    if (!trailing.isEmpty())
        blocks.append(DocumentBlock(trailing, format(FONT, CENTER)));
    return blocks;
}

DocumentBlocks PrintDocumentFormatter::correctionCounters(const FsCorrectionCounters &counters,
                                                          bool skipZero) const
{
    // The title is fixed here, whereas shortCounters takes it from the record.
    DocumentBlocks blocks{
        DocumentBlock(QStringList{QStringLiteral("ЧЕКИ (БСО) КОРРЕКЦИИ"),
                                  QStringLiteral("ЧЕКОВ(БСО)\t%1").arg(counters.count())},
                      format(FONT, CENTER))};
    for (int operation : OPERATIONS) {
        const FsCorrectionOperationCounters &pair = operationOf(counters, operation);
        if (pair.count() != 0)
            blocks.append(correctionSums(pair, operationLabel(operation), skipZero));
    }
    return blocks;
}

// The title, the document count and the four operation kinds that both totals records carry.
template<typename Counters>
DocumentBlocks PrintDocumentFormatter::totalsBlocks(const Counters &counters, bool skipZero) const
{
    DocumentBlocks blocks{
        DocumentBlock(FsCounters::typeTitle(counters.type()), format(FONT, CENTER)),
        DocumentBlock(tr("%1\t%2").arg(totalWord(), QString::number(counters.count())),
                      format(FONT, LEFT))};
    // No kind is skipped here: one without documents still gets its count line with 0, unlike in
    // the short and correction sections.
    for (int operation : OPERATIONS)
        blocks.append(operationCounters(operationOf(counters, operation), operationLabel(operation),
                                        skipZero));
    return blocks;
}

// The corrections of this record are short counters, so they are printed with the split by payment
// form; counters prints only count and amount for them.
DocumentBlocks PrintDocumentFormatter::totalCounters(const FsTotalCounters &counters,
                                                     bool skipZero) const
{
    // totalsBlocks is a template whose body stands in this source file alone, so the methods that
    // instantiate it have to stay in this file as well.
    DocumentBlocks blocks = totalsBlocks(counters, skipZero);
    blocks.append(shortCounters(counters.corrections(), skipZero, QString()));
    return blocks;
}

DocumentBlocks PrintDocumentFormatter::counters(const FsCounters &counters, bool skipZero) const
{
    DocumentBlocks blocks = totalsBlocks(counters, skipZero);
    blocks.append(correctionCounters(counters.corrections(), skipZero));
    return blocks;
}

DocumentBlocks PrintDocumentFormatter::documentHeader(const BaseWorkDoc &doc) const
{
    DocumentBlocks blocks = bbcodeBlocks(doc.header());
    // Owner, tax number and address keep their lines even when empty; only the place is left out.
    QStringList lines{doc.ownerName(), tr("ИНН %1").arg(doc.ownerInn()), doc.address()};
    if (!doc.place().isEmpty())
        lines << tr("МЕСТО РАСЧЕТОВ %1").arg(doc.place());
    lines << doc.printTitle();
    blocks.append(DocumentBlock(lines, format(FONT, CENTER)));
    return blocks;
}

DocumentBlocks PrintDocumentFormatter::documentFooter(const BaseWorkDoc &doc) const
{
    DocumentBlocks blocks{
        DocumentBlock(QStringList{QStringLiteral("РН ККТ\t%1").arg(doc.regNumber()),
                                  QStringLiteral("ФД %1\tФН %2")
                                      .arg(QString::number(doc.docNumber()), doc.fsNumber())},
                      format(FONT, LEFT)),
        DocumentBlock(fiscalSignLine(doc.fiscalCode()), format(FONT, CENTER_BOLD))};
    blocks.append(bbcodeBlocks(doc.footer()));
    return blocks;
}

DocumentBlocks PrintDocumentFormatter::cashierBlocks(const QString &cashier) const
{
    if (cashier.isEmpty())
        return DocumentBlocks();
    // The prefix brings its own separator. The space keeps word and name together at the left; the
    // receipt passes a tab instead, which sends the name to the right edge.
    return DocumentBlocks{
        DocumentBlock(cashierText(cashier, QStringLiteral("КАССИР ")), format(FONT, LEFT))};
}

QString PrintDocumentFormatter::cashierText(const QString &cashier, const QString &prefix)
{
    // The search ignores case and finds the word anywhere: "Старший кассир" stays as it is, while
    // "Смена 2" becomes "КАССИР Смена 2".
    const bool named = cashier.toLower().contains(QStringLiteral("кассир"));
    // Both parts go in through one arg call, so a "%1" or "%2" inside the cashier's text is not
    // taken for a place marker.
    return tr("%1%2").arg(named ? QString() : prefix, cashier);
}

DocumentBlocks PrintDocumentFormatter::bbcodeBlocks(const QString &text) const
{
    if (text.isEmpty())
        return DocumentBlocks();
    // The user's own text never stops a document: one that cannot be laid out is left out of
    // the printout, which is made, archived and answered without it.
    try {
        BbCodeParser parser;
        parser.setImagesPath(AppDirectories().imagesPath());
        parser.parse(text);
        return parser.blocks();
    } catch (const std::exception &error) {
        // Blocks laid out before the exception are lost with the parser, so a text is printed
        // whole or not at all. Only exceptions derived from std::exception are caught here.
        qWarning().noquote() << "Print markup not laid out, printed without it:" << error.what();
    }
    return DocumentBlocks();
}

QString PrintDocumentFormatter::fiscalSignLine(quint32 fiscalCode)
{
    // Width 10, base 10, filled with zeros: 123456789 gives "ФП 0123456789". The largest quint32,
    // 4294967295, has ten digits, so the width is never exceeded.
    return QStringLiteral("ФП %1").arg(fiscalCode, 10, 10, QLatin1Char('0'));
}

QString PrintDocumentFormatter::dateTimeText(const QDateTime &dt)
{
    // Without an AM/PM mark in the pattern, hh counts from 00 to 23. An invalid date and time
    // gives an empty text.
    return dt.toString(QStringLiteral("dd.MM.yyyy hh:mm"));
}
