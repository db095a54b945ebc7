// The pages of the document classes (BaseDoc::toHtml and each class's fillHtml): what a cashier
// reads of each document, in the words of the shared captions and code names.

#include "data/fdfdisplaynames.h"
#include "data/fdfnames.h"
#include "data/receiptoperation.h"
#include "docs/baseregdoc.h"
#include "docs/calcreportdoc.h"
#include "docs/cycleclosedoc.h"
#include "docs/cycleopendoc.h"
#include "docs/dochtml.h"
#include "docs/fsclosedoc.h"
#include "docs/receiptdoc.h"
#include "docs/reregdoc.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// Uses the same context as the captions in DocHtml, so the helpers here and the page share one set
// of translations.
QString tr(const char *text)
{
    return QCoreApplication::translate("DocHtml", text);
}

// One flag and the words shown for it. The text is kept untranslated, because the tables are
// constants and the translation is looked up each time a page is built.
struct BitWord
{
    // A mask: the entry applies when the flag word shares a bit with it.
    quint32 bit;
    const char *text;
};

// The order of the entries is the order of the lines on the page, whatever the bits' values. A set
// bit without an entry adds no line.
const BitWord MODES[] = {
    {IncomingReg::AutoMode, QT_TRANSLATE_NOOP("DocHtml", "Автоматический режим")},
    {IncomingReg::OfflineMode, QT_TRANSLATE_NOOP("DocHtml", "Автономный режим")},
    {IncomingReg::EncriptionMode, QT_TRANSLATE_NOOP("DocHtml", "Шифрование")},
};

// As in MODES, the entries' order is the printed order, and a reason needs an entry here to be
// shown.
const BitWord REASONS[] = {
    {fdf::FsChange, QT_TRANSLATE_NOOP("DocHtml", "Замена ФН")},
    {fdf::OfdChange, QT_TRANSLATE_NOOP("DocHtml", "Смена ОФД")},
    {fdf::UserNameChange, QT_TRANSLATE_NOOP("DocHtml", "Смена наименования пользователя")},
    {fdf::AddressChange, QT_TRANSLATE_NOOP("DocHtml", "Смена адреса или места расчетов")},
    {fdf::OfflineToOnline, QT_TRANSLATE_NOOP("DocHtml", "Из автономного режима в режим передачи")},
    {fdf::OnlineToOffline, QT_TRANSLATE_NOOP("DocHtml", "Из режима передачи в автономный режим")},
    {fdf::CashboxVersionChange, QT_TRANSLATE_NOOP("DocHtml", "Смена версии модели ККТ")},
    {fdf::TaxesChange, QT_TRANSLATE_NOOP("DocHtml", "Смена СНО")},
    {fdf::BoxIdChange, QT_TRANSLATE_NOOP("DocHtml", "Смена номера автомата")},
    {fdf::AutoToSingle,
     QT_TRANSLATE_NOOP("DocHtml", "Из автоматического режима в неавтоматический")},
    {fdf::SingleToAuto,
     QT_TRANSLATE_NOOP("DocHtml", "Из неавтоматического режима в автоматический")},
    {fdf::BasicToFosa, QT_TRANSLATE_NOOP("DocHtml", "Переход на БСО")},
    {fdf::FosaToBasic, QT_TRANSLATE_NOOP("DocHtml", "Отказ от БСО")},
    {fdf::InternetToBasic, QT_TRANSLATE_NOOP("DocHtml", "Отказ от расчетов в Интернет")},
    {fdf::BasicToInternet, QT_TRANSLATE_NOOP("DocHtml", "Переход на расчеты в Интернет")},
    {fdf::GamesToBasic, QT_TRANSLATE_NOOP("DocHtml", "Отказ от азартных игр")},
    {fdf::BasicToGames, QT_TRANSLATE_NOOP("DocHtml", "Переход на азартные игры")},
    {fdf::LotteryToBasic, QT_TRANSLATE_NOOP("DocHtml", "Отказ от лотерей")},
    {fdf::BasicToLottery, QT_TRANSLATE_NOOP("DocHtml", "Переход на лотереи")},
    {fdf::FfdChange, QT_TRANSLATE_NOOP("DocHtml", "Смена версии ФФД")},
    {fdf::AnotherReasons, QT_TRANSLATE_NOOP("DocHtml", "Иные причины")},
};

