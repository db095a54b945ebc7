/*
 * Turns raw document bytes from the fiscal storage into typed documents, which can then be printed
 * or written out as maps. Two static factories choose the class, by the type byte or by the data
 * size, let its parseFsData decode the layout, and fill the common fields only after the decoding
 * succeeds; otherwise they return null. Printing takes title and body blocks from virtual methods
 * and passes them to assemble, which adds the fiscal sign and the operator's receipt. The map
 * methods start from the base map and each level adds its own keys, in an internal and an external
 * form.
 */
#include "fs/fsarchivereportbase.h"

#include "data/fdfnames.h"
#include "data/registrationflags1290.h"
#include "data/regreasons.h"
#include "fs/archivelayout.h"
#include "fs/archivemaps.h"
#include "utils/formatutils.h"
#include "utils/loghelpers.h"

#include <QDebug>

namespace {

// With no AM/PM mark in the pattern, hh counts 24 hours. The two-digit year is for the document's
// own date line; the full year is for receipt dates and for the first unsent document.
const char *const SHORT_DT_FORMAT = "dd.MM.yy hh:mm";
const char *const FULL_DT_FORMAT = "dd.MM.yyyy hh:mm";

constexpr quint8 FFD_12 = archivelayout::FFD_12;

// Bits of the registration's mode byte, tested one by one, so they combine: 0x05 means encryption
// and automatic mode together.
constexpr quint8 MODE_ENCRYPTION = 0x01;
constexpr quint8 MODE_OFFLINE = 0x02;
constexpr quint8 MODE_AUTOMATIC = 0x04;

// The documents keep mode and extended flags as two raw bytes; joining them into one set lets the
// usage names be produced by a single call.
RegistrationFlags1290 usageFlags(quint8 mode, quint8 extFlags)
{
    RegistrationFlags1290 flags;
    flags.setFlags(fs::RegFlags::fromInt(mode), fs::ExtRegFlags::fromInt(extFlags));
    return flags;
}

} // namespace

// ---- FsArchiveReportBase

FsArchiveReportBase::FsArchiveReportBase() = default;

FsArchiveReportBase::~FsArchiveReportBase() = default;

// Zero stands for a kind that has no shift number, so callers can ask any document without knowing
// its class. The shift reports override it.
quint16 FsArchiveReportBase::cycle() const
{
    return 0;
}

// A zero amount, built with the same 100 as the receipt's own amount, for kinds that carry no sum.
FixNumber FsArchiveReportBase::amount() const
{
    return FixNumber(100, 0);
}

QVariantMap FsArchiveReportBase::toMap() const
{
    return archivemaps::baseMap(mapBase(), false);
}

QVariantMap FsArchiveReportBase::toExternalMap() const
{
    return archivemaps::baseMap(mapBase(), true);
}

// The type is compared as unsigned because char may be signed: a byte of 0xFF would otherwise
// become -1 and never equal 255. Three bytes is the least that leaves something to decode after
// the two leading ones.
PFsArchiveReportBase FsArchiveReportBase::create(quint8 type, bool ticket, const QByteArray &data,
                                                 const QStringList &headerLines)
{
    // The flag of the answer itself counts, not the caller's.
    Q_UNUSED(ticket)
    if (data.size() < 3 || static_cast<quint8>(data.at(0)) != type)
        return PFsArchiveReportBase();
    // Any non-zero byte counts as a held receipt, not just 1.
    const bool hasTicket = data.at(1) != 0;

    PFsArchiveReportBase doc;
    switch (type) {
    case 1:
        doc.reset(new FsArchiveRegReport());
        break;
    case 2:
        doc.reset(new FsArchiveReportCycleOpen());
        break;
    case 3:
        // The arguments are the correction flag and the BSO flag, in that order. Types 3, 4, 31
        // and 41 cover the four combinations, for example 41 gives (true, true).
        doc.reset(new FsArchiveReportCheck(false, false));
        break;
    case 4:
        doc.reset(new FsArchiveReportCheck(false, true));
        break;
    case 5:
        doc.reset(new FsArchiveReportCycleClose());
        break;
    case 6:
        doc.reset(new FsArchiveCloseReport());
        break;
    case 11:
        doc.reset(new FsArchiveReRegReport());
        break;
    case 21:
        doc.reset(new FsArchiveReportCycleState());
        break;
    case 31:
        doc.reset(new FsArchiveReportCheck(true, false));
        break;
    case 41:
        doc.reset(new FsArchiveReportCheck(true, true));
        break;
    default:
        return PFsArchiveReportBase();
    }
    // The two leading bytes are cut off, since the layouts start at the document itself: a receipt
    // answer of 21 bytes reaches the parser as 19. On failure the shared pointer deletes the
    // half-built document.
    if (!doc->parseFsData(data.mid(2)))
        return PFsArchiveReportBase();
    doc->headerLines_ = headerLines;
    doc->type_ = type;
    doc->hasTicket_ = hasTicket;
    // The whole answer is kept here, its two leading bytes included, unlike in createRegDocument,
    // whose data has no such prefix.
    doc->data_ = data;
    return doc;
}

