#ifndef FSCODECNAME_H
#define FSCODECNAME_H

#include <QByteArray>

// The name of the text codec in which the register and its fiscal storage exchange 8-bit texts
// (storage numbers, version and release texts, TLV strings, server addresses). Look the codec
// up with QTextCodec::codecForName(FsCodecName).
//
// It is a namespace-scope object: code that runs during static initialisation must not use it.
extern const QByteArray FsCodecName;

#endif // FSCODECNAME_H
