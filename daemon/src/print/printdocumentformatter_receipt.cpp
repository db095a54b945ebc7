/*
 * Lays out receipts and correction receipts with their items. The receipt method works from top to
 * bottom: header, cashier, a block of details, one block per item, the total, a block of payments
 * and VAT, the QR code and the footer. An item with a label check result gets the layout of
 * receiptOperation, any other that of simpleReceiptOperation; both take the item's first and last
 * lines from the same helpers, so a change there reaches both. Most optional values simply have no
 * line when they are not set.
 */
#include "print/printdocumentformatter.h"

#include "data/fdfnames.h"
#include "data/receiptoperation.h"
#include "data/simplereceiptoperation.h"
#include "data/tax.h"
#include "docs/receiptdoc.h"

#include <QDebug>

namespace {
constexpr int FONT = PrintDocumentFormatter::FONT_MIDDLE;
// EFlags offers bold only together with centring, so the left-aligned bold of the total line is
// put together from the PrintFormat bits.
constexpr int TOTAL_FLAGS = PrintFormat::AlignLeft | PrintFormat::Bold;
// The same number as the "АВАНС" case of paymentMethodText; the two must stay in step.
constexpr quint8 PAYMENT_ADVANCE = 3;
constexpr quint8 LABELS_NOT_ALL_VALID = 1;
constexpr quint8 TAX_LAST = fdf::TaxPatent;

QString sum(const FixNumber &number)
{
    return number.toString(QLatin1Char('.'), QChar());
}

PrintFormat textFormat()
{
    return PrintDocumentFormatter::format(FONT, PrintDocumentFormatter::LEFT);
}

QString paymentMethodText(fdf::ItemPaymentType type)
{
    // A value outside 1 to 7 gives an empty text; itemHead then prints the subject with nothing to
    // the right of the tab.
    switch (static_cast<quint8>(type)) {
    case 1:
        return QStringLiteral("ПРЕДОПЛАТА 100%");
    case 2:
        return QStringLiteral("ПРЕДОПЛАТА");
    case 3:
        return QStringLiteral("АВАНС");
    case 4:
        return QStringLiteral("ПОЛНЫЙ РАСЧЕТ");
    case 5:
        return QStringLiteral("ЧАСТИЧНЫЙ РАСЧЕТ И КРЕДИТ");
    case 6:
        return QStringLiteral("ПЕРЕДАЧА В КРЕДИТ");
    case 7:
        return QStringLiteral("ОПЛАТА КРЕДИТА");
    default:
        return QString();
    }
}

QString vatRateText(fdf::VatRate rate)
{
    // Only the rate without VAT is worded here; the others use the name that Vat gives them.
    if (rate == fdf::VatRate::NoVat)
        return QStringLiteral("БЕЗ НДС");
    return Vat(rate).name();
}

QString paymentAttrText(quint8 attr)
{
    switch (attr) {
    case 1:
        return QStringLiteral("ПРИХОД");
    case 2:
        return QStringLiteral("ВОЗВРАТ ПРИХОДА");
    case 3:
        return QStringLiteral("РАСХОД");
    case 4:
        return QStringLiteral("ВОЗВРАТ РАСХОДА");
    default:
        return QString();
    }
}

// The name of the receipt's one tax system; empty for none, several or an unknown one.
QString taxText(quint8 tax)
{
    // Clearing the lowest set bit leaves zero only when there was one bit: 4 & 3 is 0, so 4
    // passes, while 5 & 4 is 4, so 5 holds several systems. Zero has to be excluded separately, as
    // it would pass too.
    const bool oneBit = tax != 0 && (tax & (tax - 1)) == 0;
    // A single bit above the last known system is refused as well, so only known ones reach the
    // name lookup.
    if (!oneBit || tax > TAX_LAST)
        return QString();
    return fdf::taxSystemNames(fdf::Taxes(tax));
}

// The subject with the payment method, then the name unless the item is an advance.
QStringList itemHead(const SimpleReceiptOperation &operation)
{
    QStringList lines{QStringLiteral("%1\t%2").arg(fdf::paymentObjectName(operation.type()),
                                                   paymentMethodText(operation.paymentType()))};
    // For an advance the subject line is followed directly by the price line.
    if (static_cast<quint8>(operation.paymentType()) != PAYMENT_ADVANCE)
        lines << operation.name();
    return lines;
}

// "<price>x<quantity> <unit>\t=<cost>".
QString priceLine(const SimpleReceiptOperation &operation, const QString &unitName)
{
    // The tab stands before the equals sign, so the cost goes to the right edge and the
    // calculation stays at the left.
    return QStringLiteral("%1x%2 %3\t=%4")
        .arg(sum(operation.price()), sum(operation.quantity()), unitName, sum(operation.cost()));
}

// The VAT, the additional requisite, the excise and the origin.
QStringList itemTail(const SimpleReceiptOperation &operation)
{
    QStringList lines{
        QStringLiteral("%1\t%2").arg(vatRateText(operation.vatRate()), operation.costVatText())};
    if (!operation.additionalParam().isEmpty())
        lines << operation.additionalParam();
    // Being set is what counts, not the value: an excise of 0 is still printed.
    if (const std::optional<FixNumber> excise = operation.exciseTax())
        lines << QStringLiteral("АКЦИЗ\t%1").arg(sum(*excise));
    // The two lines come as a pair. A country code without a declaration number, or the reverse,
    // prints neither.
    if (!operation.countryCode().isEmpty() && !operation.declarationNumber().isEmpty())
        lines << QStringLiteral("КОД СТРАНЫ\t%1").arg(operation.countryCode())
              << QStringLiteral("ДЕКЛАРАЦИЯ\t%1").arg(operation.declarationNumber());
    return lines;
}
} // namespace

