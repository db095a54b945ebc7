/*
 * Holds the connection settings of a fiscal data operator, converts them to and from a variant
 * map, and builds the built-in table of operators. A record is filled by a constructor, by single
 * setters or by setMap, which replaces everything except the DNS server. Texts are trimmed partly
 * on the way in and partly in the getters, and time-outs are stored raw and replaced by defaults
 * only when read. Comparison and toMap therefore work on stored values, which can differ from what
 * the getters return. The table is built once during static initialization, keyed by INN, from
 * constants defined above it.
 */
#include "data/ofdsettings.h"

namespace {

// Where a receipt would be checked when no operator is chosen; it reaches nobody.
const char DEFAULT_URL[] = "https://check.ofd.invalid/";
// The default address is this many spaces, not an empty text. address() trims it to nothing, but
// toMap writes out all 64 spaces.
constexpr int DEFAULT_ADDRESS_LENGTH = 64;
// A stored time-out at or below this reads as the default.
constexpr int TIMEOUT_FLOOR = 1000;

// setMap and toMap share these names, so a renamed key changes both at once, but maps written
// earlier would then read as if the field were missing. The DNS server has no key.
const QString KEY_INN = QStringLiteral("inn");
const QString KEY_ADDRESS = QStringLiteral("addr");
const QString KEY_PORT = QStringLiteral("port");
const QString KEY_INTERVAL = QStringLiteral("interval");
const QString KEY_URL = QStringLiteral("url");
const QString KEY_NAME = QStringLiteral("name");
const QString KEY_SHORT_NAME = QStringLiteral("sname");
const QString KEY_LABELS_ADDRESS = QStringLiteral("labelsAddr");
const QString KEY_LABELS_PORT = QStringLiteral("labelsPort");
const QString KEY_KEYS_ADDRESS = QStringLiteral("keysAddr");
const QString KEY_KEYS_PORT = QStringLiteral("keysPort");
const QString KEY_TEST_TIMEOUT = QStringLiteral("testTout");
const QString KEY_KEYS_TIMEOUT = QStringLiteral("keysTout");

// The cast keeps the low 16 bits, so 70000 reads as 4464. A missing or non-numeric value gives 0,
// which isValid rejects for the main server.
quint16 portValue(const QVariant &value)
{
    return static_cast<quint16>(value.toUInt());
}

// Zero and negative numbers fall under the floor too, so a field that was never set gives the
// fallback. The bound is inclusive: 1000 gives the fallback, 1001 is used as it stands.
int flooredTimeout(qint32 stored, int fallback)
{
    return stored <= TIMEOUT_FLOOR ? fallback : stored;
}

} // namespace

// The other fields take their initial values from the class: a query interval of 10000, time-outs
// of 3000 and 30000, ports of 0. With no port and a blank address, a default record is not valid.
OfdSettings::OfdSettings()
    : address_(DEFAULT_ADDRESS_LENGTH, QLatin1Char(' ')),
      url_(QString::fromLatin1(DEFAULT_URL))
{}

// Only the address and the DNS server are trimmed here; the INN is stored as given, unlike in
// setInn. The interval parameter is 16 bits wide, so larger intervals, up to 32 bits, have to go
// through setQueryInterval. Both time-outs keep their class defaults.
OfdSettings::OfdSettings(const QString &inn, const QString &address, quint16 port,
                         const QString &dns, quint16 queryInterval, const QString &url,
                         const QString &name, const QString &shortName)
    : inn_(inn),
      address_(address.trimmed()),
      port_(port),
      dns_(dns.trimmed()),
      queryInterval_(queryInterval),
      url_(url),
      name_(name),
      shortName_(shortName)
{}

