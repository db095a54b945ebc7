#ifndef COREAPIRESULT_H
#define COREAPIRESULT_H

#include "data/coreapiconst.h"
#include "fs/fsrepcode.h"

#include <QString>
#include <QVariantMap>

// The answer to one service request: a result code, the uid of the request it answers, a
// description and the answer's data. A result nobody has set holds ErrUnset (511).
class CoreApiResult
{
public:
    CoreApiResult();
    CoreApiResult(const CoreApiConst::ErrorCode &result);
    CoreApiResult(const CoreApiConst::ErrorCode &result, const QString &descr);
    CoreApiResult(const CoreApiConst::ErrorCode &result, const QString &descr,
                  const QVariantMap &data);
    // The reverse of toMap(). A "result" that is absent, or present but no whole number,
    // gives ErrUnset: a malformed answer never reads as success.
    explicit CoreApiResult(const QVariantMap &map);
    CoreApiResult(const CoreApiResult &other) = default;
    CoreApiResult(CoreApiResult &&other) noexcept = default;
    ~CoreApiResult();

    CoreApiResult &operator=(const CoreApiResult &other) = default;
    CoreApiResult &operator=(CoreApiResult &&other) noexcept = default;

    bool isOk() const;

    CoreApiConst::ErrorCode result() const;
    CoreApiResult &setResult(CoreApiConst::ErrorCode result);

    QString uid() const;
    CoreApiResult &setUid(const QString &uid);

    // The stored description; when it is empty and the code is not 0, the code's message.
    QString descr() const;
    CoreApiResult &setDescr(const QString &descr);

    QVariantMap data() const;
    CoreApiResult &setData(const QVariantMap &data);

    bool operator==(const CoreApiResult &other) const;
    bool operator!=(const CoreApiResult &other) const;

    QVariantMap toMap() const;

    // The user-facing message of a result code: empty for 0, the code's own text when it has
    // one, otherwise "Ошибка №" with the code in hexadecimal.
    static QString errorText(CoreApiConst::ErrorCode code);
    // The message for a register command's reply code (0x128 reads as ErrNotEnoughCash).
    static QString errorText(fs::RepCode code);
    // A failure with the words given, or with its code's own words when none are given.
    static CoreApiResult failure(CoreApiConst::ErrorCode code, const QString &text = QString());
    // Code 2 for the sum under the key: "Некорректный формат суммы: <key>".
    static CoreApiResult badSum(const QString &key);
    // The answer of a request the daemon cannot serve yet, or no longer: code 15 with "Сервис
    // еще не запущен", the answer on which an integrator repeats a request.
    static CoreApiResult notStarted();
    // A plain integer would silently pick the 16-bit reply-code form and lose its upper bits:
    // callers say which kind of code they hold.
    static QString errorText(int code) = delete;

private:
    CoreApiConst::ErrorCode result_;
    QString uid_;
    QString descr_;
    QVariantMap data_;
};

#endif // COREAPIRESULT_H
