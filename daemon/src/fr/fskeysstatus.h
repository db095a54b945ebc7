#ifndef FSKEYSSTATUS_H
#define FSKEYSSTATUS_H

#include <QtGlobal>

namespace fs {

// How urgent an update of the storage's marking-check keys is, one byte as the storage gives
// it; 0 means no update is due.
typedef quint8 KeysStatus;

} // namespace fs

#endif // FSKEYSSTATUS_H