DocumentBlocks
PrintDocumentFormatter::simpleReceiptOperation(const SimpleReceiptOperation &operation) const
{
    QStringList lines = itemHead(operation);
    lines << priceLine(operation, fdf::itemUnitName(operation.unit()));
    lines << itemTail(operation);
    return DocumentBlocks{DocumentBlock(lines, textFormat())};
}

DocumentBlocks PrintDocumentFormatter::receiptOperation(const ReceiptOperation &operation) const
{
    // Without a check result there is no mark to show, and the item is printed like an unmarked
    // one.
    if (!operation.hasLabelCheckResult())
        return simpleReceiptOperation(operation);

    QStringList lines = itemHead(operation);
    const QString mark =
        fdf::labelCheckMark(static_cast<quint32>(operation.checkLabelFlags().toInt()));
    const bool hasMark = !mark.trimmed().isEmpty();
    QString markText = mark;
    qWarning().noquote() << "label mark" << mark;
    if (hasMark) {
        qWarning().noquote() << "mark text" << markText;
        // The control code only ever follows a mark, after a space. When the mark is blank this
        // step is not reached and the code is not printed.
        if (!operation.controlCode().trimmed().isEmpty())
            markText += QLatin1Char(' ') + operation.controlCode();
        qWarning().noquote() << "mark text with crc" << markText;
    }

    const std::optional<QuantityFraction> fraction = operation.fraction();
    // The fraction must be both present and valid; otherwise the item falls back to its own unit
    // and the mark gets a line to itself.
    if (fraction && fraction->isValid()) {
        // The unit is fixed to pieces here, since the fraction line below tells the part of the
        // pack.
        lines << priceLine(operation, QStringLiteral("шт."));
        const QString numerator = QString::number(fraction->nominator());
        const QString denominator = QString::number(fraction->denominator());
        // With a mark, 1 of 3 gives "ДРОБЬ 1/3" at the left and the mark at the right. Without one
        // the right side is free, and 1/3 itself is printed there.
        lines << (hasMark ? QStringLiteral("ДРОБЬ %1/%2\t%3").arg(numerator, denominator, markText)
                          : QStringLiteral("ДРОБЬ\t%1/%2").arg(numerator, denominator));
    } else {
        lines << priceLine(operation, fdf::itemUnitName(operation.unit()));
        if (hasMark)
            lines << QStringLiteral("\t%1").arg(markText);
    }
    lines << itemTail(operation);
    return DocumentBlocks{DocumentBlock(lines, textFormat())};
}

