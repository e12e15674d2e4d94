// The tone curve of the contrast adjustment at the positions the dialog's users rely on.
#include "calib/measure/tone_curve.h"

#include <gtest/gtest.h>

namespace lensfit {
namespace {

TEST(ToneCurve, TheExamplesOfTheSlider) {
    const struct {
        int position, input, output;
    } cases[] = {
        {25, 128, 64},                   // exponent 2: trunc((128/255)^2 * 255 + 0.5)
        {75, 64, 127},                   // exponent 0.5: trunc(sqrt(64/255) * 255)
        {0, 254, 0},                     // infinite exponent: all but 255 go dark
        {0, 255, 255},   {100, 0, 255},  // exponent 0: everything white, 0 included
        {100, 200, 255}, {50, 0, 0},     // the identity
        {50, 77, 77},    {50, 255, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "position " << c.position << " input " << c.input);
        EXPECT_EQ(BuildToneCurve(c.position)[c.input], c.output);
    }
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(BuildToneCurve(50)[i], i);
}

TEST(ToneCurve, TheTwoHalvesRoundDifferently) {
    // The dark half rounds to the nearest value, the bright half downward: just above 50
    // the curve may only lose against the identity, just below it rounds symmetrically.
    const auto bright = BuildToneCurve(51), dark = BuildToneCurve(49);
    for (int i = 0; i < 256; ++i) {
        EXPECT_GE(bright[i], i - 1);
        EXPECT_LE(dark[i], i);
    }
    EXPECT_EQ(ToneTable(BuildToneCurve(25))[128], 64);
    EXPECT_EQ(ToneTable(BuildToneCurve(25))[256 + 128], 64);
    EXPECT_EQ(ToneTable(BuildToneCurve(25))[512 + 128], 64);
}

}  // namespace
}  // namespace lensfit
