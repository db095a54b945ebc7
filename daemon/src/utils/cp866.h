#ifndef CP866_H
#define CP866_H

#include <QByteArray>
#include <QString>

class QTextCodec;

// The register and the fiscal storage keep their texts in code page CP866.
namespace cp866 {

// The CP866 codec (Core5Compat); never null once the codec registry has it.
QTextCodec *codec();
// CP866 bytes decoded; Latin-1 if the codec is missing.
QString decode(const QByteArray &bytes);
// A text encoded in CP866; a character CP866 cannot hold becomes "?".
QByteArray encode(const QString &text);

} // namespace cp866

#endif // CP866_H
