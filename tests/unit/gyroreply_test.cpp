// The streamed gyroscope reply against Qt's own serialisation of the same object, and the chunked writes.
#include "app/output/chunkwriter.h"
#include "app/output/gyroreply.h"
#include "app/output/jsonfloat.h"
#include "session/motionsamples.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <thread>
#include <unistd.h>

namespace
{

// Qt serialises only an array or an object as a document, so the number goes in a one-element
// array and the two brackets are cut off again: [0.5] gives 0.5.
QByteArray qtNumber(double value)
{
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

QByteArray ourNumber(float value)
{
    // writeJsonFloat returns the end of what it wrote, so the length is that pointer minus the
    // start and no terminating zero is relied on.
    char text[kMaxJsonFloatText];
    return QByteArray(text, writeJsonFloat(text, value) - text);
}

// What replying the description with the whole gyroscope object wrote before it was streamed.
QByteArray qtReply(QJsonObject description, QJsonObject gyro, const MotionSamples& samples)
{
    // Both objects are by-value parameters, so these inserts leave the caller's copies as they
    // were, and the streamed reply can be made from the same inputs afterwards. Inserting "gyro"
    // replaces a member of that name already in the description.
    gyro.insert("samples", samplesArray(samples));
    description.insert("gyro", gyro);
    return QJsonDocument(description).toJson(QJsonDocument::Compact) + "\n";
}

QByteArray streamedReply(const QJsonObject& description, const QJsonObject& gyro, const MotionSamples& samples,
                         unsigned workers)
{
    QTemporaryFile file;
    if (!file.open())
        throw std::runtime_error("no temporary file");
    writeGyroReply(file.handle(), description, gyro, samples, workers);
    // A second handle opened by name reads from the start, whatever offset the writes left on the
    // first. The temporary file must outlive the read, as its destructor removes it.
    QFile written(file.fileName());
    if (!written.open(QIODevice::ReadOnly))
        throw std::runtime_error("temporary file unreadable");
    return written.readAll();
}

float fromBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Random data of every kind the samples and the description may hold.
class Generator
{
public:
    // A fixed seed makes a failing round come up again on the next run of the same build. Adding
    // or removing a draw anywhere shifts all the data after it.
    explicit Generator(uint32_t seed) : random(seed) {}

    // Floats of every magnitude, biased towards the ones whose text is special.
    float sample()
    {
        static const float specials[] = {0.0f,
                                         -0.0f,
                                         0.1f,
                                         -0.1f,
                                         1e-7f,
                                         1e-4f,
                                         1e-3f,
                                         1e5f,
                                         1e15f,
                                         1e16f,
                                         16777216.0f,
                                         16777218.0f,
                                         8992587776000000.0f,
                                         9007199254740992.0f,
                                         9.00936499e15f,
                                         FLT_MAX,
                                         -FLT_MAX,
                                         FLT_MIN,
                                         FLT_TRUE_MIN,
                                         -FLT_TRUE_MIN,
                                         fromBits(0x007fffff)};
        switch (pick(6)) {
        case 0:
            return specials[pick(std::size(specials))];
        // Infinities and NaN are drawn again, since JSON has no number for them.
        case 1: { // any finite bit pattern: subnormals, huge and tiny values alike
            float value;
            do
                value = fromBits(uint32_t(random()));
            while (!std::isfinite(value));
            return value;
        }
        case 2: // whole numbers, small and beyond 2^24
            // The remainder is made signed before the subtraction, which would otherwise wrap
            // below zero. The result is a whole number up to 1000000 in magnitude times 2^0 to
            // 2^39, so up to about 5.5e17, well past 2^53.
            return std::ldexp(float(int64_t(random() % 2000001) - 1000000), int(pick(40)));
        case 3: // short decimals, as a sensor might give them
            return float(int(pick(20001)) - 10000) / 1000.0f;
        case 4:
            // The exponents run from -149 to 127: each power of two a float can hold, from the
            // smallest subnormal up.
            return std::ldexp(1.0f, int(pick(277)) - 149);
        default:
            // The power of ten runs from -38 to 37, so the product stays within about 1e38, below
            // FLT_MAX, and cannot become infinite.
            return float(std::uniform_real_distribution<double>(-10.0, 10.0)(random)) *
                   std::pow(10.0f, float(int(pick(76)) - 38));
        }
    }

    MotionSamples samples(size_t count, uint32_t size)
    {
        MotionSamples result;
        result.size = size;
        for (size_t i = 0; i < count * size; ++i)
            result.values.push_back(sample());
        return result;
    }

    // Text with quotes, backslashes, every control character, non-ASCII letters, pairs and lone surrogates.
    QString text()
    {
        static const char16_t pieces[] = {u'"',   u'\\',  u'/',   u'\b',  u'\f', u'\n', u'\r', u'\t',
                                          0x0000, 0x001f, 0x007f, 0x0080, u'é',  u'ß',  u'中', 0x2028,
                                          0xfeff, 0xd83c, 0xdfa5, 0xdc00, u'a',  u'Z',  u' ',  u'0'};
        QString result;
        const size_t length = pick(12);
        // Two characters in three come from the ASCII range, control characters included, and the
        // rest from the table. 0xd83c followed by 0xdfa5 makes a valid pair; either one elsewhere
        // is a lone surrogate. A length of 0 gives the empty string.
        for (size_t i = 0; i < length; ++i)
            result.append(pick(3) ? QChar(char16_t(pick(0x80))) : QChar(pieces[pick(std::size(pieces))]));
        return result;
    }

    // Keys around "gyro" and "samples" in every order Qt may sort them, and arbitrary ones.
    QString key()
    {
        static const char* const near[] = {"gyro", "gyr",  "gyro ", "gyro0",   "gyroa",  "Gyro",
                                           "gyrO", "g",    "h",     "samples", "sample", "samplesx",
                                           "size", "rate", "",      "\xc3\xa9"};
        return pick(2) ? QString::fromUtf8(near[pick(std::size(near))]) : text();
    }

    QJsonValue value(int depth = 0)
    {
        // Cases 5 and 6 nest one level deeper and are drawn only while depth is below 2, which
        // ends the recursion: a value at depth 0 may hold an object whose values are at depth 1,
        // and theirs, at depth 2, are plain.
        switch (pick(depth < 2 ? 7 : 5)) {
        case 0:
            return text();
        case 1:
            return double(sample());
        case 2:
            // Whole numbers from -2^39 to 2^39 - 1, all exact as a double.
            return qint64(random() % (uint64_t(1) << 40)) - (qint64(1) << 39);
        case 3:
            return bool(pick(2));
        case 4:
            return QJsonValue::Null;
        case 5:
            return object(depth + 1, 4);
        default: {
            QJsonArray array;
            for (size_t i = pick(4); i > 0; --i)
                array.append(value(depth + 1));
            return array;
        }
        }
    }

    QJsonObject object(int depth, size_t members)
    {
        QJsonObject result;
        // The count is drawn once, from 0 to members. A repeated key replaces the earlier value,
        // so the object may end up with fewer members than were inserted.
        for (size_t i = pick(members + 1); i > 0; --i)
            result.insert(key(), value(depth));
        return result;
    }

    // The gyroscope object as the session makes it: its five keys, metadata of any strings and numbers.
    QJsonObject gyro(size_t count, uint32_t size)
    {
        QJsonObject metadata;
        for (size_t i = pick(6); i > 0; --i)
            metadata.insert(key(), pick(2) ? QJsonValue(text()) : QJsonValue(double(sample())));
        QJsonObject result{
            {"available", true}, {"rate", double(sample())}, {"count", double(count)}, {"size", qint64(size)}};
        // One object in four has no metadata. The samples are left out here, because qtReply
        // inserts them and writeGyroReply is given them separately.
        if (pick(4))
            result.insert("metadata", metadata);
        return result;
    }

    // Gives 0 to n - 1; n must not be 0, as the remainder would be undefined.
    size_t pick(size_t n) { return size_t(random() % n); }

private:
    std::mt19937_64 random;
};

} // namespace

TEST(JsonFloat, WritesTheTextQtGivesTheWidenedDouble)
{
    // The digits are the shortest that give back the double, not the float, hence the long text
    // for 0.1f. The two values on either side of 2^53 show the change of form: 8992587776000000
    // stays plain, while 9.009364992e+15 is written with an exponent because that is shorter.
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0.0f, "0"},
        {-0.0f, "0"},
        {0.1f, "0.10000000149011612"},
        {-2.5f, "-2.5"},
        {1e-7f, "1.0000000116860974e-07"},
        {1e-3f, "0.0010000000474974513"},
        {0.0001220703125f, "0.0001220703125"},
        {std::ldexp(1.0f, -14), "6.103515625e-05"},
        {100000.0f, "100000"},
        {16777216.0f, "16777216"},
        {1e15f, "999999986991104"},
        {8992587776000000.0f, "8992587776000000"}, // a whole number below 2^53, shorter in exponent form
        {9007199254740992.0f, "9007199254740992"},
        {9.00936499e15f, "9.009364992e+15"},
        {1e16f, "10000000272564224"},
        {std::ldexp(1.0f, 60), "1152921504606847000"},
        {FLT_MAX, "3.4028234663852886e+38"},
        {FLT_TRUE_MIN, "1.401298464324817e-45"},
        {-FLT_MIN, "-1.1754943508222875e-38"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ourNumber(c.value), QByteArray(c.text));
        // Checking Qt against the same text shows which side moved: if this fails too, the table
        // no longer matches Qt, and the fault need not lie in writeJsonFloat.
        EXPECT_EQ(qtNumber(double(c.value)), QByteArray(c.text));
    }
}