PFsArchiveReportBase FsArchiveReportBase::createRegDocument(const QByteArray &data,
                                                            const QStringList &headerLines)
{
    // A registration result has no type byte, so the size alone decides: 48 and 64 bytes make a
    // re-registration, while 47, 60 and unexpected sizes go to the registration class, whose
    // decoder accepts or refuses them.
    const bool reRegistration = archivelayout::isReRegistrationSize(data.size());
    PFsArchiveReportBase doc(reRegistration
                                 ? static_cast<FsArchiveReportBase *>(new FsArchiveReRegReport())
                                 : new FsArchiveRegReport());
    // Must be set before parsing: the decoders take this flag to choose the field order, and the
    // archive's order would misread a registration result.
    doc->fromRegResult_ = true;
    if (!doc->parseFsData(data)) {
        qWarning().noquote().nospace() << "PARSING ERROR " << logbinary(data);
        return PFsArchiveReportBase();
    }
    doc->headerLines_ = headerLines;
    // Nothing in this answer tells whether the receipt is held, so the flag is simply set. The
    // body leaves out the receipt status line for such documents.
    doc->hasTicket_ = true;
    doc->type_ = reRegistration ? 11 : 1;
    doc->data_ = data;
    return doc;
}

// Gathers the fields for both map forms in one place; a new common key needs its value copied
// here. The raw data, the header lines and the registration-result flag stay out of the maps.
archivemaps::Base FsArchiveReportBase::mapBase() const
{
    archivemaps::Base base;
    base.type = type_;
    base.hasTicket = hasTicket_;
    base.docNumber = docNumber_;
    base.fiscalCode = fiscalCode_;
    base.docDt = docDt_;
    base.ffd = ffd_;
    base.ticket = ticket_;
    base.ticketDt = ticketDt_;
    return base;
}

// Only the common fields are compared. Documents made by the factories also hold their raw bytes
// in data_, and the fields of each kind were decoded from those.
bool FsArchiveReportBase::operator==(const FsArchiveReportBase &other) const
{
    return data_ == other.data_ && type_ == other.type_ && hasTicket_ == other.hasTicket_
           && docDt_ == other.docDt_ && docNumber_ == other.docNumber_
           && fiscalCode_ == other.fiscalCode_ && headerLines_ == other.headerLines_
           && fromRegResult_ == other.fromRegResult_ && ffd_ == other.ffd_
           && ticket_ == other.ticket_ && ticketDt_ == other.ticketDt_;
}

PrintFormat FsArchiveReportBase::blockFormat(quint32 mask)
{
    PrintFormat format;
    format.setFont(2);
    // The masks share one bold bit, 0x08000000: CENTERED 0x04000000 with it gives 0x0C000000, and
    // PLAIN 0x01000000 gives 0x09000000. All of them stay below 0x80000000, so the cast to int
    // keeps the value positive.
    format.setFlags(static_cast<int>(mask));
    return format;
}

void FsArchiveReportBase::setHeader(const archivelayout::Header &header)
{
    docDt_ = header.dt;
    docNumber_ = header.docNumber;
    fiscalCode_ = header.fiscalCode;
}

QString FsArchiveReportBase::ticketStatusLine() const
{
    return hasTicket_ ? QStringLiteral("КВИТАНЦИЯ ОФД ПОЛУЧЕНА")
                      : QStringLiteral("КВИТАНЦИЯ ОФД НЕ ПОЛУЧЕНА");
}

