/*
 * Takes a fiscal document from the cashier's request to a known answer, so that one whose answer
 * was lost is not made twice unnoticed. send() looks up the documents kept with an unknown
 * outcome, one request at a time; decide() then reports the first one, repeats it under its id,
 * asks the cashier or sends a new one. Requests leave through start_ and their answers return
 * through take(), where step_ tells which one is awaited. learnKept() walks the kept documents and
 * may offer an unmade cash operation. Both paths share this state, so one must end before the
 * other begins.
 */
#include "handlers/documentlife.h"

#include "data/cashboxstatus.h"
#include "docs/basedoc.h"
#include "docs/receiptdoc.h"
#include "utils/fixedmath.h"
#include "utils/fixnumber.h"
#include "wrappers/cashboxstatuswrapper.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSharedPointer>

#include <utility>

namespace {

const QString KEY_EXTERNAL_ID = QStringLiteral("externalId");
const QString KEY_FD = QStringLiteral("fd");
const QString KEY_CASH = QStringLiteral("cash");
const QString KEY_CASH_OPERATION = QStringLiteral("cashOperation");
const QString KEY_OPERATION = QStringLiteral("operation");
const QString KEY_SUM = QStringLiteral("sum");
const QString KEY_DT = QStringLiteral("dt");
const QString CASH_IN = QStringLiteral("cashIn");
const QString CASH_OUT = QStringLiteral("cashOut");
const QString TIME_FORMAT = QStringLiteral("HH:mm");

using Kept = FiscalDocumentIds::Kept;
using Learnt = FiscalDocumentIds::Learnt;

// Gives the free functions below the class name as translation context, since they have no tr() of
// their own.
QString tr(const char *text)
{
    return QCoreApplication::translate("DocumentLife", text);
}

bool isCashOperation(int operation)
{
    return operation == CoreApiConst::OpCashIn || operation == CoreApiConst::OpCashOut;
}

// The documents whose answer carries the total it was sent with.
bool isReceiptOperation(int operation)
{
    return operation == CoreApiConst::OpReceipt || operation == CoreApiConst::OpCorrection;
}

QString moneyText(qint64 kopecks)
{
    return FixNumber(fixedmath::MONEY_MULTIPLIER, kopecks).toString();
}

// A sum in kopecks: the map form {"rm", "value"} or the daemon's text ("1000.00", "1000,00").
qint64 kopecksOf(const FixNumber &number)
{
    return number.rescaled(fixedmath::MONEY_MULTIPLIER).value();
}

// This sum becomes the total kept with the id, which the answer of a later look-up must match.
qint64 cashOf(const QVariantMap &params)
{
    return kopecksOf(FixNumber(params.value(KEY_CASH).toMap()));
}

qint32 currentShift()
{
    return CashboxStatusWrapper::status().fs().cycle().cycle();
}

// The closing of a shift is the fallback, so only operations that isDocument() accepts may be
// passed.
QString kindName(int operation)
{
    switch (operation) {
    case CoreApiConst::OpReceipt:
        return tr("кассовый чек");
    case CoreApiConst::OpCorrection:
        return tr("чек коррекции");
    case CoreApiConst::OpCashIn:
        return tr("внесение");
    case CoreApiConst::OpCashOut:
        return tr("выплата");
    case CoreApiConst::OpOpenCycle:
        return tr("открытие смены");
    default:
        return tr("закрытие смены");
    }
}

// The document of an answer: its number and, for a receipt or correction, its sum.
struct AnsweredDocument
{
    QSharedPointer<BaseDoc> doc;
    QString number;
    QString amount;
    // Points into doc and is valid only as long as doc is held. It stays null for a shift document
    // or an answer that cannot be read.
    const BaseReceiptDoc *receipt = nullptr;
};

// A map that gives no document leaves the number and amount empty and both pointers null, so
// callers test doc or receipt before using the texts.
AnsweredDocument answeredDocument(const QVariantMap &document)
{
    AnsweredDocument answered;
    answered.doc = BaseDoc::createDocFromMap(document);
    answered.number = answered.doc ? QString::number(answered.doc->docNumber()) : QString();
    answered.receipt = qobject_cast<const BaseReceiptDoc *>(answered.doc.data());
    answered.amount = answered.receipt ? answered.receipt->amount().toString() : QString();
    return answered;
}

// The answer is the document sent: it carries the id sent and, when one was given, its total.
bool isDocumentOf(const QVariantMap &document, const QString &id, qint64 total)
{
    const AnsweredDocument answered = answeredDocument(document);
    if (!answered.doc || answered.doc->externalId() != id)
        return false;
    // Without a total, as for the opening or closing of a shift, the matching id is enough. With
    // one, an answer that is no receipt or correction fails the check.
    if (total == FiscalDocumentIds::NO_TOTAL)
        return true;
    return answered.receipt && answered.receipt->amount().value() == total;
}

// The answer of a cash operation's look-up is the operation kept: its id, kind and sum.
bool isCashOperationOf(const QVariantMap &data, const Kept &kept, Learnt &made)
{
    const QVariantMap cash = data.value(KEY_CASH_OPERATION).toMap();
    if (cash.isEmpty())
        return false;
    // An answer without an id is accepted and judged by kind and sum alone; an id that is present
    // must be the kept one.
    if (data.contains(KEY_EXTERNAL_ID) && data.value(KEY_EXTERNAL_ID).toString() != kept.id)
        return false;
    const QString kind = kept.operation == CoreApiConst::OpCashIn ? CASH_IN : CASH_OUT;
    // Read exactly, with the point or the comma of the daemon's locale.
    FixNumber sum;
    // A sum finer than hundredths is refused before the rescaling to kopecks could hide the
    // difference. For a kept cash-in of 150000 kopecks the answer "cashIn" with "1500.00" matches,
    // while "cashOut" with the same sum does not.
    if (!sum.parseText(cash.value(KEY_SUM).toString()) || sum.multiplier() > 100
        || cash.value(KEY_OPERATION).toString() != kind || kopecksOf(sum) != kept.total)
        return false;
    // Filled in only after every check has passed. learntOf leaves time and shift unset for cash
    // operations, so they are completed here; a date that cannot be read stays invalid and is
    // shown as an unknown time.
    made.total = kopecksOf(sum);
    made.made = QDateTime::fromString(cash.value(KEY_DT).toString(), Qt::ISODate);
    made.shift = currentShift();
    return true;
}

// What a made document is, for the texts and the question of an equal one.
Learnt learntOf(const Kept &kept, const QVariantMap &document)
{
    Learnt made;
    made.operation = kept.operation;
    made.params = kept.params;
    made.total = kept.total;
    // The answer to a cash operation is no fiscal document, so the document map stays empty. Later
    // code takes an empty map as nothing to show or hand on.
    if (isCashOperation(kept.operation))
        return made;
    made.document = document;
    const QSharedPointer<BaseDoc> doc = BaseDoc::createDocFromMap(document);
    if (!doc)
        return made;
    made.number = doc->docNumber();
    made.made = doc->dt();
    // A shift number of zero or less is stored as -1, meaning not known.
    if (const auto *work = qobject_cast<const BaseWorkDoc *>(doc.data()))
        made.shift = work->cycle() > 0 ? qint32(work->cycle()) : -1;
    // The sum the answer carries replaces the kept one, so the texts name what was really made.
    if (const auto *receipt = qobject_cast<const BaseReceiptDoc *>(doc.data()))
        made.total = kopecksOf(receipt->amount());
    return made;
}

QString timeText(const QDateTime &time)
{
    return time.isValid() ? time.toString(TIME_FORMAT) : tr("неизвестное время");
}

// An answer that is another document than the one sent or asked about.
QString mismatchText(const QVariantMap &document)
{
    const AnsweredDocument answered = answeredDocument(document);
    if (!answered.doc)
        return tr("Ответ сервиса не соответствует чеку. Чек не принят как пробитый и остается на "
                  "экране.");
    return tr("Ответ сервиса не соответствует чеку (в ответе ФД № %1 на сумму %2). Чек не принят "
              "как пробитый и остается на экране.")
        .arg(answered.number, answered.amount);
}

// Why a look-up tells nothing: the daemon's text, or the other document its answer holds.
QString mismatchReason(const QVariantMap &document)
{
    const AnsweredDocument answered = answeredDocument(document);
    if (!answered.doc)
        return tr("ответ сервиса не соответствует документу");
    return tr("в ответе другой документ: ФД № %1 на сумму %2")
        .arg(answered.number, answered.amount);
}

// The kept document named: its kind, its sum when it has one, and when it was sent.
QString keptName(const Kept &kept)
{
    // Shift documents have no total, so their name leaves out the sum.
    if (kept.total == FiscalDocumentIds::NO_TOTAL)
        return tr("%1 в %2").arg(kindName(kept.operation), timeText(kept.sent));
    return tr("%1 на сумму %2 в %3")
        .arg(kindName(kept.operation), moneyText(kept.total), timeText(kept.sent));
}

// The same document paid again, whose first was made under the kept id.
QString firstText(const Learnt &made)
{
    const QString number = QString::number(made.number);
    const QString sum = moneyText(made.total);
    switch (made.operation) {
    case CoreApiConst::OpReceipt:
        return tr("Чек уже был пробит: ФД № %1 на сумму %2. Повторно не пробит.").arg(number, sum);
    case CoreApiConst::OpCorrection:
        return tr("Чек коррекции уже был пробит: ФД № %1 на сумму %2. Повторно не пробит.")
            .arg(number, sum);
    // Cash operations are named by their sum alone: learntOf gives them no document number.
    case CoreApiConst::OpCashIn:
        return tr("Внесение уже было выполнено на сумму %1. Повторно не выполнено.").arg(sum);
    case CoreApiConst::OpCashOut:
        return tr("Выплата уже была выполнена на сумму %1. Повторно не выполнена.").arg(sum);
    case CoreApiConst::OpOpenCycle:
        return tr("Смена уже была открыта: ФД № %1. Повторно не открыта.").arg(number);
    default:
        return tr("Смена уже была закрыта: ФД № %1. Повторно не закрыта.").arg(number);
    }
}

// A changed document after a first that was made: a receipt or correction asks, the others
// tell and go on.
QString changedText(const Learnt &made)
{
    const QString number = QString::number(made.number);
    const QString sum = moneyText(made.total);
    switch (made.operation) {
    case CoreApiConst::OpReceipt:
        return tr("Чек прошлой попытки пробит: ФД № %1 на сумму %2. Пробить измененный чек "
                  "отдельным документом?")
            .arg(number, sum);
    case CoreApiConst::OpCorrection:
        return tr("Чек коррекции прошлой попытки пробит: ФД № %1 на сумму %2. Пробить измененный "
                  "чек коррекции отдельным документом?")
            .arg(number, sum);
    case CoreApiConst::OpOpenCycle:
        return tr("Смена открыта прошлой попыткой: ФД № %1.").arg(number);
    case CoreApiConst::OpCloseCycle:
        return tr("Смена закрыта прошлой попыткой: ФД № %1.").arg(number);
    case CoreApiConst::OpCashIn:
        return tr("Внесение прошлой попытки выполнено: %1. Новое внесение будет выполнено "
                  "отдельно.")
            .arg(sum);
    // The fallback here is the payout, while in firstText it is the closing of a shift. A new kind
    // of document needs its own case in each of these switches.
    default:
        return tr("Выплата прошлой попытки выполнена: %1. Новая выплата будет выполнена "
                  "отдельно.")
            .arg(sum);
    }
}

// A document equal to one made in this shift under a finished id.
QString sameText(const Learnt &made)
{
    const QString number = QString::number(made.number);
    const QString time = timeText(made.made);
    const QString sum = moneyText(made.total);
    // Shift documents have no case, because decide() searches for an equal document only among
    // receipts, corrections and cash operations.
    switch (made.operation) {
    case CoreApiConst::OpReceipt:
        return tr("Такой же чек уже пробит: ФД № %1 в %2 на сумму %3. Пробить еще один чек?")
            .arg(number, time, sum);
    case CoreApiConst::OpCorrection:
        return tr("Такой же чек коррекции уже пробит: ФД № %1 в %2 на сумму %3. Пробить еще один "
                  "чек коррекции?")
            .arg(number, time, sum);
    case CoreApiConst::OpCashIn:
        return tr("Такое же внесение уже выполнено в %1 на сумму %2. Выполнить еще одно внесение?")
            .arg(time, sum);
    default:
        return tr("Такая же выплата уже выполнена в %1 на сумму %2. Выполнить еще одну выплату?")
            .arg(time, sum);
    }
}

// What the cashier is told at the log-in of a kept document that was made.
QString keptMadeText(const Learnt &made)
{
    if (made.operation == CoreApiConst::OpCashIn)
        return tr("Операция, результат которой был неизвестен, выполнена: внесение %1.")
            .arg(moneyText(made.total));
    if (made.operation == CoreApiConst::OpCashOut)
        return tr("Операция, результат которой был неизвестен, выполнена: выплата %1.")
            .arg(moneyText(made.total));
    // Reads the document again from the stored answer. Cash operations have returned above, as
    // they store none.
    const AnsweredDocument answered = answeredDocument(made.document);
    const QString kind = answered.doc ? answered.doc->typeName() : QString();
    if (answered.receipt)
        return tr("Документ, результат которого был неизвестен, пробит: %1, ФД № %2 на сумму "
                  "%3.")
            .arg(kind, answered.number, answered.amount);
    return tr("Документ, результат которого был неизвестен, пробит: %1, ФД № %2.")
        .arg(kind, answered.number);
}

} // namespace

