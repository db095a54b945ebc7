#ifndef PORTLOST_H
#define PORTLOST_H

#include <QSerialPort>

// Whether the open port can bring no more bytes: its device went away (a register unplugged or
// switched off behind a USB adapter) or its reads fail. A read stops waiting then instead of
// sitting out the whole reply time-out; the exchange fails as one without a reply would.
inline bool portLost(const QSerialPort &port)
{
    const QSerialPort::SerialPortError error = port.error();
    return error == QSerialPort::ReadError || error == QSerialPort::ResourceError;
}

#endif // PORTLOST_H
