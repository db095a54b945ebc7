/*
 * Holds the header bytes that the container classes write and compare, decoded from hex in the
 * order they are sent. The keys and label kinds differ in the S-version alone.
 */
#include "fs/msgcontainerconst.h"

namespace msgcontainer {

// Built at run time during static initialisation, so static objects in other files must not rely
// on them.
const QByteArray OFD_SIGNATURE = QByteArray::fromHex("2a08410a");
const QByteArray OFD_S_VERSION = QByteArray::fromHex("81a2");
const QByteArray OFD_P_VERSION = QByteArray::fromHex("0120");

const QByteArray KEYS_SIGNATURE = QByteArray::fromHex("dd80caa1");
const QByteArray KEYS_S_VERSION = QByteArray::fromHex("82a1");
const QByteArray KEYS_P_VERSION = QByteArray::fromHex("0001");

const QByteArray LABEL_TEST_SIGNATURE = QByteArray::fromHex("dd80caa1");
const QByteArray LABEL_TEST_S_VERSION = QByteArray::fromHex("82a2");
const QByteArray LABEL_TEST_P_VERSION = QByteArray::fromHex("0001");

const QByteArray LABEL_NOTIFY_SIGNATURE = QByteArray::fromHex("dd80caa1");
const QByteArray LABEL_NOTIFY_S_VERSION = QByteArray::fromHex("82a2");
const QByteArray LABEL_NOTIFY_P_VERSION = QByteArray::fromHex("0001");

} // namespace msgcontainer
