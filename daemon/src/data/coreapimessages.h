#ifndef COREAPIMESSAGES_H
#define COREAPIMESSAGES_H

#include <QList>

// The table of result messages behind CoreApiConst::errorMessage, whole: for a reader that
// finds a message by its text, as the client library does with the daemon's Latin form.
namespace CoreApiConst {

// Every message of the table, untranslated, in the order of their codes (a text may stand at
// more than one code).
QList<const char *> errorMessages();

} // namespace CoreApiConst

#endif // COREAPIMESSAGES_H