// The table is taken by reference to an array, so its length N is deduced and need not be passed.
// A word with two listed bits set gives two texts; one with none gives an empty list, for which
// addWords prints no row.
template<std::size_t N>
QStringList wordsOf(quint32 word, const BitWord (&table)[N])
{
    QStringList words;
    for (const BitWord &entry : table) {
        if (word & entry.bit)
            words << tr(entry.text);
    }
    return words;
}

// The numbers are handed to FsTotalCounters::setType and compared with its type(), so they must
// agree with that class. addFsTotalsHtml reads 0 as totals that the document did not carry.
enum CountersKind : quint8 {
    CycleTotals = 0,
    FsTotals = 1
};

// The counters' own HTML follows the particulars, titled by the field that holds them.
void addCountersHtml(DocHtml &page, const FsTotalCounters &counters, CountersKind kind)
{
    // A copy takes the new type, since the counters belong to a document that is const while its
    // page is built.
    FsTotalCounters titled = counters;
    titled.setType(kind);
    page.addSection(titled.toHtml());
}

// The storage's totals only when the document carried them (its record 1157 marks them as the
// storage's): a document without them has no figures to show, not a count of 0.
void addFsTotalsHtml(DocHtml &page, const FsTotalCounters &counters)
{
    // Whatever non-zero type was stored, the page titles the counters as FsTotals.
    if (counters.type() != CycleTotals)
        addCountersHtml(page, counters, FsTotals);
}

// Shared by several documents so that these three rows keep the same order; a blank text leaves
// its row out.
void addExtrasHtml(DocHtml &page, const QString &cashier, const QString &cashierInn,
                   const QString &additionalParam)
{
    page.addText(DocHtml::Cashier, cashier);
    page.addText(DocHtml::CashierInn, cashierInn);
    page.addText(DocHtml::AdditionalParam, additionalParam);
}

