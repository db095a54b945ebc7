#ifndef BASETASKPROCESSOR_H
#define BASETASKPROCESSOR_H

#include "data/coreapiresult.h"
#include "data/coretransaction.h"

#include <QObject>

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

    FsWrapper *fs_;
    ProcessingDataWrapper *data_;
};

#endif // BASETASKPROCESSOR_H