// A delegating constructor cannot initialize members itself, so the marking and keys servers are
// assigned in the body, once the shorter constructor has set the rest.
OfdSettings::OfdSettings(const QString &inn, const QString &address, quint16 port,
                         const QString &dns, quint16 queryInterval, const QString &url,
                         const QString &name, const QString &shortName,
                         const QString &labelsAddress, quint16 labelsPort,
                         const QString &keysAddress, quint16 keysPort)
    : OfdSettings(inn, address, port, dns, queryInterval, url, name, shortName)
{
    labelsAddress_ = labelsAddress;
    labelsPort_ = labelsPort;
    keysAddress_ = keysAddress;
    keysPort_ = keysPort;
}

// The zeros replace the class defaults, so nothing of a default record shows through. dns_ stays
// empty, because setMap does not read it.
OfdSettings::OfdSettings(const QVariantMap &map)
    : queryInterval_(0),
      testTimeout_(0),
      keysTimeout_(0)
{
    setMap(map);
}

// Compares stored values, not what the getters return. A time-out of 0 and one of 3000 differ here
// although testTimeout() gives 3000 for both, and the blank default address differs from an empty
// one. The DNS server counts as well, so a record with one set does not equal its copy rebuilt
// from toMap.
bool OfdSettings::operator==(const OfdSettings &other) const
{
    return inn_ == other.inn_ && address_ == other.address_ && port_ == other.port_
           && dns_ == other.dns_ && queryInterval_ == other.queryInterval_ && url_ == other.url_
           && name_ == other.name_ && shortName_ == other.shortName_
           && labelsAddress_ == other.labelsAddress_ && labelsPort_ == other.labelsPort_
           && keysAddress_ == other.keysAddress_ && keysPort_ == other.keysPort_
           && testTimeout_ == other.testTimeout_ && keysTimeout_ == other.keysTimeout_;
}

// The stored number is left alone, so toMap still reports what was set: after setTestTimeout(500)
// this returns 3000 while the map holds 500.
int OfdSettings::testTimeout() const
{
    return flooredTimeout(testTimeout_, DEFAULT_TEST_TIMEOUT);
}

int OfdSettings::keysTimeout() const
{
    return flooredTimeout(keysTimeout_, DEFAULT_KEYS_TIMEOUT);
}

// SUPPORTED_OFD is keyed by bare INNs, so a padded INN would find no entry there.
void OfdSettings::setInn(const QString &inn)
{
    inn_ = inn.trimmed();
}

void OfdSettings::setAddress(const QString &address)
{
    address_ = address.trimmed();
}

void OfdSettings::setPort(const quint16 &port)
{
    port_ = port;
}

// This setter and the two longer constructors are the ways to set the DNS server; it does not
// travel through the maps.
void OfdSettings::setDns(const QString &dns)
{
    dns_ = dns.trimmed();
}

void OfdSettings::setQueryInterval(const quint32 &interval)
{
    queryInterval_ = interval;
}

// url() trims again, because the constructors and setMap store the text as it comes.
void OfdSettings::setUrl(const QString &url)
{
    url_ = url.trimmed();
}

void OfdSettings::setName(const QString &name)
{
    name_ = name;
}

// An empty text is a meaningful value: shortName() then falls back to the full name.
void OfdSettings::setShortName(const QString &shortName)
{
    shortName_ = shortName;
}

// Kept as given, and labelsAddress() returns it without the trimming that address() does. Only
// setMap trims this field.
void OfdSettings::setLabelsAddress(const QString &address)
{
    labelsAddress_ = address;
}

void OfdSettings::setLabelsPort(quint16 port)
{
    labelsPort_ = port;
}

void OfdSettings::setKeysAddress(const QString &address)
{
    keysAddress_ = address;
}

void OfdSettings::setKeysPort(quint16 port)
{
    keysPort_ = port;
}

// Any number is accepted, including negative ones; the floor is applied on reading, in
// testTimeout().
void OfdSettings::setTestTimeout(int timeout)
{
    testTimeout_ = timeout;
}

void OfdSettings::setKeysTimeout(int timeout)
{
    keysTimeout_ = timeout;
}

