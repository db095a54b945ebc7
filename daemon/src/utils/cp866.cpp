#include "utils/cp866.h"

#include "fs/fscodecname.h"

#include <QTextCodec>

namespace cp866 {

QTextCodec *codec()
{
    static QTextCodec *const c = QTextCodec::codecForName(FsCodecName);
    return c;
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
