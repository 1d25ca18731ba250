// The development run backwards: a picture's codes, recorded as the signal the inverse gives, develop back
// into the same codes in the look it was made for; and the raw white balance in the sensor's terms.
#include "tests/standin/support/roundtrip.h"

#include "develop/pixelpipe.h"
#include "source/inversedevelop.h"
#include "source/panzoom.h"
#include "source/rawsource.h"

#include "clip/clipformat.h"
#include "clip/sensor.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace standin;

// Takes 16-bit picture codes back to sensor signal and develops them again, checking that they
// return within a small tolerance. In the development tests a description with defaults goes to
// gammaOfLook first, because the gamma it settles feeds both InverseDevelopment and the PixelPipe;
// the two must share description and gamma, or the round trip would compare different looks. The
// later tests cover refused look names, the white balance found from channel multipliers, and the
// views PanZoom gives for a clip's frames.
TEST(SourceInverse, CodesDevelopBackInTheLookTheyWereMadeFor)
{
    struct Case {
        const char* look;
        const char* recordedGamma;
        const char* gamut;
        double kelvin, tint, exposure;
    };
    const Case cases[] = {
        {"video", "Blackmagic Design Film", "Blackmagic Design", 5600, 0, 0},
        {"film", "Blackmagic Design Film", "Blackmagic Design", 3200, 12, 0},
        {"extended", "Blackmagic Design Film", "Rec.709", 7500, -20, 0.5},
        {"camera", "Stand-in Sensor Log", "Blackmagic Design", 5600, 0, 0},
        {"camera", "Stand-in Sensor Log", "Rec.2020", 4300, 30, -1},
    };
    const uint16_t codes[][3] = {{0, 0, 0},           {65535, 65535, 65535}, {30000, 30000, 30000},
                                 {52000, 9000, 4000}, {2000, 41000, 60000},  {12000, 12500, 11800}};
    for (const Case& c : cases) {
        QJsonObject d = withDefaults({{"gamma", c.recordedGamma},
                                      {"gamut", c.gamut},
                                      {"kelvin", c.kelvin},
                                      {"tint", c.tint},
                                      {"exposure", c.exposure}});
        std::string gamma;
        QString error;
        // An assertion and not an expectation: without a settled gamma neither the inverse nor the
        // pipe below could be built to match.
        ASSERT_TRUE(gammaOfLook(c.look, d, &gamma, &error)) << error.toStdString();
        const InverseDevelopment inverse(d, gamma);
        const PixelPipe pipe(recordedLook(d, gamma), {});
        for (const auto& code : codes) {
            SCOPED_TRACE(std::string(c.look) + " " + c.gamut + " " + std::to_string(code[0]) + "," +
                         std::to_string(code[1]) + "," + std::to_string(code[2]));
            float signal[3];
            inverse.signal(code, signal);
            uint16_t out[4];
            // The signal counts from black while the pipe takes raw values, so the black level of
            // 256 is added: signal 0 is raw 256, and the largest signal, 3839, is raw 4095.
            pipe.develop(256 + signal[0], 256 + signal[1], 256 + signal[2], out);
            bool inside = true; // what the sensor records between black and clipping comes back
            for (int k = 0; k < 3; ++k) {
                EXPECT_GE(signal[k], 0.0f);
                EXPECT_LE(signal[k], 4095.0f - 256);
                // The comparison is strict because a signal exactly at 0 or 3839 may have been
                // held there, and then its code need not return. One such channel drops the code
                // check for all three.
                inside = inside && signal[k] > 0 && signal[k] < 4095.0f - 256;
            }
            for (int k = 0; k < 3 && inside; ++k)
                EXPECT_NEAR(out[k], code[k], 24) << k;
            // Where the channels are independent, the single-channel path must give exactly the
            // same float as the three-channel one, so no tolerance is allowed.
            if (inverse.channelsIndependent()) {
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(inverse.channelSignal(k, code[k]), signal[k]);
            }
        }
    }
}

TEST(SourceInverse, CodesOutsideALooksRangeComeBackAtItsEnds)
{
    // Film's black is 0.09 and the log's sensor clip develops to about 0.88: a picture's deeper blacks and
    // brighter whites are held there, the rest comes back.
    const QJsonObject d = withDefaults({{"gamma", "Stand-in Sensor Log"}});
    for (const char* look : {"film", "camera"}) {
        std::string gamma;
        QString error;
        ASSERT_TRUE(gammaOfLook(look, d, &gamma, &error));
        const InverseDevelopment inverse(d, gamma);
        const PixelPipe pipe(recordedLook(d, gamma), {});
        // Sends one grey code through the inverse and the pipe and returns the green channel.
        auto developed = [&](uint16_t code) {
            const uint16_t rgb[3] = {code, code, code};
            float signal[3];
            inverse.signal(rgb, signal);
            uint16_t out[4];
            pipe.develop(256 + signal[0], 256 + signal[1], 256 + signal[2], out);
            return out[1];
        };
        EXPECT_NEAR(developed(0), 0.09 * 65535, 40) << look;
        // 40000 is about 0.61 of full scale, between both ends, so it must survive the trip.
        EXPECT_NEAR(developed(40000), 40000, 24) << look;
        // 64000 is about 0.98, already above the 0.88 end, so it and 65535 are held at the same
        // signal and must develop to identical codes.
        EXPECT_EQ(developed(65535), developed(64000)) << look;
    }
}

