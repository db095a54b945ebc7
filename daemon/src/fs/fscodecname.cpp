/*
 * Holds the single definition behind the header's extern declaration, so all users share one
 * object.
 */
#include "fs/fscodecname.h"

const QByteArray FsCodecName = QByteArrayLiteral("CP866");
