// The fader law of each kind of strip: rows to dB and gain, gains to rows.
#include "app/mixer/FaderLaw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Each range gives the top row, the bottom row, then the row that reads 0.0 dB, as the cases below
// show. For the drummer, row 59 is gain 1.0 and row 137 is off.
constexpr FaderRange kDrummer{33, 137, 59};
constexpr FaderRange kMaster{39, 143, 65};
constexpr FaderRange kOutput{47, 127, 67};

struct RowCase {
    const char* kind;
    FaderRange range;
    int row;
    const char* readout;
    float gain;
};

TEST(FaderLaw, RowsGiveTheReadoutAndGainOfEachKind) {
    const RowCase cases[] = {
        {"drummer top", kDrummer, 33, "12.0", 3.98107f},
        {"drummer start", kDrummer, 59, "0.0", 1.0f},
        {"drummer bottom", kDrummer, 137, "off", 0.0f},
        {"drummer bottom-1", kDrummer, 136, "-35.5", 0.016714f},
        {"master top", kMaster, 39, "12.0", 3.98107f},
        {"master start", kMaster, 65, "0.0", 1.0f},
        {"master bottom", kMaster, 143, "off", 0.0f},
        {"master bottom-1", kMaster, 142, "-35.5", 0.016714f},
        {"output top", kOutput, 47, "12.0", 3.98107f},
        {"output start", kOutput, 67, "0.0", 1.0f},
        {"output bottom", kOutput, 127, "off", 0.0f},
        {"output bottom-1", kOutput, 126, "-35.4", 0.01698f},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.kind);
        float db = faderDbOfRow(c.range, c.row);
        EXPECT_EQ(faderReadout(db), c.readout);
        // The tolerance is 0.1% of the expected gain plus 1e-7, so the 0.0 gain of each bottom row
        // still has an absolute margin.
        EXPECT_NEAR(faderGainOfDb(db), c.gain, c.gain * 1e-3f + 1e-7f);
    }
}

struct GainCase {
    const char* what;
    FaderRange range;
    double gain;
    int row;
};

// A gain is not clamped at the bottom: 0.001 lands on row 189, past the drummer's bottom row 137.
// Gain 0.0002, zero and negatives give the bottom row, and gains of +12 dB and above clamp to the
// top row.
TEST(FaderLaw, GainsPlaceTheKnob) {
    const GainCase cases[] = {
        {"half on a drummer strip", kDrummer, 0.5, 72},
        {"unity on the master", kMaster, 1.0, 65},
        {"half on an output strip", kOutput, 0.5, 77},
        {"just above the bottom threshold falls below the bottom row", kDrummer, 0.001, 189},
        {"below the threshold", kDrummer, 0.0002, 137},
        {"zero", kDrummer, 0.0, 137},
        {"negative", kOutput, -1.0, 127},
        {"the top gain", kDrummer, kFaderTopGain, 33},
        {"above +12 dB", kDrummer, 4.0, 33},
        {"far above", kMaster, 1e30, 39},
        {"infinite", kOutput, std::numeric_limits<double>::infinity(), 47},
    };
    for (const GainCase& c : cases) {
        SCOPED_TRACE(c.what);
        int row = -1;
        float db = 1234.0f;
        // The return value says whether the gain was finite. Row and db start at sentinels, so a
        // call that writes nothing shows up as row -1.
        ASSERT_EQ(faderRowOfGain(c.range, c.gain, row, db), std::isfinite(c.gain));
        if (std::isfinite(c.gain)) {
            EXPECT_EQ(row, c.row);
        }
    }
}

TEST(FaderLaw, HalfGainReadsBackAsTheGainOfItsRow) {
    int row = 0;
    float db = 0.0f;
    ASSERT_TRUE(faderRowOfGain(kDrummer, 0.5, row, db));
    float rowDb = faderDbOfRow(kDrummer, row);
    // Gain 0.5 lands on row 72, 13 rows under the start row 59, and that row must read -6.0.
    EXPECT_EQ(faderReadout(rowDb), "-6.0");
    EXPECT_NEAR(faderGainOfDb(rowDb), std::pow(10.0, -6.0 / 20.0), 1e-3);
}

TEST(FaderLaw, NonFiniteGainsChangeNothing) {
    // Row and db start at values that any write would change, so equal values afterwards show that
    // NaN and minus infinity leave both alone.
    int row = 59;
    float db = 0.0f;
    EXPECT_FALSE(faderRowOfGain(kDrummer, std::nan(""), row, db));
    EXPECT_FALSE(faderRowOfGain(kDrummer, -std::numeric_limits<double>::infinity(), row, db));
    EXPECT_EQ(row, 59);
    EXPECT_EQ(db, 0.0f);
}

TEST(FaderLaw, EveryRowRoundTripsThroughItsGain) {
    for (FaderRange range : {kDrummer, kMaster, kOutput}) {
        for (int row = range.top; row <= range.bottom; ++row) {
            int back = -1;
            float db = 0.0f;
            // Every row from top to bottom must come back to itself, including the off row whose
            // gain is 0.0.
            ASSERT_TRUE(faderRowOfGain(range, faderGainOfDb(faderDbOfRow(range, row)), back, db));
            EXPECT_EQ(back, row) << "top " << range.top;
        }
    }
}

}  // namespace
