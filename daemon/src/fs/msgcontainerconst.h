#ifndef MSGCONTAINERCONST_H
#define MSGCONTAINERCONST_H

#include <QByteArray>

// The constant fields that open the session header of each container kind: the signature
// (4 bytes), the S-version and the P-version (2 bytes each), in header order. The values are
// fixed by the outside servers. The label-test and label-notification kinds share one set.
namespace msgcontainer {

constexpr int HEADER_SIZE = 30;
constexpr int SIGNATURE_SIZE = 4;
constexpr int VERSION_SIZE = 2;
constexpr int FS_NUMBER_SIZE = 16;
constexpr int BODY_LENGTH_OFFSET = 24;
constexpr int FLAGS_OFFSET = 26;
constexpr int CRC_OFFSET = 28;
// Every outgoing container: bits 1, 2 and 4, a check over header and body.
constexpr quint16 OUTGOING_FLAGS = 0x0016;

extern const QByteArray OFD_SIGNATURE;
extern const QByteArray OFD_S_VERSION;
extern const QByteArray OFD_P_VERSION;

extern const QByteArray KEYS_SIGNATURE;
extern const QByteArray KEYS_S_VERSION;
extern const QByteArray KEYS_P_VERSION;

extern const QByteArray LABEL_TEST_SIGNATURE;
extern const QByteArray LABEL_TEST_S_VERSION;
extern const QByteArray LABEL_TEST_P_VERSION;

extern const QByteArray LABEL_NOTIFY_SIGNATURE;
extern const QByteArray LABEL_NOTIFY_S_VERSION;
extern const QByteArray LABEL_NOTIFY_P_VERSION;

} // namespace msgcontainer

#endif // MSGCONTAINERCONST_H
