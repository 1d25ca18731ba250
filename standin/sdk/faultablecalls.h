// The calls BRAW_STANDIN_FAULTS can make fail, as one list, so that a test can try every one of them.
#pragma once

#include <QByteArray>

namespace standin
{

// The list as a JSON array of {"call", "object", "reportedBy"?}, for the library's exported
// StandinFaultableCalls().
QByteArray faultableCallsJson();

} // namespace standin
