/*
 * Turns fiscal documents, read as raw bytes or as maps, into objects, and those into maps and HTML
 * pages. The static creators choose a class by type number, or by size for a registration result,
 * and then fill it through the virtual parseFsData or parseMap; an unknown type or undecodable
 * bytes give a null pointer. The map methods of derived kinds call their parent first and add
 * their own keys. The page is laid out once in the base class, with headerLines and bodyLines
 * supplying what differs. OfdTicketInfo stands apart, with its own map and page.
 */
#include "utils/fsarchivereportbase.h"

#include "data/fdfnames.h"
#include "data/registrationflags1290.h"
#include "data/regreasons.h"
#include "fs/archivelayout.h"
#include "fs/archivemaps.h"
#include "utils/fixedmath.h"
#include "utils/formatutils.h"
#include "utils/loghelpers.h"

#include <QDebug>

#include <utility>

namespace {

using namespace archivemaps;

// The short form is for the document's own date and the full one for the ticket and the first
// unsent document: 05.03.24 14:07 against 05.03.2024 14:07.
const char *const SHORT_DT_FORMAT = "dd.MM.yy hh:mm";
const char *const FULL_DT_FORMAT = "dd.MM.yyyy hh:mm";

// The format version at which extFlags_, ofdInn_ and the 32-bit reasons_ come into use; parseMap
// and bodyLines both test ffd_ against it.
constexpr quint8 FFD_12 = archivelayout::FFD_12;

// Bits of the mode byte, tested one by one in bodyLines: a mode of 0x03 prints both the offline
// and the encryption line.
constexpr quint8 MODE_ENCRYPTION = 0x01;
constexpr quint8 MODE_OFFLINE = 0x02;
constexpr quint8 MODE_AUTOMATIC = 0x04;

// The page declares UTF-8, so whoever stores it as bytes has to write that encoding, or the
// Cyrillic text becomes unreadable.
const QString HEAD_LINES[] = {
    QStringLiteral("<html><head>"),
    QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">"),
    QStringLiteral("</head><body>"),
};
const QString END_LINE = QStringLiteral("</body></html>");

QStringList pageHead()
{
    return QStringList(std::begin(HEAD_LINES), std::end(HEAD_LINES));
}

QString dtText(const QDateTime &dt, const char *format)
{
    // An invalid date becomes an empty text, so its label is printed with nothing after it.
    return dt.isValid() ? dt.toString(QLatin1String(format)) : QString();
}

QString right(const QString &text)
{
    return QStringLiteral("<div align=\"right\">%1</div>").arg(text);
}

QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

QByteArray fromHex(const QVariant &value)
{
    // QByteArray::fromHex skips characters that are not hex digits, so damaged text gives fewer
    // bytes and no error.
    return QByteArray::fromHex(value.toString().toLatin1());
}

QDateTime readDt(const QVariantMap &map, const char *key)
{
    // A missing key reaches strToDt as an empty text.
    return FormatUtils::strToDt(map.value(QLatin1String(key)).toString());
}

RegistrationFlags1290 usageFlags(quint8 mode, quint8 extFlags)
{
    RegistrationFlags1290 flags;
    flags.setFlags(fs::RegFlags::fromInt(mode), fs::ExtRegFlags::fromInt(extFlags));
    return flags;
}

// The kind of a document type with its kind flags; null for a type of no kind.
FsArchiveReportBase *kindOf(int type)
{
    // The caller owns the new object. The numbers here must agree with those that both
    // createRegDocument methods use for registrations, 1 and 11.
    switch (type) {
    case 1:
        return new FsArchiveRegReport();
    case 2:
        return new FsArchiveReportCycleOpen();
    case 3:
        // The arguments are isCorrection and isBso: 3 is a plain receipt, 4 a BSO, 31 a correction
        // receipt and 41 a correction BSO. Neither flag is read from the data later, so the type
        // number alone decides them.
        return new FsArchiveReportCheck(false, false);
    case 4:
        return new FsArchiveReportCheck(false, true);
    case 5:
        return new FsArchiveReportCycleClose();
    case 6:
        return new FsArchiveCloseReport();
    case 11:
        return new FsArchiveReRegReport();
    case 21:
        return new FsArchiveReportCycleState();
    case 31:
        return new FsArchiveReportCheck(true, false);
    case 41:
        return new FsArchiveReportCheck(true, true);
    default:
        return nullptr;
    }
}

} // namespace

