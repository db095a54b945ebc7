/*
 * Builds two printouts of a cash register registration: a preview made from a request and the
 * device's current status, and the report of a finished registration document. Both take their
 * opening blocks from regBlocks(), which collects the lines of the small helpers and gives each
 * group its alignment, and then add a block of versions and numbers. The preview fills that block
 * from the status and a fixed format version, the report from the document. The finished list goes
 * to TextPrinterDocument, which keeps the order but may join neighbouring blocks.
 */
#include "print/printdocumentformatter.h"

#include "data/cashboxstatus.h"
#include "data/coreregdata.h"
#include "data/fdfnames.h"
#include "data/incomingreg.h"
#include "docs/baseregdoc.h"
#include "docs/reregdoc.h"

namespace {
constexpr int FONT = PrintDocumentFormatter::FONT_MIDDLE;
// The preview uses this one value both for the register's format and for the document format;
// regReport() takes the two from the document instead.
const QString FFD_12 = QStringLiteral("1.2");

PrintFormat regFormat(int flags)
{
    return PrintDocumentFormatter::format(FONT, flags);
}

// Owner, INN, address, place and cashier of a registration, before the title.
QStringList ownerLines(const IncomingReg &reg)
{
    // Name, INN and address are listed even when empty; only the place and the cashier are left
    // out when there is no text for them.
    QStringList lines{reg.ownerName(), PrintDocumentFormatter::tr("ИНН %1").arg(reg.ownerInn()),
                      reg.address()};
    if (!reg.place().isEmpty())
        lines << PrintDocumentFormatter::tr("МЕСТО РАСЧЕТОВ %1").arg(reg.place());
    if (!reg.cashier().isEmpty())
        lines << PrintDocumentFormatter::cashierText(reg.cashier(), QStringLiteral("КАССИР "));
    return lines;
}

// The date-time, then the modes the registration asks for.
QStringList modeLines(const IncomingReg &reg, const QString &dateTime)
{
    QStringList lines{dateTime};
    if (reg.getAutoMode())
        lines << PrintDocumentFormatter::tr("АВТ.РЕЖ");
    if (reg.getOfflineMode())
        lines << PrintDocumentFormatter::tr("АВТОНОМНО");
    if (reg.getEncriptionMode())
        lines << PrintDocumentFormatter::tr("ШФД");
    return lines;
}

// The operator's lines (not offline), the automatic device and the tax systems.
QStringList ofdLines(const IncomingReg &reg)
{
    QStringList lines;
    // In offline mode none of these four lines appears, so without an automatic device number and
    // with a tax value of 0 the list stays empty, and regBlocks() still makes a block from it.
    if (!reg.getOfflineMode())
        lines << PrintDocumentFormatter::tr("ИНН ОФД\t%1").arg(reg.ofdInn())
              << PrintDocumentFormatter::tr("ОФД\t%1").arg(reg.ofdName())
              << PrintDocumentFormatter::tr("САЙТ ФНС\t%1").arg(reg.ftsSite())
              << PrintDocumentFormatter::tr("ЭЛ.АДР.ОТПРАВИТЕЛЯ\t%1").arg(reg.email());
    if (reg.getAutoMode() && !reg.boxId().isEmpty())
        lines << PrintDocumentFormatter::tr("АВТОМАТ\t%1").arg(reg.boxId());
    if (reg.taxes() != 0)
        lines << PrintDocumentFormatter::tr("СНО\t%1").arg(
            fdf::taxSystemNames(fdf::Taxes(static_cast<int>(reg.taxes()))));
    return lines;
}

// Blocks 1 to 5 of both registration printouts: the title ends the centred head, then the
// modes, the operator and tax lines, the conditions of use and the re-registration reasons.
DocumentBlocks regBlocks(const IncomingReg &reg, const QStringList &titleLines,
                         const QString &dateTime)
{
    DocumentBlocks blocks{
        DocumentBlock(ownerLines(reg) + titleLines, regFormat(PrintDocumentFormatter::CENTER)),
        DocumentBlock(modeLines(reg, dateTime), regFormat(PrintDocumentFormatter::RIGHT)),
        DocumentBlock(ofdLines(reg), regFormat(PrintDocumentFormatter::LEFT))};
    // Conditions without a printable name still give their (empty) block.
    if (reg.extFlags().toInt() != 0)
        blocks.append(DocumentBlock(fdf::regUsageNames(reg.extFlags().toInt()),
                                    regFormat(PrintDocumentFormatter::RIGHT)));
    // The reasons are listed for a re-registration only, even when their value is 0; the label
    // then stands with whatever flagNumbers() gives for 0.
    if (!reg.isRegistration())
        blocks.append(DocumentBlock(
            QStringLiteral("ИЗМ. СВЕД. О ККТ\t%1").arg(fdf::flagNumbers(reg.reasons().toInt())),
            regFormat(PrintDocumentFormatter::RIGHT)));
    return blocks;
}
} // namespace

