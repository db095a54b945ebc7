// The service tool's own printer command: the print tab sends its text block unsplit.
#include "fr/frwrapper.h"

#include "utils/cp866.h"

namespace {

const FsRwTimeout PRINT_TIMEOUT{5000, 1000};

} // namespace

fs::RepCode FsWrapper::printLine(qint8 lineSpacing, qint8 alignment, qint8 font, qint8 style,
                                 const QString &text)
{
    QByteArray data;
    data.append(char(lineSpacing)).append(char(alignment)).append(char(font)).append(char(style));
    return command(0x1C3, data + cp866::encode(text), PRINT_TIMEOUT);
}
