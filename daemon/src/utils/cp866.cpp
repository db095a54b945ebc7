#include "utils/cp866.h"

#include "fs/fscodecname.h"

#include <QTextCodec>

namespace cp866 {

QTextCodec *codec()
{
    static QTextCodec *const c = QTextCodec::codecForName(FsCodecName);
    // A first call during static initialisation may come before the name exists: look again
    // rather than keep the miss.
    return c ? c : QTextCodec::codecForName(FsCodecName);
}

QString decode(const QByteArray &bytes)
{
    QTextCodec *c = codec();
    return c ? c->toUnicode(bytes) : QString::fromLatin1(bytes);
}

QByteArray encode(const QString &text)
{
    QTextCodec *c = codec();
    return c ? c->fromUnicode(text) : text.toLatin1();
}

} // namespace cp866