// The start function must return before the answer arrives and deliver it later through take().
// The methods set step_ before they call it, so that the answer finds its step.
DocumentLife::DocumentLife(Start start, QObject *parent)
    : QObject(parent),
      start_(std::move(start))
{}

DocumentLife::~DocumentLife() = default;

bool DocumentLife::isDocument(int operation)
{
    switch (operation) {
    case CoreApiConst::OpReceipt:
    case CoreApiConst::OpCorrection:
    case CoreApiConst::OpCashIn:
    case CoreApiConst::OpCashOut:
    case CoreApiConst::OpOpenCycle:
    case CoreApiConst::OpCloseCycle:
        return true;
    default:
        return false;
    }
}

void DocumentLife::send(CoreApiConst::RemoteCommand operation, const QVariantMap &params,
                        const Options &options, qint64 total)
{
    // A second request during a look-up, an open question or a sending is dropped with a log line
    // only. Going on would overwrite the document and the lists that the first one still needs.
    if (step_ != Step::None) {
        qWarning().noquote() << "DOCUMENT NOT SENT: another one is on its way" << int(step_);
        return;
    }
    document_ = Document{operation, params, options, total};
    // For cash operations the total always comes from the parameters, whatever the caller passed.
    if (isCashOperation(operation))
        document_.total = cashOf(params);
    toLookUp_ = FiscalDocumentIds::keptOf(operation);
    // The lists hold the findings of one send() and start empty. screenFirst_ is left alone on
    // purpose: it has to outlast a stopped attempt so that the next one can ask again.
    madeNow_.clear();
    openNow_.clear();
    elsewhere_.clear();
    lookUpNext();
}

