#ifndef FISCALDOCUMENTIDS_H
#define FISCALDOCUMENTIDS_H

#include "data/coreapiresult.h"
#include "data/coretransaction.h"

#include <QList>
#include <QString>
#include <QVariantMap>

// The external ids of the fiscal documents the program asks for: receipts, corrections, cash in
// and out, shift open and close. A document gets its id when it is first sent and keeps it for
// every repeat of the same document (the same operation and parameters) until an answer tells
// what became of it: a success, or a refusal of the daemon that signed nothing. Under its id a
// repeat is answered with the first document, so a lost answer never makes a second one.
//
// One document of each operation is followed at a time for a daemon and cashier, for the whole
// program (the screens and dialogs that send them come and go). The documents followed are kept
// on disk, one small file a daemon's address and cashier's login in the program's data folder,
// written whole on each change, so that a restart of the program still knows them: they are
// learnt at the next log-in, and a document sent again after a restart goes under its kept id.
// The session cashier and the daemon's address in force pick the file. GUI thread only.
class FiscalDocumentIds
{
public:
    // A document whose sum is not checked in its answer (the shifts, the cash operations).
    static constexpr qint64 NO_TOTAL = -1;

    // A document followed: what became of it is not known yet.
    struct Kept
    {
        int operation = 0;
        QString id;
        QVariantMap params;
        // The receipt's total in kopecks, or NO_TOTAL.
        qint64 total = NO_TOTAL;
        // An answer came that was not this document's: nothing more is sent under its id, and
        // what became of it is learnt before any other document of its operation.
        bool refused = false;
        // Learnt at the log-in as made: the same document sent again in this run goes under its
        // id (and is answered with it), another one under a new id. Not written to disk.
        bool made = false;
    };

    // What to do with a document about to be sent.
    struct Plan
    {
        // The id to send it under.
        QString externalId;
        // Another document of the same operation went before it and its outcome is not known
        // (or an answer to it was refused): what became of that one is to be learnt before this
        // is sent.
        bool lookUpFirst = false;
        Kept first;
    };

    // The id of the document, a new one unless it repeats the one followed for its operation;
    // a new document is followed from now on, with the total its answer must carry.
    static Plan plan(int operation, const QVariantMap &params, qint64 total = NO_TOTAL);
    // The document followed under the id, if it is.
    static bool find(const QString &id, Kept &kept);
    // The answer to a document sent under its id: a success or a refusal that signed nothing
    // ends the following, an answer that leaves the outcome open keeps it.
    static void answered(const CoreTransaction &transaction, const CoreApiResult &result);
    // What became of the document followed for the operation is known: the next one is new.
    static void forget(int operation);
    // An answer under the document's id was another document's: the document stays followed.
    static void refuse(int operation);
    // The document followed for the operation was learnt as made (see Kept::made).
    static void markMade(int operation);
    // The documents followed for the daemon and cashier in force whose outcome is not known, in
    // the order of operations.
    static QList<Kept> kept();
    // Forgets what was read from disk, as a restart of the program does: the next use reads the
    // files again.
    static void dropLoaded();
    // The file of the daemon and cashier in force.
    static QString filePath();

    // The answers after which the document may have been made all the same, so that it is to be
    // repeated under its id: no answer or none that could be read, the daemon without its
    // register, a log-in refused (the daemon starting or stopping, the register's port), the
    // service not started, the register's link lost or its storage not the one expected, the
    // daemon's own storage.
    static bool leavesOutcomeOpen(const CoreApiResult &result);
};

#endif // FISCALDOCUMENTIDS_H
