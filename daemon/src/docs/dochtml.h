#ifndef DOCHTML_H
#define DOCHTML_H

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

class FixNumber;

// The page of a fiscal document as a cashier reads it in a text browser: a title, a table of
// caption and value rows, then the sections that follow it (the items, the counters). Every
// document kind fills it from its own fields; the captions are the one table below, so that a
// field reads the same on every page.
//
// Captions never wrap; a long value wraps in its own column. Every text taken from a document is
// escaped, since the maps may come from any daemon that answered.
class DocHtml
{
public:
    enum Caption {
        DocNumber,
        DateTime,
        FiscalCode,
        FsNumber,
        OwnerName,
        OwnerInn,
        Address,
        Place,
        RegNumber,
        Cycle,
        Cashier,
        CashierInn,
        CashboxVersion,
        AdditionalParam,
        Taxes,
        Modes,
        Usages,
        OfdName,
        OfdInn,
        FtsSite,
        Email,
        BoxId,
        Reasons,
        FsWarnings,
        OfdNotices,
        DocumentsCount,
        ReceiptsCount,
        NotSentDocs,
        FirstNotSentDoc,
        FirstNotSentDocDate,
        NotSentNotifications,
        IncorrectLabels,
        IncorrectNotifications,
        OfflineMode,
        ReceiptNumber,
        PaymentAttr,
        Tax,
        Amount,
        Cash,
        Card,
        Prepay,
        Postpay,
        Barter,
        Change,
        BuyerContact,
        SenderEmail,
        Buyer,
        BuyerInn,
        UserParam,
        OperationalParam,
        CorrectionKind,
        CorrectionDate,
        CorrectionNumber,
        CaptionCount
    };

    explicit DocHtml(const QString &title);

    // The caption's text, translated in the context "DocHtml".
    static QString caption(Caption caption);

    // A row of plain text; an empty (or blank) text leaves the row out.
    void addText(Caption caption, const QString &text);
    // A row under a caption of the caller's own (a VAT rate's name), escaped.
    void addTextRow(const QString &caption, const QString &text);
    void addNumber(Caption caption, quint64 number);
    // A count, left out when 0.
    void addCount(Caption caption, quint64 count);
    // A sum as money text ("1234.50").
    void addMoney(Caption caption, const FixNumber &sum);
    void addMoneyRow(const QString &caption, const FixNumber &sum);
    // "dd.MM.yyyy hh:mm"; an invalid date-time leaves the row out.
    void addDateTime(Caption caption, const QDateTime &dt);
    // "dd.MM.yyyy"; an invalid date leaves the row out.
    void addDate(Caption caption, const QDate &date);
    // The words a flag word stands for, one a line; none leaves the row out.
    void addWords(Caption caption, const QStringList &words);
    // A row that reads "Да" when set and is left out when not.
    void addFlag(Caption caption, bool set);

    // HTML that follows the table, as it is (the items, the counters' own rows).
    void addSection(const QString &html);

    QString toHtml() const;

    // Money text of a sum: its decimal text at two places.
    static QString money(const FixNumber &sum);
    // A quantity without the trailing zeros of its fraction ("1", "0.5", "2.125").
    static QString quantity(const FixNumber &quantity);

private:
    QString title_;
    QStringList rows_;
    QStringList sections_;
};

#endif // DOCHTML_H