void DocumentLife::lookUp(const Kept &kept)
{
    looking_ = kept;
    // A look-up asks for a copy of the document by its external id. Printing is switched off, as
    // the copy is only for comparing.
    start_(CoreApiConst::OpCopyDocument, QVariantMap{{KEY_EXTERNAL_ID, kept.id}},
           [](CoreTransaction &transaction) { transaction.setPrintResult(false); });
}

void DocumentLife::lookUpNext()
{
    // Look-ups run one after another: paymentLearnt comes back here after each answer, and the
    // decision falls when the list is empty.
    if (toLookUp_.isEmpty()) {
        decide();
        return;
    }
    step_ = Step::LookUp;
    lookUp(toLookUp_.takeFirst());
}

bool DocumentLife::isLookUpOf(const CoreTransaction &transaction, const QString &id) const
{
    return transaction.operation() == CoreApiConst::OpCopyDocument
           && transaction.params().value(KEY_EXTERNAL_ID).toString() == id;
}

bool DocumentLife::take(const CoreTransaction &transaction, const CoreApiResult &result)
{
    // Returns true when the answer belongs to the awaited step. Other results, such as counters
    // that finish in the meantime, get false and go the handler's normal way. While a question is
    // open no answer is claimed.
    switch (step_) {
    case Step::LookUp:
        if (!isLookUpOf(transaction, looking_.id))
            return false;
        paymentLearnt(result);
        return true;
    case Step::Learn:
        if (!isLookUpOf(transaction, looking_.id))
            return false;
        keptLearntOne(result);
        return true;
    case Step::Send:
    case Step::LearnSend:
        // The id is compared as well as the operation, so another request of the same kind cannot
        // pass for the answer of this document.
        if (int(transaction.operation()) != sending_.operation
            || transaction.externalId() != sending_.id)
            return false;
        sendAnswered(transaction, result);
        return true;
    case Step::LastDocument:
        if (transaction.operation() != CoreApiConst::OpCopyDocument
            || transaction.params().value(KEY_FD).toUInt() != lastDocument_)
            return false;
        lastDocumentRead(result);
        return true;
    default:
        return false;
    }
}