// An invalid date formats as empty text, which leaves the label alone on the line.
QString FsArchiveReportBase::docDtLine() const
{
    return QStringLiteral("ДАТА\t%1").arg(docDt_.toString(SHORT_DT_FORMAT));
}

// The sign prints as an unsigned decimal without leading zeros, so its length varies.
QString FsArchiveReportBase::fiscalSignLine() const
{
    return QStringLiteral("ФП %1").arg(fiscalCode_);
}

DocumentBlock FsArchiveReportBase::findTitle(const QString &kindName)
{
    return DocumentBlock(QStringList{QStringLiteral("ЗАПРОС ФД ПО НОМЕРУ"), kindName},
                         blockFormat(CENTERED));
}

// The order of the appends is the order on paper. The caller picks the mask of the fiscal sign
// because the kinds print it differently.
TextPrinterDocument FsArchiveReportBase::assemble(const DocumentBlocks &title,
                                                  const DocumentBlocks &body,
                                                  quint32 signMask) const
{
    DocumentBlocks blocks = title;
    blocks.append(body);
    blocks.append(DocumentBlock(fiscalSignLine(), blockFormat(signMask)));
    // Both the receipt's bytes and the flag are needed. The factories set only the flag, so these
    // blocks appear only after the caller has supplied the receipt through setTicket, with its
    // time through setTicketDt.
    if (!ticket_.isEmpty() && hasTicket_) {
        blocks.append(DocumentBlock(QStringLiteral("КВИТАНЦИЯ"), blockFormat(CENTERED)));
        blocks.append(DocumentBlock(ticketDt_.toString(FULL_DT_FORMAT), blockFormat(PLAIN)));
        // toHex writes two lower-case digits for each byte, so 0x0A 0xFF prints as 0aff.
        blocks.append(
            DocumentBlock(QStringLiteral("ФПО\t%1").arg(QString::fromLatin1(ticket_.toHex())),
                          blockFormat(PLAIN)));
    }
    TextPrinterDocument document;
    document.setBlocks(blocks);
    return document;
}

// ---- FsArchiveRegReport

FsArchiveRegReport::FsArchiveRegReport() = default;

FsArchiveRegReport::~FsArchiveRegReport() = default;

// Sets ffd_ as well, which later decides whether the body prints the usage names and which of the
// re-registration reasons is shown.
void FsArchiveRegReport::setRegistration(const archivelayout::Registration &r)
{
    setHeader(r.header);
    ownerInn_ = r.ownerInn;
    regNumber_ = r.regNumber;
    taxes_ = r.taxes;
    mode_ = r.mode;
    extFlags_ = r.extFlags;
    ofdInn_ = r.ofdInn;
    ffd_ = r.ffd;
}

// The header is left unfilled because the base map already holds the date, number and fiscal sign.
// A field added to setRegistration has to be added here too, or it will not reach the maps.
archivelayout::Registration FsArchiveRegReport::registration() const
{
    archivelayout::Registration r;
    r.ownerInn = ownerInn_;
    r.regNumber = regNumber_;
    r.taxes = taxes_;
    r.mode = mode_;
    r.extFlags = extFlags_;
    r.ofdInn = ofdInn_;
    r.ffd = ffd_;
    return r;
}

bool FsArchiveRegReport::parseFsData(const QByteArray &data)
{
    // This call is virtual, so a derived class's override of the long parser would receive it.
    // Every other size, wrong ones included, goes on to the short decoder.
    if (data.size() == archivelayout::REG_LONG_SIZE)
        return parseFsDataFfd12(data);
    // Decoding goes into a local and is copied only on success, so a failed parse leaves the
    // object's fields as they were. The other parsers keep to the same rule.
    archivelayout::Registration r;
    if (!archivelayout::decodeRegistration(data, fromRegResult_, r))
        return false;
    setRegistration(r);
    return true;
}

bool FsArchiveRegReport::parseFsDataFfd12(const QByteArray &data)
{
    archivelayout::Registration r;
    if (!archivelayout::decodeRegistrationLong(data, fromRegResult_, r))
        return false;
    setRegistration(r);
    return true;
}

