// The run-time loader: what it refuses, and the Variant functions before any SDK is loaded.
#include "session/conversions.h"
#include "session/loader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace
{

// A framework directory in a temporary SDK directory whose binary is a copy of the given file.
QString sdkDirectoryWith(const QTemporaryDir& root, const QString& binary)
{
    const QString framework = root.path() + "/BlackmagicRawAPI.framework";
    EXPECT_TRUE(QDir().mkpath(framework));
    EXPECT_TRUE(QFile::copy(binary, framework + "/BlackmagicRawAPI"));
    return root.path();
}

IBlackmagicRawFactory* load(const QString& directory)
{
    const Str path(directory);
    return CreateBlackmagicRawFactoryInstanceFromPath(path.get());
}

} // namespace

TEST(Loader, VariantFunctionsFailWhileNoSdkIsLoaded)
{
    Variant value;
    value.vt = blackmagicRawVariantTypeU8;
    value.bits = 7;
    EXPECT_EQ(VariantInit(&value), E_FAIL);
    EXPECT_EQ(VariantClear(&value), E_FAIL);
    EXPECT_EQ(value.vt, blackmagicRawVariantTypeU8);
    EXPECT_EQ(value.bits, 7u);
}

TEST(Loader, GivesNoFactoryWithoutAUsableLibrary)
{
    EXPECT_EQ(CreateBlackmagicRawFactoryInstanceFromPath(nullptr), nullptr);
    EXPECT_EQ(load("/nonexistent/runtime/mac-braw-sdk/Mac/Libraries"), nullptr);

    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    EXPECT_EQ(load(empty.path()), nullptr);

    QTemporaryDir notALibrary;
    QFile text(notALibrary.path() + "/plain.txt");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a shared library\n");
    text.close();
    EXPECT_EQ(load(sdkDirectoryWith(notALibrary, text.fileName())), nullptr);

    // A real shared library without the SDK's entry points.
    QTemporaryDir wrongLibrary;
    EXPECT_EQ(load(sdkDirectoryWith(wrongLibrary, BRAW_BUILD_DIR "/lib/libbrawcf.so")), nullptr);

    Variant value{};
    EXPECT_EQ(VariantInit(&value), E_FAIL);
}
