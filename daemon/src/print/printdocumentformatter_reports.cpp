/*
 * Builds the printouts of the fiscal reports and picks the right one for a given document.
 * formatDocument() reads the numeric type, checks the object's class and hands it to the matching
 * method; xreport() has its own entry and is not reached through that choice. Each report method
 * collects its blocks from top to bottom and turns them into a TextPrinterDocument at the end. The
 * document reports stand between documentHeader() and documentFooter(), while the X report brings
 * its own header and footer texts.
 */
#include "print/printdocumentformatter.h"

#include "data/coreregdata.h"
#include "data/fdfnames.h"
#include "docs/baseregdoc.h"
#include "docs/calcreportdoc.h"
#include "docs/cycleclosedoc.h"
#include "docs/cycleopendoc.h"
#include "docs/fsclosedoc.h"
#include "docs/receiptdoc.h"
#include "docs/xreport.h"

namespace {
constexpr int FONT = PrintDocumentFormatter::FONT_MIDDLE;
// A row of 24 dashes, which calcReport() hands to shortCounters() together with the unsent
// counters.
const QString NOT_SENT_END(24, QLatin1Char('-'));

// Bits of the shift-close report's check flags.
constexpr quint32 LABELS_INCORRECT_RESPONSE = 0x02;
constexpr quint32 LABELS_INCORRECT_TICKET = 0x04;
// The label flags and the notification flags are two separate words that reuse the same bits: 0x02
// stands for a wrong reply in one and a wrong notification in the other, so a mask must be tested
// only against its own word.
constexpr quint32 NOTIFICATIONS_INCORRECT_REQUEST = 0x01;
constexpr quint32 NOTIFICATIONS_INCORRECT_NOTIFICATION = 0x02;

// An invalid date gives an empty string, which would leave a label without a value.
QString dateText(const QDate &date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

// "СМЕНА <number>\t<date-time>".
QString shiftLine(const BaseWorkDoc &doc)
{
    return QStringLiteral("СМЕНА %1\t%2")
        .arg(QString::number(doc.cycle()), PrintDocumentFormatter::dateTimeText(doc.dt()));
}

PrintFormat textFormat(int flags)
{
    return PrintDocumentFormatter::format(FONT, flags);
}

// The storage's warnings, one per line, right-aligned; nothing without a warning.
DocumentBlocks warningBlocks(quint32 warnings)
{
    const QStringList names = fdf::fsWarningNames(static_cast<int>(warnings));
    // Returning an empty list, rather than a list with an empty block, makes the caller's append()
    // add nothing at all.
    if (names.isEmpty())
        return DocumentBlocks();
    return DocumentBlocks{DocumentBlock(names, textFormat(PrintDocumentFormatter::RIGHT))};
}
} // namespace

TextPrinterDocument PrintDocumentFormatter::calcReport(const CalcReportDoc &doc,
                                                       bool skipZero) const
{
    DocumentBlocks blocks = documentHeader(doc);
    // With shift number 0 the shift line is left out and the date-time stands alone on the right.
    if (doc.cycle() == 0)
        blocks.append(DocumentBlock(dateTimeText(doc.dt()), textFormat(RIGHT)));
    else
        blocks.append(DocumentBlock(shiftLine(doc), textFormat(LEFT)));

    if (doc.offlineMode()) {
        blocks.append(DocumentBlock(tr("АВТОНОМНО"), textFormat(RIGHT)));
    } else {
        // The count and the first number are printed even when nothing is unsent. The date is
        // added only for a nonzero count, because without an unsent document there is no date to
        // show.
        QStringList lines{
            QStringLiteral("НЕПЕРЕДАННЫХ ФД\t%1").arg(doc.notSendedDocs()),
            QStringLiteral("ПЕРВЫЙ НЕПЕРЕДАННЫЙ ФД\t%1").arg(doc.firstNotSendedDoc())};
        if (doc.notSendedDocs() != 0)
            lines
                << QStringLiteral("ФД НЕ ПЕРЕДАНЫ С\t%1").arg(dateText(doc.firstNotSendedDocDt()));
        blocks.append(DocumentBlock(lines, textFormat(LEFT)));
    }

    QStringList lines{QStringLiteral("РЕСУРС КЛЮЧЕЙ\t%1").arg(doc.keysResource())};
    if (doc.notSendedNotifications() != 0)
        lines << QStringLiteral("НЕПЕРЕДАНО УВЕДОМЛЕНИЙ\t%1").arg(doc.notSendedNotifications());
    blocks.append(DocumentBlock(lines, textFormat(LEFT)));

    blocks.append(totalCounters(doc.fsCounters(), skipZero));
    blocks.append(shortCounters(doc.notSendedCounters(), skipZero, NOT_SENT_END));
    blocks.append(documentFooter(doc));
    return TextPrinterDocument(blocks);
}

TextPrinterDocument PrintDocumentFormatter::cycleOpen(const CycleOpenDoc &doc) const
{
    DocumentBlocks blocks = documentHeader(doc);
    blocks.append(cashierBlocks(doc.cashier()));
    blocks.append(DocumentBlock(shiftLine(doc), textFormat(LEFT)));
    blocks.append(warningBlocks(doc.warnings()));

    QStringList lines;
    // Trimming comes before the test so that a text of blanks alone adds no line. Any notices
    // share a block with the version line, which is added in every case, so the block can not be
    // empty.
    const QString notices = fdf::ofdNoticeNames(doc.ofdWarnings()).trimmed();
    if (!notices.isEmpty())
        lines << notices;
    lines << QStringLiteral("ВЕР. ККТ %1\tФФД ККТ %2")
                 .arg(doc.cashboxVersion(), CoreRegData::ffdText(doc.cashboxFfd()));
    blocks.append(DocumentBlock(lines, textFormat(LEFT)));

    blocks.append(documentFooter(doc));
    return TextPrinterDocument(blocks);
}

TextPrinterDocument PrintDocumentFormatter::cycleClose(const CycleCloseDoc &doc,
                                                       bool skipZero) const
{
    DocumentBlocks blocks = documentHeader(doc);
    blocks.append(cashierBlocks(doc.cashier()));
    blocks.append(DocumentBlock(shiftLine(doc), textFormat(LEFT)));

    // The word for receipts depends on this formatter's isBso(), not on the document, so
    // formatters with different data can word the same document differently.
    QStringList lines{QStringLiteral("ФД ЗА СМЕНУ\t%1").arg(doc.documentsCount()),
                      QStringLiteral("%1\t%2").arg(shiftReceiptsWord(isBso()),
                                                   QString::number(doc.receiptsCount())),
                      QStringLiteral("РЕСУРС КЛЮЧЕЙ\t%1").arg(doc.keysResource()),
                      QStringLiteral("НЕПЕРЕДАННЫХ ФД\t%1").arg(doc.notSendedDocs())};
    if (doc.notSendedDocs() != 0)
        lines << QStringLiteral("ФД НЕ ПЕРЕДАНЫ С\t%1").arg(dateText(doc.firstNotSendedDocDt()));
    if (doc.notSendedNotifications() != 0)
        lines << QStringLiteral("НЕПЕРЕДАНО УВЕДОМЛЕНИЙ\t%1").arg(doc.notSendedNotifications());
    blocks.append(DocumentBlock(lines, textFormat(LEFT)));

    blocks.append(totalCounters(doc.fsCounters(), skipZero));
    blocks.append(totalCounters(doc.cycleCounters(), skipZero));

    // The list is reused for the right-aligned notes. warningBlocks() is not enough here, because
    // the check flags below add their lines to the same block, and that block is needed even if
    // the storage itself has no warning.
    lines = fdf::fsWarningNames(static_cast<int>(doc.warnings()));
    // The bits are tested one by one, so several lines can appear: a value of 0x06 has both 0x02
    // and 0x04 set and gives the reply line as well as the ticket line.
    if (doc.incorrectLabelsFlags() & LABELS_INCORRECT_RESPONSE)
        lines << QStringLiteral("ПОЛУЧЕН ОТВЕТ О НЕКОРРЕКТНОМ КМ");
    if (doc.incorrectLabelsFlags() & LABELS_INCORRECT_TICKET)
        lines << QStringLiteral("ПОЛУЧЕНА КВИТАНЦИЯ О НЕКОРРЕКТНОМ КМ");
    if (doc.incorrectNotificationsFlags() & NOTIFICATIONS_INCORRECT_REQUEST)
        lines << QStringLiteral("НЕКОРРЕКТНЫЙ ЗАПРОС");
    if (doc.incorrectNotificationsFlags() & NOTIFICATIONS_INCORRECT_NOTIFICATION)
        lines << QStringLiteral("НЕКОРРЕКТНОЕ УВЕДОМЛЕНИЕ");
    if (!lines.isEmpty())
        blocks.append(DocumentBlock(lines, textFormat(RIGHT)));

    const QString notices = fdf::ofdNoticeNames(doc.ofdWarnings()).trimmed();
    if (!notices.isEmpty())
        blocks.append(DocumentBlock(notices, textFormat(LEFT)));

    blocks.append(documentFooter(doc));
    return TextPrinterDocument(blocks);
}

TextPrinterDocument PrintDocumentFormatter::fsClose(const FsCloseDoc &doc) const
{
    DocumentBlocks blocks = documentHeader(doc);
    blocks.append(cashierBlocks(doc.cashier()));
    // The leading tab leaves the left column empty and puts the date-time after it.
    blocks.append(
        DocumentBlock(QStringLiteral("\t%1").arg(dateTimeText(doc.dt())), textFormat(LEFT)));
    // The closing report prints every sum, zeros included.
    blocks.append(totalCounters(doc.fsCounters(), false));
    blocks.append(documentFooter(doc));
    return TextPrinterDocument(blocks);
}

TextPrinterDocument PrintDocumentFormatter::formatDocument(const BaseDoc *doc, bool skipZero,
                                                           bool brief) const
{
    if (!doc)
        return TextPrinterDocument();
    // The type chooses the printout; the object must be of the class that the type names, so
    // that no document is read as another kind.
    switch (doc->type()) {
    // Both types use one method, which tells a first registration from a re-registration by the
    // document's own data.
    case 1:
    case 11:
        if (const auto *reg = qobject_cast<const BaseRegDoc *>(doc))
            return regReport(reg);
        break;
    case 2:
        if (const auto *open = qobject_cast<const CycleOpenDoc *>(doc))
            return cycleOpen(*open);
        break;
    case 3:
    // Four types share the receipt printout. Only here does brief have an effect; skipZero matters
    // only for types 5 and 21.
    case 4:
    case 31:
    case 41:
        if (const auto *receiptDoc = qobject_cast<const BaseReceiptDoc *>(doc))
            return receipt(receiptDoc, brief);
        break;
    case 5:
        if (const auto *close = qobject_cast<const CycleCloseDoc *>(doc))
            return cycleClose(*close, skipZero);
        break;
    case 6:
        if (const auto *fs = qobject_cast<const FsCloseDoc *>(doc))
            return fsClose(*fs);
        break;
    case 21:
        if (const auto *calc = qobject_cast<const CalcReportDoc *>(doc))
            return calcReport(*calc, skipZero);
        break;
    default:
        break;
    }
    // Reached by an unknown type and by an object whose class does not fit its type. The caller
    // gets the same empty document as for null, so it can not tell these cases apart from the
    // result.
    return TextPrinterDocument();
}

TextPrinterDocument PrintDocumentFormatter::xreport(const XReport &report, bool skipZero) const
{
    const RegData &reg = report.regData();
    const FsFullStatus &status = report.status();
    const bool shift = report.type() == XReport::TYPE_CYCLE;

    DocumentBlocks blocks = bbcodeBlocks(report.header());
    QStringList lines{reg.ownerName(), tr("ИНН %1").arg(reg.ownerInn()), report.address()};
    if (!report.place().isEmpty())
        lines << tr("МЕСТО РАСЧЕТОВ %1").arg(reg.place());
    lines << report.title() << dateTimeText(report.dt());
    blocks.append(DocumentBlock(lines, textFormat(CENTER)));
    blocks.append(cashierBlocks(report.cashier()));

    // Cash sums in the default locale's notation, unlike the counters below.
    const CashStatusData cash = report.cashStatus();
    // Kept in a variable because the line-fitting test below needs the character count of the very
    // format the block is printed with.
    const PrintFormat statisticsFormat = textFormat(LEFT);
    lines.clear();
    if (shift) {
        lines << QStringLiteral("СМЕНА %1\tОТКРЫТА %2")
                     .arg(QString::number(report.counters().cycle()),
                          dateTimeText(status.cycleOpenDt()));
        if (!status.cycleIsOpen()) {
            const QString closed =
                QStringLiteral("ЗАКРЫТА %1").arg(dateTimeText(status.cycleCloseDt()));
            // The strict comparison leaves room for the joining space. On a 44-character line, 30
            // and 13 characters make 43 and fit with the space as 44, while 30 and 14 would need
            // 45 and go to a second line. The tab counts as one character.
            if (lines.last().length() + closed.length() < statisticsFormat.charsPerLine())
                lines.last() += QLatin1Char(' ') + closed;
            else
                lines << QLatin1Char('\t') + closed;
        }
        lines << QStringLiteral("ВНЕСЕНИЙ %1\tНА СУММУ %2")
                     .arg(QString::number(cash.cycleIntroductions()),
                          cash.cycleIntroductionSumm().toString())
              << QStringLiteral("ВЫПЛАТ %1\tНА СУММУ %2")
                     .arg(QString::number(cash.cyclePayouts()), cash.cyclePayoutsSumm().toString());
    } else {
        // The same counter field that gives the shift number above is printed here as the count of
        // closed shifts.
        lines << QStringLiteral("ЗАКРЫТО СМЕН\t%1").arg(report.counters().cycle())
              << QStringLiteral("ВСЕГО ВНЕСЕНИЙ %1\tНА СУММУ %2")
                     .arg(QString::number(cash.totalIntroductions()),
                          cash.totalIntroductionSumm().toString())
              << QStringLiteral("ВСЕГО ВЫПЛАТ %1\tНА СУММУ %2")
                     .arg(QString::number(cash.totalPayouts()), cash.totalPayoutsSumm().toString());
    }
    lines << QStringLiteral("НАЛИЧНОСТЬ В КАССЕ\t%1").arg(cash.cash().toString());
    blocks.append(DocumentBlock(lines, statisticsFormat));

    const FsTransportState transport = status.transport();
    lines = QStringList{QStringLiteral("ВСЕГО ФД\t%1").arg(status.status().lastFd())};
    if (shift)
        lines << QStringLiteral("%1\t%2").arg(shiftReceiptsWord(reg.extFlags().getFosaCashbox()),
                                              QString::number(status.cycle().receipt()));
    lines << QStringLiteral("НЕПЕРЕДАННЫХ ФД\t%1").arg(transport.messagesCount());
    if (transport.messagesCount() != 0)
        lines
            << QStringLiteral("ФД НЕ ПЕРЕДАНЫ С\t%1").arg(dateText(transport.firstDocDt().date()));
    const quint16 notSentNotifications = status.notifications().notSendedCount();
    if (notSentNotifications != 0)
        lines << QStringLiteral("НЕПЕРЕДАНО УВЕДОМЛЕНИЙ\t%1").arg(notSentNotifications);
    blocks.append(DocumentBlock(lines, textFormat(LEFT)));

    blocks.append(counters(report.counters(), skipZero));
    blocks.append(warningBlocks(status.status().warnings()));
    // An empty block, which stays apart from its neighbours.
    blocks.append(DocumentBlock(QStringList(), textFormat(LEFT)));
    blocks.append(DocumentBlock(QStringList{QStringLiteral("РН ККТ\t%1").arg(reg.regNumber()),
                                            QStringLiteral("ФН\t%1").arg(status.status().serial())},
                                textFormat(LEFT)));
    blocks.append(bbcodeBlocks(report.footer()));
    return TextPrinterDocument(blocks);
}