DocumentBlocks FsArchiveRegReport::regTitle(const QString &kindName) const
{
    QStringList lines;
    lines << (fromRegResult_ ? QStringLiteral("ЗАПРОС ИТОГОВ ФИСКАЛИЗАЦИИ")
                             : QStringLiteral("ЗАПРОС ФД ПО НОМЕРУ"));
    lines << kindName;
    // The INN line is added only when the title does not already contain the number. An empty INN
    // counts as contained, so no bare label is printed.
    if (!lines.join(QString()).contains(ownerInn_))
        lines << QStringLiteral("ИНН\t%1").arg(ownerInn_);
    return DocumentBlocks{DocumentBlock(lines, blockFormat(CENTERED))};
}

DocumentBlocks FsArchiveRegReport::titleBlocks() const
{
    return regTitle(QStringLiteral("Отчет о рег."));
}

DocumentBlocks FsArchiveRegReport::bodyBlocks() const
{
    DocumentBlocks blocks;
    QStringList lines;
    // For a registration result the flag was set without reading it from the data, so a status
    // line would say nothing.
    if (!fromRegResult_)
        lines << ticketStatusLine();
    lines << docDtLine();
    lines << QStringLiteral("РНМ\t%1").arg(regNumber_);
    lines << QStringLiteral("ФД\t%1").arg(docNumber_);
    lines << QStringLiteral("СНО\t%1").arg(fdf::taxSystemNames(fdf::Taxes::fromInt(taxes_)));
    blocks.append(DocumentBlock(lines, blockFormat(PLAIN)));

    // The modes share one block and it is left out when no bit is set. A mode of 0x03 gives two
    // lines, offline first and then encryption.
    QStringList modes;
    if (mode_ & MODE_OFFLINE)
        modes << QStringLiteral("АВТОНОМНО");
    if (mode_ & MODE_ENCRYPTION)
        modes << QStringLiteral("ШФД");
    if (mode_ & MODE_AUTOMATIC)
        modes << QStringLiteral("АВТ.РЕЖ");
    if (!modes.isEmpty())
        blocks.append(DocumentBlock(modes, blockFormat(RIGHT)));

    // Only the long layout gets the usage names and the operator's INN, and the INN is dropped in
    // offline mode.
    if (ffd_ == FFD_12) {
        blocks.append(DocumentBlock(fdf::regUsageNames(usageFlags(mode_, extFlags_).flags()),
                                    blockFormat(PLAIN)));
        if (!(mode_ & MODE_OFFLINE))
            blocks.append(
                DocumentBlock(QStringLiteral("ОФД ИНН\t%1").arg(ofdInn_), blockFormat(PLAIN)));
    }
    return blocks;
}

TextPrinterDocument FsArchiveRegReport::toPrintDocument() const
{
    // titleBlocks and bodyBlocks are virtual, so this one method also prints the re-registration
    // and storage-closing reports with their own texts.
    return assemble(titleBlocks(), bodyBlocks(), CENTERED_BOLD);
}

QVariantMap FsArchiveRegReport::toMap() const
{
    QVariantMap map = FsArchiveReportBase::toMap();
    archivemaps::addRegistration(map, registration(), false);
    return map;
}

QVariantMap FsArchiveRegReport::toExternalMap() const
{
    QVariantMap map = FsArchiveReportBase::toExternalMap();
    archivemaps::addRegistration(map, registration(), true);
    return map;
}

// ---- FsArchiveReRegReport

FsArchiveReRegReport::FsArchiveReRegReport() = default;

FsArchiveReRegReport::~FsArchiveReRegReport() = default;

// The registration layouts are always those of FsArchiveRegReport, named so: a virtual call
// would come back here (and without end for 60 bytes).
bool FsArchiveReRegReport::parseFsData(const QByteArray &data)
{
    // 60 bytes is a plain long registration without a reason, 64 adds the reason bits, and the
    // default branch takes the 48-byte short form and refuses, through its decoder, whatever does
    // not fit.
    switch (data.size()) {
    case archivelayout::REG_LONG_SIZE:
        return FsArchiveRegReport::parseFsDataFfd12(data);
    case archivelayout::REREG_LONG_SIZE:
        return parseFsDataFfd12(data);
    default: {
        archivelayout::Registration r;
        quint8 reason = 0;
        if (!archivelayout::decodeReRegistration(data, fromRegResult_, r, reason))
            return false;
        setRegistration(r);
        // The short form fills reason_ and the long one reasonFlags_; in a new document the other
        // stays zero, and the title, body and maps rely on telling them apart.
        reason_ = reason;
        return true;
    }
    }
}

