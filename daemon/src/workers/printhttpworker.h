#ifndef PRINTHTTPWORKER_H
#define PRINTHTTPWORKER_H

#include "workers/basehttpworker.h"

class QHttpServer;

// The images folder (listing, download, upload) and the print jobs: a job's text, BBCode-style
// markup or plain text wrapped line by line, is printed by the register thread.
class PrintHttpWorker : public BaseHttpWorker
{
    Q_OBJECT
public:
    // Uploads to the images folder stay within this many bytes.
    static constexpr qint32 IMAGE_SIZE_LIMIT = 0x40000;

    explicit PrintHttpWorker(QObject *parent = nullptr);
    ~PrintHttpWorker() override;

    static void initRoutes(QHttpServer *server);

    QHttpServerResponse exec(const QHttpServerRequest &request) override;

    // Plain text as markup: each line, split at "\n" only, between "[left]" and "[/left]", an
    // empty line as four blanks.
    static QString wrapText(const QString &text);

private:
    QHttpServerResponse execGet(const QHttpServerRequest &request);
    QHttpServerResponse execPost(const QHttpServerRequest &request);
    QHttpServerResponse printJob(const QHttpServerRequest &request);
};

#endif // PRINTHTTPWORKER_H
