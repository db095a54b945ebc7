#ifndef FSREPCODE_H
#define FSREPCODE_H

#include <QtGlobal>

namespace fs {

// The result of one register command: 0 is success; 0x500 + N is the fiscal storage's own
// error N; 0x5FD to 0x5FF are failures of the link to the fiscal storage; 0x128 is the
// register's refusal for lack of cash in the drawer.
typedef quint16 RepCode;

// How urgent an update of the storage's marking-check keys is: 0 none due, 1 due, 2 overdue
// or unknown. The register reports it; the print-watcher database derives it when it cannot.
using KeysStatus = quint8;

} // namespace fs

#endif // FSREPCODE_H