bool FsArchiveReRegReport::parseFsDataFfd12(const QByteArray &data)
{
    // This method is public and virtual, so it can be called directly with the 60-byte layout and
    // has to handle that size itself.
    if (data.size() == archivelayout::REG_LONG_SIZE)
        return FsArchiveRegReport::parseFsDataFfd12(data);
    archivelayout::Registration r;
    quint32 reasons = 0;
    if (!archivelayout::decodeReRegistrationLong(data, fromRegResult_, r, reasons))
        return false;
    setRegistration(r);
    reasonFlags_ = reasons;
    return true;
}

// Without any reason, as with the 60-byte layout, the document is titled as an ordinary
// registration report even though its type is 11.
DocumentBlocks FsArchiveReRegReport::titleBlocks() const
{
    if (reason_ == 0 && reasonFlags_ == 0)
        return FsArchiveRegReport::titleBlocks();
    return regTitle(QStringLiteral("Отчет о перерег."));
}

DocumentBlocks FsArchiveReRegReport::bodyBlocks() const
{
    DocumentBlocks blocks = FsArchiveRegReport::bodyBlocks();
    // At most one of the two blocks is added, since the conditions on ffd_ exclude each other. The
    // reasons come after everything the registration body prints.
    if (ffd_ != FFD_12 && reason_ != 0) {
        blocks.append(
            DocumentBlock(QStringLiteral("ИЗМ. СВЕД. О ККТ\t%1").arg(fdf::flagNumbers(reason_)),
                          blockFormat(CENTERED)));
    }
    if (ffd_ == FFD_12 && reasonFlags_ != 0) {
        const RegReasons reasons(QFlags<fdf::Reason>::fromInt(reasonFlags_));
        blocks.append(DocumentBlock(
            QStringLiteral("ИЗМ. СВЕД. О ККТ\t%1").arg(fdf::flagNumbers(reasons.toInt())),
            blockFormat(PLAIN)));
    }
    return blocks;
}

QVariantMap FsArchiveReRegReport::toMap() const
{
    QVariantMap map = FsArchiveRegReport::toMap();
    // Both reasons are passed along with the format version, on top of a map that already holds
    // the base and registration keys.
    archivemaps::addReRegistration(map, ffd_, reason_, reasonFlags_, false);
    return map;
}

QVariantMap FsArchiveReRegReport::toExternalMap() const
{
    QVariantMap map = FsArchiveRegReport::toExternalMap();
    archivemaps::addReRegistration(map, ffd_, reason_, reasonFlags_, true);
    return map;
}

// ---- FsArchiveCloseReport

FsArchiveCloseReport::FsArchiveCloseReport() = default;

FsArchiveCloseReport::~FsArchiveCloseReport() = default;

bool FsArchiveCloseReport::parseFsData(const QByteArray &data)
{
    archivelayout::Registration r;
    if (!archivelayout::decodeCloseReport(data, r))
        return false;
    // Only these fields are taken over. setRegistration would also overwrite the taxes, modes,
    // operator INN and ffd_, which this report does not use from its layout.
    setHeader(r.header);
    ownerInn_ = r.ownerInn;
    regNumber_ = r.regNumber;
    return true;
}

DocumentBlocks FsArchiveCloseReport::titleBlocks() const
{
    return DocumentBlocks{findTitle(QStringLiteral("Отч. о закр. ФН."))};
}

DocumentBlocks FsArchiveCloseReport::bodyBlocks() const
{
    const QStringList lines{ticketStatusLine(), docDtLine(),
                            QStringLiteral("РНМ\t%1").arg(regNumber_),
                            QStringLiteral("ФД\t%1").arg(docNumber_), fiscalSignLine()};
    return DocumentBlocks{DocumentBlock(lines, blockFormat(PLAIN))};
}

QVariantMap FsArchiveCloseReport::toMap() const
{
    // The base class is named on purpose: the parent's version would add registration keys.
    return FsArchiveReportBase::toMap();
}

QVariantMap FsArchiveCloseReport::toExternalMap() const
{
    return FsArchiveReportBase::toExternalMap();
}

// ---- FsArchiveReportCheck

FsArchiveReportCheck::FsArchiveReportCheck(bool isCorrection, bool isBso)
    : isCorrection_(isCorrection),
      isBso_(isBso)
{}