TEST(SourceInverse, LookNamesAndTheCustomCurveRefused)
{
    // The description's own gamma matters only to the camera look: video names its curve itself
    // and succeeds, while camera would have to take the custom curve and is refused.
    const QJsonObject d = withDefaults({{"gamma", "Blackmagic Design Custom"}});
    std::string gamma;
    QString error;
    EXPECT_TRUE(gammaOfLook("video", d, &gamma, &error));
    EXPECT_EQ(gamma, "Blackmagic Design Video");
    EXPECT_FALSE(gammaOfLook("camera", d, &gamma, &error));
    EXPECT_FALSE(gammaOfLook("log", d, &gamma, &error));
    // The error text belongs to the last call, the unknown name log, and has to list the names
    // that are accepted.
    EXPECT_TRUE(error.contains("video, film, extended or camera")) << error.toStdString();
}

TEST(SourceInverse, RawWhiteBalanceIsTheResponseOfANeutralSurface)
{
    for (const auto& [kelvin, tint] : {std::pair{5600.0, 0.0}, {3200.0, 10.0}, {8000.0, -25.0}, {2600.0, 40.0}}) {
        double response[3];
        sensorResponse(kelvin, tint, response);
        // The camera's multipliers make a neutral surface's recorded ratios equal.
        const double multipliers[3] = {2.0 / response[0], 2.0 / response[1], 2.0 / response[2]};
        double k = 0, t = 0;
        // Runs the other way from sensorResponse: kelvin and tint must be recovered from the
        // multipliers alone.
        whiteBalanceOf(multipliers, &k, &t);
        EXPECT_NEAR(k, kelvin, 1) << kelvin;
        EXPECT_NEAR(t, tint, 0.5) << kelvin;
    }
    const double bluish[3] = {1, 1, 100}; // beyond the range: held at its ends
    double k = 0, t = 0;
    whiteBalanceOf(bluish, &k, &t);
    // Only the limits are checked here, since no light within the range has these multipliers.
    EXPECT_GE(k, 2000);
    EXPECT_LE(k, 50000);
    EXPECT_GE(t, -50);
    EXPECT_LE(t, 50);
}

TEST(SourcePanZoom, StartsOnThePictureAndEasesIn)
{
    const PanZoom same(640, 360, 640, 360, 48);
    const View first = same.view(0);
    EXPECT_DOUBLE_EQ(first.left, 0);
    EXPECT_DOUBLE_EQ(first.top, 0);
    EXPECT_DOUBLE_EQ(first.step, 1);
    const View last = same.view(47);
    // Frame 47 is the last of 48, so the full zoom is reached on it and not one frame later.
    EXPECT_NEAR(last.step, 1 / PanZoom::kZoom, 1e-9);
    // Starts above the first view's step of 1, so that frame 0 passes the strict comparison too.
    double previousStep = 2;
    for (uint64_t i = 0; i < 48; ++i) {
        const View v = same.view(i);
        EXPECT_LT(v.step, previousStep) << i; // every frame differs from the one before
        previousStep = v.step;
        EXPECT_GE(v.left, 0);
        EXPECT_GE(v.top, 0);
        // The view's right edge is its left plus 640 clip pixels of step picture pixels each; the
        // margin only absorbs rounding.
        EXPECT_LE(v.left + 640 * v.step, 640 + 1e-9);
        EXPECT_LE(v.top + 360 * v.step, 360 + 1e-9);
    }
    // A picture of another shape: the largest centred part with the clip's shape.
    const View tall = PanZoom(1000, 2000, 400, 200, 1).view(0);
    // The width allows 1000 / 400 = 2.5 picture pixels per clip pixel and the height 2000 / 200 =
    // 10; the smaller fits both. The part is then 200 * 2.5 = 500 rows high, which leaves (2000 -
    // 500) / 2 = 750 above it.
    EXPECT_DOUBLE_EQ(tall.step, 2.5);
    EXPECT_DOUBLE_EQ(tall.left, 0);
    EXPECT_DOUBLE_EQ(tall.top, 750);
}
