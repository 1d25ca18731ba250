// The RAW settings string: bare words, the packed form, its length limit and lenient decoding.
#include "session/rawsettings.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonDocument>

namespace
{

// Checks how RawSettings judges, names and decodes a settings string. packedOf turns JSON text
// into the packed form, a prefix followed by unpadded URL-safe Base64, and packedOfLength grows
// such a string to a wanted size. The tests hand these strings, bare words and deliberately
// damaged variants to valid, base, packed and read. They share no state, so their order doesn't
// matter.
QString packedOf(const QByteArray& json)
{
    return QStringLiteral("raw6:") +
           QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// A packed string of exactly length units whose payload is a good object (padded inside the JSON text).
QString packedOfLength(qsizetype length)
{
    QByteArray json = "{\"contrast\":10,\"pad\":\"\"}";
    QString packed = packedOf(json);
    // Encodes again after each added byte. For 8192 units the payload has to be 8187 characters,
    // which 6140 bytes of JSON give (2046 groups of four and a tail of three), so the loop ends
    // exactly there.
    while (packed.size() < length) {
        // Two from the end is just before the closing quote and brace, so the padding stays inside
        // the pad string and the JSON stays well formed.
        json.insert(json.size() - 2, 'x');
        packed = packedOf(json);
    }
    // Base64 grows by 4 for every 3 bytes; an unpadded tail lands on every length, trailing junk is skipped.
    while (packed.size() > length)
        packed.chop(1);
    return packed;
}

} // namespace

TEST(RawSettings, TellsValidStringsFromInvalidOnes)
{
    const struct {
        QString settings;
        bool valid;
        // Null means that base gives the settings string back unchanged, for a row whose text is
        // built at run time.
        const char* base;
    } cases[] = {
        {"camera", true, "camera"},
        {"extended", true, "extended"},
        {"film", true, "film"},
        {"video", true, "video"},
        {"", false, ""},
        {"Camera", false, "Camera"},
        {"raw", false, "raw"},
        {"video ", false, "video "},
        {"raw6:", false, "extended"},
        {packedOf("{}"), false, "extended"},
        {packedOf("[1,2]"), false, "extended"},
        {packedOf("not json"), false, "extended"},
        {packedOf("{\"contrast\":10}"), true, "extended"},
        {packedOf("{\"mode\":\"film\",\"saturation\":50}"), true, "film"},
        {packedOf("{\"mode\":\"camera\"}"), true, "camera"},
        {packedOf("{\"mode\":\"Camera\"}"), false, "Camera"},
        {packedOf("{\"mode\":3}"), true, "extended"},
        {packedOf("{\"mode\":\"\"}"), false, ""},
        {"RAW6:" + packedOf("{\"mode\":\"video\"}").mid(5), false, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RawSettings::valid(c.settings), c.valid) << c.settings.toStdString();
        const QString expectedBase = c.base ? QString::fromUtf8(c.base) : c.settings;
        EXPECT_EQ(RawSettings::base(c.settings), expectedBase) << c.settings.toStdString();
    }
}

// The prefix alone decides: a bare "raw6:" counts as packed, though valid refuses it.
TEST(RawSettings, PackedOnlyWithTheExactPrefix)
{
    EXPECT_TRUE(RawSettings::packed("raw6:"));
    EXPECT_TRUE(RawSettings::packed("raw6:abc"));
    EXPECT_FALSE(RawSettings::packed("RAW6:abc"));
    EXPECT_FALSE(RawSettings::packed(" raw6:abc"));
    EXPECT_FALSE(RawSettings::packed("raw5:abc"));
    EXPECT_FALSE(RawSettings::packed("camera"));
}

// An empty object comes back for good and bad words alike, so read can't tell them apart; valid
// does that.
TEST(RawSettings, BareWordsGiveNoSettings)
{
    for (const char* word : {"camera", "extended", "film", "video", "", "anything"})
        EXPECT_TRUE(RawSettings::read(word).isEmpty()) << word;
}

TEST(RawSettings, DecodesTheObjectWithItsMembers)
{
    const QJsonObject settings =
        RawSettings::read(packedOf("{\"mode\":\"video\",\"recovery\":true,\"contrast\":-20.5,\"iso\":800}"));
    EXPECT_EQ(settings.value("mode"), QJsonValue("video"));
    EXPECT_EQ(settings.value("recovery"), QJsonValue(true));
    EXPECT_EQ(settings.value("contrast"), QJsonValue(-20.5));
    EXPECT_EQ(settings.value("iso"), QJsonValue(800));
}

TEST(RawSettings, DecodesUpTo8192UnitsAndRefusesLonger)
{
    const QString atLimit = packedOfLength(8192);
    ASSERT_EQ(atLimit.size(), 8192);
    EXPECT_EQ(RawSettings::read(atLimit).value("contrast"), QJsonValue(10));
    EXPECT_TRUE(RawSettings::valid(atLimit));

    // One unit more that decodes to the same object is still refused.
    const QString overLimit = atLimit + QLatin1Char('=');
    // Cutting the added sign gives atLimit back, which still decodes, so the refusals below come
    // from the length alone.
    ASSERT_EQ(RawSettings::read(overLimit.left(8192)).value("contrast"), QJsonValue(10));
    EXPECT_TRUE(RawSettings::read(overLimit).isEmpty());
    EXPECT_FALSE(RawSettings::valid(overLimit));
}

TEST(RawSettings, DecodesLenientlyInTheUrlSafeAlphabet)
{
    const QByteArray json = "{\"tint\":\">>>???\"}"; // encodes to text holding '+' and '/' or '-' and '_'
    const QString urlSafe = packedOf(json);
    ASSERT_TRUE(urlSafe.contains('-') || urlSafe.contains('_'));
    const QJsonObject expected{{"tint", ">>>???"}};

    const struct {
        QString settings;
        // False asks only for a result other than expected, not for an empty one.
        bool decodes;
    } cases[] = {
        {urlSafe, true},
        {urlSafe + "==", true},
        {"raw6:" + urlSafe.mid(5, 4) + " \n\t=" + urlSafe.mid(9), true},
        {"raw6:" + urlSafe.mid(5, 4) + QChar(0x263A) + urlSafe.mid(9), true}, // narrowed to '?' and skipped
        {"raw6:" + QString::fromLatin1(json.toBase64()), false},              // '+' and '/' are skipped
    };
    for (const auto& c : cases)
        EXPECT_EQ(RawSettings::read(c.settings) == expected, c.decodes) << c.settings.toStdString();
}
