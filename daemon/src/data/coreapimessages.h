#ifndef COREAPIMESSAGES_H
#define COREAPIMESSAGES_H

#include "data/coreapiconst.h"

#include <QList>

// The table of result messages behind CoreApiConst::errorMessage, whole: for a reader that
// finds a message by its text, as the client library does with the daemon's Latin form.
namespace CoreApiConst {

// Every message of the table, untranslated, in the order of their codes (a text may stand at
// more than one code).
QList<const char *> errorMessages();

// A message the daemon refuses a log-in or a request with (an HTTP 401 carries it) beyond the
// table: the translation context it is said in, its text, the code the daemon gives it, and
// whether the request is to be repeated (the daemon could not serve it yet, or no longer).
struct RefusalMessage
{
    const char *context;
    const char *text;
    ErrorCode code;
    bool repeat;
};

// Every such message, untranslated.
QList<RefusalMessage> refusalMessages();

} // namespace CoreApiConst

#endif // COREAPIMESSAGES_H
