// Parsing and matching of BRAW_STANDIN_FAULTS.
#include "sdk/faults.h"

#include "sdk/trace.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdlib>

namespace standin
{

namespace
{

// A result code given as a number (signed or unsigned 32-bit) or as text ("0x80000008", "-2147483640").
HRESULT parseCode(const QJsonValue& value)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        // A code may be written signed or unsigned: -2147483640 and 2147483656 both become
        // 0x80000008. The range is checked while the number is still a double, because converting
        // a double that does not fit the integer type is undefined.
        if (number >= -2147483648.0 && number <= 4294967295.0)
            return HRESULT(uint32_t(int64_t(number)));
        return E_FAIL;
    }
    if (value.isString()) {
        bool ok = false;
        const QString text = value.toString().trimmed();
        // Base 0 lets the prefix choose the base, so "0x80000008" is read as hexadecimal. The
        // 64-bit type is needed because that value is too large for a signed 32-bit integer.
        const qlonglong number = text.toLongLong(&ok, 0);
        if (ok && number >= -2147483648LL && number <= 4294967295LL)
            return HRESULT(uint32_t(number));
    }
    return E_FAIL; // a malformed code still makes the call fail, so a test's fault never goes unnoticed
}

std::shared_ptr<const Faults>& slot()
{
    // Built on first use, so faults() has an object to hand out even before reloadFaults() has
    // run.
    static std::shared_ptr<const Faults> current = std::make_shared<const Faults>(QByteArray());
    return current;
}

} // namespace

uint32_t fourCCFromText(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    if (bytes.isEmpty() || bytes.size() > 4)
        return 0;
    uint32_t code = 0;
    // The first character ends up in the highest byte: "ab" gives 0x61622020, with two blanks as
    // padding.
    for (int i = 0; i < 4; ++i)
        code = (code << 8) | uint8_t(i < bytes.size() ? bytes[i] : ' ');
    return code;
}

Faults::Faults(const QByteArray& json)
{
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (it.key() == QLatin1String("shapes"))
            shapes = it.value().toObject();
        else
            addRules(it.key().toStdString(), it.value());
    }
}

// A member is a code, an object with "result" and filters, or an array of such (the first rule that fires wins).
void Faults::addRules(const std::string& call, const QJsonValue& value)
{
    if (value.isArray()) {
        // Entries are added in the array's order, which is the order in which fail() tries them.
        for (const QJsonValue& entry : value.toArray())
            addRules(call, entry);
        return;
    }
    // Each rule lives on the heap because its atomic counter can be neither copied nor moved,
    // which a growing vector would require.
    auto rule = std::make_unique<Rule>();
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        rule->result = object.contains("result") ? parseCode(object.value("result")) : E_FAIL;
        if (object.contains("attribute"))
            rule->attribute = fourCCFromText(object.value("attribute").toString());
        rule->iid = object.value("iid").toString().toStdString();
        rule->after = qMax<qint64>(0, object.value("after").toInteger(0));
        // Without "times" the rule keeps -1 and has no end; a given 0 or negative number becomes
        // 0, and the rule does not fire at all.
        if (object.contains("times"))
            rule->times = qMax<qint64>(0, object.value("times").toInteger(0));
    } else {
        rule->result = parseCode(value);
    }
    rules[call].push_back(std::move(rule));
}

std::optional<HRESULT> Faults::fail(const std::string& call, uint32_t attribute, const char* iid) const
{
    const auto found = rules.find(call);
    if (found == rules.end())
        return std::nullopt;
    for (const std::unique_ptr<Rule>& rule : found->second) {
        if (rule->attribute && rule->attribute != attribute)
            continue;
        if (!rule->iid.empty() && (!iid || rule->iid != iid))
            continue;
        // Only calls that pass both filters are counted, starting at 1. The atomic step gives
        // concurrent calls different numbers, so "after" and "times" stay exact across threads.
        const int64_t match = rule->matches.fetch_add(1) + 1;
        if (match <= rule->after)
            continue;
        // With after 2 and times 1, matches 1 and 2 pass, match 3 fails the call, and from match 4
        // on the later rules decide.
        if (rule->times >= 0 && match > rule->after + rule->times)
            continue;
        // Returning here means that the rules further down do not count this call.
        return rule->result;
    }
    return std::nullopt;
}

QJsonValue Faults::shape(const char* name) const
{
    return shapes.value(QLatin1String(name));
}

QJsonValue Faults::shape(const char* name, uint32_t attribute) const
{
    return shapes.value(QLatin1String(name)).toObject().value(fourCCText(attribute));
}

bool Faults::shapeLists(const char* name, uint32_t attribute) const
{
    return shapes.value(QLatin1String(name)).toArray().contains(fourCCText(attribute));
}

void reloadFaults()
{
    const char* text = std::getenv("BRAW_STANDIN_FAULTS");
    // The new object replaces the old one in a single atomic step; handles taken earlier keep the
    // old rules and counters alive until they are dropped.
    std::atomic_store(&slot(),
                      std::shared_ptr<const Faults>(std::make_shared<const Faults>(QByteArray(text ? text : ""))));
}

FaultsHandle faults()
{
    return FaultsHandle(std::atomic_load(&slot()));
}

} // namespace standin