FsArchiveReportCheck::~FsArchiveReportCheck() = default;

// amount_ stays the integer decoded from the layout; it becomes a FixNumber only here, and both
// the print form and the maps go through this method.
FixNumber FsArchiveReportCheck::amount() const
{
    return FixNumber(100, amount_);
}

bool FsArchiveReportCheck::parseFsData(const QByteArray &data)
{
    archivelayout::Check c;
    if (!archivelayout::decodeCheck(data, c))
        return false;
    setHeader(c.header);
    receiptType_ = c.receiptType;
    amount_ = c.amount;
    return true;
}

DocumentBlocks FsArchiveReportCheck::titleBlocks() const
{
    QString kindName;
    // The two constructor flags select the name: type 31 (true, false) is a correction receipt,
    // type 4 (false, true) a BSO.
    if (isBso_)
        kindName = isCorrection_ ? QStringLiteral("БСО коррекции") : QStringLiteral("БСО");
    else
        kindName = isCorrection_ ? QStringLiteral("Чек коррекции") : QStringLiteral("Кассовый чек");
    return DocumentBlocks{findTitle(kindName)};
}

DocumentBlocks FsArchiveReportCheck::bodyBlocks() const
{
    const QStringList lines{ticketStatusLine(), docDtLine(),
                            QStringLiteral("ИТОГО\t%1").arg(amount().toString()),
                            QStringLiteral("ФД\t%1").arg(docNumber_)};
    return DocumentBlocks{DocumentBlock(lines, blockFormat(PLAIN))};
}

TextPrinterDocument FsArchiveReportCheck::toPrintDocument() const
{
    return assemble(titleBlocks(), bodyBlocks(), PLAIN);
}

QVariantMap FsArchiveReportCheck::toMap() const
{
    QVariantMap map = FsArchiveReportBase::toMap();
    // The amount goes in as a FixNumber, not as the raw integer; the last argument selects the
    // internal or external form.
    archivemaps::addCheck(map, static_cast<int>(receiptType_), amount(), false);
    return map;
}

QVariantMap FsArchiveReportCheck::toExternalMap() const
{
    QVariantMap map = FsArchiveReportBase::toExternalMap();
    archivemaps::addCheck(map, static_cast<int>(receiptType_), amount(), true);
    return map;
}

// ---- FsArchiveReportCycleOpen and FsArchiveReportCycleClose

FsArchiveReportCycleOpen::FsArchiveReportCycleOpen() = default;

FsArchiveReportCycleOpen::~FsArchiveReportCycleOpen() = default;

quint16 FsArchiveReportCycleOpen::cycle() const
{
    return cycle_;
}

bool FsArchiveReportCycleOpen::parseFsData(const QByteArray &data)
{
    archivelayout::Cycle c;
    if (!archivelayout::decodeCycle(data, c))
        return false;
    setHeader(c.header);
    cycle_ = c.cycle;
    return true;
}

DocumentBlocks FsArchiveReportCycleOpen::titleBlocks() const
{
    return DocumentBlocks{findTitle(QStringLiteral("Отчет об откр. см."))};
}

// The shift-close report inherits this body, together with the parser and the maps, so a change
// here alters both reports.
DocumentBlocks FsArchiveReportCycleOpen::bodyBlocks() const
{
    const QStringList lines{ticketStatusLine(), docDtLine(),
                            QStringLiteral("СМЕНА\t%1").arg(cycle_),
                            QStringLiteral("ФД\t%1").arg(docNumber_)};
    return DocumentBlocks{DocumentBlock(lines, blockFormat(PLAIN))};
}

TextPrinterDocument FsArchiveReportCycleOpen::toPrintDocument() const
{
    return assemble(titleBlocks(), bodyBlocks(), CENTERED_BOLD);
}

QVariantMap FsArchiveReportCycleOpen::toMap() const
{
    QVariantMap map = FsArchiveReportBase::toMap();
    // addCycle takes no form flag, so the shift number is written the same way in both maps.
    archivemaps::addCycle(map, cycle_);
    return map;
}

QVariantMap FsArchiveReportCycleOpen::toExternalMap() const
{
    QVariantMap map = FsArchiveReportBase::toExternalMap();
    archivemaps::addCycle(map, cycle_);
    return map;
}

FsArchiveReportCycleClose::FsArchiveReportCycleClose() = default;