DocumentLife::Outcome DocumentLife::outcomeOf(const Kept &kept, const CoreApiResult &result,
                                              Learnt &made) const
{
    // A successful look-up alone proves nothing: the copy must match the kept id and total, or for
    // cash the kind and sum. Otherwise the outcome is Mismatch and not Made.
    if (result.isOk()) {
        const QVariantMap data = result.data();
        made = learntOf(kept, data);
        if (isCashOperation(kept.operation))
            return isCashOperationOf(data, kept, made) ? Outcome::Made : Outcome::Mismatch;
        return isDocumentOf(data, kept.id, kept.total) ? Outcome::Made : Outcome::Mismatch;
    }
    switch (qint32(result.result())) {
    case CoreApiConst::ErrFsNoData:
        return Outcome::NotMade;
    // Made on another storage: the same refusal its repeat gets.
    case CoreApiConst::ErrNoRequestedData:
        return Outcome::Elsewhere;
    // Any other error, a lost connection for example, says nothing about the document, so it
    // counts as still unknown.
    default:
        return Outcome::Open;
    }
}

void DocumentLife::paymentLearnt(const CoreApiResult &result)
{
    // A copy, because the next look-up overwrites looking_ before this method returns.
    const Kept kept = looking_;
    Learnt made;
    const Outcome outcome = outcomeOf(kept, result, made);
    qWarning().noquote() << "EARLIER DOCUMENT" << kept.id << "outcome" << int(outcome);
    switch (outcome) {
    case Outcome::Made:
        FiscalDocumentIds::finish(kept.id);
        FiscalDocumentIds::remember(made);
        // Made documents are both remembered for later comparisons and listed for decide(), which
        // has to tell this payment's own first attempt from a changed one.
        madeNow_.append(made);
        break;
    case Outcome::NotMade:
        FiscalDocumentIds::finish(kept.id);
        break;
    case Outcome::Elsewhere:
        // The id is finished, yet the text is kept: decide() stops on it and sends nothing, unless
        // an equal document was found made.
        FiscalDocumentIds::finish(kept.id);
        elsewhere_ = result.descr();
        break;
    case Outcome::Mismatch: {
        FiscalDocumentIds::refuse(kept.id);
        Kept refused = kept;
        // The local copy was taken before refuse(), so its flag is set by hand. decide() reads it
        // to keep from repeating the document under this id.
        refused.refused = true;
        openNow_.append(Open{refused, mismatchReason(result.data())});
        break;
    }
    case Outcome::Open:
        openNow_.append(Open{kept, result.descr()});
        break;
    }
    lookUpNext();
}

