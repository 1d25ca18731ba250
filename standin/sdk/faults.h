// Faults and shapes (BRAW_STANDIN_FAULTS): calls made to fail on demand and answers shaped for edge cases.
#pragma once

#include "BlackmagicRawAPI.h"

#include <QJsonObject>
#include <QJsonValue>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace standin
{

// The parsed faults of one factory's environment. The rules' counters (for "after" and "times") are the only
// state that changes, and they change atomically, so one instance is shared by all threads.
class Faults
{
public:
    // An object that is not valid JSON, or no object at all, gives no faults and no shapes.
    explicit Faults(const QByteArray& json);

    // The code the call must fail with, counting this call as one of the rule's matches. attribute 0 and a
    // null iid mean the call is about no attribute and no interface identifier.
    std::optional<HRESULT> fail(const std::string& call, uint32_t attribute = 0, const char* iid = nullptr) const;

    // The member of "shapes" (undefined when absent).
    QJsonValue shape(const char* name) const;
    // The member of an object shape named by an attribute's four characters, e.g. clipListCount.gama.
    QJsonValue shape(const char* name, uint32_t attribute) const;
    // Whether an array shape lists an attribute's four characters, e.g. clipReadOnly ["hlry"].
    bool shapeLists(const char* name, uint32_t attribute) const;

private:
    struct Rule {
        HRESULT result = E_FAIL;
        uint32_t attribute = 0; // 0: any
        std::string iid;        // empty: any
        int64_t after = 0;
        int64_t times = -1; // negative: no end
        mutable std::atomic<int64_t> matches{0};
    };
    void addRules(const std::string& call, const QJsonValue& value);

    std::map<std::string, std::vector<std::unique_ptr<Rule>>> rules;
    QJsonObject shapes;
};

// Re-reads BRAW_STANDIN_FAULTS; called when a factory is made (the program makes one per process), so that
// counters start afresh with each factory.
void reloadFaults();

// A handle on the current faults, cheap to copy; valid even while another factory reloads them.
class FaultsHandle
{
public:
    explicit FaultsHandle(std::shared_ptr<const Faults> faults) : current(std::move(faults)) {}
    std::optional<HRESULT> fail(const std::string& call, uint32_t attribute = 0, const char* iid = nullptr) const
    {
        return current->fail(call, attribute, iid);
    }
    QJsonValue shape(const char* name) const { return current->shape(name); }
    QJsonValue shape(const char* name, uint32_t attribute) const { return current->shape(name, attribute); }
    bool shapeLists(const char* name, uint32_t attribute) const { return current->shapeLists(name, attribute); }

private:
    std::shared_ptr<const Faults> current;
};

FaultsHandle faults();

// A FourCC from its four characters (shorter text is padded with blanks); 0 for anything else.
uint32_t fourCCFromText(const QString& text);

} // namespace standin