TextPrinterDocument PrintDocumentFormatter::regReportPreprint(const IncomingReg &reg,
                                                              const CashboxStatus &status) const
{
    const FsFullStatus fs = status.fs();
    const ModelData model = status.modelData();
    // Both conditions are needed for the first title: a registration request on a storage that is
    // already fiscalized gets the re-registration title.
    const QString title =
        reg.isRegistration() && !fs.isFiscalized() ? tr("Отчет о рег.") : tr("Отчет о перерег.");
    DocumentBlocks blocks =
        regBlocks(reg, QStringList{title, QStringLiteral("(Предварительная печать)")},
                  dateTimeText(QDateTime::currentDateTime()));
    // The next document's number wraps as the storage's 32-bit counter does.
    const quint32 nextFd = fs.status().lastFd() + 1u;
    // After last document 41 the final line shows 42. Its two values go through one arg() call,
    // which replaces both markers in a single pass, so a percent sign inside the serial is not
    // taken for a marker.
    blocks.append(DocumentBlock(
        QStringList{QStringLiteral("ФФД ККТ\t%1").arg(FFD_12),
                    QStringLiteral("ФФД ФН\t%1").arg(CoreRegData::ffdText(fs.supportedFfd())),
                    QStringLiteral("Номер версии формата ФД\t%1").arg(FFD_12),
                    QStringLiteral("ВЕР.ККТ\t%1").arg(model.version()),
                    QStringLiteral("РН ККТ\t%1").arg(reg.regNumber()),
                    QStringLiteral("ЗН ККТ\t%1").arg(model.serial()),
                    QStringLiteral("ФД %1\tФН %2").arg(QString::number(nextFd), fs.serial())},
        regFormat(RIGHT)));
    return TextPrinterDocument(blocks);
}

TextPrinterDocument PrintDocumentFormatter::regReport(const BaseRegDoc *doc) const
{
    if (!doc)
        return TextPrinterDocument();
    const CoreRegData reg = doc->coreRegData();
    DocumentBlocks blocks = regBlocks(reg, QStringList{doc->printTitle()}, dateTimeText(doc->dt()));
    // Only a re-registration carries counters; their wording follows this formatter's data.
    const auto *reRegistration = qobject_cast<const ReRegDoc *>(doc);
    // Both tests count: the cast gives null for a document of another class, and the data itself
    // must also say that this is no first registration. The false argument keeps zero sums in the
    // printout.
    if (reRegistration && !reg.isRegistration())
        blocks.append(totalCounters(reRegistration->fsCounters(), false));
    blocks.append(DocumentBlock(
        QStringList{
            QStringLiteral("ФФД ККТ\t%1").arg(CoreRegData::ffdText(reg.cashboxFfd())),
            QStringLiteral("ФФД ФН\t%1").arg(CoreRegData::ffdText(reg.fsFfd())),
            QStringLiteral("Номер версии формата ФД\t%1").arg(CoreRegData::ffdText(reg.ffd())),
            QStringLiteral("ВЕР.ККТ\t%1").arg(reg.registeredWithVersion()),
            QStringLiteral("РН ККТ\t%1").arg(reg.regNumber()),
            QStringLiteral("ЗН ККТ\t%1").arg(reg.serial()),
            QStringLiteral("РЕСУРС КЛЮЧЕЙ\t%1").arg(reg.keysResource()),
            QStringLiteral("ФД %1\tФН %2").arg(QString::number(doc->docNumber()), doc->fsNumber())},
        regFormat(RIGHT)));
    blocks.append(DocumentBlock(fiscalSignLine(doc->fiscalCode()), regFormat(CENTER_BOLD)));
    return TextPrinterDocument(blocks);
}