// The items of a receipt as a table of rows: each item's name with its type and payment method
// under it across the table, then its price, quantity with unit, sum and VAT rate, each a row.
QString itemsHtml(const BaseReceiptDoc::Operations &operations)
{
    QStringList lines;
    // The value is escaped and the caption is not, so a caption must be one of this code's own
    // constants, passed still untranslated.
    const auto row = [&lines](const char *caption, const QString &value) {
        lines << QStringLiteral("<tr><td nowrap>%1</td><td align=\"right\" nowrap>%2</td></tr>")
                     .arg(tr(caption), value.toHtmlEscaped());
    };
    // Counts the items printed, not positions in the list: with a null between two items, they are
    // numbered 1 and 2.
    int number = 0;
    for (const auto &item : operations) {
        if (item.isNull())
            continue;
        QStringList kinds;
        kinds << FdfDisplayNames::itemType(int(item->type()))
              << FdfDisplayNames::payType(int(item->paymentType()));
        // A code without a name gives an empty text; left in the list, it would print a stray
        // comma before or after the other name.
        kinds.removeAll(QString());
        // Name and kinds are filled in by one arg call, so a "%3" in an item's name is not taken
        // for a marker.
        lines << QStringLiteral(
                     "<tr><td colspan=\"2\"><b>%1. %2</b><br><small>%3</small></td></tr>")
                     .arg(QString::number(++number), item->name().toHtmlEscaped(),
                          kinds.join(QStringLiteral(", ")).toHtmlEscaped());
        QString quantity = DocHtml::quantity(item->quantity());
        const QString unit = FdfDisplayNames::unit(int(item->unit()));
        // The non-breaking space keeps the number and its unit on one line; without a unit the
        // number stands alone, with no trailing space.
        if (!unit.isEmpty())
            quantity += QChar(QChar::Nbsp) + unit;
        row(QT_TRANSLATE_NOOP("DocHtml", "Цена"), DocHtml::money(item->price()));
        row(QT_TRANSLATE_NOOP("DocHtml", "Количество"), quantity);
        row(QT_TRANSLATE_NOOP("DocHtml", "Сумма"), DocHtml::money(item->cost()));
        row(QT_TRANSLATE_NOOP("DocHtml", "НДС"), FdfDisplayNames::vatRate(int(item->vatRate())));
    }
    // With no items, or only null ones, the empty text makes addSection skip the section, so no
    // heading stands over an empty table.
    if (lines.isEmpty())
        return QString();
    // Prepended only now, once it is known that there are rows. The heading is prepended after the
    // table's opening and so ends up above it.
    lines.prepend(QStringLiteral("<table width=\"100%\" border=\"1\" cellspacing=\"0\" "
                                 "cellpadding=\"2\">"));
    lines.prepend(QStringLiteral("<p><b>%1</b></p>")
                      .arg(tr(QT_TRANSLATE_NOOP("DocHtml", "Предметы расчета"))));
    lines << QStringLiteral("</table>");
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// The frame shared by all documents: number and time first, then whatever the class adds through
// fillHtml, then the storage's number and the fiscal code. Sections added inside fillHtml still
// follow these last two rows, because DocHtml prints sections after the table.
QString BaseDoc::toHtml() const
{
    DocHtml page(typeName());
    page.addNumber(DocHtml::DocNumber, docNumber_);
    page.addDateTime(DocHtml::DateTime, dt_);
    fillHtml(page);
    page.addText(DocHtml::FsNumber, fsNumber_);
    page.addNumber(DocHtml::FiscalCode, fiscalCode_);
    return page.toHtml();
}

// A class that does not override this shows only the rows that toHtml adds itself.
void BaseDoc::fillHtml(DocHtml &) const {}

// Derived classes call this first, so that the owner and the place head their own rows. A shift
// number of 0 leaves the row out.
void BaseWorkDoc::fillHtml(DocHtml &page) const
{
    page.addText(DocHtml::OwnerName, ownerName_);
    page.addText(DocHtml::OwnerInn, ownerInn_);
    page.addText(DocHtml::Address, address_);
    page.addText(DocHtml::Place, place_);
    page.addText(DocHtml::RegNumber, regNumber_);
    page.addCount(DocHtml::Cycle, cycle_);
}

void BaseWorkDoc::addWarningsHtml(DocHtml &page, quint32 warnings, quint32 ofdWarnings)
{
    page.addWords(DocHtml::FsWarnings, fdf::fsWarningNames(int(warnings)));
    // The notices come as one text joined with ", " and are split again to stand one a line.
    // Skipping empty parts matters when there are none: an empty text then gives no words and no
    // row. A name must not contain ", " itself, or it would break into two lines.
    page.addWords(DocHtml::OfdNotices,
                  fdf::ofdNoticeNames(ofdWarnings).split(QStringLiteral(", "), Qt::SkipEmptyParts));
}

// Every row here is read from coreRegData_, the registration that the document carries, and not
// from the owner fields that BaseWorkDoc prints.
void BaseRegDoc::fillHtml(DocHtml &page) const
{
    const CoreRegData &reg = coreRegData_;
    page.addText(DocHtml::OwnerName, reg.ownerName());
    page.addText(DocHtml::OwnerInn, reg.ownerInn());
    page.addText(DocHtml::Address, reg.address());
    page.addText(DocHtml::Place, reg.place());
    page.addText(DocHtml::RegNumber, reg.regNumber());
    // The tax systems too arrive as one joined text and are split into lines.
    page.addWords(DocHtml::Taxes, fdf::taxSystemNames(fdf::Taxes::fromInt(int(reg.taxes())))
                                      .split(QStringLiteral(", "), Qt::SkipEmptyParts));
    page.addWords(DocHtml::Modes, wordsOf(reg.flags(), MODES));
    page.addWords(DocHtml::Usages, fdf::regUsageNames(reg.extFlags().flags()));
    page.addText(DocHtml::OfdName, reg.ofdName());
    page.addText(DocHtml::OfdInn, reg.ofdInn());
    page.addText(DocHtml::FtsSite, reg.ftsSite());
    page.addText(DocHtml::Email, reg.email());
    page.addText(DocHtml::BoxId, reg.boxId());
    // When no listed reason is set, the list is empty and the row disappears.
    page.addWords(DocHtml::Reasons, wordsOf(reg.reasons().toInt(), REASONS));
    addExtrasHtml(page, reg.cashier(), reg.cashierInn(), reg.additionalParam());
}

void ReRegDoc::fillHtml(DocHtml &page) const
{
    // The base rows come first; the totals are a section and are printed below the table in either
    // case.
    BaseRegDoc::fillHtml(page);
    addFsTotalsHtml(page, fsCounters_);
}

void CycleOpenDoc::fillHtml(DocHtml &page) const
{
    BaseWorkDoc::fillHtml(page);
    addExtrasHtml(page, cashier(), cashierInn(), additionalParam());
    page.addText(DocHtml::CashboxVersion, cashboxVersion_);
    addWarningsHtml(page, warnings_, ofdWarnings_);
}

void CycleCloseDoc::fillHtml(DocHtml &page) const
{
    BaseWorkDoc::fillHtml(page);
    addExtrasHtml(page, cashier(), cashierInn(), additionalParam());
    // The shift's own counts are printed even at 0, as a shift without receipts is a fact worth
    // showing, while the unsent counts below appear only when there is something unsent.
    page.addNumber(DocHtml::DocumentsCount, documentsCount_);
    page.addNumber(DocHtml::ReceiptsCount, receiptsCount_);
    page.addCount(DocHtml::NotSentDocs, notSendedDocs_);
    page.addDate(DocHtml::FirstNotSentDocDate, firstNotSendedDocDt_);
    page.addCount(DocHtml::NotSentNotifications, notSendedNotifications_);
    // Only whether the flag word is non-zero reaches the page, not which of its bits are set.
    page.addFlag(DocHtml::IncorrectLabels, incorrectLabelsFlags_ != 0);
    page.addFlag(DocHtml::IncorrectNotifications, incorrectNotificationsFlags_ != 0);
    addWarningsHtml(page, warnings_, ofdWarnings_);
    // Sections print in the order added: the shift's totals in any case, the storage's totals if
    // carried, then the cash status.
    addCountersHtml(page, cycleCounters_, CycleTotals);
    addFsTotalsHtml(page, fsCounters_);
    page.addSection(cashStatus_.toHtml().join(QLatin1Char('\n')));
}

void CalcReportDoc::fillHtml(DocHtml &page) const
{
    BaseWorkDoc::fillHtml(page);
    page.addText(DocHtml::AdditionalParam, additionalParam());
    page.addFlag(DocHtml::OfflineMode, offlineMode_);
    // Printed even at 0, unlike on the page of a closed shift.
    page.addNumber(DocHtml::NotSentDocs, notSendedDocs_);
    // A first unsent number has a meaning only while something is unsent, so one left beside a
    // count of 0 is not shown.
    if (notSendedDocs_ != 0)
        page.addCount(DocHtml::FirstNotSentDoc, firstNotSendedDoc_);
    page.addDate(DocHtml::FirstNotSentDocDate, firstNotSendedDocDt_);
    page.addCount(DocHtml::NotSentNotifications, notSendedNotifications_);
    addFsTotalsHtml(page, fsCounters_);
    // These counters' HTML is set inside a table opened and closed here, so without this check an
    // empty frame and a rule would be printed.
    if (notSendedCounters_.type() != FsShortCounters::TYPE_NONE) {
        page.addSection(QStringLiteral("<table align=\"center\" width=100%><tbody>\n%1\n"
                                       "</tbody></table><hr>")
                            .arg(notSendedCounters_.toHtml()));
    }
}

void FsCloseDoc::fillHtml(DocHtml &page) const
{
    BaseWorkDoc::fillHtml(page);
    addExtrasHtml(page, cashier(), cashierInn(), additionalParam());
    addFsTotalsHtml(page, fsCounters_);
}

void BaseReceiptDoc::fillHtml(DocHtml &page) const
{
    BaseWorkDoc::fillHtml(page);
    page.addCount(DocHtml::ReceiptNumber, receiptNumber_);
    page.addText(DocHtml::PaymentAttr, FdfDisplayNames::paymentAttr(paymentAttr_));
    page.addText(DocHtml::Tax, FdfDisplayNames::taxSystem(tax_));
    page.addMoney(DocHtml::Amount, amount_);
    // The position in this array is the index in sums_, whose order SUM_FIELDS sets: change at 0,
    // the five payments at 1 to 5, and the VAT sums from 6 on.
    const DocHtml::Caption payments[] = {DocHtml::Change, DocHtml::Cash,    DocHtml::Card,
                                         DocHtml::Prepay, DocHtml::Postpay, DocHtml::Barter};
    // The change first in the sums, shown after what was paid.
    for (int i = 1; i < 6; ++i) {
        // An absent sum gives no row, but a sum that is present and zero is printed.
        if (sums_[i])
            page.addMoney(payments[i], *sums_[i]);
    }
    if (sums_[0])
        page.addMoney(payments[0], *sums_[0]);
    // The VAT sums in the order of the rates' codes, each under its rate's name.
    static const int vatCodes[] = {1, 2, 5, 6, 3, 4, 7, 8, 9, 10, 11, 12};
    // sums_[6 + i] belongs to the rate with code vatCodes[i]. The two orders differ: the 0% sum is
    // at index 8 with code 5 and the 20/120 sum at index 10 with code 3, so after sorting the
    // 20/120 row comes before the 0% one.
    QList<QPair<int, FixNumber>> vats;
    for (int i = 0; i < 12; ++i) {
        if (sums_[6 + i])
            vats << qMakePair(vatCodes[i], *sums_[6 + i]);
    }
    // Each code occurs once, so there are no ties whose order the sort could change.
    std::sort(vats.begin(), vats.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &vat : vats)
        page.addMoneyRow(FdfDisplayNames::vatRate(vat.first), vat.second);
    addExtrasHtml(page, cashier_, cashierInn_, additionalParam_);
    page.addText(DocHtml::BuyerContact, buyerPhone_);
    page.addText(DocHtml::SenderEmail, ownerEmail_);
    page.addText(DocHtml::FtsSite, ftsSite_);
    page.addText(DocHtml::BoxId, boxId_);
    if (buyerInfo_) {
        page.addText(DocHtml::Buyer, buyerInfo_->name());
        page.addText(DocHtml::BuyerInn, buyerInfo_->inn());
    }
    // Tested here because the joined text would hold at least the colon: addText would not see it
    // as blank and would print a row with no value.
    if (userParam_ && !userParam_->value().trimmed().isEmpty()) {
        page.addText(DocHtml::UserParam,
                     QStringLiteral("%1: %2").arg(userParam_->name(), userParam_->value()));
    }
    if (operationalParam_)
        page.addText(DocHtml::OperationalParam, operationalParam_->data());
    // The items come as a section, so they stay below the table even when a derived class adds
    // more rows afterwards.
    page.addSection(itemsHtml(operations_));
}

void CorrectionDoc::fillHtml(DocHtml &page) const
{
    // The base call has already added the items, yet the rows below still print above them, since
    // DocHtml keeps rows and sections apart.
    BaseReceiptDoc::fillHtml(page);
    // Printed in either case, while the date and the number appear only when valid and not blank.
    page.addText(DocHtml::CorrectionKind, correctionReason_.isIndependent()
                                              ? tr(QT_TRANSLATE_NOOP("DocHtml", "Самостоятельно"))
                                              : tr(QT_TRANSLATE_NOOP("DocHtml", "По предписанию")));
    page.addDate(DocHtml::CorrectionDate, correctionReason_.date());
    page.addText(DocHtml::CorrectionNumber, correctionReason_.docNumber());
}
