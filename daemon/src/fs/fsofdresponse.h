#ifndef FSOFDRESPONSE_H
#define FSOFDRESPONSE_H

#include <QByteArray>
#include <QVariantMap>

#include "data/coreapiresult.h"
#include "fs/fsrepcode.h"
#include "fs/fstransportstate.h"
#include "fs/ofdfscmd.h"
#include "fs/ticketresult.h"

// The register thread's answer to an OfdFsCmd, carried back as the data map of the result: the
// command answered, the outcome (0 success, a register reply code, 0x50 for the reply 0x128,
// 0x501 for an invalid command type, 5 when the queue refused it) and what the command
// produced: "transport" (type 1), "ofdMessage" (types 3 and 6), "ticketResult" (types 5 and 8)
// and, after some failures, the storage's "errorDump".
class FsOfdResponse
{
public:
    // The command, error 0, no data.
    explicit FsOfdResponse(const OfdFsCmd &cmd);
    // The defaults, then parseMap.
    explicit FsOfdResponse(const QVariantMap &map);
    FsOfdResponse(const FsOfdResponse &other) = default;
    FsOfdResponse(FsOfdResponse &&other) noexcept = default;
    FsOfdResponse &operator=(const FsOfdResponse &other) = default;
    FsOfdResponse &operator=(FsOfdResponse &&other) noexcept = default;
    ~FsOfdResponse() = default;

    bool operator==(const FsOfdResponse &other) const;
    bool operator!=(const FsOfdResponse &other) const { return !(*this == other); }

    const OfdFsCmd &cmd() const { return cmd_; }
    void setCmd(const OfdFsCmd &cmd) { cmd_ = cmd; }

    quint32 error() const { return error_; }
    // The code as it is. With the reply-code form below, a plain integer or an ErrorCode is
    // ambiguous: write quint32(...) or fs::RepCode(...).
    void setError(quint32 error) { error_ = error; }
    // A register reply code: 0x128 (no cash) is stored as 0x50, any other code as itself.
    void setError(fs::RepCode code);

    const QVariantMap &data() const { return data_; }
    void setData(const QVariantMap &data) { data_ = data; }

    // A default state without "transport".
    FsTransportState transport() const;
    void setTransport(const FsTransportState &transport);
    // No bytes without "ofdMessage".
    QByteArray ofdMessage() const;
    // Always writes the key, empty bytes as empty text.
    void setOfdMessage(const QByteArray &message);
    // No bytes without "errorDump".
    QByteArray errorDump() const;
    // Removes the key, then writes it only when there are bytes.
    void setErrorDump(const QByteArray &dump);
    TicketResult ticketResult() const;
    void setTicketResult(const TicketResult &result);

    // {"cmd" (the command's map), "error", "data" when there is any}.
    QVariantMap toMap() const;
    // Overwrites every field; absent keys give type 0, error 0 and no data.
    void parseMap(const QVariantMap &map);

    // Code 0, no description and toMap() as data, whatever the error: a failure travels in
    // "error". An invalid command type gives code 0x501 and no data.
    CoreApiResult toResult() const;

private:
    OfdFsCmd cmd_;
    quint32 error_ = 0;
    QVariantMap data_;
};

#endif // FSOFDRESPONSE_H
