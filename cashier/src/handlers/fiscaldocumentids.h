#ifndef FISCALDOCUMENTIDS_H
#define FISCALDOCUMENTIDS_H

#include "data/coreapiresult.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

// The record of the fiscal documents whose outcome is not known yet (receipts, corrections, cash
// in and out, shift open and close), and of the documents learnt as made after such an outcome.
//
// A document gets its external id when it is first sent and keeps it, kept here, until an
// answer or a look-up tells what became of it; then the id is finished and goes. The ids kept
// are written to disk, one small file a daemon's address and cashier's login in the program's
// data folder, written whole on each change, so that a restart of the program still knows
// them. The file is read only when it is a regular file of that folder and no bigger than
// MAX_FILE_BYTES; one that cannot be read is set aside under another name (never removed or
// written over) and said once (takeDamage).
//
// The documents learnt as made (Learnt) live in memory only, for the run: a new document equal
// to one of them in the same shift is asked about before it is sent.
//
// The session cashier and the daemon's address in force pick the file. GUI thread only.
class FiscalDocumentIds
{
public:
    // A document whose sum is not checked in its answer (the shifts).
    static constexpr qint64 NO_TOTAL = -1;
    static constexpr qint64 MAX_FILE_BYTES = 256 * 1024;

    // A document whose outcome is not known.
    struct Kept
    {
        int operation = 0;
        QString id;
        QVariantMap params;
        // The receipt's total or the cash operation's sum in kopecks, or NO_TOTAL.
        qint64 total = NO_TOTAL;
        // When it was first sent.
        QDateTime sent;
        // An answer came that was not this document's: nothing more is sent under its id.
        bool refused = false;
    };

    // A document made under an id whose outcome was learnt after it was unknown.
    struct Learnt
    {
        int operation = 0;
        QVariantMap params;
        // The document's map; empty for a cash operation.
        QVariantMap document;
        quint32 number = 0;
        qint64 total = NO_TOTAL;
        QDateTime made;
        // The shift it was made in; -1 when not known.
        qint32 shift = -1;
    };

    // A record that could not be read: why, and the name it was set aside under (empty when
    // it could not be moved: then nothing is written at its name in this run).
    struct Damage
    {
        QString reason;
        QString keptAs;
    };

    // A new id for the document, kept from now on.
    static Kept open(int operation, const QVariantMap &params, qint64 total = NO_TOTAL);
    // The documents kept for the operation, the oldest first.
    static QList<Kept> keptOf(int operation);
    // Every document kept for the daemon and cashier in force.
    static QList<Kept> kept();
    static bool find(const QString &id, Kept &kept);
    // What became of the document is known: its id goes, in memory and on disk.
    static void finish(const QString &id);
    // An answer under the id was another document's.
    static void refuse(const QString &id);

    static void remember(const Learnt &learnt);
    // The latest document learnt as made that equals the one about to be sent, in the shift
    // given (a document of an unknown shift counts as of every shift).
    static std::optional<Learnt> learntLike(int operation, const QVariantMap &params, qint32 shift);

    // The record read for the daemon and cashier in force could not be read: said once.
    static bool hasDamage();
    static std::optional<Damage> takeDamage();

    // Forgets what was read and learnt, as a restart of the program does: the next use reads
    // the files again.
    static void dropLoaded();
    // The file of the daemon and cashier in force.
    static QString filePath();

    // The same parameters, as the file gives them back.
    static bool sameParams(const QVariantMap &a, const QVariantMap &b);

    // The answers after which the document may have been made all the same, so that it is to be
    // repeated under its id: no answer or none that could be read, the daemon without its
    // register, a log-in refused (the daemon starting or stopping, the register's port), the
    // service not started, the register's link lost or its storage not the one expected, the
    // daemon's own storage.
    static bool leavesOutcomeOpen(const CoreApiResult &result);
};

#endif // FISCALDOCUMENTIDS_H
