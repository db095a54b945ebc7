// bench_archive: the document archive at growing sizes. For each size it builds a fixture with
// the archive's own statements in large transactions, then measures saves made as the daemon
// makes them (a new read-write DocsDb per save, one transaction, a receipt record of about 20
// saved fields sharing its header, footer, registration and place rows), the lookups by
// number and by external id (each with the construction of its read-only DocsDb), the file
// size and, at the largest size, the start-up check of the initializer. The figures the
// project aims at stand beside the measured ones.
#include "db/docsdb.h"
#include "docs/basedoc.h"
#include "utils/formatutils.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const double AIM_INSERTS_PER_SECOND = 2000.0;
const double AIM_LOOKUP_MS = 5.0;
// From this size on the lookup verdict counts fully; smaller sizes get a note beside it.
const int AIM_LOOKUP_SIZE = 1000000;
const int FIXTURE_BATCH = 50000;

// Drops every message sent through Qt's logging.
void quietHandler(QtMsgType, const QMessageLogContext &, const QString &) {}

struct Percentiles
{
    double p50 = 0;
    double p99 = 0;
};

// Takes the samples by value because it sorts them; the caller's order is kept. No samples give
// zeros.
Percentiles percentilesOf(std::vector<double> samples)
{
    Percentiles p;
    if (samples.empty())
        return p;
    std::sort(samples.begin(), samples.end());
    auto at = [&samples](double q) {
        // The index is the count times q, cut to a whole number and held to the last element: of
        // 10 sorted samples p50 is index 5 and p99 is index 9 (9.9 cut).
        return samples[std::min(samples.size() - 1, size_t(double(samples.size()) * q))];
    };
    p.p50 = at(0.50);
    p.p99 = at(0.99);
    return p;
}

double elapsedMs(const QElapsedTimer &t)
{
    // Nanoseconds turned into fractions of a millisecond; elapsed() counts whole milliseconds and
    // would show a lookup of 0.3 ms as 0.
    return double(t.nsecsElapsed()) / 1e6;
}

// Both the stored records and the lookups get the id from here, so they always agree: size 10000
// and number 7 give "bench-10000-7".
QString externalIdOf(int size, int fd)
{
    return QStringLiteral("bench-%1-%2").arg(size).arg(fd);
}

// A receipt as the daemon archives it: the shared rows are the same for every document.
BaseDocDbSaver receiptRecord(int size, int fd)
{
    BaseDocDbSaver doc;
    doc.setDocType(3);
    doc.setFd(fd);
    // One second per document number: number 3600 is dated 10:00:00.
    doc.setDt(QDateTime(QDate(2024, 3, 5), QTime(9, 0)).addSecs(fd));
    doc.setFsNumber(QStringLiteral("9999078900012345"));
    doc.setExternalId(externalIdOf(size, fd));
    doc.setClientId(QStringLiteral("cashdesk-1"));
    doc.setHeader(QStringLiteral("ООО Ромашка\nДобро пожаловать!"));
    doc.setFooter(QStringLiteral("Спасибо за покупку"));
    doc.setFfd(4);
    // 500 numbers to a cycle, except that the first has 499, as numbers start at 1: 499 gives 1,
    // 500 gives 2 and 1000000 gives 2001, well within 16 bits.
    doc.setCycle(static_cast<quint16>(1 + fd / 500));
    doc.setAddress(QStringLiteral("г. Москва, ул. Тверская, 1"));
    doc.setOwnerInn(QStringLiteral("1234567894"));
    doc.setRegNumber(QStringLiteral("0000000001034770"));
    doc.setOwnerName(QStringLiteral("ООО Ромашка"));
    doc.setPlace(QStringLiteral("Магазин"));
    const QString item = QStringLiteral(
        "{\"name\":\"Товар %1\",\"paymentType\":4,\"price\":{\"rm\":\"100\",\"value\":\"12550\"},"
        "\"quantity\":{\"rm\":\"1000\",\"value\":\"1000\"},\"type\":1,\"unit\":0,\"vatRate\":1}");
    QVariantList fields;
    const QList<QPair<QString, QString>> rows = {{"paymentAttr", "1"},
                                                 {"tax", "1"},
                                                 {"receipt", QString::number(fd % 500, 16)},
                                                 {"amount", "9d12"},
                                                 {"change", "0"},
                                                 {"cash", "7530"},
                                                 {"card", "25e2"},
                                                 {"vat20", "1a2b"},
                                                 {"vat10", "0"},
                                                 {"buyerPhone", "+79001234567"},
                                                 {"ftsSite", "www.nalog.gov.ru"},
                                                 {"ownerEmail", "shop@example.org"},
                                                 {"operation", item.arg(1)},
                                                 {"operation", item.arg(2)},
                                                 {"operation", item.arg(3)},
                                                 {"labledOperation", item.arg(4)},
                                                 {"labelsCheckResult", "f"},
                                                 {"cashier", "Иванов И.И."},
                                                 {"cashierInn", "123456789047"},
                                                 {"additionalParam", "смена 1"}};
    // Each pair becomes a map with one entry. A single map for all of them would keep only one of
    // the three "operation" rows.
    for (const auto &row : rows)
        fields << QVariantMap{{row.first, row.second}};
    doc.setFields(fields);
    return doc;
}

