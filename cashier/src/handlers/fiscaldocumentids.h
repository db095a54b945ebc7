#ifndef FISCALDOCUMENTIDS_H
#define FISCALDOCUMENTIDS_H

#include "data/coreapiresult.h"
#include "data/coretransaction.h"

#include <QString>
#include <QVariantMap>

// The external ids of the fiscal documents the program asks for: receipts, corrections, cash in
// and out, shift open and close. A document gets its id when it is first sent and keeps it for
// every repeat of the same document (the same operation and parameters) until an answer tells
// what became of it: a success, or a refusal of the daemon that signed nothing. Under its id a
// repeat is answered with the first document, so a lost answer never makes a second one.
//
// One document of each operation is followed at a time, for the whole program (the screens and
// dialogs that send them come and go); the ids are kept in memory only, so a restart of the
// program forgets them. GUI thread only.
class FiscalDocumentIds
{
public:
    // What to do with a document about to be sent.
    struct Plan
    {
        // The id to send it under.
        QString externalId;
        // Another document of the same operation went before it and its outcome is not known:
        // what became of that one (firstId, firstParams) is to be learnt before this is sent.
        bool lookUpFirst = false;
        QString firstId;
        QVariantMap firstParams;
    };

    // The id of the document, a new one unless it repeats the one followed for its operation;
    // a new document is followed from now on.
    static Plan plan(int operation, const QVariantMap &params);
    // The answer to a document sent under its id: a success or a refusal that signed nothing
    // ends the following, an answer that leaves the outcome open keeps it.
    static void answered(const CoreTransaction &transaction, const CoreApiResult &result);
    // What became of the document followed for the operation is known: the next one is new.
    static void forget(int operation);

    // The answers after which the document may have been made all the same, so that it is to be
    // repeated under its id: no answer or none that could be read, the daemon without its
    // register, a log-in refused (the daemon starting or stopping, the register's port), the
    // service not started, the register's link lost or its storage not the one expected, the
    // daemon's own storage.
    static bool leavesOutcomeOpen(const CoreApiResult &result);
};

#endif // FISCALDOCUMENTIDS_H