FsArchiveReportCycleClose::~FsArchiveReportCycleClose() = default;

DocumentBlocks FsArchiveReportCycleClose::titleBlocks() const
{
    return DocumentBlocks{findTitle(QStringLiteral("Отчет о закр. см."))};
}

TextPrinterDocument FsArchiveReportCycleClose::toPrintDocument() const
{
    // Overridden only for the mask of the fiscal sign, which is centred here but centred and bold
    // on the shift-open report.
    return assemble(titleBlocks(), bodyBlocks(), CENTERED);
}

// ---- FsArchiveReportCycleState

FsArchiveReportCycleState::FsArchiveReportCycleState() = default;

FsArchiveReportCycleState::~FsArchiveReportCycleState() = default;

bool FsArchiveReportCycleState::parseFsData(const QByteArray &data)
{
    archivelayout::CycleState c;
    if (!archivelayout::decodeCycleState(data, c))
        return false;
    setHeader(c.header);
    notSendedDocs_ = c.notSendedDocs;
    firstNotSendedDocDt_ = c.firstNotSendedDocDt;
    return true;
}

DocumentBlocks FsArchiveReportCycleState::titleBlocks() const
{
    return DocumentBlocks{findTitle(QStringLiteral("Отчет о расч."))};
}

DocumentBlocks FsArchiveReportCycleState::bodyBlocks() const
{
    // With no valid date for the first unsent document the value is left empty, but its labelled
    // line is still printed.
    const QString firstDt =
        firstNotSendedDocDt_.isValid() ? firstNotSendedDocDt_.toString(FULL_DT_FORMAT) : QString();
    const QStringList lines{ticketStatusLine(), docDtLine(),
                            QStringLiteral("НЕ ОТПРАВЛЕНО ДОКУМЕНТОВ\t%1").arg(notSendedDocs_),
                            QStringLiteral("ДАТА ПЕРВОГО ДОКУМЕНТА\t%1").arg(firstDt),
                            QStringLiteral("ФД\t%1").arg(docNumber_)};
    return DocumentBlocks{DocumentBlock(lines, blockFormat(PLAIN))};
}

TextPrinterDocument FsArchiveReportCycleState::toPrintDocument() const
{
    return assemble(titleBlocks(), bodyBlocks(), PLAIN);
}

QVariantMap FsArchiveReportCycleState::toMap() const
{
    QVariantMap map = FsArchiveReportBase::toMap();
    // The date is passed even when it is invalid; unlike the print form, this method does not
    // replace it.
    archivemaps::addCycleState(map, notSendedDocs_, firstNotSendedDocDt_, false);
    return map;
}

QVariantMap FsArchiveReportCycleState::toExternalMap() const
{
    QVariantMap map = FsArchiveReportBase::toExternalMap();
    archivemaps::addCycleState(map, notSendedDocs_, firstNotSendedDocDt_, true);
    return map;
}

// ---- OfdTicketInfo

bool OfdTicketInfo::operator==(const OfdTicketInfo &other) const
{
    return docNumber_ == other.docNumber_ && dt_ == other.dt_ && sign_ == other.sign_;
}

QVariantMap OfdTicketInfo::toMap() const
{
    return archivemaps::ticketMap(docNumber_, dt_, sign_);
}

QVariantMap OfdTicketInfo::toExternalMap() const
{
    return toMap();
}

// This class is not one of the archive documents, so it borrows their public block format to look
// the same on paper. The caller's header lines come first, and the sign is printed in bold as
// hexadecimal text.
TextPrinterDocument OfdTicketInfo::toPrintDocument(const QStringList &headerLines) const
{
    using Base = FsArchiveReportBase;
    const DocumentBlocks blocks{
        DocumentBlock(headerLines, Base::blockFormat(Base::CENTERED)),
        DocumentBlock(QStringList{QStringLiteral("\t%1").arg(dt_.toString(FULL_DT_FORMAT)),
                                  QStringLiteral("ФД\t%1").arg(docNumber_)},
                      Base::blockFormat(Base::PLAIN)),
        DocumentBlock(QStringLiteral("ФПО\t%1").arg(QString::fromLatin1(sign_.toHex())),
                      Base::blockFormat(Base::BOLD_PLAIN)),
    };
    return TextPrinterDocument(blocks);
}
