#ifndef HTTPREASONPHRASES_H
#define HTTPREASONPHRASES_H

#include <QMap>
#include <QString>

// The reason phrases of the HTTP status codes that the API's error bodies name. A code that
// is not listed has no phrase.
class HttpReasonPhrases
{
public:
    HttpReasonPhrases() = delete;

    static const QMap<int, QString> &map();
    // The phrase of a status code, empty when the code is not listed.
    static QString phrase(int status);
};

#endif // HTTPREASONPHRASES_H