TEST(JsonFloat, MatchesQtOnRandomFloatsOfEveryMagnitude)
{
    Generator generate(7);
    QJsonArray values;
    QByteArray ours = "[";
    for (int i = 0; i < 200000; ++i) {
        const float value = generate.sample();
        values.append(double(value));
        ours += (i ? "," : "") + ourNumber(value);
    }
    EXPECT_EQ(ours + "]", QJsonDocument(values).toJson(QJsonDocument::Compact));
}

TEST(GyroReply, StreamedBytesAreQtsOwnSerialisationOfTheSameObject)
{
    Generator generate(2026);
    for (int round = 0; round < 300; ++round) {
        // Each tenth round draws up to 400 samples and the others up to 40; with 3 to 16 values a
        // sample, the largest reply holds 6400 numbers.
        const size_t count = 1 + generate.pick(round % 10 ? 40 : 400);
        const auto size = uint32_t(3 + generate.pick(14));
        const MotionSamples samples = generate.samples(count, size);
        const QJsonObject gyro = generate.gyro(count, size);
        QJsonObject description = generate.object(0, 12);
        if (generate.pick(2))
            description.insert("gyro", QJsonObject{{"available", false}}); // replaced, as insert replaces
        SCOPED_TRACE(round);
        const QByteArray expected = qtReply(description, gyro, samples);
        const QByteArray streamed = streamedReply(description, gyro, samples, unsigned(round % 4));
        // Stops at the first round that differs, and prints the description, since the round
        // number alone does not show which keys stood around "gyro".
        ASSERT_EQ(streamed, expected) << "description " << QJsonDocument(description).toJson().toStdString();
    }
}

