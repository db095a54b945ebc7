#ifndef DOCUMENTLIFE_H
#define DOCUMENTLIFE_H

#include "data/coreapiconst.h"
#include "data/coreapiresult.h"
#include "data/coretransaction.h"
#include "handlers/fiscaldocumentids.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// The life of each fiscal document the program asks for (receipt, correction, cash in and out,
// shift open and close), one rule for every kind: plan, send, answer, look-up, finish.
//
// A document goes under an id of its own, kept (FiscalDocumentIds) until its outcome is known.
// Before a document is sent, each id still kept for its operation is looked up
// (doccopy by external id, silent: signs and moves nothing):
// - made, and the same document is being paid: it is that document's answer ("Чек уже был
//   пробит…"), nothing is sent; made, and another one: a receipt or correction asks whether the
//   changed one is a document of its own ("Чек прошлой попытки пробит…"), a cash operation or
//   shift is told and goes on; the id is finished either way;
// - not made: the id is finished and the document goes under a new one;
// - not learnt (no answer, no right, another document's copy): the same document is repeated
//   under its id (the daemon makes it at most once), and an answer that is the document made
//   before is taken as a look-up's "made" would be; another one is asked about, naming the
//   earlier (its kind, sum and time), and goes under a new id only when the cashier chooses so,
//   the earlier id kept.
// A document equal to one learnt as made in this shift is asked about ("Такой же чек уже
// пробит…") and goes under a new id only when the cashier chooses so. An answer is taken only
// for its document (its external id and, for a receipt or correction, its total).
//
// At the log-in (learnKept) each id kept is looked up the same way: made, the cashier is told;
// a cash operation not made is offered, never made unasked; not learnt, said and kept.
//
// One document at a time; requests go through the start function given (the handler's request
// pattern) and their answers come back through take.
class DocumentLife : public QObject
{
    Q_OBJECT
public:
    using Options = std::function<void(CoreTransaction &)>;
    using Start = std::function<void(CoreApiConst::RemoteCommand operation,
                                     const QVariantMap &params, const Options &options)>;

    DocumentLife(Start start, QObject *parent);
    ~DocumentLife() override;

    // The operations that make a fiscal document under an id of the program's own.
    static bool isDocument(int operation);

    // A document the cashier asked for: total is a receipt's or correction's total in kopecks
    // (its answer must carry it), NO_TOTAL for the others.
    void send(CoreApiConst::RemoteCommand operation, const QVariantMap &params,
              const Options &options, qint64 total = FiscalDocumentIds::NO_TOTAL);
    // The cashier's answer to asked: go on with a new document, or stop.
    void choose(bool goOn);
    // The screen starts a new document: the changed-document question of the one before ends.
    void newScreen();
    // What became of each document kept for the daemon and cashier in force (and the record
    // that could not be read, said with the storage's last document), one after the other;
    // keptLearnt at the end.
    void learnKept();
    // The answer of a request this class started: true when it was taken.
    bool take(const CoreTransaction &transaction, const CoreApiResult &result);

signals:
    // The answer of a document sent, or the first document's answer of a kept id, to be handed
    // on as the document's result.
    void answered(const CoreTransaction &transaction, const CoreApiResult &result);
    // What the cashier is to know before it goes on.
    void told(const QString &text);
    // A choice between going on (goOnText) and stopping (stopText, the default): choose.
    void asked(const QString &text, const QString &goOnText, const QString &stopText);
    // The document a question or text names, for the last-document view.
    void named(const QVariantMap &document);
    void failed(const QString &text);
    // Nothing more is on its way.
    void idle();
    void keptMade(const QString &text, const QVariantMap &document);
    void keptOpen(const QString &text);
    void keptLearnt();

private:
    enum class Step {
        None,
        LookUp,
        Asked,
        Send,
        LastDocument,
        Learn,
        LearnAsked,
        LearnSend
    };
    enum class Outcome {
        Made,
        NotMade,
        // Made on another storage: made, and never again.
        Elsewhere,
        Open,
        // Answered with another document than the one asked about.
        Mismatch
    };
    enum class Question {
        Changed,
        Unknown,
        Same,
        Offered
    };
    struct Document
    {
        CoreApiConst::RemoteCommand operation = CoreApiConst::RemoteCommand(0);
        QVariantMap params;
        Options options;
        qint64 total = FiscalDocumentIds::NO_TOTAL;
    };
    struct Open
    {
        FiscalDocumentIds::Kept kept;
        QString reason;
    };

    void lookUp(const FiscalDocumentIds::Kept &kept);
    void lookUpNext();
    void decide();
    // again: the id is a kept one sent before, whose document may already be made.
    void sendUnder(const QString &id, bool again = false);
    void sendNew();
    void ask(Question question, const QString &text, const QString &goOn, const QString &stop);
    void stop();
    void paymentLearnt(const CoreApiResult &result);
    void sendAnswered(const CoreTransaction &transaction, const CoreApiResult &result);
    // The first document's answer of a kept id: said, named and handed on.
    void firstAnswer(const FiscalDocumentIds::Learnt &made, const QString &id);
    void learnNext();
    void keptLearntOne(const CoreApiResult &result);
    void lastDocumentRead(const CoreApiResult &result);
    Outcome outcomeOf(const FiscalDocumentIds::Kept &kept, const CoreApiResult &result,
                      FiscalDocumentIds::Learnt &made) const;
    bool isLookUpOf(const CoreTransaction &transaction, const QString &id) const;

    Start start_;
    Step step_ = Step::None;
    Document document_;
    // The id the document goes under when sent.
    FiscalDocumentIds::Kept sending_;
    // The storage's last document when a kept id was sent again (0 for a new id): an answer
    // numbered up to it is the document made under the id before.
    quint32 againAfter_ = 0;
    // The ids of the document's operation still to look up, the one asked about, and what
    // the look-ups learnt.
    QList<FiscalDocumentIds::Kept> toLookUp_;
    FiscalDocumentIds::Kept looking_;
    QList<FiscalDocumentIds::Learnt> madeNow_;
    QList<Open> openNow_;
    QString elsewhere_;
    Question question_ = Question::Changed;
    // The first document of this screen, learnt made while a changed one was paid: asked
    // about at every payment that differs from it, until the screen starts a new document.
    std::optional<FiscalDocumentIds::Learnt> screenFirst_;
    // The damaged record's text, waiting for the storage's last document.
    QString damageText_;
    quint32 lastDocument_ = 0;
};

#endif // DOCUMENTLIFE_H