// SQLite's side files go with the main file, since a log or journal left behind could be taken for
// part of a new database of the same name. A file that does not exist is no error here.
void removeArchive(const QString &path)
{
    for (const QString &suffix :
         {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
        QFile::remove(path + suffix);
}

// Stores the documents 1 to size with the archive's statements, many to a transaction.
bool buildFixture(const QString &name, int size)
{
    DocsDb db(name, true);
    QSqlDatabase *connection = db.db();
    // Both statements are prepared once and executed again for every row, so the SQL is not parsed
    // for each document.
    QSqlQuery document(*connection);
    QSqlQuery field(*connection);
    if (!document.prepare(DocsDb::INSERT_DOCUMENT) || !field.prepare(DocsDb::INSERT_FIELD))
        return false;
    for (int first = 1; first <= size; first += FIXTURE_BATCH) {
        if (!connection->transaction())
            return false;
        // Last number of the batch, cut to size: 120000 documents make the batches 1 to 50000,
        // 50001 to 100000 and 100001 to 120000.
        const int last = std::min(size, first + FIXTURE_BATCH - 1);
        for (int fd = first; fd <= last; ++fd) {
            const BaseDocDbSaver doc = receiptRecord(size, fd);
            // The four ids are filled by the save calls below and bound into the document row, so
            // those calls must come before document.exec().
            QVariant footerId;
            QVariant headerId;
            QVariant regdataId;
            QVariant placeDataId;
            if (!db.saveDocText(DocsDb::TEXT_FOOTER, doc.footer(), footerId)
                || !db.saveDocText(DocsDb::TEXT_HEADER, doc.header(), headerId)
                || !db.saveDocRegData(doc, regdataId) || !db.saveDocPlace(doc, placeDataId))
                return false;
            document.bindValue(":docType", doc.docType());
            document.bindValue(":fd", doc.fd());
            document.bindValue(":cycle", static_cast<qint32>(doc.cycle()));
            document.bindValue(":dt", FormatUtils::dtToFullIsoStr(doc.dt()));
            document.bindValue(":externalId", doc.externalId());
            document.bindValue(":clientId", doc.clientId());
            document.bindValue(":regdataId", regdataId);
            document.bindValue(":headerId", headerId);
            document.bindValue(":footerId", footerId);
            document.bindValue(":placeDataId", placeDataId);
            if (!document.exec())
                return false;
            // Read after document.exec(), as it is the id of the row just inserted. The binding
            // stays in force for all fields of this document; the loop changes only the name and
            // the value.
            field.bindValue(":docId", document.lastInsertId());
            for (const QVariant &element : doc.fields()) {
                const QVariantMap row = element.toMap();
                // The maps of receiptRecord have one entry each, so a document adds 20 field rows
                // and a fixture of 10000 adds 200000.
                for (auto it = row.cbegin(); it != row.cend(); ++it) {
                    field.bindValue(":name", it.key());
                    field.bindValue(":val", it.value().toString());
                    if (!field.exec())
                        return false;
                }
            }
        }
        // Resets both statements so that neither is active at the commit; they stay prepared for
        // the next batch.
        document.finish();
        field.finish();
        if (!connection->commit())
            return false;
    }
    return true;
}

// The figures of one archive size, one row in each printed table. Everything but fixtureSeconds
// comes from measure(); failures adds up the failed saves and lookups of all its stages, the
// floors included.
struct Result
{
    int size = 0;
    int failures = 0;
    double insertsPerSecond = 0;
    Percentiles save;
    Percentiles byNumber;
    Percentiles byExternalId;
    double fileMb = 0;
    double fixtureSeconds = 0;
    // Floors: a save on a connection that stays open, and SQLite's own indexed lookup of the
    // documents row on an open connection.
    Percentiles floorSave;
    Percentiles floorLookup;
};

// Fixed, whatever the number of timed saves asked for on the command line.
constexpr int FLOOR_SAVES = 1000;

// The stages run in a set order because each builds on the archive the one before left: timed
// saves, lookups over the fixture and those saves, then the floors. The archive has to hold
// exactly the numbers 1 to size on entry.
Result measure(const QString &name, int size, int saves, int lookups)
{
    Result result;
    result.size = size;

    // Built before the clock starts, so making a record is not counted as saving it. The numbers
    // go on from size + 1, which avoids duplicates and leaves no gap for the random lookups to
    // hit.
    std::vector<BaseDocDbSaver> records;
    records.reserve(size_t(saves));
    for (int i = 1; i <= saves; ++i)
        records.push_back(receiptRecord(size, size + i));
    std::vector<double> saveMs;
    QElapsedTimer total;
    total.start();
    for (const BaseDocDbSaver &record : records) {
        QElapsedTimer t;
        t.start();
        {
            // The inner block destroys the DocsDb before the time is read, so each sample covers
            // opening, saving and closing.
            DocsDb db(name, true);
            if (!db.saveDocument(record))
                ++result.failures;
        }
        saveMs.push_back(elapsedMs(t));
    }
    // Saves divided by wall-clock seconds: 10000 saves in 4 s are 2500 a second. Failed saves are
    // counted too, so read it together with failures.
    result.insertsPerSecond = double(saves) / (double(total.nsecsElapsed()) / 1e9);
    result.save = percentilesOf(saveMs);

    const int documents = size + saves;
    std::vector<double> numberMs;
    std::vector<double> externalMs;
    // Seeded with the size, so a repeated run with the same options looks up the same documents.
    QRandomGenerator random{quint32(size)};
    for (int i = 0; i < lookups; ++i) {
        // The upper bound of bounded() is exclusive, hence the 1 added: with 20000 documents the
        // numbers run from 1 to 20000.
        const int fd = 1 + int(random.bounded(quint32(documents)));
        QElapsedTimer t;
        t.start();
        {
            DocsDb db(name, false);
            // The pointer owns the loaded document and, declared after db, frees it while the
            // DocsDb still exists. Every number drawn is in the archive, so a null result is a
            // failure.
            std::unique_ptr<BaseDoc> doc(db.loadDocument(quint32(fd)));
            if (!doc)
                ++result.failures;
        }
        numberMs.push_back(elapsedMs(t));
        t.start();
        {
            DocsDb db(name, false);
            // The same document again, this time by its external id, so both sets of samples cover
            // the same documents.
            std::unique_ptr<BaseDoc> doc(db.loadDocumentByExternalId(externalIdOf(size, fd)));
            if (!doc)
                ++result.failures;
        }
        externalMs.push_back(elapsedMs(t));
    }
    result.byNumber = percentilesOf(numberMs);
    result.byExternalId = percentilesOf(externalMs);

    {
        // Opened once, outside the timing. The gap between this figure and the timed saves above
        // is therefore what a new DocsDb for every save costs.
        DocsDb db(name, true);
        std::vector<double> floorMs;
        for (int i = 1; i <= FLOOR_SAVES; ++i) {
            // Numbers above all those stored so far, so that no floor save repeats a document; the
            // record is made before the timer starts.
            const BaseDocDbSaver record = receiptRecord(size, documents + i);
            QElapsedTimer t;
            t.start();
            if (!db.saveDocument(record))
                ++result.failures;
            floorMs.push_back(elapsedMs(t));
        }
        result.floorSave = percentilesOf(floorMs);
    }
    {
        DocsDb db(name, false);
        // The statement is prepared once on an open connection; the samples hold only binding,
        // executing, stepping to the row and resetting.
        QSqlQuery query(*db.db());
        query.prepare(QStringLiteral("select id, docType, fd, cycle, dt, externalId, clientId, "
                                     "regdataId, headerId, footerId, placeDataId from documents "
                                     "where (fd = :fd) and (regdataId = :regdataId)"));
        std::vector<double> floorMs;
        for (int i = 0; i < lookups; ++i) {
            // Goes on with the same random sequence and stays within the fixture and the timed
            // saves; the floor saves are not looked up.
            const int fd = 1 + int(random.bounded(quint32(documents)));
            QElapsedTimer t;
            t.start();
            query.bindValue(QStringLiteral(":fd"), fd);
            // All records share one registration row, the first in an archive created empty, so
            // its id is expected to be 1. With another id every query here would find nothing and
            // count as a failure.
            query.bindValue(QStringLiteral(":regdataId"), 1);
            if (!query.exec() || !query.next())
                ++result.failures;
            query.finish();
            floorMs.push_back(elapsedMs(t));
        }
        result.floorLookup = percentilesOf(floorMs);
    }

    const QString path = DocsDb::filePath(name);
    // Pages may still be in the write-ahead log, so its size is added. QFileInfo gives 0 for a
    // missing file, which makes the sum right without a log as well.
    result.fileMb =
        double(QFileInfo(path).size() + QFileInfo(path + "-wal").size()) / (1024.0 * 1024.0);
    return result;
}

// Turns "10000, 1000" into 1000 and 10000. Empty parts are skipped, but one part that is not a
// positive number rejects the whole list, and so does a text with no number at all.
QList<int> parseSizes(const QString &text, bool *ok)
{
    QList<int> sizes;
    *ok = true;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool partOk = false;
        const int size = part.trimmed().toInt(&partOk);
        if (!partOk || size <= 0) {
            *ok = false;
            return {};
        }
        sizes << size;
    }
    // The ascending order is relied on by main(), which takes the last size as the largest.
    std::sort(sizes.begin(), sizes.end());
    *ok = !sizes.isEmpty();
    return sizes;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The document archive at growing sizes."));
    parser.addHelpOption();
    const QCommandLineOption sizesOption(
        "sizes", "Documents in the fixture, comma-separated (default 10000).", "N,...", "10000");
    const QCommandLineOption dirOption(
        "dir", "Folder of the archive files (default ./bench-archive).", "DIR", "./bench-archive");
    const QCommandLineOption savesOption("saves", "Timed saves per size (default 10000).", "N",
                                         "10000");
    const QCommandLineOption lookupsOption(
        "lookups", "Lookups of each kind per size (default 1000).", "N", "1000");
    parser.addOptions({sizesOption, dirOption, savesOption, lookupsOption});
    parser.process(app);

    bool ok = false;
    const QList<int> sizes = parseSizes(parser.value(sizesOption), &ok);
    // toInt() gives 0 for text that is not a number, so the check below rejects that together with
    // zero and negative values.
    const int saves = parser.value(savesOption).toInt();
    const int lookups = parser.value(lookupsOption).toInt();
    if (!ok || saves <= 0 || lookups <= 0) {
        std::fprintf(stderr, "bench_archive: sizes, saves and lookups must be positive numbers\n");
        return 2;
    }
    const QString dir = QDir(parser.value(dirOption)).absolutePath();
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "bench_archive: can't create %s\n", qPrintable(dir));
        return 2;
    }
    // The archive lives where the daemon keeps it, below the data root: here, under dir.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir));
    // From here on Qt's messages neither break up the printed tables nor add the cost of their
    // output to the timings.
    qInstallMessageHandler(quietHandler);

    std::printf("archive benchmark in %s: %d saves and %d lookups of each kind per size\n",
                qPrintable(dir), saves, lookups);
    std::printf("%9s %9s %9s %9s %9s %9s %9s %9s %9s %8s %9s\n", "size", "fixture,s", "ins/s",
                "aim ins/s", "save p50", "save p99", "fd p50", "fd p99", "extId p50", "extId p99",
                "file MB");
    // Flushed at once because output to a pipe or file is buffered, and the first row can take
    // long to come.
    std::fflush(stdout);

    std::vector<Result> results;
    QString largestName;
    for (int size : sizes) {
        // The size padded with zeros to 16 digits, so each size has an archive of its own: 10000
        // gives "0000000000010000".
        const QString name = QStringLiteral("%1").arg(size, 16, 10, QLatin1Char('0'));
        // An archive left by an earlier run must go first; otherwise its documents would stay and
        // the fixture would store the same numbers again.
        removeArchive(DocsDb::filePath(name));
        if (!DocsDBDbInitializer::initializeDatabase(name)) {
            std::fprintf(stderr, "bench_archive: can't create the archive %s\n", qPrintable(name));
            return 1;
        }
        QElapsedTimer fixture;
        fixture.start();
        if (!buildFixture(name, size)) {
            std::fprintf(stderr, "bench_archive: the fixture of %d failed\n", size);
            return 1;
        }
        // Read before measure() runs, so that it covers the fixture alone.
        const double fixtureSeconds = double(fixture.nsecsElapsed()) / 1e9;
        Result result = measure(name, size, saves, lookups);
        result.fixtureSeconds = fixtureSeconds;
        results.push_back(result);
        largestName = name;
        std::printf("%9d %9.1f %9.0f %9.0f %9.2f %9.2f %9.2f %9.2f %9.2f %8.2f %9.1f\n", size,
                    result.fixtureSeconds, result.insertsPerSecond, AIM_INSERTS_PER_SECOND,
                    result.save.p50, result.save.p99, result.byNumber.p50, result.byNumber.p99,
                    result.byExternalId.p50, result.byExternalId.p99, result.fileMb);
        if (result.failures != 0)
            std::printf("%9s %d saves or lookups failed\n", "", result.failures);
        std::fflush(stdout);
    }

    QElapsedTimer check;
    check.start();
    // The same call that created the archive, now on a filled one: its time is the start-up check,
    // and its result is printed as kept or not.
    const bool kept = DocsDBDbInitializer::initializeDatabase(largestName);
    const double checkMs = elapsedMs(check);
    std::printf("\nstart-up check of the largest archive (%d documents + %d): %.1f ms, %s\n",
                results.back().size, saves, checkMs, kept ? "kept" : "NOT KEPT");

    std::printf("\nagainst the floors (a save on a connection kept open, SQLite's own lookup of "
                "the row), p50:\n");
    std::printf("%9s %11s %11s %7s %11s %11s %7s %7s\n", "size", "save ms", "floor ms", "ratio",
                "fd ms", "floor ms", "ratio", "extId");
    for (const Result &r : results) {
        // A floor of 0 gives the ratio 0 instead of a division by zero; 0.6 ms against a floor of
        // 0.2 ms gives 3.0.
        auto ratio = [](double cost, double floor) { return floor > 0 ? cost / floor : 0.0; };
        std::printf("%9d %11.3f %11.3f %7.1f %11.3f %11.3f %7.1f %7.1f\n", r.size, r.save.p50,
                    r.floorSave.p50, ratio(r.save.p50, r.floorSave.p50), r.byNumber.p50,
                    r.floorLookup.p50, ratio(r.byNumber.p50, r.floorLookup.p50),
                    ratio(r.byExternalId.p50, r.floorLookup.p50));
    }

    std::printf("\naims: at least %.0f inserts/s; at most %.1f ms per lookup at %d documents\n",
                AIM_INSERTS_PER_SECOND, AIM_LOOKUP_MS, AIM_LOOKUP_SIZE);
    for (const Result &r : results) {
        const bool insertsOk = r.insertsPerSecond >= AIM_INSERTS_PER_SECOND;
        // Judged by p99, not by the median shown in the floors table, and both kinds of lookup
        // have to meet the aim.
        const bool lookupsOk =
            r.byNumber.p99 <= AIM_LOOKUP_MS && r.byExternalId.p99 <= AIM_LOOKUP_MS;
        std::printf("%9d inserts %s, lookups p99 %s%s\n", r.size, insertsOk ? "met" : "MISSED",
                    lookupsOk ? "met" : "MISSED",
                    r.size >= AIM_LOOKUP_SIZE ? "" : " (the lookup aim is set at 1 M)");
    }
    // Missed aims and counted failures are only printed; the exit status is 1 when an archive or
    // its fixture can't be made and 2 for bad options or folder.
    return 0;
}
