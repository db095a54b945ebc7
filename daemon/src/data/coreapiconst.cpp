/*
 * Maps result codes to their message texts and lists the further texts a log-in or a request can
 * be refused with. The code table is a compile-time constant, and a check run by the compiler
 * guarantees the strict order that the binary search in errorMessage relies on. A register reply
 * goes through fromRepCode first, and the code that comes out is the one to look up. Nothing here
 * translates: the texts are handed out as source strings, and the caller passes them to the
 * translation system. There is no mutable state, so the functions can be called in any order.
 */
#include "data/coreapiconst.h"
#include "data/coreapimessages.h"

#include <QtGlobal>

#include <algorithm>
#include <iterator>

namespace {

// One row of the message table. Both members are plain values, so the whole array can be
// constexpr, which the compile-time order check needs.
struct CodeMessage
{
    // Held as qint32, the underlying type of ErrorCode, so that the order of the table and the
    // search in errorMessage rest on the same signed comparison. A negative code would have to
    // stand before 0x1.
    qint32 code;
    // Doubles as the key of its translation: Qt finds a translation by context and exact source
    // text, so changing a letter here detaches the existing translations. It points to a string
    // literal, so the pointers handed out stay valid for the whole run.
    const char *text;
};

// Sorted by code, so that a lookup is a binary search.
constexpr CodeMessage MESSAGES[] = {
    {0x1, QT_TRANSLATE_NOOP("QObject", "Команда не поддерживается")},
    {0x2, QT_TRANSLATE_NOOP("QObject", "Некорректный формат суммы")},
    {0x4, QT_TRANSLATE_NOOP("QObject", "Некорректные данные кассира")},
    {0x5, QT_TRANSLATE_NOOP("QObject", "Некорректный тип транзакции")},
    {0x6, QT_TRANSLATE_NOOP("QObject", "Некорректный ФД")},
    {0x7, QT_TRANSLATE_NOOP("QObject", "Пустой идентификатор транзакции")},
    {0x8, QT_TRANSLATE_NOOP("QObject", "Некорректное значение реквиита")},
    {0x9, QT_TRANSLATE_NOOP("QObject", "Вставлен ФН, зарегистрированный в составе другой ККТ")},
    {0xA, QT_TRANSLATE_NOOP("QObject", "Некореектный заводской номер ККТ")},
    {0xB, QT_TRANSLATE_NOOP("QObject", "Некорректное значение реквизита")},
    {0xC, QT_TRANSLATE_NOOP("QObject", "Некорректное значение ИНН пользователя")},
    {0xD, QT_TRANSLATE_NOOP("QObject", "Некорректное значение РНМ")},
    {0xE, QT_TRANSLATE_NOOP("QObject", "Доступ запрещен")},
    {0xF, QT_TRANSLATE_NOOP("QObject", "Сервис ядра не доступен")},
    {0x10, QT_TRANSLATE_NOOP("QObject", "Ошибка записи заводского номера")},
    {0x11, QT_TRANSLATE_NOOP("QObject", "Заводской номер уже записан")},
    {0x12, QT_TRANSLATE_NOOP("QObject", "Нет заводского номера")},
    {0x13, QT_TRANSLATE_NOOP("QObject", "Не установлен фискальный модуль")},
    {0x14, QT_TRANSLATE_NOOP("QObject", "Ошибка фискализации ККТ")},
    {0x15, QT_TRANSLATE_NOOP("QObject", "Ошибка чтения из БД")},
    {0x16, QT_TRANSLATE_NOOP("QObject", "Ошибка записи в БД")},
    {0x17, QT_TRANSLATE_NOOP("QObject", "ККТ не фискализирована")},
    {0x18, QT_TRANSLATE_NOOP("QObject", "Смена уже открыта")},
    {0x19, QT_TRANSLATE_NOOP("QObject", "Смена закрыта")},
    {0x1A, QT_TRANSLATE_NOOP("QObject", "Смена превысила 24 часа")},
    {0x1B, QT_TRANSLATE_NOOP("QObject", "Ошибка кодирования чека")},
    {0x1C, QT_TRANSLATE_NOOP("QObject", "Сумма оплаты картой превышает сумму по чеку")},
    {0x1D, QT_TRANSLATE_NOOP("QObject", "Не достаточно средств для оплаты чека")},
    {0x1E, QT_TRANSLATE_NOOP("QObject", "Пустой статус ФН")},
    {0x1F, QT_TRANSLATE_NOOP("QObject", "Ошибка обмена с ФН")},
    {0x20, QT_TRANSLATE_NOOP("QObject", "В ФН есть неотправленные документы")},
    {0x21, QT_TRANSLATE_NOOP("QObject", "Не хватает реквизитов")},
    {0x22, QT_TRANSLATE_NOOP("QObject", "Не указана цена единицы предмета расчета")},
    {0x23, QT_TRANSLATE_NOOP("QObject", "Некорректное значение цены единицы предметы расчета")},
    {0x24, QT_TRANSLATE_NOOP("QObject", "Некорректное значение цены предмета расчета")},
    {0x25, QT_TRANSLATE_NOOP("QObject", "Некорректное значение количества предмета расчета")},
    {0x26, QT_TRANSLATE_NOOP("QObject", "Пустое поле наименования товара")},
    {0x27, QT_TRANSLATE_NOOP("QObject", "Некорректное значение данных агента")},
    {0x28, QT_TRANSLATE_NOOP("QObject", "Некорректное значение ИНН поставщика")},
    {0x29, QT_TRANSLATE_NOOP("QObject", "Не указаны данные поставщика")},
    {0x2A,
     QT_TRANSLATE_NOOP("QObject", "Некорректное значение единицы измерения предмета расчета")},
    {0x2B, QT_TRANSLATE_NOOP("QObject", "Некорректное значение ставки НДС")},
    {0x2C, QT_TRANSLATE_NOOP("QObject", "Ошибка сервера обновления ключей")},
    {0x2D, QT_TRANSLATE_NOOP("QObject", "В чеке нет предметов расчета")},
    {0x2E, QT_TRANSLATE_NOOP("QObject", "Чек не оплачен")},
    {0x2F, QT_TRANSLATE_NOOP("QObject", "Переплата по чеку")},
    {0x30, QT_TRANSLATE_NOOP("QObject", "Указана некорректная налоговая система")},
    {0x31, QT_TRANSLATE_NOOP("QObject", "Некорректная сумма по чеку")},
    {0x32, QT_TRANSLATE_NOOP("QObject", "Не указана причина коррекции")},
    {0x33, QT_TRANSLATE_NOOP("QObject", "Слишком длинный код маркировки")},
    {0x34, QT_TRANSLATE_NOOP("QObject", "Работа с кодами маркировки не поддерживается")},
    {0x35, QT_TRANSLATE_NOOP("QObject", "Не указан код маркировки")},
    {0x36, QT_TRANSLATE_NOOP("QObject", "Неожиданный реквизит")},
    {0x37, QT_TRANSLATE_NOOP("QObject", "Нет связи с сервером проверки КМ")},
    {0x38, QT_TRANSLATE_NOOP("QObject", "Ошибка проверки кода маркироваки в ФН")},
    {0x39, QT_TRANSLATE_NOOP("QObject", "Ошибка проверки кода маркировки на сервере ОИСМ")},
    {0x3A, QT_TRANSLATE_NOOP("QObject", "Только для автономного режима")},
    {0x3B, QT_TRANSLATE_NOOP("QObject",
                             "Ошибка создания файла экспорта уведомлений в автономном режиме")},
    {0x3C, QT_TRANSLATE_NOOP("QObject", "Текущая версия ФФД ФН не поддерживается")},
    {0x3D, QT_TRANSLATE_NOOP("QObject", "Текущая версия ФФД не поддерживается")},
    {0x3E, QT_TRANSLATE_NOOP("QObject", "Ошибка чтения версии ФФД")},
    {0x3F, QT_TRANSLATE_NOOP("QObject", "Ошибка внутреннего хранилища")},
    {0x40, QT_TRANSLATE_NOOP("QObject", "Документ с таким externalId уже существует")},
    {0x41, QT_TRANSLATE_NOOP("QObject", "В ККТ есть недопечатанный документ")},
    {0x42, QT_TRANSLATE_NOOP("QObject", "Нет запрашиваемых данных")},
    {0x43, QT_TRANSLATE_NOOP("QObject", "Ошибка загрузки статуса обновления ключей")},
    {0x45, QT_TRANSLATE_NOOP("QObject", "Ошибка разбора предмета расчета")},
    {0x46, QT_TRANSLATE_NOOP("QObject", "Запрошенный раздел настроек не поддерживается")},
    {0x47, QT_TRANSLATE_NOOP("QObject", "Сумма по чеку превышает разрешенную")},
    {0x48,
     QT_TRANSLATE_NOOP("QObject", "На аппарате установлены две версии ККТ (для ФФД 1.05 и ФФД "
                                  "1.2). Должна быть установлена только одна из версий!")},
    {0x50, QT_TRANSLATE_NOOP("QObject", "Не достаточно наличных в кассе!")},
    {0x1FF, QT_TRANSLATE_NOOP("QObject", "Странноватая ошибка")},
    {0x3CF, QT_TRANSLATE_NOOP("QObject", "Ошибка принтера")},
    {0x3E8, QT_TRANSLATE_NOOP("QObject", "Ошибка принтера")},
    {0x3E9, QT_TRANSLATE_NOOP("QObject", "Ошибка принтера")},
    {0x3EA, QT_TRANSLATE_NOOP("QObject", "Ошибка печати текста")},
    {0x3EB, QT_TRANSLATE_NOOP("QObject", "Ошибка печати изображения")},
    {0x3EC, QT_TRANSLATE_NOOP("QObject", "Принтер занят")},
    {0x3ED, QT_TRANSLATE_NOOP("QObject", "Нет бумаги")},
    {0x3EE, QT_TRANSLATE_NOOP("QObject", "Ошибка принтера")},
    {0x3EF, QT_TRANSLATE_NOOP("QObject", "Ошибка принтера")},
    {0x3F0, QT_TRANSLATE_NOOP("QObject", "Перегрев головки принтера")},
    {0x3F1, QT_TRANSLATE_NOOP("QObject", "Ошибка API принтера")},
    {0x3F2, QT_TRANSLATE_NOOP("QObject", "Нет шрифтов для принтера")},
    {0x3F3, QT_TRANSLATE_NOOP("QObject", "Ошибка контроллера принтера")},
    {0x501, QT_TRANSLATE_NOOP("QObject", "Неизвестная команда ФН (01h)")},
    {0x502, QT_TRANSLATE_NOOP("QObject", "Другое состояние ФН (02h)")},
    {0x503, QT_TRANSLATE_NOOP("QObject", "Отказ ФН (03h)")},
    {0x504, QT_TRANSLATE_NOOP("QObject", "Отказ КС (04h)")},
    {0x505,
     QT_TRANSLATE_NOOP("QObject", "Параметры команды не соответствуют сроку жизни ФН (05h)")},
    {0x506, QT_TRANSLATE_NOOP("QObject", "Переполнение ФН (06h)")},
    {0x507, QT_TRANSLATE_NOOP("QObject", "Некорректная дата и/или время (07h)")},
    {0x508, QT_TRANSLATE_NOOP("QObject", "Нет запрошенных данных (08h)")},
    {0x509, QT_TRANSLATE_NOOP("QObject", "Некорректное значение параметров команды (09h)")},
    {0x50A, QT_TRANSLATE_NOOP("QObject", "Некорректная команда (0Ah)")},
    {0x50B, QT_TRANSLATE_NOOP("QObject", "Неразрешенные реквизиты (0Bh)")},
    {0x50C, QT_TRANSLATE_NOOP("QObject", "Дублирование данных (0Ch)")},
    {0x50D, QT_TRANSLATE_NOOP("QObject",
                              "Отсутствуют данные, необходимые для корректного учета в ФН (0Dh)")},
    {0x50E, QT_TRANSLATE_NOOP("QObject",
                              "Количество позиций в документе, превысило допустимый предел (0Eh)")},
    {0x510, QT_TRANSLATE_NOOP("QObject", "Превышение размеров TLV данных (10h)")},
    {0x511, QT_TRANSLATE_NOOP("QObject", "Нет транспортного соединения (11h)")},
    {0x512, QT_TRANSLATE_NOOP("QObject", "Исчерпан ресурс ФН (12h)")},
    {0x514, QT_TRANSLATE_NOOP("QObject", "Ограничение ресурса ФН(14h)")},
    {0x515, QT_TRANSLATE_NOOP("QObject", "Таймаут передачи документа (15h)")},
    {0x516, QT_TRANSLATE_NOOP("QObject", "Превышена продолжительность смены (16h)")},
    {0x517, QT_TRANSLATE_NOOP(
                "QObject",
                "Некорректные данные о промежутке времени между фискальными документами (17h)")},
    {0x518, QT_TRANSLATE_NOOP("QObject", "Некорректный реквизитпереданный ККТ в ФН (18h)")},
    {0x519,
     QT_TRANSLATE_NOOP("QObject", "Реквизит не соответствует установкам при регистрации (19h)")},
    {0x520, QT_TRANSLATE_NOOP("QObject", "Код обработки ответа в ФН: некорректный ответ (20h)")},
    {0x523, QT_TRANSLATE_NOOP("QObject",
                              "Отрицательный ответ сервиса обновления ключей проверки КМ(23h)")},
    {0x524,
     QT_TRANSLATE_NOOP(
         "QObject", "Неизвестный ответ сервиса обновления ключей проверки кодов проверки (24h)")},
    {0x530, QT_TRANSLATE_NOOP("QObject",
                              "Требуется повтор процедуры обновления ключей проверки КМ (30h)")},
    {0x532, QT_TRANSLATE_NOOP("QObject", "Запрещена работа с маркированным товарами (32h)")},
    {0x533, QT_TRANSLATE_NOOP(
                "QObject",
                "Неверная последовательность команд при работе с маркированными товарами (33h)")},
    {0x534,
     QT_TRANSLATE_NOOP("QObject", "Работа с маркированными товарами временно заблокирована (34h)")},
    {0x535, QT_TRANSLATE_NOOP("QObject", "Переполнена таблица проверки кодов маркировки (35h)")},
    {0x536, QT_TRANSLATE_NOOP(
                "QObject",
                "Превышен период 90 дней современи последнего обновления ключей проверки (36h)")},
    {0x53C, QT_TRANSLATE_NOOP("QObject", "В блоке TLV отсутствуют необходимые реквизиты (3Ch)")},
    {0x53E,
     QT_TRANSLATE_NOOP("QObject",
                       "В реквизите 2007 содержится КМ, который ранее не проверялся в ФН (3Eh)")},
    {0x5FD, QT_TRANSLATE_NOOP("QObject", "Ошибка разбора ответа от ФН")},
    {0x5FE, QT_TRANSLATE_NOOP("QObject", "Нет связи с ФН")},
    {0x5FF, QT_TRANSLATE_NOOP("QObject", "Неопределенная ошибка ФН")},
    {0x10000001, QT_TRANSLATE_NOOP("QObject", "Ошибка доступ к сервису")},
    {0x20000001, QT_TRANSLATE_NOOP("QObject", "ККТ не готова")},
};

// Compares each row with the one before it, which is enough to prove that the whole table ascends.
// Being constexpr, it can be evaluated by the static_assert below and costs nothing at run time.
constexpr bool sortedByCode()
{
    // Starts at 1 because each step looks back at row i - 1; the index is unsigned, so a start at
    // 0 would wrap round and read outside the array.
    for (std::size_t i = 1; i < std::size(MESSAGES); ++i) {
        // Equal codes fail too: of two rows with one code, lower_bound would stop at the first and
        // the second could never be found. Gaps are allowed, as between 0x43 and 0x45.
        if (MESSAGES[i - 1].code >= MESSAGES[i].code)
            return false;
    }
    return true;
}
// Turns a misplaced row into a build error. Without it the table would still compile, but the
// search could pass over rows and return nullptr for codes that do have a text. A new code goes in
// at its numeric place, for instance 0x51 between 0x50 and 0x1FF.
static_assert(sortedByCode(), "the message table must be sorted by code without repeats");

} // namespace

