#ifndef FUZZSUPPORT_H
#define FUZZSUPPORT_H

#include <QByteArray>
#include <QCoreApplication>
#include <QLocale>
#include <QString>

#include <cstddef>
#include <cstdint>

// What every fuzz target shares: one application object (the translations and the text codecs
// want one), the C locale, and no log output (the parsers log what they read, and the logging
// would cost more than the parsing).
namespace fuzz {

inline void setUp()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = [] {
        qputenv("TZ", "UTC");
        QLocale::setDefault(QLocale::c());
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        return new QCoreApplication(argc, argv);
    }();
    Q_UNUSED(app);
}

// The input as bytes; the first byte, when there is one, often picks what is tried.
inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The first byte of the input (0 for an empty one) and the rest.
inline quint8 selector(const QByteArray &input)
{
    return input.isEmpty() ? 0 : quint8(input.at(0));
}

inline QByteArray rest(const QByteArray &input)
{
    return input.mid(1);
}

} // namespace fuzz

#endif // FUZZSUPPORT_H