void DocumentLife::decide()
{
    step_ = Step::None;
    const Document &document = document_;
    // The order of the checks below matters, as the first that applies ends the decision. A
    // receipt whose answer was lost and that is paid again unchanged stops here: the first is
    // reported and nothing is sent. If the cashier has changed it since, its parameters differ and
    // the later checks ask.
    for (const Learnt &made : std::as_const(madeNow_)) {
        if (FiscalDocumentIds::sameParams(made.params, document.params)) {
            firstAnswer(made, looking_.id);
            return;
        }
    }
    if (!elsewhere_.isEmpty()) {
        emit failed(tr("Документ прошлой попытки уже сделан: %1. Новый документ не отправлен.")
                        .arg(elsewhere_));
        stop();
        return;
    }
    // If several earlier documents turned out to be made, the cashier is told or asked about the
    // last one looked up.
    const std::optional<Learnt> changed =
        madeNow_.isEmpty() ? std::nullopt : std::optional<Learnt>(madeNow_.last());
    if (changed) {
        // The question about a changed receipt is put off until after the loop below, because an
        // unchanged document of unknown outcome goes first. Storing it here keeps it for a later
        // attempt too. The other kinds only tell and go on.
        if (isReceiptOperation(changed->operation))
            screenFirst_ = *changed;
        else
            emit told(changedText(*changed));
    }
    // The document's own id still unknown goes again first: the daemon makes it at most once,
    // while a new document might be a second one.
    for (const Open &open : std::as_const(openNow_)) {
        // A refused document is passed over: its id has already brought the answer of another
        // document.
        if (!open.kept.refused
            && FiscalDocumentIds::sameParams(open.kept.params, document.params)) {
            sendUnder(open.kept.id, true);
            return;
        }
    }
    if (changed && isReceiptOperation(changed->operation)) {
        emit named(changed->document);
        ask(Question::Changed, changedText(*changed), tr("Пробить новым документом"),
            tr("Остановить"));
        return;
    }
    // What is left open here is refused or has other parameters, so it cannot simply be repeated.
    // The cashier decides, and the old id stays kept for a later look-up.
    if (!openNow_.isEmpty()) {
        const Open &open = openNow_.last();
        ask(Question::Unknown,
            tr("Не удалось узнать, чем закончилась прошлая попытка: %1 (%2). Ее результат будет "
               "выяснен позже. Пробить новый документ?")
                .arg(keptName(open.kept), open.reason),
            tr("Пробить новым документом"), tr("Остановить"));
        return;
    }
    if (isReceiptOperation(document.operation) || isCashOperation(document.operation)) {
        // Nothing is unknown at this point. The search covers equal documents already learnt as
        // made for the current shift, which may be a second sale of the same goods or a repeat by
        // mistake.
        const std::optional<Learnt> same =
            FiscalDocumentIds::learntLike(document.operation, document.params, currentShift());
        if (same) {
            if (!same->document.isEmpty())
                emit named(same->document);
            ask(Question::Same, sameText(*same), tr("Пробить новым документом"),
                tr("Не пробивать"));
            return;
        }
    }
    // Reached when an earlier attempt asked about the changed receipt and was stopped. Its id is
    // finished by then, so the look-ups no longer find it and only screenFirst_ still knows of it.
    if (screenFirst_ && screenFirst_->operation == document.operation
        && !FiscalDocumentIds::sameParams(screenFirst_->params, document.params)) {
        emit named(screenFirst_->document);
        ask(Question::Changed, changedText(*screenFirst_), tr("Пробить новым документом"),
            tr("Остановить"));
        return;
    }
    sendNew();
}