TEST(GyroReply, RepliesOfManyRunsArriveWholeAndInOrderWithAndWithoutWorkers)
{
    Generator generate(11);
    const MotionSamples samples = generate.samples(400000, 3); // about 14 MB of text: many runs of one slot
    const QJsonObject gyro = generate.gyro(400000, 3);
    // Qt sorts the keys, so "audio" comes before the gyroscope object and "width" and "zebra"
    // after it: both sides of the streamed part have members.
    const QJsonObject description{{"audio", false}, {"width", 64}, {"zebra", "\"\\\n"}};
    const QByteArray expected = qtReply(description, gyro, samples);
    for (unsigned workers : {0u, 1u, 4u, 16u}) {
        SCOPED_TRACE(workers);
        // A plain truth check keeps a failure from printing two texts of many megabytes.
        EXPECT_TRUE(streamedReply(description, gyro, samples, workers) == expected);
    }
}

TEST(ChunkWriter, ANonBlockingPipeGetsEveryByteInOrder)
{
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    // Only the write end is non-blocking; the reading loop waits in poll before each read.
    ASSERT_EQ(fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
    (void)fcntl(fds[1], F_SETPIPE_SZ, 4096); // a small pipe: the writer meets EAGAIN again and again
    QByteArray sent;
    // Running numbers make the text differ all along its nearly 2 MB, so a lost, repeated or
    // swapped stretch shows up in the comparison.
    for (int i = 0; i < 300000; ++i)
        sent += QByteArray::number(i) + ',';
    // The writer needs its own thread because the text is far larger than the pipe: on one thread
    // nothing would empty the pipe while it writes. It uses sent by reference, so sent must stay
    // unchanged until the join.
    std::thread writer([&] {
        ChunkWriter out(fds[1], 65536);
        // Pieces of 1000 bytes do not divide 65536 evenly, so they do not line up with the size
        // given to the writer. The last piece is shorter, 890 bytes.
        for (qsizetype at = 0; at < sent.size(); at += 1000)
            out.append(sent.constData() + at, size_t(std::min<qsizetype>(1000, sent.size() - at)));
        // The flush has to come before the close, which in turn gives the reader its end of file:
        // read then returns 0 and the loop ends.
        out.flush();
        ::close(fds[1]);
    });
    QByteArray received;
    char block[3000];
    for (;;) {
        pollfd readable{fds[0], POLLIN, 0};
        if (::poll(&readable, 1, 30000) != 1)
            break; // a writer that stalled: the comparison below fails
        const ssize_t n = ::read(fds[0], block, sizeof block);
        if (n <= 0)
            break;
        received.append(block, n);
    }
    writer.join();
    ::close(fds[0]);
    EXPECT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent);
}

TEST(ChunkWriter, AReaderThatWentAwayEndsTheOutputQuietly)
{
    // With the default action, a write to a pipe without a reader would kill the whole test
    // process; ignored, the signal leaves write to fail with EPIPE. The earlier handler is put
    // back at the end for the tests that follow.
    const auto previous = std::signal(SIGPIPE, SIG_IGN); // as the program runs
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    ::close(fds[0]);
    {
        // The inner block ends the writer's life before its descriptor is closed. Nothing is
        // asserted after it: the test passes when append and flush return without a crash, an
        // exception or an endless retry.
        ChunkWriter out(fds[1], 4096);
        const QByteArray text(100000, 'x');
        out.append(text.constData(), size_t(text.size()));
        out.flush();
    }
    ::close(fds[1]);
    std::signal(SIGPIPE, previous);
}
