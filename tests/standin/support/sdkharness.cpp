// Loading the SDK library for its tests, test clips and the trace read back.
#include "tests/standin/support/sdkharness.h"

#include "clip/clipformat.h"
#include "clip/synthetic.h"

#include <QFile>
#include <QJsonDocument>

#include <cstdlib>
#include <dlfcn.h>
#include <map>

namespace sdktest
{

// Gives each SDK test its own clips, environment and trace file, and reads the trace back as JSON
// objects. factory() sets the environment variables and then creates the factory, codec() builds
// on it, and makeClip() and open() supply the clip to work on. What the library logs is read by
// trace(), which calls() and expectAllReleased() filter and count. TearDown() removes the
// variables again, while the loaded library is shared by the whole process.
const Library& library()
{
    static const Library loaded = [] {
        Library lib;
        void* handle = dlopen(BRAW_BUILD_DIR "/runtime/mac-braw-sdk/Mac/Libraries/BlackmagicRawAPI.framework/"
                                             "BlackmagicRawAPI",
                              RTLD_NOW | RTLD_LOCAL);
        // The static keeps this result too: after a failed load the pointers stay null and no
        // later call tries again.
        if (!handle)
            return lib;
        lib.create = reinterpret_cast<CreateBlackmagicRawFactoryInstanceFunc>(
            dlsym(handle, "CreateBlackmagicRawFactoryInstance"));
        lib.init = reinterpret_cast<VariantInitFunc>(dlsym(handle, "VariantInit"));
        lib.clear = reinterpret_cast<VariantClearFunc>(dlsym(handle, "VariantClear"));
        return lib;
    }();
    return loaded;
}

CfString::CfString(const QString& text)
    : string(CFStringCreateWithCharacters(kCFAllocatorDefault, reinterpret_cast<const UniChar*>(text.utf16()),
                                          CFIndex(text.size())))
{
}

CfString::~CfString()
{
    // CFRelease must not be given null, which is what a failed creation leaves here.
    if (string)
        CFRelease(string);
}

QString text(CFStringRef string)
{
    if (!string)
        return QString();
    return QString(reinterpret_cast<const QChar*>(CFStringGetCharactersPtr(string)),
                   qsizetype(CFStringGetLength(string)));
}

Ref<IBlackmagicRawPipelineDeviceIterator> cudaDevices(IBlackmagicRawFactory* factory, HRESULT expected)
{
    Ref<IBlackmagicRawPipelineDeviceIterator> devices;
    EXPECT_EQ(factory->CreatePipelineDeviceIterator(blackmagicRawPipelineCUDA, blackmagicRawInteropNone, devices.out()),
              expected);
    return devices;
}

void SdkTest::TearDown()
{
    // The environment belongs to the process, so without this the next test in it would inherit
    // these settings.
    unsetenv("BRAW_STANDIN_TRACE");
    unsetenv("BRAW_STANDIN_FAULTS");
    unsetenv("BRAW_STANDIN_CUDA");
}

Ref<IBlackmagicRawFactory> SdkTest::factory(const QByteArray& faults, std::optional<QByteArray> cuda)
{
    Ref<IBlackmagicRawFactory> made;
    if (!library().create) {
        ADD_FAILURE() << "the SDK library did not load";
        return made;
    }
    // All variables have to be set before create() runs, because the factory reads them when it is
    // made.
    setenv("BRAW_STANDIN_TRACE", dir.filePath("trace.jsonl").toUtf8().constData(), 1);
    setenv("BRAW_STANDIN_FAULTS", faults.constData(), 1);
    // An absent value and an empty one differ: nullopt removes the variable, while an empty
    // QByteArray leaves it set to an empty string.
    if (cuda)
        setenv("BRAW_STANDIN_CUDA", cuda->constData(), 1);
    else
        unsetenv("BRAW_STANDIN_CUDA");
    *made.out() = library().create();
    return made;
}

Ref<IBlackmagicRaw> SdkTest::codec(const QByteArray& faults)
{
    Ref<IBlackmagicRawFactory> f = factory(faults);
    Ref<IBlackmagicRaw> made;
    if (f) {
        EXPECT_EQ(f->CreateCodec(made.out()), S_OK);
    }
    return made;
}

QString SdkTest::makeClip(const QString& name, const ClipRecipe& recipe)
{
    QJsonObject description = standin::defaultDescription();
    description.insert("width", 32);
    description.insert("height", 16);
    description.insert("frameCount", 3);
    // Inserting over an existing key replaces it, so the recipe wins over both the defaults and
    // the small size above.
    for (auto it = recipe.changes.begin(); it != recipe.changes.end(); ++it)
        description.insert(it.key(), it.value());
    standin::ClipContent content;
    // Read back after the recipe's changes, so the mosaic has the size the description states.
    const uint32_t width = uint32_t(description.value("width").toInt());
    const uint32_t height = uint32_t(description.value("height").toInt());
    content.frame = [=](uint64_t) {
        return standin::Mosaic{width, height, std::vector<uint16_t>(size_t(width) * height, 1000)};
    };
    if (recipe.audio)
        content.audio = standin::syntheticTone(48000, 2, 16, 4800);
    // The size alone switches motion data on; a gyroCount with gyroSize 0 has no effect. The entry
    // must go in before the description is copied into content.
    if (recipe.gyroSize) {
        description.insert("gyro", QJsonObject{{"rate", recipe.gyroRate}, {"size", double(recipe.gyroSize)}});
        content.gyroSamples = standin::syntheticMotion(recipe.gyroRate, recipe.gyroCount, recipe.gyroSize);
    }
    content.description = description;
    const QString path = dir.filePath(name);
    QString error;
    EXPECT_TRUE(standin::writeClip(path, content, &error)) << error.toStdString();
    return path;
}

Ref<IBlackmagicRawClip> SdkTest::open(IBlackmagicRaw* codec, const QString& path)
{
    Ref<IBlackmagicRawClip> clip;
    CfString name(path);
    EXPECT_EQ(codec->OpenClip(name.get(), clip.out()), S_OK) << path.toStdString();
    return clip;
}

std::vector<QJsonObject> SdkTest::trace() const
{
    std::vector<QJsonObject> lines;
    QFile file(dir.filePath("trace.jsonl"));
    // A trace file that cannot be opened reads as no calls, not as a failure.
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // Splitting after a final newline yields one empty piece, which is not a record.
        if (line.isEmpty())
            continue;
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        // A malformed line fails the test but still adds an empty object, so later lines are read
        // as well.
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        lines.push_back(document.object());
    }
    return lines;
}

std::vector<QJsonObject> SdkTest::calls(const QString& call) const
{
    std::vector<QJsonObject> found;
    for (const QJsonObject& line : trace())
        if (line.value("call").toString() == call)
            found.push_back(line);
    return found;
}

void SdkTest::expectAllReleased() const
{
    // Counting per object, instead of keeping a set, lets an identifier be used again: two
    // creations need two destructions, and one creation with two destructions is reported.
    std::map<int64_t, int> created, destroyed;
    for (const QJsonObject& line : trace()) {
        const QString call = line.value("call").toString();
        const int64_t object = line.value("object").toInteger();
        if (call.endsWith(".created"))
            ++created[object];
        else if (call.endsWith(".destroyed"))
            ++destroyed[object];
    }
    // Two empty maps compare equal, so without this check a test that traced nothing would pass.
    EXPECT_FALSE(created.empty());
    EXPECT_EQ(created, destroyed);
}

} // namespace sdktest