void DocumentLife::ask(Question question, const QString &text, const QString &goOn,
                       const QString &stopText)
{
    // The question and step are set before the signal, since the receiver may call choose() while
    // asked is still being emitted.
    question_ = question;
    // An offer made while learning has a step of its own: a refusal then goes on to the next kept
    // document, where a payment would stop.
    step_ = question == Question::Offered ? Step::LearnAsked : Step::Asked;
    qWarning().noquote() << "DOCUMENT ASKED" << int(question);
    emit asked(text, goOn, stopText);
}

void DocumentLife::choose(bool goOn)
{
    qWarning().noquote() << "DOCUMENT CHOSEN" << int(question_) << (goOn ? "go on" : "stop");
    if (step_ == Step::LearnAsked) {
        // Declining needs no clean-up, as keptLearntOne has already finished the old id.
        if (!goOn) {
            learnNext();
            return;
        }
        // The operation is made under a new id, with document_ filled in by keptLearntOne.
        sending_ = FiscalDocumentIds::open(document_.operation, document_.params, document_.total);
        step_ = Step::LearnSend;
        const QString id = sending_.id;
        // Copies for the request function, which runs on a pool thread while these members may
        // change on the GUI thread.
        const Options options = document_.options;
        start_(document_.operation, document_.params, [options, id](CoreTransaction &transaction) {
            if (options)
                options(transaction);
            transaction.setExternalId(id);
        });
        return;
    }
    // An answer that comes twice or with no question open is ignored, so one question can send one
    // document at most.
    if (step_ != Step::Asked)
        return;
    // Cleared before going on, so that another answer to the same question is ignored.
    step_ = Step::None;
    if (!goOn) {
        stop();
        return;
    }
    sendNew();
}

void DocumentLife::stop()
{
    step_ = Step::None;
    emit idle();
}

// Without this, the first receipt of a new screen would be taken for a changed version of the one
// made before it.
void DocumentLife::newScreen()
{
    screenFirst_.reset();
}

void DocumentLife::sendNew()
{
    // The id is opened before the request leaves, so a lost answer still has a record that the
    // next send() can look up.
    sending_ = FiscalDocumentIds::open(document_.operation, document_.params, document_.total);
    sendUnder(sending_.id);
}

void DocumentLife::sendUnder(const QString &id, bool again)
{
    // Fills sending_ from the record of the id. Without a record nothing is sent, since take() and
    // sendAnswered() need it to match and judge the answer.
    if (!FiscalDocumentIds::find(id, sending_)) {
        qWarning().noquote() << "DOCUMENT ID LOST" << id;
        stop();
        return;
    }
    // For a repeat, the number of the last document in the storage is noted before sending. An
    // answer with a number not above it can only be the document made earlier. Zero means the
    // check is off.
    againAfter_ = again ? CashboxStatusWrapper::status().fs().status().lastFd() : 0;
    step_ = Step::Send;
    const Options options = document_.options;
    start_(document_.operation, document_.params, [options, id](CoreTransaction &transaction) {
        if (options)
            options(transaction);
        // Set after the caller's options, so they cannot replace the id under which the document
        // is kept.
        transaction.setExternalId(id);
    });
}

