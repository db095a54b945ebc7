#ifndef BASETASKPROCESSOR_H
#define BASETASKPROCESSOR_H

#include "data/coreapiresult.h"
#include "data/coretransaction.h"

#include <QObject>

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
    bool sameStorageAnswers(const QString &serial, quint32 expected);
    // After a close that failed: reads the storage's status, keeps it in the cached status and
    // removes the scope's row when the storage made no document.
    void keepRowIfMade(DocWatcherScope &scope);
    // After the closing command of the scope's document failed with code on the storage of
    // this serial: unless the link was lost and another storage (or none) answers now, which
    // leaves the row for the next bring-up, the open document is cancelled (unless the caller
    // has cancelled it) and the row kept only when the storage made the document.
    void settleFailedClose(CoreApiConst::ErrorCode code, DocWatcherScope &scope,
                           const QString &serial, bool cancelled = false);

    FsWrapper *fs_;
    ProcessingDataWrapper *data_;
};

#endif // BASETASKPROCESSOR_H
