#include "client/serviceanswer.h"

#include "data/coreapimessages.h"
#include "utils/transliteration.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>

namespace quillon {

namespace {

const QString KEY_RESULT = QStringLiteral("result");
const QString KEY_DESCR = QStringLiteral("descr");
const QString KEY_DATA = QStringLiteral("data");
const QString KEY_MESSAGE = QStringLiteral("message");
const QString KEY_FILE_NAME = QStringLiteral("fileName");

constexpr int HTTP_OK = 200;
constexpr int HTTP_NO_CONTENT = 204;
constexpr int HTTP_UNAUTHORIZED = 401;
constexpr int HTTP_NOT_FOUND = 404;
constexpr int HTTP_BAD_GATEWAY = 502;

// What the cashier is told after a refusal on which the request is to be repeated.
const char *const REPEAT_NOTE = QT_TRANSLATE_NOOP("CashboxServiceApi", "%1. Повторите операцию.");

struct RefusalText
{
    const char *context;
    const char *text;
    CoreApiConst::ErrorCode code;
    bool repeat;
};

// A refusal as the cashier reads it. The daemon writes the message of a 401 in Latin letters
// for HTTP clients: the known messages (its error table and its own refusals beyond it) are
// found by their Latin form, each as code 14 but the refusals of a request the daemon could not
// serve yet, which keep its code 15 and tell the cashier to repeat it; any other message, or
// none, stands for code 14's own text.
CoreApiResult refusal(const QString &latin)
{
    static const QHash<QString, RefusalText> known = [] {
        QHash<QString, RefusalText> texts;
        const auto add = [&texts](const RefusalText &text) {
            const QString key = transliteration::toLatin1(QString::fromUtf8(text.text));
            if (!texts.contains(key))
                texts.insert(key, text);
        };
        for (const CoreApiConst::RefusalMessage &message : CoreApiConst::refusalMessages())
            add(RefusalText{message.context, message.text,
                            message.repeat ? message.code : CoreApiConst::ErrAccessDenied,
                            message.repeat});
        for (const char *text : CoreApiConst::errorMessages())
            add(RefusalText{"QObject", text, CoreApiConst::ErrAccessDenied, false});
        return texts;
    }();
    const auto it = latin.isEmpty() ? known.constEnd() : known.constFind(latin);
    if (it == known.constEnd())
        return CoreApiResult(CoreApiConst::ErrAccessDenied);
    const QString text = QCoreApplication::translate(it->context, it->text);
    if (!it->repeat)
        return CoreApiResult(it->code, text);
    return CoreApiResult(it->code,
                         QCoreApplication::translate("CashboxServiceApi", REPEAT_NOTE).arg(text));
}

CoreApiResult malformed()
{
    return CoreApiResult(CoreApiConst::ErrServiceAccess, QString());
}

bool jsonObject(const QByteArray &body, QJsonObject &object)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    object = document.object();
    return true;
}

// A whole number that a result code can hold.
bool resultCode(const QJsonObject &object, CoreApiConst::ErrorCode &code)
{
    const QJsonValue value = object.value(KEY_RESULT);
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number < 0 || number > 4294967295.0
        || std::floor(number) != number)
        return false;
    code = CoreApiConst::ErrorCode(quint32(number));
    return true;
}

QVariantMap mapOf(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isObject() ? value.toObject().toVariantMap() : QVariantMap();
}

QString textOf(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

CoreApiResult readJson(const QByteArray &body, const AnswerShape &shape)
{
    QJsonObject object;
    CoreApiConst::ErrorCode code = CoreApiConst::Ok;
    if (!jsonObject(body, object) || !resultCode(object, code))
        return malformed();
    switch (shape.form) {
    case AnswerForm::Raw:
        return CoreApiResult(code, textOf(object, KEY_DESCR), mapOf(object, KEY_DATA));
    case AnswerForm::External:
        if (code == CoreApiConst::Ok && shape.key.isEmpty()) {
            object.remove(KEY_RESULT);
            return CoreApiResult(code, QString(), object.toVariantMap());
        }
        return CoreApiResult(code,
                             code == CoreApiConst::Ok ? QString() : textOf(object, KEY_MESSAGE),
                             mapOf(object, shape.key));
    case AnswerForm::Envelope:
        // A success without the envelope's key is whole: a look-up by external id of a cash
        // operation answers its "cashOperation" beside the id.
        if (code == CoreApiConst::Ok && !object.contains(shape.key)) {
            object.remove(KEY_RESULT);
            return CoreApiResult(code, QString(), object.toVariantMap());
        }
        return CoreApiResult(code,
                             code == CoreApiConst::Ok ? QString() : textOf(object, KEY_MESSAGE),
                             mapOf(object, shape.key));
    case AnswerForm::File:
        break;
    }
    return malformed();
}

} // namespace

CoreApiResult decodeAnswer(int status, const QByteArray &body, const AnswerShape &shape)
{
    if (status == HTTP_UNAUTHORIZED) {
        QJsonObject object;
        return refusal(jsonObject(body, object) ? textOf(object, KEY_MESSAGE) : QString());
    }
    if (status == HTTP_NOT_FOUND)
        return CoreApiResult(CoreApiConst::ErrUnsupportedCommand);
    if (status == HTTP_BAD_GATEWAY)
        return CoreApiResult(CoreApiConst::ErrCashboxNotReady);
    if (shape.form == AnswerForm::File) {
        if (status == HTTP_OK)
            return CoreApiResult(CoreApiConst::Ok, QString(), {{KEY_FILE_NAME, shape.externalId}});
        if (status == HTTP_NO_CONTENT)
            return CoreApiResult(CoreApiConst::ErrFsNoData,
                                 QCoreApplication::translate("CashboxServiceApi",
                                                             "В ФН нет уведомлений для выгрузки"));
        return malformed();
    }
    if (status != HTTP_OK)
        return malformed();
    return readJson(body, shape);
}

} // namespace quillon