void DocumentLife::sendAnswered(const CoreTransaction &transaction, const CoreApiResult &result)
{
    const bool learning = step_ == Step::LearnSend;
    step_ = Step::None;
    const Kept kept = sending_;
    // Taken into a local and cleared, so the mark of one repeat cannot affect the next sending. An
    // operation offered while learning has a new id and is never a repeat.
    const quint32 againAfter = learning ? 0 : againAfter_;
    againAfter_ = 0;
    // This check comes first, because the steps below would finish the id on a success. Offered
    // operations are cash ones and never enter this branch, so no learning is left waiting by the
    // return.
    if (result.isOk() && isReceiptOperation(kept.operation)
        && !isDocumentOf(result.data(), kept.id, kept.total)) {
        // Another document's answer: the document stays kept, and nothing more goes under it.
        qWarning().noquote() << "ANSWER OF ANOTHER DOCUMENT" << kept.id;
        FiscalDocumentIds::refuse(kept.id);
        // answered is not emitted here, so the receipt is not taken as made; idle then clears the
        // busy state.
        emit failed(mismatchText(result.data()));
        emit idle();
        return;
    }
    if (result.isOk() && againAfter != 0) {
        const Learnt made = learntOf(kept, result.data());
        // With 57 as the last number before the repeat, an answer numbered 57 or lower is the
        // first document, while 58 was made just now. Number 0 means the answer named none, and it
        // is handled as a new one.
        if (made.number != 0 && made.number <= againAfter) {
            // The repeat answered with the document made before: said as a look-up would.
            qWarning().noquote() << "ANSWER OF THE FIRST DOCUMENT" << kept.id << made.number;
            FiscalDocumentIds::finish(kept.id);
            FiscalDocumentIds::remember(made);
            firstAnswer(made, kept.id);
            return;
        }
    }
    // A success or a clear refusal ends the id. An error that leaves the outcome open keeps it,
    // and the next send() looks it up first.
    if (result.isOk() || !FiscalDocumentIds::leavesOutcomeOpen(result))
        FiscalDocumentIds::finish(kept.id);
    // A failed attempt keeps the memory of the earlier receipt, so the next try asks about it
    // again.
    if (result.isOk())
        screenFirst_.reset();
    emit answered(transaction, result);
    // Learning goes on after the answer was handed out, whether the operation succeeded or failed.
    if (learning)
        learnNext();
}

// Reports a document made earlier as the result of the present request. The cashier is told first;
// then a successful answer is built from the stored document, so that receivers finish the request
// as they do after a normal sending.
void DocumentLife::firstAnswer(const Learnt &made, const QString &id)
{
    screenFirst_.reset();
    if (!made.document.isEmpty())
        emit named(made.document);
    emit told(firstText(made));
    CoreTransaction transaction;
    transaction.setOperation(document_.operation);
    transaction.setParams(document_.params);
    transaction.setExternalId(id);
    // For a cash operation the data map is empty, so a receiver must not expect a document in each
    // successful answer.
    emit answered(transaction,
                  CoreApiResult(CoreApiConst::Ok, QString(),
                                made.document.isEmpty() ? QVariantMap() : made.document));
}

void DocumentLife::learnKept()
{
    toLookUp_ = FiscalDocumentIds::kept();
    qWarning().noquote() << "KEPT DOCUMENTS" << toLookUp_.size();
    // Unreadable records are dealt with before the look-ups: what was lost with them cannot be
    // looked up by id, so the cashier is pointed to the last document of the storage instead.
    const std::optional<FiscalDocumentIds::Damage> damage = FiscalDocumentIds::takeDamage();
    if (!damage) {
        learnNext();
        return;
    }
    const QString kept = damage->keptAs.isEmpty() ? tr("Файл оставлен на месте.")
                                                  : tr("Файл сохранен как %1.").arg(damage->keptAs);
    damageText_ = tr("Не удалось прочитать сведения о незавершенных операциях: %1. %2")
                      .arg(damage->reason, kept);
    lastDocument_ = CashboxStatusWrapper::status().fs().status().lastFd();
    // Without a number there is no document to fetch, so the general advice is given and learning
    // starts at once.
    if (lastDocument_ == 0) {
        emit keptOpen(damageText_ + QLatin1Char(' ')
                      + tr("Проверьте последний документ ФН перед повтором продажи."));
        learnNext();
        return;
    }
    // The kept documents wait in toLookUp_ until this answer arrives; lastDocumentRead then
    // continues with them.
    step_ = Step::LastDocument;
    start_(CoreApiConst::OpCopyDocument, QVariantMap{{KEY_FD, lastDocument_}},
           [](CoreTransaction &transaction) { transaction.setPrintResult(false); });
}

