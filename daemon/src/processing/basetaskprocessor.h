#ifndef BASETASKPROCESSOR_H
#define BASETASKPROCESSOR_H

#include "data/coreapiresult.h"
#include "data/coretransaction.h"
#include "fs/fsstatus.h"

#include <QObject>

#include <optional>

class DocWatcherScope;
class FsWrapper;
class ProcessingDataWrapper;
class TextPrinterDocument;

// The common ground of the controllers of the register thread: the register command layer and
// the shared data they work with, a state check that each controller refines, and the printing
// of a document on the register's printer. Neither collaborator is owned.
class BaseTaskProcessor : public QObject
{
    Q_OBJECT
public:
    BaseTaskProcessor(FsWrapper *fs, ProcessingDataWrapper *data, QObject *parent = nullptr);
    ~BaseTaskProcessor() override;

public slots:
    // Whether the request may run in the register's present state; on false the result holds
    // the refusal. This one accepts everything and leaves the result untouched.
    virtual bool checkState(const CoreTransaction &task, CoreApiResult &result);
    // Prints the blocks in order and cuts the paper: 0, or the error code of the first block
    // that failed (nothing is cut then).
    virtual int printDocument(const TextPrinterDocument &doc);

protected:
    // The refusal while a document is unfinished: 63 when this side's storage holds it back (it
    // is made and only its archive copy is missing, or the last restore could not write the
    // archive or the watcher's row), else 65, the document not printed.
    CoreApiResult unfinishedRefusal() const;

    // After a close that lost the link: whether the storage that answers on the port now is
    // the one the document was started on (its serial, and no fewer documents than before
    // this one). A device plugged back, or two registers that swap their device names, may put
    // another storage behind the port: its archive must not settle the document. False also
    // when no status answers: only an identified storage may settle the row, which then waits
    // for the next bring-up.
    // The status read, when one answered, is given in read.
    bool sameStorageAnswers(const QString &serial, quint32 expected,
                            std::optional<FsStatus> *read = nullptr);
    // Looks the document of this number up in the storage's archive, reopening the link first
    // when it is closed: true, with its fiscal sign, when the storage holds it as a document of
    // one of the types given.
    bool findSigned(quint32 number, const QList<quint8> &types, quint32 &fiscalCode);

    // The refusal of the start command of the task's document. A document left open in the
    // storage (begun by a request cut short before its commit) is settled as the operation's
    // row says: cancelled, and the request answered "not started", so that it is repeated.
    // Any other refusal answers its code, the open document cancelled first when cancelAny is
    // set.
    CoreApiResult refuseStart(const CoreTransaction &task, CoreApiConst::ErrorCode code,
                              bool cancelAny);

    // What the storage shows of a document whose commit failed.
    struct CommitCheck
    {
        enum Outcome {
            // Signed: its number and fiscal sign as the storage's archive holds them.
            Made,
            // Not signed: the open document is cancelled and the scope's row removed.
            NotMade,
            // The storage cannot tell now (it does not answer, or another storage does): the
            // row stays, so that the repeat or the next bring-up settles it.
            Unknown
        };
        Outcome outcome = Unknown;
        qint32 docNumber = 0;
        quint32 fiscalCode = 0;
        // The answer of a document not made, or of one the storage cannot tell: the commit's
        // code, or the lost link.
        CoreApiResult refusal(CoreApiConst::ErrorCode code) const;
    };
    // After the commit of the scope's document failed with code on the storage of this serial
    // (refused, its reply lost, garbled or naming another number): reads what the storage
    // shows, as the operation's row says, and settles the scope's row by it. The storage's
    // status tells first: a document still open was never signed and is cancelled, and a last
    // document below the scope's number was not made; else nothing is open and the storage's
    // last document is this one (a later number when the one known before lagged), looked up
    // in its archive for its sign. Keeps the status read in the cached status.
    CommitCheck settleFailedCommit(const CoreTransaction &task, CoreApiConst::ErrorCode code,
                                   DocWatcherScope &scope, const QString &serial);

    FsWrapper *fs_;
    ProcessingDataWrapper *data_;
};

#endif // BASETASKPROCESSOR_H