// The INN, the check address and the two additional servers play no part, so a record can be valid
// without them.
bool OfdSettings::isValid() const
{
    // The blank default address names no server.
    return !address().isEmpty() && port_ != 0;
}

// This is a full replacement, not a merge: a map with only a port empties the address, the INN and
// the names. To change one field, use its setter or start from toMap. dns_ keeps its earlier
// value.
void OfdSettings::setMap(const QVariantMap &map)
{
    inn_ = map.value(KEY_INN).toString().trimmed();
    address_ = map.value(KEY_ADDRESS).toString();
    port_ = portValue(map.value(KEY_PORT));
    // A missing interval becomes 0, not DEFAULT_QUERY_INTERVAL, and queryInterval() has no
    // fallback that would hide it.
    queryInterval_ = static_cast<quint32>(map.value(KEY_INTERVAL).toInt());
    url_ = map.value(KEY_URL).toString();
    name_ = map.value(KEY_NAME).toString();
    shortName_ = map.value(KEY_SHORT_NAME).toString();
    labelsAddress_ = map.value(KEY_LABELS_ADDRESS).toString().trimmed();
    labelsPort_ = portValue(map.value(KEY_LABELS_PORT));
    keysAddress_ = map.value(KEY_KEYS_ADDRESS).toString();
    keysPort_ = portValue(map.value(KEY_KEYS_PORT));
    // A missing time-out is stored as 0, which the getters then turn into 3000 and 30000.
    testTimeout_ = map.value(KEY_TEST_TIMEOUT).toInt();
    keysTimeout_ = map.value(KEY_KEYS_TIMEOUT).toInt();
}

// Passing the result to setMap on the same object restores it, apart from spaces around the INN
// and the marking server's address. The short name is written as stored, without the fallback to
// the full name, so an empty one stays empty after a round trip. Ports are widened so that the
// variants hold plain integers.
QVariantMap OfdSettings::toMap() const
{
    return {
        {KEY_INN, inn_.trimmed()},
        {KEY_ADDRESS, address_},
        {KEY_PORT, static_cast<int>(port_)},
        {KEY_INTERVAL, static_cast<uint>(queryInterval_)},
        {KEY_URL, url_},
        {KEY_NAME, name_},
        {KEY_SHORT_NAME, shortName_},
        {KEY_LABELS_ADDRESS, labelsAddress_},
        {KEY_LABELS_PORT, static_cast<int>(labelsPort_)},
        {KEY_KEYS_ADDRESS, keysAddress_},
        {KEY_KEYS_PORT, static_cast<int>(keysPort_)},
        {KEY_TEST_TIMEOUT, testTimeout_},
        {KEY_KEYS_TIMEOUT, keysTimeout_},
    };
}