QString reasonCodesText(quint32 word)
{
    return fdf::flagNumbers(word);
}

QStringList registrationFlagsTexts(quint32 word)
{
    return fdf::regUsageNames(word);
}

// ---- FsArchiveReportBase

FsArchiveReportBase::FsArchiveReportBase() = default;

FsArchiveReportBase::~FsArchiveReportBase() = default;

void FsArchiveReportBase::swap(FsArchiveReportBase &other) noexcept
{
    // std::swap sees both sides as FsArchiveReportBase, so only the base fields change places;
    // what a derived kind adds stays where it was.
    std::swap(*this, other);
}

quint16 FsArchiveReportBase::cycle() const
{
    // Zero stands for a document without a shift number, so a caller can ask without knowing the
    // kind.
    return 0;
}

FixNumber FsArchiveReportBase::amount() const
{
    // A zero built with the same first argument, 100, as the real sum in
    // FsArchiveReportCheck::amount.
    return FixNumber(100, qint64(0));
}

QString FsArchiveReportBase::toHtml() const
{
    QStringList page = pageHead();
    // The two virtual calls bring in the text of the actual kind; the fiscal sign, the ticket and
    // the end of the page are common to the kinds that use this method.
    page << headerLines() << bodyLines();
    page << QStringLiteral("<div align=\"center\"><b>%1 %2</b></div>")
                .arg(QStringLiteral("ФП"), QString::number(fiscalCode_));
    // The flag alone is not enough: create sets hasTicket_ from the bytes but leaves ticket_
    // empty, so this block appears only when the ticket's own bytes are there, as after parseMap.
    if (!ticket_.isEmpty() && hasTicket_) {
        page << centered(QStringLiteral("<b>КВИТАНЦИЯ</b>"));
        page << QStringLiteral("<div align=\"center\">%1 %2</div>")
                    .arg(dtText(ticketDt_, FULL_DT_FORMAT), hex(ticket_));
    }
    page << END_LINE;
    return page.join(QLatin1Char('\n'));
}

QVariantMap FsArchiveReportBase::toMap() const
{
    // The last argument chooses the form, false for the internal map and true for the external
    // one; the derived kinds pass the same flag on to the archivemaps functions that take it.
    return archivemaps::baseMap(mapBase(), false);
}

QVariantMap FsArchiveReportBase::toExternalMap() const
{
    return archivemaps::baseMap(mapBase(), true);
}

void FsArchiveReportBase::parseMap(const QVariantMap &map)
{
    // No key is required: a missing or unreadable number becomes 0 and a missing text empty, with
    // no report to the caller. Overrides call this method first, since some of them go on to test
    // ffd_.
    type_ = static_cast<quint8>(map.value(KEY_TYPE).toUInt());
    // Read as an integer: the text "true" is false.
    hasTicket_ = map.value(KEY_HAS_TICKET).toInt() != 0;
    docNumber_ = map.value(KEY_DOC_NUMBER).toUInt();
    fiscalCode_ = map.value(KEY_FISCAL_CODE).toUInt();
    docDt_ = readDt(map, KEY_DT);
    ffd_ = static_cast<quint8>(map.value(KEY_FFD).toInt());
    ticket_ = fromHex(map.value(KEY_TICKET));
    ticketDt_ = readDt(map, KEY_TICKET_DT);
}

bool FsArchiveReportBase::parseFsData(const QByteArray &data)
{
    // A kind without a byte layout of its own refuses all data, which makes create return null.
    Q_UNUSED(data)
    return false;
}

QStringList FsArchiveReportBase::headerLines() const
{
    return QStringList();
}

QStringList FsArchiveReportBase::bodyLines() const
{
    return QStringList();
}

PFsArchiveReportBase FsArchiveReportBase::createFromMap(const QVariantMap &map)
{
    // A map without a type reads as 0, which is no kind, and gives null. The result has neither
    // data_ nor lines_, as a map carries no raw bytes.
    PFsArchiveReportBase doc(kindOf(map.value(KEY_TYPE).toInt()));
    if (doc)
        doc->parseMap(map);
    return doc;
}