void DocumentLife::lastDocumentRead(const CoreApiResult &result)
{
    step_ = Step::None;
    const AnsweredDocument last =
        result.isOk() ? answeredDocument(result.data()) : AnsweredDocument();
    // The number asked for is used and not one from the answer, so the text names the document
    // even when the look-up failed. The sum is added only if the answer held a receipt or
    // correction.
    const QString number = QString::number(lastDocument_);
    const QString check =
        last.receipt
            ? tr("Проверьте последний документ ФН (ФД № %1 на сумму %2) перед повтором продажи.")
                  .arg(number, last.amount)
            : tr("Проверьте последний документ ФН (ФД № %1) перед повтором продажи.").arg(number);
    emit keptOpen(damageText_ + QLatin1Char(' ') + check);
    learnNext();
}

void DocumentLife::learnNext()
{
    if (toLookUp_.isEmpty()) {
        // The step is cleared and idle emitted before keptLearnt. A receiver may then send a
        // document at once, and the busy state it switches on is not cleared again from here.
        step_ = Step::None;
        emit idle();
        emit keptLearnt();
        return;
    }
    step_ = Step::Learn;
    lookUp(toLookUp_.takeFirst());
}

void DocumentLife::keptLearntOne(const CoreApiResult &result)
{
    // Gives the same outcomes as paymentLearnt, but reports each document at once instead of
    // collecting them for a decision, since no new document is waiting.
    const Kept kept = looking_;
    Learnt made;
    const Outcome outcome = outcomeOf(kept, result, made);
    qWarning().noquote() << "KEPT DOCUMENT" << kept.id << "outcome" << int(outcome);
    switch (outcome) {
    case Outcome::Made:
        FiscalDocumentIds::remember(made);
        emit keptMade(keptMadeText(made), made.document);
        // Told: the id is finished.
        FiscalDocumentIds::finish(kept.id);
        break;
    case Outcome::NotMade:
        // Finished before the offer below: accepting it opens a new id, and declining leaves
        // nothing to look up.
        FiscalDocumentIds::finish(kept.id);
        if (isCashOperation(kept.operation)) {
            // Never made unasked: the cashier may have done it otherwise meanwhile.
            document_ = Document{
                CoreApiConst::RemoteCommand(kept.operation), kept.params,
                [](CoreTransaction &transaction) { transaction.setPrintResult(true); }, kept.total};
            ask(Question::Offered,
                tr("Операция, результат которой был неизвестен, не выполнена: %1 %2. Выполнить "
                   "ее сейчас?")
                    .arg(kindName(kept.operation), moneyText(kept.total)),
                tr("Выполнить"), tr("Не выполнять"));
            // Learning pauses at the question. choose() resumes it, at once after a refusal or
            // through sendAnswered once the operation is answered.
            return;
        }
        // A receipt, correction or shift document that was never made is dropped without a
        // message.
        break;
    case Outcome::Elsewhere:
        FiscalDocumentIds::finish(kept.id);
        emit keptOpen(
            tr("Документ, результат которого был неизвестен, уже сделан: %1.").arg(result.descr()));
        break;
    case Outcome::Mismatch:
        // The document stays kept, but its id will not be used for a repeat.
        FiscalDocumentIds::refuse(kept.id);
        emit keptOpen(tr("Не удалось узнать, чем закончилась операция, результат которой "
                         "неизвестен: %1 (%2). Это будет выяснено перед следующим документом.")
                          .arg(keptName(kept), mismatchReason(result.data())));
        break;
    // Nothing changes in the record, so the document is looked up again before a later one.
    case Outcome::Open:
        emit keptOpen(tr("Не удалось узнать, чем закончилась операция, результат которой "
                         "неизвестен: %1 (%2). Это будет выяснено перед следующим документом.")
                          .arg(keptName(kept), result.descr()));
        break;
    }
    learnNext();
}