namespace CoreApiConst {

// Carries a register reply over into the result code set. The one reply that is renumbered is
// 0x128, which becomes 80 (0x50), where the table holds the text about lack of cash; the table has
// no row at 0x128 itself. Reply 0 comes out as Ok.
ErrorCode fromRepCode(fs::RepCode code)
{
    if (code == RepNotEnoughCash)
        return ErrNotEnoughCash;
    // ErrorCode has a fixed underlying type, so a number without an enumerator is still a valid
    // value of it. A reply of 0x1FD passes through here unchanged and is ErrNoLink.
    return static_cast<ErrorCode>(code);
}

// Looks the code up by binary search. Codes without a row give nullptr, among them Ok (the table
// starts at 0x1), ErrNoLink and ErrFsBase, so a caller has to check the pointer and find a text of
// its own, as CoreApiResult::errorText does.
const char *errorMessage(ErrorCode code)
{
    const qint32 value = static_cast<qint32>(code);
    const auto *end = std::end(MESSAGES);
    // Finds the first row whose code is not below value. For 0x19 that is its own row, for 0x44,
    // which has none, the row of 0x45, and for anything above 0x20000001 it is end. The lambda
    // takes the row first and the number second, the order in which lower_bound passes them.
    const auto *it = std::lower_bound(std::begin(MESSAGES), end, value,
                                      [](const CodeMessage &m, qint32 v) { return m.code < v; });
    // The test against end comes first because end must not be dereferenced. The equality test
    // then rejects a mere neighbour: without it 0x44 would get the text of 0x45.
    return (it != end && it->code == value) ? it->text : nullptr;
}

// Builds the list anew on each call. The code alone does not identify an entry, as three of them
// share ErrAccessDenied. Apart from ErrNoLink, which has no row in MESSAGES, the codes used here
// have a different text there, so a reader matching by text needs this list as well as
// errorMessages. An entry must equal the text really sent, letter for letter: a change to the one
// in CoreApiResult::notStarted has to be made here too.
QList<RefusalMessage> refusalMessages()
{
    // The register thread's refusals, CoreApiResult::notStarted, the lost link and
    // CoreTransaction::isValid.
    const char *const thread = "FrWorkingThread";
    // QT_TRANSLATE_NOOP yields just its text and drops the context, so the context is stored
    // beside it. These names must equal the ones inside the macros, or a translation would be
    // looked up in the wrong context.
    const char *const transaction = "CoreTransaction";
    // The last member is true for the service that has not started and for the lost link, where
    // the same request may succeed later. Wrong credentials, missing rights and missing
    // transaction fields have false, since repeating the request unchanged does not cure them.
    return {
        {thread, QT_TRANSLATE_NOOP("FrWorkingThread", "Неверный пароль"), ErrAccessDenied, false},
        {thread,
         QT_TRANSLATE_NOOP("FrWorkingThread", "Доступ запрещен. Неверный номер кассира или пароль"),
         ErrAccessDenied, false},
        {thread, QT_TRANSLATE_NOOP("FrWorkingThread", "Доступ запрещен. Не достаточно прав"),
         ErrAccessDenied, false},
        {thread, QT_TRANSLATE_NOOP("FrWorkingThread", "Сервис еще не запущен"),
         ErrCoreServiceUnavailable, true},
        // The lost link's text, errorText(ErrNoLink): at the log-in it says nothing of the
        // credentials, and the request is repeated.
        {"QObject", "Ошибка №01fd", ErrNoLink, true},
        {transaction,
         QT_TRANSLATE_NOOP("CoreTransaction", "Кассир с таким логином или паролем не существует"),
         ErrBadCashierData, false},
        {transaction, QT_TRANSLATE_NOOP("CoreTransaction", "Не задан уникальный ид транзакции"),
         ErrEmptyTransactionId, false},
        {transaction, QT_TRANSLATE_NOOP("CoreTransaction", "Не задана операция"),
         ErrBadTransactionType, false},
    };
}

// Copies the text pointers in table order, without their codes. Repeated texts are kept: the
// general printer error appears five times, for 0x3CF, 0x3E8, 0x3E9, 0x3EE and 0x3EF, so a text
// found here need not lead back to a single code.
QList<const char *> errorMessages()
{
    QList<const char *> texts;
    // The final size is known, so the list allocates once; the cast goes from the unsigned
    // std::size to the signed type QList counts in.
    texts.reserve(qsizetype(std::size(MESSAGES)));
    for (const CodeMessage &message : MESSAGES)
        texts.append(message.text);
    return texts;
}

} // namespace CoreApiConst
