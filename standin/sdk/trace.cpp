// The call trace: a file opened for appending, written one whole line per write().
#include "sdk/trace.h"

#include "sdk/cfstrings.h"
#include "sdk/faults.h"
#include "sdk/interfaces.h"

#include <QJsonDocument>

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace standin
{

namespace
{

// One open trace file; replaced as a whole when a new factory names another one.
struct TraceFile {
    int fd = -1;
    std::mutex writing;
    // Runs when the last shared_ptr goes, so a reload does not close the descriptor under a thread
    // that is still writing a line.
    ~TraceFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

std::shared_ptr<TraceFile>& currentSlot()
{
    // Built on first use, so it is ready even for a call made during static initialisation.
    static std::shared_ptr<TraceFile> slot;
    return slot;
}

std::shared_ptr<TraceFile> current()
{
    // Pairs with the atomic_store in reloadTrace(). Reading the slot directly would race with a
    // reload on another thread.
    return std::atomic_load(&currentSlot());
}

void writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        // An error drops the rest of the line silently; the traced call itself does not fail.
        if (written <= 0)
            return;
        data += written;
        left -= written;
    }
}

} // namespace

// Opens the file that BRAW_STANDIN_TRACE names and swaps it in. An unset or empty variable, or a
// file that cannot be opened, stores null, which turns tracing off.
void reloadTrace()
{
    std::shared_ptr<TraceFile> file;
    const char* path = std::getenv("BRAW_STANDIN_TRACE");
    if (path && *path) {
        file = std::make_shared<TraceFile>();
        file->fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (file->fd < 0)
            file.reset();
    }
    std::atomic_store(&currentSlot(), file);
}

bool traceEnabled()
{
    return current() != nullptr;
}

void traceLine(const QJsonObject& line)
{
    // This reference keeps the file open until the line is out, even if a reload replaces it
    // meanwhile.
    const std::shared_ptr<TraceFile> file = current();
    if (!file)
        return;
    QByteArray bytes = QJsonDocument(line).toJson(QJsonDocument::Compact);
    bytes.append('\n');
    // O_APPEND makes each write land at the end; the lock keeps a rare short write from interleaving.
    std::lock_guard<std::mutex> lock(file->writing);
    writeAll(file->fd, bytes);
}

void traceLifetime(const char* shortName, uint64_t object, bool created)
{
    if (!traceEnabled())
        return;
    // JSON numbers are doubles, so ids are exact up to 2^53.
    traceLine(QJsonObject{{"call", QString::fromLatin1(shortName) + (created ? ".created" : ".destroyed")},
                          {"object", double(object)}});
}

QString fourCCText(uint32_t code)
{
    // Highest byte first: 0x63756461 becomes "cuda". The array has no terminator, hence the
    // explicit length of 4.
    const char text[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    return QString::fromLatin1(text, 4);
}

QJsonValue variantJson(const Variant& value)
{
    switch (value.vt) {
    case blackmagicRawVariantTypeU8:
        return int(value.uiVal);
    case blackmagicRawVariantTypeS16:
        return int(value.iVal);
    case blackmagicRawVariantTypeU16:
        return int(value.uiVal16);
    case blackmagicRawVariantTypeS32:
        return value.intVal;
    case blackmagicRawVariantTypeU32:
        // Goes through double because values above 2147483647 do not fit an int.
        return double(value.uintVal);
    case blackmagicRawVariantTypeFloat32:
        return double(value.fltVal);
    case blackmagicRawVariantTypeFloat64:
        return value.dblVal;
    case blackmagicRawVariantTypeString: {
        if (!value.bstrVal)
            return QJsonValue::Null;
        return fromCFString(value.bstrVal);
    }
    // Other types become null; variant() records the type number beside the value, so the line
    // still tells them apart.
    default:
        return QJsonValue::Null;
    }
}

CallTrace::CallTrace(const char* shortName, uint64_t object, const char* method)
    : call(std::string(shortName) + "." + method), object(object)
{
}

CallTrace& CallTrace::arg(const char* key, const QJsonValue& value)
{
    args.insert(QLatin1String(key), value);
    return *this;
}

CallTrace& CallTrace::fourCC(const char* key, uint32_t code)
{
    return arg(key, fourCCText(code));
}

CallTrace& CallTrace::attribute(uint32_t id)
{
    // Kept besides the traced text because fault() matches on it. Call attribute() and iid()
    // before fault(), or the lookup runs without them.
    attributeId = id;
    return fourCC("attribute", id);
}

CallTrace& CallTrace::iid(const CFUUIDBytes& id)
{
    iidName = interfaceName(id);
    return arg("iid", QString::fromLatin1(iidName.c_str()));
}

CallTrace& CallTrace::variant(const Variant* value)
{
    if (!value)
        return *this;
    arg("type", value->vt);
    return arg("value", variantJson(*value));
}

std::optional<HRESULT> CallTrace::fault()
{
    return faults().fail(call, attributeId, iidName.empty() ? nullptr : iidName.c_str());
}

// Writes the call's one line with the arguments gathered so far and passes the result through, so
// methods can return done(...) directly. Arguments added after it are lost.
HRESULT CallTrace::done(HRESULT result)
{
    if (traceEnabled())
        traceLine(QJsonObject{{"call", QString::fromStdString(call)},
                              {"object", double(object)},
                              {"args", args},
                              {"result", int(result)}});
    return result;
}

} // namespace standin