TextPrinterDocument PrintDocumentFormatter::receipt(const BaseReceiptDoc *doc, bool brief) const
{
    if (!doc)
        return TextPrinterDocument();
    DocumentBlocks blocks = documentHeader(*doc);
    // The tab belongs to the prefix. A text that already names the cashier gets neither, so it
    // stays whole at the left.
    if (!doc->cashier().isEmpty())
        blocks.append(
            DocumentBlock(cashierText(doc->cashier(), QStringLiteral("КАССИР\t")), textFormat()));

    QStringList lines{QStringLiteral("ЧЕК %1\t%2")
                          .arg(QString::number(doc->receiptNumber()), dateTimeText(doc->dt())),
                      QStringLiteral("%1\tСМЕНА %2")
                          .arg(paymentAttrText(doc->paymentAttr()), QString::number(doc->cycle()))};
    const QString &contact = doc->buyerPhone();
    // The contact is one field for both kinds; an "@" in it makes it an e-mail address, anything
    // else is labelled a phone number.
    if (!contact.isEmpty())
        lines << QStringLiteral("%1\t%2").arg(contact.contains(QLatin1Char('@'))
                                                  ? QStringLiteral("ЭЛ. АДР. ПОКУПАТЕЛЯ")
                                                  : QStringLiteral("ТЕЛ. ПОКУПАТЕЛЯ"),
                                              contact);
    // When buyer data is set the name line is printed even with an empty name, the address line
    // only with an address.
    if (const std::optional<BuyerInfo> buyer = doc->buyerInfo()) {
        lines << QStringLiteral("ПОКУПАТЕЛЬ\t%1").arg(buyer->name());
        if (!buyer->address().isEmpty())
            lines << QStringLiteral("АДРЕС КЛИЕНТА\t%1").arg(buyer->address());
    }
    if (!doc->boxId().isEmpty())
        lines << QStringLiteral("АВТОМАТ\t%1").arg(doc->boxId());
    // Trimming removes the space and tab left over when both parts are empty: "СНО \t" becomes
    // "СНО". With only the additional requisite set, the tab stays and keeps it at the right.
    lines
        << QStringLiteral("СНО %1\t%2").arg(taxText(doc->tax()), doc->additionalParam()).trimmed();
    lines << QStringLiteral("САЙТ ФНС\t%1").arg(doc->ftsSite());
    // The cast gives null for anything that is not a correction, so ordinary receipts go without
    // this line.
    if (const auto *correction = qobject_cast<const CorrectionDoc *>(doc))
        lines << QStringLiteral("ОСН. ДЛЯ КОРР.\t%1")
                     .arg(correction->correctionReason().date().toString(
                         QStringLiteral("dd.MM.yyyy")));
    blocks.append(DocumentBlock(lines, textFormat()));

    for (const QSharedPointer<SimpleReceiptOperation> &operation : doc->operations()) {
        if (!operation)
            continue;
        // The list holds items by their base type, and the cast finds the marked ones. It needs no
        // look at the check result, as receiptOperation makes that choice itself.
        if (const auto *marked = dynamic_cast<const ReceiptOperation *>(operation.data()))
            blocks.append(receiptOperation(*marked));
        else
            blocks.append(simpleReceiptOperation(*operation));
    }

    blocks.append(DocumentBlock(QStringLiteral("ИТОГ\t%1").arg(sum(doc->amount())),
                                format(FONT_LARGE, TOTAL_FLAGS)));

    lines.clear();
    const BaseReceiptDoc::Sum change = doc->change();
    // The cash received is worked out, not stored: cash of 500.00 with change of 120.00 is printed
    // as 620.00 received. Without change above zero both lines are left out.
    if (change && change->value() > 0) {
        lines << QStringLiteral("ПОЛУЧЕНО НАЛ.\t%1")
                     .arg(sum(doc->cash().value_or(FixNumber(100, 0)) + *change))
              << QStringLiteral("СДАЧА\t%1").arg(sum(*change));
    }
    const std::pair<const char *, BaseReceiptDoc::Sum> sums[] = {
        {"НАЛ.\t%1", doc->cash()},
        {"БЕЗНАЛ.\t%1", doc->card()},
        {"ПРЕДВАРИТЕЛЬНАЯ ОПЛАТА (АВАНС)\t%1", doc->prepay()},
        {"ПОСЛЕДУЮЩАЯ ОПЛАТА (КРЕДИТ)\t%1", doc->postpay()},
        {"ИНАЯ ФОРМА ОПЛАТЫ\t%1", doc->barter()},
        {"СУММА НДС 20%\t%1", doc->vat20()},
        {"СУММА НДС 10%\t%1", doc->vat10()},
        {"СУММА НДС 20/120\t%1", doc->vat20_120()},
        {"СУММА НДС 10/110\t%1", doc->vat10_110()},
        {"СУММА НДС 0%\t%1", doc->vat0()},
        {"СУММА БЕЗ НДС \t%1", doc->vatNone()},
    };
    // A sum that is set is printed even when it is 0, and only an unset one is left out. This
    // differs from the skipZero rule of the counter sections.
    for (const auto &entry : sums) {
        if (entry.second)
            lines << QString::fromUtf8(entry.first).arg(sum(*entry.second));
    }
    // The leading tab leaves the label side empty and puts the sign at the right edge.
    if (doc->labelsCheckResult() == LABELS_NOT_ALL_VALID)
        lines << QStringLiteral("\tКМ?");
    if (const std::optional<ReceiptAdditionalUserParam> param = doc->userParam())
        lines << param->name() << param->value();
    blocks.append(DocumentBlock(lines, textFormat()));

    // brief drops only this block; the footer with the fiscal sign is printed either way.
    if (!brief) {
        const PrintFormat codeFormat = format(FONT, CENTER);
        DocumentBlock qrCode(codeFormat);
        qrCode.setQrCodeData(doc->qrCodeText().toUtf8());
        blocks.append(qrCode);
    }
    blocks.append(documentFooter(*doc));
    return TextPrinterDocument(blocks);
}