PFsArchiveReportBase FsArchiveReportBase::createRegDocument(const QVariantMap &map)
{
    const int type = map.value(KEY_TYPE).toInt();
    PFsArchiveReportBase doc;
    if (type == 1)
        doc.reset(new FsArchiveRegReport());
    else if (type == 11)
        doc.reset(new FsArchiveReRegReport());
    // Only 1 and 11 are registrations; another type is logged and gives null, even if
    // createFromMap would accept it.
    if (!doc) {
        qWarning().noquote() << type;
        return doc;
    }
    // Changes the page: the title becomes that of a registration result, and the ticket status
    // line is left out.
    doc->isRegResult = true;
    doc->parseMap(map);
    return doc;
}

PFsArchiveReportBase FsArchiveReportBase::create(quint8 type, const QByteArray &bytes,
                                                 const QStringList &lines)
{
    // Byte 0 repeats the type, byte 1 is the ticket flag and the document starts at byte 2, so
    // three bytes are the least that leave anything to decode. For type 3, data beginning 03 01 is
    // a receipt whose ticket has come.
    if (bytes.size() < 3 || static_cast<quint8>(bytes.at(0)) != type)
        return PFsArchiveReportBase();
    PFsArchiveReportBase doc(kindOf(type));
    // Only the part after the two leading bytes goes to the decoder, since the layouts are
    // recognised by their size.
    if (!doc || !doc->parseFsData(bytes.mid(2)))
        return PFsArchiveReportBase();
    doc->lines_ = lines;
    doc->type_ = type;
    doc->hasTicket_ = bytes.at(1) != 0;
    // Keeps the whole input, the two leading bytes included, unlike what parseFsData was given.
    doc->data_ = bytes;
    return doc;
}

PFsArchiveReportBase FsArchiveReportBase::createRegDocument(const QByteArray &bytes,
                                                            const QStringList &lines)
{
    // These bytes have no leading type and ticket flag, so the size is all that tells a
    // re-registration from a registration.
    const bool reRegistration = archivelayout::isReRegistrationSize(bytes.size());
    PFsArchiveReportBase doc(reRegistration
                                 ? static_cast<FsArchiveReportBase *>(new FsArchiveReRegReport())
                                 : new FsArchiveRegReport());
    // Has to be set before parseFsData, which hands it to the decoder along with the bytes.
    doc->isRegResult = true;
    if (!doc->parseFsData(bytes)) {
        qWarning().noquote().nospace() << "PARSING ERROR " << logbinary(bytes);
        return PFsArchiveReportBase();
    }
    doc->lines_ = lines;
    // Nothing in the bytes says this, so it is fixed. The page does not show it: bodyLines omits
    // the status line for a registration result, and ticket_ is empty here.
    doc->hasTicket_ = true;
    // Fills in the type the bytes lack, with the numbers kindOf uses, so that the map made from
    // this document can be read back as the same kind.
    doc->type_ = reRegistration ? 11 : 1;
    doc->data_ = bytes;
    return doc;
}

