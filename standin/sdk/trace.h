// The call trace (BRAW_STANDIN_TRACE): one JSON line per SDK call and per object created or destroyed.
#pragma once

#include "BlackmagicRawAPI.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace standin
{

// Opens the trace file named by BRAW_STANDIN_TRACE, or closes the trace when it is unset or empty. Called
// when a factory is made, so each factory traces to the file its environment names.
void reloadTrace();
bool traceEnabled();
// Appends one line with a single write, so lines of concurrent threads never mix.
void traceLine(const QJsonObject& line);
// {"call":"Short.created"|"Short.destroyed","object":N}
void traceLifetime(const char* shortName, uint64_t object, bool created);

// The four characters of a big-endian FourCC.
QString fourCCText(uint32_t code);
// A Variant's value as JSON: numbers, text for strings, null for anything else.
QJsonValue variantJson(const Variant& value);

// One traced call: collects the arguments, asks the faults whether the call fails, and writes the line when
// done() gives the result. Usage:
//     CallTrace call("Clip", id(), "GetWidth");
//     if (auto code = call.fault()) return call.done(*code);
//     ...; return call.done(S_OK);
class CallTrace
{
public:
    CallTrace(const char* shortName, uint64_t object, const char* method);
    CallTrace(const CallTrace&) = delete;
    CallTrace& operator=(const CallTrace&) = delete;

    CallTrace& arg(const char* key, const QJsonValue& value);
    CallTrace& fourCC(const char* key, uint32_t code);
    // Sets the "attribute" argument, which the faults' attribute filter matches.
    CallTrace& attribute(uint32_t id);
    // Sets the "iid" argument (short name), which the faults' iid filter matches.
    CallTrace& iid(const CFUUIDBytes& iid);
    // Adds "type" and "value" of a Variant (nothing for a null pointer).
    CallTrace& variant(const Variant* value);

    // The code this call must fail with under BRAW_STANDIN_FAULTS, if any.
    std::optional<HRESULT> fault();
    HRESULT done(HRESULT result);

    const std::string& name() const { return call; }

private:
    std::string call;
    uint64_t object;
    QJsonObject args;
    uint32_t attributeId = 0;
    std::string iidName;
};

} // namespace standin
