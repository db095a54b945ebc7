#ifndef QUILLON_SERVICEANSWER_H
#define QUILLON_SERVICEANSWER_H

#include "data/coreapiresult.h"

#include <QByteArray>
#include <QString>

namespace quillon {

// How a route of the daemon writes its answer.
enum class AnswerForm {
    // {"result", "uid", "descr", "data"}: the internal form of "raw=1".
    Raw,
    // The data under the route's own key, or at the top level where the key is empty;
    // "message" on failure.
    External,
    // {"result", key} with "message" on failure, the key then only when not empty.
    Envelope,
    // The offline-notification file: 200 with the file, 204 without notifications.
    File
};

struct AnswerShape
{
    AnswerForm form = AnswerForm::Raw;
    // The key of the External and Envelope forms.
    QString key;
    // Named by the File form's result.
    QString externalId;
};

// The result that an HTTP answer of the daemon stands for. The status decides first: 401 is
// error 14 with the Russian text of the body's "message" (the daemon writes it in Latin
// letters: one of its error messages or of its own refusals, else code 14's own text; a refusal
// of a request the daemon could not serve yet, "Сервис еще не запущен", is its error 15 and
// says that the operation is to be repeated), 404 error 1, 502 error 0x20000001; 200 (and 204
// for the file) is read by the shape. Any other status, and a 200 whose body is not a JSON
// object with an integer "result", is error 0x10000001 without a description. Never throws,
// whatever the bytes; the uid is left empty for the caller.
CoreApiResult decodeAnswer(int status, const QByteArray &body, const AnswerShape &shape);

} // namespace quillon

#endif // QUILLON_SERVICEANSWER_H