namespace {

// The servers of the known operators are placeholders that reach nobody (the reserved
// ".invalid" domain, the documentation range 192.0.2.0/24): the user enters the real ones in
// the OFD settings.
const QString KNOWN_DNS = QStringLiteral("192.0.2.53");
// Sixteen bits wide to match the constructor's parameter; a wider type holding a value above 65535
// would not compile in the braced rows below.
constexpr quint16 KNOWN_INTERVAL = 10000;

QMap<QString, OfdSettings> knownOperators()
{
    // Each row is a braced call of a constructor, so making those constructors explicit would
    // break the list, and a port above 65535 is rejected at compile time as narrowing. Rows with
    // eight values leave the marking and keys servers empty with port 0; the last row gives twelve
    // values and sets them.
    const QList<OfdSettings> rows = {
        {QStringLiteral("7704211201"), QStringLiteral("ofd-7704211201.invalid"), 7777, KNOWN_DNS,
         KNOWN_INTERVAL, QStringLiteral("https://check-7704211201.invalid/"),
         QStringLiteral("Общество с ограниченной ответственностью Такском"),
         QStringLiteral("Такском")},
        {QStringLiteral("9715260691"), QStringLiteral("ofd-9715260691.invalid"), 21101, KNOWN_DNS,
         KNOWN_INTERVAL, QStringLiteral("https://check-9715260691.invalid/"),
         QStringLiteral("Общество с ограниченной ответственностью Эвотор ОФД"),
         QStringLiteral("Эвотор ОФД")},
        {QStringLiteral("7709364346"), QStringLiteral("ofd-7709364346.invalid"), 7777, KNOWN_DNS,
         KNOWN_INTERVAL, QStringLiteral("https://check-7709364346.invalid/"),
         QStringLiteral("Акционерное общество Энергетические системы и коммуникации"),
         QStringLiteral("Энергетические системы и коммуникации")},
        {QStringLiteral("7728699517"), QStringLiteral("ofd-7728699517.invalid"), 7779, KNOWN_DNS,
         KNOWN_INTERVAL, QStringLiteral("https://check-7728699517.invalid/"),
         QStringLiteral("Общество с ограниченной ответственностью Ярус"), QStringLiteral("Ярус")},
        {QStringLiteral("7841465198"), QStringLiteral("ofd-7841465198.invalid"), 4000, KNOWN_DNS,
         KNOWN_INTERVAL, QStringLiteral("https://check-7841465198.invalid/"),
         QStringLiteral("Общество с ограниченной ответственностью ПЕТЕР-СЕРВИС Спецтехнологии"),
         QStringLiteral("ПЕТЕР-СЕРВИС Спецтехнологии")},
        {QStringLiteral("7605016030"), QStringLiteral("ofd-7605016030.invalid"), 7777, KNOWN_DNS,
         KNOWN_INTERVAL, QStringLiteral("https://check-7605016030.invalid/"),
         QStringLiteral("Общества с ограниченной ответственностью Компания Тензор"),
         QStringLiteral("Компания Тензор")},
        {QStringLiteral("4029017981"), QStringLiteral("ofd-4029017981.invalid"), 7777, KNOWN_DNS,
         KNOWN_INTERVAL, QStringLiteral("https://check-4029017981.invalid/"),
         QStringLiteral("Закрытое акционерное общество КАЛУГА АСТРАЛ"),
         QStringLiteral("КАЛУГА АСТРАЛ")},
        {QStringLiteral("6663003127"), QStringLiteral("ofd-6663003127.invalid"), 7777, KNOWN_DNS,
         KNOWN_INTERVAL, QStringLiteral("https://check-6663003127.invalid/"),
         QStringLiteral("Закрытое акционерное общество Производственная фирма СКБ Контур"),
         QStringLiteral("СКБ Контур")},
        {QStringLiteral("7704358518"), QStringLiteral("ofd-7704358518.invalid"), 12345, KNOWN_DNS,
         KNOWN_INTERVAL, QStringLiteral("https://check-7704358518.invalid/"),
         QStringLiteral("Общество с ограниченной ответственностью Яндекс.ОФД"),
         QStringLiteral("Яндекс.ОФД")},
        {QStringLiteral("7729633131"), QStringLiteral("ofd-7729633131.invalid"), 30801, KNOWN_DNS,
         KNOWN_INTERVAL, QStringLiteral("https://check-7729633131.invalid/"),
         QStringLiteral("Общество с ограниченной ответственностью Электронный экспресс"),
         QStringLiteral("Электронный экспресс")},
        {QStringLiteral("7801392271"), QStringLiteral("192.0.2.11"), 7001, KNOWN_DNS,
         KNOWN_INTERVAL, QStringLiteral("https://check-7801392271.invalid/"),
         QStringLiteral("Общества с ограниченной ответственностью КОРУС Консалтинг СНГ"),
         QStringLiteral("КОРУС Консалтинг СНГ")},
        {QStringLiteral("2310031475"), QStringLiteral("ofd-2310031475.invalid"), 7001, KNOWN_DNS,
         KNOWN_INTERVAL, QStringLiteral("https://check-2310031475.invalid/"),
         QStringLiteral("Акционерное общество Тандер"), QStringLiteral("Тандер")},
        {QStringLiteral("5902034504"), QStringLiteral("ofd-5902034504.invalid"), 9999, KNOWN_DNS,
         KNOWN_INTERVAL, QStringLiteral("https://check-5902034504.invalid/"),
         QStringLiteral(
             "Общество с ограниченной ответственностью Удостоверяющий центр \"ИнитПро\""),
         QStringLiteral("Удостоверяющий центр \"ИнитПро\"")},
        {QStringLiteral("7729642175"), QStringLiteral("ofd-7729642175.invalid"), 7777, KNOWN_DNS,
         KNOWN_INTERVAL, QStringLiteral("https://check-7729642175.invalid/"),
         QStringLiteral("Общество с ограниченной ответственностью \"ГРУППА ЭЛЕМЕНТ\""),
         QStringLiteral("ГРУППА ЭЛЕМЕНТ")},
        {QStringLiteral("7703282175"), QStringLiteral("127.0.0.1"), 7777, KNOWN_DNS, KNOWN_INTERVAL,
         QStringLiteral("https://check-7703282175.invalid/"),
         QStringLiteral("Акционерное общество \"Энвижн Груп\""), QStringLiteral("Энвижн Груп")},
        {QStringLiteral("7713076301"), QStringLiteral("192.0.2.16"), 7765, KNOWN_DNS,
         KNOWN_INTERVAL, QStringLiteral("https://check-7713076301.invalid/"),
         QStringLiteral("Публичное акционерное общество \"Вымпел-Коммуникации\""),
         QStringLiteral("Вымпел-Коммуникации")},
        {QStringLiteral("7710007966"), QStringLiteral("ofd-7710007966.invalid"), 21101, KNOWN_DNS,
         KNOWN_INTERVAL, QStringLiteral("https://check-7710007966.invalid/"),
         QStringLiteral("Общество с ограниченной ответственностью \"МультиКарта\""),
         QStringLiteral("МультиКарта")},
        // Receipts of this operator are checked on the page of the previous one.
        {QStringLiteral("7802870820"), QStringLiteral("192.0.2.18"), 21101, KNOWN_DNS,
         KNOWN_INTERVAL, QStringLiteral("https://check-7710007966.invalid/"),
         QStringLiteral("Общество с ограниченной ответственностью \"Дримкас\""),
         QStringLiteral("Дримкас")},
        // Same server as "СКБ Контур"; the check address is a bare host name.
        {QStringLiteral("6658497833"), QStringLiteral("ofd-6663003127.invalid"), 7777, KNOWN_DNS,
         KNOWN_INTERVAL, QStringLiteral("check-6658497833.invalid"),
         QStringLiteral("Общество с ограниченной ответственностью \"Контур НТТ\""),
         QStringLiteral("Контур НТТ")},
        // The test operator, with its own marking and keys servers; the check address is the
        // server itself.
        {QStringLiteral("7714731464"), QStringLiteral("192.0.2.20"), 19086, KNOWN_DNS,
         KNOWN_INTERVAL, QStringLiteral("192.0.2.20:63188"),
         QStringLiteral("Тестовый ОФД Атлас кард"), QStringLiteral("Атлас (ТЕСТ)"),
         QStringLiteral("192.0.2.21"), 21701, QStringLiteral("192.0.2.30"), 31101},
    };

    // Keying by the row's own INN keeps key and record in step. If two rows shared an INN, the
    // later would silently replace the earlier. QMap sorts by key, so iteration starts at
    // 2310031475 and not at the first row.
    QMap<QString, OfdSettings> table;
    for (const OfdSettings &row : rows)
        table.insert(row.inn(), row);
    return table;
}

} // namespace

// This must stay below KNOWN_DNS: objects in one source file are initialized in order of
// definition, and the rows copy that text while the table is being built. Static objects in other
// source files cannot count on the table being filled when their own constructors run.
const QMap<QString, OfdSettings> OfdSettings::SUPPORTED_OFD = knownOperators();
