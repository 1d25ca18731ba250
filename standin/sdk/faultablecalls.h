// The calls BRAW_STANDIN_FAULTS can make fail, as one list, so that a test can try every one of them.
#pragma once

#include <QByteArray>

namespace standin
{

struct FaultableCall {
    const char* call; // "Short.Method", the fault's member name and the trace's "call"
    // The call hands out an object (an interface) when it succeeds: a fault answering success then leaves the
    // caller with a success and no object.
    bool handsOutObject;
    // For a job's result, which has no trace line of its own: the traced call that makes the job. Null for a
    // traced call.
    const char* reportedBy;
};

// Every entry; a call added to the library belongs here too (the fault sweep test checks that each call it
// sees in a trace is listed).
const FaultableCall* faultableCalls(size_t* count);

// The list as a JSON array of {"call", "object", "reportedBy"?}, for the library's exported
// StandinFaultableCalls().
QByteArray faultableCallsJson();

} // namespace standin
