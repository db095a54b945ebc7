/*
 * Gathers a statistics report in one object and renders it as an internal map, an external map or
 * an HTML page. A constructor or parseMap settles the type, the setters fill in the records, and
 * the renderers only read them. The type selects the title and the key of the counters in the
 * external map. The internal map nests the storage status whole and is the form that parseMap
 * reads back; the external map spreads chosen figures of that status over keys of its own.
 */
#include "docs/xreport.h"

#include "data/namedbits.h"
#include "utils/formatutils.h"

#include <QStringList>

namespace {

const QString KEY_TYPE = QStringLiteral("type");
const QString KEY_MODEL = QStringLiteral("model");
const QString KEY_REG = QStringLiteral("reg");
const QString KEY_DT = QStringLiteral("dt");
const QString KEY_EXTERNAL_ID = QStringLiteral("externalId");
const QString KEY_CLIENT_ID = QStringLiteral("clientId");
const QString KEY_HEADER = QStringLiteral("header");
const QString KEY_FOOTER = QStringLiteral("footer");
const QString KEY_COUNTERS = QStringLiteral("counters");
const QString KEY_STATUS = QStringLiteral("status");
const QString KEY_CASHIER = QStringLiteral("cashier");
const QString KEY_CASHIER_INN = QStringLiteral("cashierInn");
const QString KEY_ADDRESS = QStringLiteral("address");
const QString KEY_PLACE = QStringLiteral("place");
const QString KEY_CASH_STATUS = QStringLiteral("cashStatus");

// The keys from here on occur in the external map alone. Their spelling is part of the output, so
// it can change only together with the readers of that map.
const QString KEY_DOCUMENTS_COUNT = QStringLiteral("documentsCount");
const QString KEY_RECEIPTS_COUNT = QStringLiteral("receiptsCount");
const QString KEY_CYCLE_IS_OPEN = QStringLiteral("cycleIsOpen");
const QString KEY_NOT_SENDED_DOCS = QStringLiteral("notSendedDocs");
const QString KEY_NOT_SENDED_NOTIFICATIONS = QStringLiteral("notSendedNotifications");
const QString KEY_FIRST_NOT_SENDED_DOC_DT = QStringLiteral("firstNotSendedDocDt");
const QString KEY_FS_NUMBER = QStringLiteral("fsNumber");
const QString KEY_CYCLE_COUNTERS = QStringLiteral("cycleCounters");
const QString KEY_FS_COUNTERS = QStringLiteral("fsCounters");

// Bits 0 to 6 of the storage's warning word.
const NamedBit WARNING_BITS[] = {
    {"fsIsExpired", 0x01}, {"fsIsNearExpired", 0x02}, {"fsIsOwerFlow", 0x04},
    {"ofdTimedOut", 0x08}, {"ofdLogicalError", 0x10}, {"ofdCheckAccount", 0x20},
    {"ofdIsClosed", 0x40},
};

const QString HTML_DT_FORMAT = QStringLiteral("dd.MM.yyyy hh:mm");

QVariant textOrNull(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

int typeOf(const FsCounters &counters)
{
    return counters.type() != 0 ? XReport::TYPE_FS : XReport::TYPE_CYCLE;
}

} // namespace

// The date is the moment of construction until setDt, parseMap or clean replaces it.
XReport::XReport(QObject *parent)
    : QObject(parent),
      dt_(QDateTime::currentDateTime())
{}

// The type is derived from the counters once. A later setCounters leaves it alone, so the title
// and the external key do not follow the new counters.
XReport::XReport(const FsCounters &counters, QObject *parent)
    : QObject(parent),
      type_(typeOf(counters)),
      dt_(QDateTime::currentDateTime()),
      counters_(counters)
{}

// The type is stored unchecked. With one that is neither of the two statistics types, the report
// can still be rendered, but parseMap refuses its internal map.
XReport::XReport(const fdf::DocType &type, QObject *parent)
    : QObject(parent),
      type_(type),
      dt_(QDateTime::currentDateTime())
{}

XReport::~XReport() = default;

QString XReport::title() const
{
    return type_ == TYPE_CYCLE ? tr("Статистика за смену") : tr("Статистика ФН");
}

void XReport::clean()
{
    type_ = TYPE_UNSET;
    // A cleaned report is dated now, as a newly built one is, and does not get a null date.
    dt_ = QDateTime::currentDateTime();
    model_ = ModelData();
    regData_ = RegData();
    externalId_.clear();
    clientId_.clear();
    header_.clear();
    footer_.clear();
    counters_ = FsCounters();
    cashier_.clear();
    cashierInn_.clear();
    address_.clear();
    place_.clear();
    cashStatus_ = CashStatusData();
}

QVariantMap XReport::toMap() const
{
    // Empty texts stay empty strings here. A report whose type was never set writes 255, and
    // parseMap ignores such a map.
    return {
        {KEY_TYPE, type_},
        {KEY_MODEL, model_.toMap()},
        {KEY_REG, regData_.toMap()},
        {KEY_DT, FormatUtils::dtToFullIsoStr(dt_)},
        {KEY_EXTERNAL_ID, externalId_},
        {KEY_CLIENT_ID, clientId_},
        {KEY_HEADER, header_},
        {KEY_FOOTER, footer_},
        {KEY_COUNTERS, counters_.toMap()},
        {KEY_STATUS, status_.toMap()},
        {KEY_CASHIER, cashier_},
        {KEY_CASHIER_INN, cashierInn_},
        {KEY_ADDRESS, address_},
        {KEY_PLACE, place_},
        {KEY_CASH_STATUS, cashStatus_.toMap()},
    };
}

QVariantMap XReport::toExternalMap() const
{
    const FsStatus fsStatus = status_.status();
    const FsTransportState transport = status_.transport();
    const CycleStatus cycle = status_.cycle();

    // The map starts from the warning bits and the other keys are added to it; insert would
    // replace an entry of the same name, so a new key must differ from the bit names. A warning
    // word of 0x05 has the bits of fsIsExpired (0x01) and fsIsOwerFlow (0x04).
    QVariantMap map = namedBitsMap(fsStatus.warnings(), WARNING_BITS);
    map.insert(KEY_TYPE, type_);
    map.insert(KEY_ADDRESS, address_);
    map.insert(KEY_PLACE, place_);
    // The casts fix which integer type the variant holds, whatever width the status classes
    // return.
    map.insert(KEY_DOCUMENTS_COUNT, uint(fsStatus.lastFd()));
    map.insert(KEY_RECEIPTS_COUNT, int(cycle.receipt()));
    map.insert(KEY_CYCLE_IS_OPEN, cycle.opened());
    map.insert(KEY_NOT_SENDED_DOCS, int(transport.messagesCount()));
    map.insert(KEY_NOT_SENDED_NOTIFICATIONS, int(status_.notifications().notSendedCount()));
    // The key is present either way, with null standing for the lack of a valid date.
    map.insert(KEY_FIRST_NOT_SENDED_DOC_DT, transport.firstDocDt().isValid() ? QVariant(
                                                transport.firstDocDt().toString(Qt::ISODate))
                                                                             : QVariant());
    map.insert(KEY_MODEL, model_.toExtMap());
    map.insert(KEY_REG, regData_.toExternalMap());
    map.insert(KEY_DT, FormatUtils::dtToFullIsoStr(dt_));
    map.insert(KEY_FS_NUMBER, fsStatus.serial().trimmed());
    map.insert(KEY_EXTERNAL_ID, externalId_);
    map.insert(KEY_CLIENT_ID, clientId_);
    map.insert(KEY_HEADER, header_);
    map.insert(KEY_FOOTER, footer_);
    // The counters go under one of two keys, never both: cycleCounters for shift statistics,
    // fsCounters for any other type, an unset one included.
    map.insert(type_ == TYPE_CYCLE ? KEY_CYCLE_COUNTERS : KEY_FS_COUNTERS, counters_.toCycleMap());
    // Of this report's own texts, only the cashier's two become null when empty; address, place,
    // header, footer and the ids stay empty strings.
    map.insert(KEY_CASHIER, textOrNull(cashier_));
    map.insert(KEY_CASHIER_INN, textOrNull(cashierInn_));
    map.insert(KEY_CASH_STATUS, cashStatus_.toExtMap());
    return map;
}

// The page is built from the records, the title and the date; header_, footer_, cashier_ and
// address_ of this object are not put into it.
QString XReport::toHtml() const
{
    const QChar lineFeed = QLatin1Char('\n');
    QStringList lines;
    lines << QStringLiteral("<html><head>")
          << QStringLiteral(
                 "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">")
          << QStringLiteral("</head><body>");
    // Splitting only turns each block into list entries; the final join puts the same line feeds
    // back.
    lines << model_.toHtml(false).split(lineFeed) << regData_.toHtml().split(lineFeed);
    lines << QStringLiteral("<h3 align=\"center\"><b>%1</b></h3>").arg(title())
          << QStringLiteral("<p align=\"right\">%1</p>").arg(dt_.toString(HTML_DT_FORMAT))
          << counters_.toHtml();
    lines << cashStatus_.toHtml();
    lines << QStringLiteral("</body></html>");
    return lines.join(lineFeed);
}

void XReport::parseMap(const QVariantMap &map)
{
    const int type = map.value(KEY_TYPE).toInt();
    // The type is checked before any member is written, so a refused map cannot leave the report
    // half replaced.
    if (type != TYPE_CYCLE && type != TYPE_FS)
        return;
    // A missing key gives an empty text, so an accepted map without "cashier" empties that member.
    // The nested records receive an empty map in that case, and their own parseMap decides the
    // outcome.
    const auto text = [&map](const QString &key) { return map.value(key).toString(); };

    type_ = type;
    model_.parseMap(map.value(KEY_MODEL).toMap());
    regData_.parseMap(map.value(KEY_REG).toMap());
    dt_ = FormatUtils::strToDt(text(KEY_DT));
    // The two ids lose surrounding whitespace while the other texts keep theirs, so an id set with
    // outer spaces comes back from toMap and parseMap without them.
    externalId_ = text(KEY_EXTERNAL_ID).trimmed();
    clientId_ = text(KEY_CLIENT_ID).trimmed();
    header_ = text(KEY_HEADER);
    footer_ = text(KEY_FOOTER);
    counters_.parseMap(map.value(KEY_COUNTERS).toMap());
    status_.parseMap(map.value(KEY_STATUS).toMap());
    cashier_ = text(KEY_CASHIER);
    cashierInn_ = text(KEY_CASHIER_INN);
    address_ = text(KEY_ADDRESS);
    place_ = text(KEY_PLACE);
    cashStatus_.parseMap(map.value(KEY_CASH_STATUS).toMap());
}