archivemaps::Base FsArchiveReportBase::mapBase() const
{
    // Gathers the common fields in one place for both map forms; a new common field has to be
    // added here and in parseMap to survive a round trip.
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

bool FsArchiveReportBase::operator==(const FsArchiveReportBase &other) const
{
    // The raw bytes and lines count too: a document made by create holds its bytes and one made by
    // createFromMap holds none, so the two differ even when their decoded fields agree.
    return data_ == other.data_ && type_ == other.type_ && hasTicket_ == other.hasTicket_
           && docDt_ == other.docDt_ && docNumber_ == other.docNumber_
           && fiscalCode_ == other.fiscalCode_ && lines_ == other.lines_
           && isRegResult == other.isRegResult && ffd_ == other.ffd_ && ticket_ == other.ticket_
           && ticketDt_ == other.ticketDt_;
}

void FsArchiveReportBase::setHeader(const archivelayout::Header &header)
{
    // The three values that the decoded layouts share. ffd_ is not among them: setRegistration
    // takes it from the registration itself.
    docDt_ = header.dt;
    docNumber_ = header.docNumber;
    fiscalCode_ = header.fiscalCode;
}

QString FsArchiveReportBase::centered(const QString &text)
{
    return QStringLiteral("<div align=\"center\">%1</div>").arg(text);
}

QStringList FsArchiveReportBase::findTitle(const QString &kindName)
{
    return QStringList{centered(QStringLiteral("<b>ЗАПРОС ФД ПО НОМЕРУ</b>")), centered(kindName)};
}

QString FsArchiveReportBase::ticketStatusLine() const
{
    return centered(hasTicket_ ? QStringLiteral("КВИТАНЦИЯ ОФД ПОЛУЧЕНА")
                               : QStringLiteral("КВИТАНЦИЯ ОФД НЕ ПОЛУЧЕНА"));
}

QString FsArchiveReportBase::docDtText() const
{
    return dtText(docDt_, SHORT_DT_FORMAT);
}

// ---- FsArchiveRegReport

FsArchiveRegReport::FsArchiveRegReport() = default;

FsArchiveRegReport::~FsArchiveRegReport() = default;

QString FsArchiveRegReport::toHtml() const
{
    // Adds nothing to the base page; the text of this kind comes in through headerLines and
    // bodyLines.
    return FsArchiveReportBase::toHtml();
}

void FsArchiveRegReport::setRegistration(const archivelayout::Registration &r)
{
    // Called only after a decoder has succeeded, so a refused block leaves the object as it was.
    // Re-registration reasons are not part of the structure and are set by the caller.
    setHeader(r.header);
    ownerInn_ = r.ownerInn;
    regNumber_ = r.regNumber;
    taxes_ = r.taxes;
    mode_ = r.mode;
    extFlags_ = r.extFlags;
    ofdInn_ = r.ofdInn;
    ffd_ = r.ffd;
}

archivelayout::Registration FsArchiveRegReport::registration() const
{
    // The header stays unfilled: date, number and fiscal sign enter the map through mapBase.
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
    // The long layout is known by its size alone; any other size goes to decodeRegistration, whose
    // refusal makes the parse fail.
    if (data.size() == archivelayout::REG_LONG_SIZE)
        return parseFsDataFfd12(data);
    archivelayout::Registration r;
    if (!archivelayout::decodeRegistration(data, isRegResult, r))
        return false;
    setRegistration(r);
    return true;
}

bool FsArchiveRegReport::parseFsDataFfd12(const QByteArray &data)
{
    archivelayout::Registration r;
    if (!archivelayout::decodeRegistrationLong(data, isRegResult, r))
        return false;
    setRegistration(r);
    return true;
}

void FsArchiveRegReport::parseMap(const QVariantMap &map)
{
    // Must come first, because it sets the ffd_ that is tested below.
    FsArchiveReportBase::parseMap(map);
    ownerInn_ = map.value(KEY_OWNER_INN).toString().trimmed();
    regNumber_ = map.value(KEY_REG_NUMBER).toString().trimmed();
    taxes_ = static_cast<quint8>(map.value(KEY_TAXES).toUInt());
    mode_ = static_cast<quint8>(map.value(KEY_MODE).toUInt());
    // For other versions both fields keep the value they had, whatever the map holds under these
    // keys.
    if (ffd_ == FFD_12) {
        ofdInn_ = map.value(KEY_OFD_INN).toString().trimmed();
        extFlags_ = static_cast<quint8>(map.value(KEY_EXT_FLAGS).toUInt());
    }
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

QStringList FsArchiveRegReport::regTitle(const QString &kindName) const
{
    QStringList lines;
    lines << centered(isRegResult ? QStringLiteral("<b>ЗАПРОС ИТОГОВ ФИСКАЛИЗАЦИИ</b>")
                                  : QStringLiteral("<b>ЗАПРОС ФД ПО НОМЕРУ</b>"));
    lines << centered(kindName);
    // The number may come from a map as free text, so it is escaped before it enters the page and
    // before the comparison below.
    const QString owner = ownerInn_.toHtmlEscaped();
    // The INN line is added only if the titles do not hold the number already. An empty number
    // counts as contained in any text, so no bare "ИНН" line is printed.
    if (!lines.join(QString()).contains(owner))
        lines << centered(QStringLiteral("ИНН %1").arg(owner));
    return lines;
}

QStringList FsArchiveRegReport::headerLines() const
{
    return regTitle(QStringLiteral("Отчет о рег."));
}

QStringList FsArchiveRegReport::bodyLines() const
{
    QStringList lines;
    // A registration result is not looked up as an archived document, so its page says nothing
    // about a ticket.
    if (!isRegResult)
        lines << ticketStatusLine();
    lines << centered(QStringLiteral("ДАТА %1").arg(docDtText()));
    lines << centered(QStringLiteral("РНМ %1").arg(regNumber_.toHtmlEscaped()));
    lines << centered(QStringLiteral("ФД %1").arg(docNumber_));
    lines << centered(
        QStringLiteral("СНО %1").arg(fdf::taxSystemNames(fdf::Taxes::fromInt(taxes_))));
    if (mode_ & MODE_OFFLINE)
        lines << right(QStringLiteral("АВТОНОМНО"));
    if (mode_ & MODE_ENCRYPTION)
        lines << right(QStringLiteral("ШФД"));
    if (mode_ & MODE_AUTOMATIC)
        lines << right(QStringLiteral("АВТ.РЕЖ"));
    if (ffd_ == FFD_12) {
        // The mode and the extended flags are joined into one word first, and each name found for
        // it gets its own line.
        for (const QString &text : registrationFlagsTexts(usageFlags(mode_, extFlags_).flags()))
            lines << right(text);
        // A register in offline mode sends nothing to an operator, so there is no operator INN to
        // show.
        if (!(mode_ & MODE_OFFLINE))
            lines << centered(QStringLiteral("ОФД ИНН%1").arg(ofdInn_.toHtmlEscaped()));
    }
    return lines;
}

bool FsArchiveRegReport::operator==(const FsArchiveRegReport &other) const
{
    return FsArchiveReportBase::operator==(other) && ownerInn_ == other.ownerInn_
           && regNumber_ == other.regNumber_ && taxes_ == other.taxes_ && mode_ == other.mode_
           && extFlags_ == other.extFlags_ && ofdInn_ == other.ofdInn_;
}

// ---- FsArchiveCloseReport

FsArchiveCloseReport::FsArchiveCloseReport() = default;

FsArchiveCloseReport::~FsArchiveCloseReport() = default;

bool FsArchiveCloseReport::parseFsData(const QByteArray &data)
{
    // The decoder fills a Registration, but only the header, the owner's INN and the registration
    // number are taken over; ffd_ keeps its value.
    archivelayout::Registration r;
    if (!archivelayout::decodeCloseReport(data, r))
        return false;
    setHeader(r.header);
    ownerInn_ = r.ownerInn;
    regNumber_ = r.regNumber;
    return true;
}

QVariantMap FsArchiveCloseReport::toMap() const
{
    // The common fields alone: ownerInn_ and regNumber_ serve this object and do not travel in the
    // map.
    return FsArchiveReportBase::toMap();
}

QVariantMap FsArchiveCloseReport::toExternalMap() const
{
    return FsArchiveReportBase::toExternalMap();
}

QStringList FsArchiveCloseReport::headerLines() const
{
    return findTitle(QStringLiteral("Отч. о закр. ФН."));
}

QStringList FsArchiveCloseReport::bodyLines() const
{
    // The tabs after the labels show as single spaces, since HTML folds white space in ordinary
    // text.
    return QStringList{ticketStatusLine(), centered(QStringLiteral("ДАТА\t%1").arg(docDtText())),
                       centered(QStringLiteral("РНМ\t%1").arg(regNumber_.toHtmlEscaped())),
                       centered(QStringLiteral("ФД\t%1").arg(docNumber_)),
                       centered(QStringLiteral("ФП %1").arg(fiscalCode_))};
}

// ---- FsArchiveReRegReport

FsArchiveReRegReport::FsArchiveReRegReport() = default;

FsArchiveReRegReport::~FsArchiveReRegReport() = default;

// The registration layouts are always those of FsArchiveRegReport, named so: a virtual call
// would come back here (and without end for 60 bytes).
bool FsArchiveReRegReport::parseFsData(const QByteArray &data)
{
    // The size picks the layout. A long registration block holds no reasons and leaves both reason
    // fields alone, the long re-registration block sets reasons_, and the short one sets the
    // single-byte reason_.
    switch (data.size()) {
    case archivelayout::REG_LONG_SIZE:
        return FsArchiveRegReport::parseFsDataFfd12(data);
    case archivelayout::REREG_LONG_SIZE:
        return parseFsDataFfd12(data);
    default: {
        archivelayout::Registration r;
        quint8 reason = 0;
        if (!archivelayout::decodeReRegistration(data, isRegResult, r, reason))
            return false;
        setRegistration(r);
        reason_ = reason;
        return true;
    }
    }
}

bool FsArchiveReRegReport::parseFsDataFfd12(const QByteArray &data)
{
    // Repeated here for a call that does not come through parseFsData: a plain long registration
    // has no reasons for the decoder below to read.
    if (data.size() == archivelayout::REG_LONG_SIZE)
        return FsArchiveRegReport::parseFsDataFfd12(data);
    archivelayout::Registration r;
    quint32 reasons = 0;
    if (!archivelayout::decodeReRegistrationLong(data, isRegResult, r, reasons))
        return false;
    setRegistration(r);
    reasons_ = reasons;
    return true;
}

void FsArchiveReRegReport::parseMap(const QVariantMap &map)
{
    FsArchiveRegReport::parseMap(map);
    // Going through text lets the map hold the reason as a number or as a string, 12 or "12"; text
    // that is no number gives 0.
    const uint value = map.value(KEY_REASON).toString().toUInt();
    // The parent's parseMap has set ffd_ by now. The older form keeps only the low eight bits, so
    // 260 would become 4.
    if (ffd_ == FFD_12)
        reasons_ = value;
    else
        reason_ = static_cast<quint8>(value);
}

QVariantMap FsArchiveReRegReport::toMap() const
{
    QVariantMap map = FsArchiveRegReport::toMap();
    // Both reason fields are passed with ffd_, so the choice between them is left to
    // addReRegistration.
    archivemaps::addReRegistration(map, ffd_, reason_, reasons_, false);
    return map;
}

QVariantMap FsArchiveReRegReport::toExternalMap() const
{
    QVariantMap map = FsArchiveRegReport::toExternalMap();
    archivemaps::addReRegistration(map, ffd_, reason_, reasons_, true);
    return map;
}

QStringList FsArchiveReRegReport::headerLines() const
{
    // Without any reason the page is titled as a plain registration, as happens after a long
    // registration block was parsed into a new object.
    if (reason_ == 0 && reasons_ == 0)
        return FsArchiveRegReport::headerLines();
    return regTitle(QStringLiteral("Отчет о перерег."));
}

QStringList FsArchiveReRegReport::bodyLines() const
{
    QStringList lines = FsArchiveRegReport::bodyLines();
    QString codes;
    // ffd_ decides which field counts, as in parseMap, so a value in the other field is never
    // printed. With no reason codes stays empty and the line is left out.
    if (ffd_ == FFD_12 && reasons_ != 0) {
        RegReasons flags;
        flags.setFlags(QFlags<fdf::Reason>::fromInt(reasons_));
        codes = reasonCodesText(static_cast<quint32>(flags.flags().toInt()));
    } else if (ffd_ != FFD_12 && reason_ != 0) {
        codes = reasonCodesText(reason_);
    }
    if (!codes.isEmpty())
        lines << QStringLiteral("<div align=\"left\">ИЗМ. СВЕД. О ККТ\t%1</div>").arg(codes);
    return lines;
}

bool FsArchiveReRegReport::operator==(const FsArchiveReRegReport &other) const
{
    return FsArchiveRegReport::operator==(other) && reason_ == other.reason_
           && reasons_ == other.reasons_;
}

// ---- FsArchiveReportCheck

FsArchiveReportCheck::FsArchiveReportCheck(bool isCorrection, bool isBso)
    : isCorrection_(isCorrection),
      isBso_(isBso)
{}

FsArchiveReportCheck::~FsArchiveReportCheck() = default;

FixNumber FsArchiveReportCheck::amount() const
{
    return FixNumber(100, amount_);
}

QString FsArchiveReportCheck::toHtml() const
{
    return FsArchiveReportBase::toHtml();
}

bool FsArchiveReportCheck::parseFsData(const QByteArray &data)
{
    // Decoded into a local first, so a refused block changes no field. Whether this is a
    // correction or a BSO is not read here; the constructor was told.
    archivelayout::Check c;
    if (!archivelayout::decodeCheck(data, c))
        return false;
    setHeader(c.header);
    receiptType_ = static_cast<quint8>(c.receiptType);
    amount_ = c.amount;
    return true;
}

void FsArchiveReportCheck::parseMap(const QVariantMap &map)
{
    FsArchiveReportBase::parseMap(map);
    receiptType_ = static_cast<quint8>(map.value(KEY_RECEIPT_TYPE).toUInt());
    // Keeps the raw integer of the parsed sum, the same form the decoder gives, which amount()
    // wraps again for maps and pages.
    amount_ =
        FormatUtils::parseSumm(QLatin1String(KEY_AMOUNT), map, fixedmath::MONEY_DIGITS, nullptr)
            .value();
}

QVariantMap FsArchiveReportCheck::toMap() const
{
    QVariantMap map = FsArchiveReportBase::toMap();
    archivemaps::addCheck(map, static_cast<int>(receiptType_), amount(), false);
    return map;
}

QVariantMap FsArchiveReportCheck::toExternalMap() const
{
    QVariantMap map = FsArchiveReportBase::toExternalMap();
    archivemaps::addCheck(map, static_cast<int>(receiptType_), amount(), true);
    return map;
}

QStringList FsArchiveReportCheck::headerLines() const
{
    QString kindName;
    // The two flags give four names: type 41, made with true and true, is titled "БСО коррекции",
    // and type 3, with neither, "Кассовый чек".
    if (isBso_)
        kindName = isCorrection_ ? QStringLiteral("БСО коррекции") : QStringLiteral("БСО");
    else
        kindName = isCorrection_ ? QStringLiteral("Чек коррекции") : QStringLiteral("Кассовый чек");
    return findTitle(kindName);
}

QStringList FsArchiveReportCheck::bodyLines() const
{
    return QStringList{ticketStatusLine(), centered(QStringLiteral("ДАТА\t%1").arg(docDtText())),
                       centered(QStringLiteral("ИТОГО\t%1").arg(amount().toString())),
                       centered(QStringLiteral("ФД\t%1").arg(docNumber_))};
}

bool FsArchiveReportCheck::operator==(const FsArchiveReportCheck &other) const
{
    // The flags are compared as well, because type_ comes from the data while they come from the
    // constructor.
    return FsArchiveReportBase::operator==(other) && isCorrection_ == other.isCorrection_
           && isBso_ == other.isBso_ && receiptType_ == other.receiptType_
           && amount_ == other.amount_;
}

// ---- FsArchiveReportCycleOpen and FsArchiveReportCycleClose

FsArchiveReportCycleOpen::FsArchiveReportCycleOpen() = default;

FsArchiveReportCycleOpen::~FsArchiveReportCycleOpen() = default;

quint16 FsArchiveReportCycleOpen::cycle() const
{
    return cycle_;
}

QString FsArchiveReportCycleOpen::toHtml() const
{
    return FsArchiveReportBase::toHtml();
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

void FsArchiveReportCycleOpen::parseMap(const QVariantMap &map)
{
    FsArchiveReportBase::parseMap(map);
    // The shift number has 16 bits, so a larger value in the map wraps: 65537 would be read as 1.
    cycle_ = static_cast<quint16>(map.value(KEY_CYCLE).toUInt());
}

QVariantMap FsArchiveReportCycleOpen::toMap() const
{
    QVariantMap map = FsArchiveReportBase::toMap();
    // addCycle takes no form flag, so the shift number is written alike in the internal and the
    // external map.
    archivemaps::addCycle(map, cycle_);
    return map;
}

QVariantMap FsArchiveReportCycleOpen::toExternalMap() const
{
    QVariantMap map = FsArchiveReportBase::toExternalMap();
    archivemaps::addCycle(map, cycle_);
    return map;
}

QStringList FsArchiveReportCycleOpen::headerLines() const
{
    return findTitle(QStringLiteral("Отчет об откр. см."));
}

QStringList FsArchiveReportCycleOpen::bodyLines() const
{
    return QStringList{ticketStatusLine(), centered(QStringLiteral("ДАТА\t%1").arg(docDtText())),
                       centered(QStringLiteral("СМЕНА\t%1").arg(cycle_)),
                       centered(QStringLiteral("ФД\t%1").arg(docNumber_))};
}

bool FsArchiveReportCycleOpen::operator==(const FsArchiveReportCycleOpen &other) const
{
    // Compares the base fields, raw bytes included, before the shift number.
    return FsArchiveReportBase::operator==(other) && cycle_ == other.cycle_;
}

FsArchiveReportCycleClose::FsArchiveReportCycleClose() = default;

FsArchiveReportCycleClose::~FsArchiveReportCycleClose() = default;

QString FsArchiveReportCycleClose::toHtml() const
{
    return FsArchiveReportBase::toHtml();
}

QStringList FsArchiveReportCycleClose::headerLines() const
{
    return findTitle(QStringLiteral("Отчет о закр. см."));
}

// ---- FsArchiveReportCycleState

FsArchiveReportCycleState::FsArchiveReportCycleState() = default;

FsArchiveReportCycleState::~FsArchiveReportCycleState() = default;

QString FsArchiveReportCycleState::toHtml() const
{
    return FsArchiveReportBase::toHtml();
}

bool FsArchiveReportCycleState::parseFsData(const QByteArray &data)
{
    archivelayout::CycleState c;
    if (!archivelayout::decodeCycleState(data, c))
        return false;
    setHeader(c.header);
    // The number of documents not yet sent and the date of the first of them are set together,
    // after the decoder has accepted the block.
    notSendedDocs_ = c.notSendedDocs;
    firstNotSendedDocDt_ = c.firstNotSendedDocDt;
    return true;
}

void FsArchiveReportCycleState::parseMap(const QVariantMap &map)
{
    FsArchiveReportBase::parseMap(map);
    // A missing count reads as 0, the same as nothing left to send.
    notSendedDocs_ = map.value(KEY_NOT_SENDED_DOCS).toUInt();
    firstNotSendedDocDt_ = readDt(map, KEY_FIRST_NOT_SENDED_DOC_DT);
}

QVariantMap FsArchiveReportCycleState::toMap() const
{
    QVariantMap map = FsArchiveReportBase::toMap();
    archivemaps::addCycleState(map, notSendedDocs_, firstNotSendedDocDt_, false);
    return map;
}

QVariantMap FsArchiveReportCycleState::toExternalMap() const
{
    QVariantMap map = FsArchiveReportBase::toExternalMap();
    archivemaps::addCycleState(map, notSendedDocs_, firstNotSendedDocDt_, true);
    return map;
}

QStringList FsArchiveReportCycleState::headerLines() const
{
    return findTitle(QStringLiteral("Отчет о расч."));
}

QStringList FsArchiveReportCycleState::bodyLines() const
{
    // The first unsent document's date is printed with a four-digit year, unlike the document's
    // own; if it is invalid, the label stands alone.
    return QStringList{ticketStatusLine(), centered(QStringLiteral("ДАТА\t%1").arg(docDtText())),
                       centered(QStringLiteral("НЕ ОТПРАВЛЕНО ДОКУМЕНТОВ\t%1").arg(notSendedDocs_)),
                       centered(QStringLiteral("ДАТА ПЕРВОГО ДОКУМЕНТА\t%1")
                                    .arg(dtText(firstNotSendedDocDt_, FULL_DT_FORMAT))),
                       centered(QStringLiteral("ФД\t%1").arg(docNumber_))};
}

bool FsArchiveReportCycleState::operator==(const FsArchiveReportCycleState &other) const
{
    return FsArchiveReportBase::operator==(other) && notSendedDocs_ == other.notSendedDocs_
           && firstNotSendedDocDt_ == other.firstNotSendedDocDt_;
}

// ---- OfdTicketInfo

void OfdTicketInfo::swap(OfdTicketInfo &other) noexcept
{
    // Each member is exchanged in place without allocating, which is what lets the method be
    // noexcept.
    std::swap(docNumber_, other.docNumber_);
    dt_.swap(other.dt_);
    sign_.swap(other.sign_);
}

bool OfdTicketInfo::operator==(const OfdTicketInfo &other) const
{
    return docNumber_ == other.docNumber_ && dt_ == other.dt_ && sign_ == other.sign_;
}

void OfdTicketInfo::fromMap(const QVariantMap &map)
{
    // Replaces all three fields: a key missing from the map clears its field and does not keep the
    // old value.
    docNumber_ = map.value(KEY_DOC_NUMBER).toUInt();
    dt_ = readDt(map, KEY_DT);
    sign_ = fromHex(map.value(KEY_SIGN));
}

QVariantMap OfdTicketInfo::toMap() const
{
    return archivemaps::ticketMap(docNumber_, dt_, sign_);
}

QVariantMap OfdTicketInfo::toExternalMap() const
{
    // A ticket has one map form, so both methods must go on returning the same keys.
    return toMap();
}

QString OfdTicketInfo::toHtml() const
{
    // Builds a page of its own, sharing only the opening and closing lines with the documents. The
    // sign is printed as lower-case hex, two digits a byte.
    QStringList page = pageHead();
    page << right(QStringLiteral("\t%1").arg(dtText(dt_, FULL_DT_FORMAT)));
    page << QStringLiteral("<div align=\"center\">ФД %1</div>").arg(docNumber_);
    page << QStringLiteral("<div align=\"center\"><b>ФПО\t%1</b></div>").arg(hex(sign_));
    page << END_LINE;
    return page.join(QLatin1Char('\n'));
}
