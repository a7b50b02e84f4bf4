// Which output-mixer strip shows which output, from the pins a plug-in
// describes.
#include "app/mixer/OutputPinMap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace {

// A plug-in's answers: stereo pins and refused outputs by index.
OutputPinMap::PinQuery pins(std::set<int> stereo, std::set<int> refused = {}) {
    // The lambda keeps its own copies of both sets, so the returned query stays valid after the
    // arguments are gone. A refused output returns false and leaves the pin untouched. Any other
    // output gets a one-based "Out N" label, the active flag, and the stereo flag only when it is
    // in the stereo set.
    return [stereo, refused](int output, VstPinProperties& pin) {
        if (refused.count(output))
            return false;
        std::snprintf(pin.label, sizeof pin.label, "Out %d", output + 1);
        pin.flags = kVstPinIsActive | (stereo.count(output) ? kVstPinIsStereo : 0);
        return true;
    };
}

struct StripShape {
    int firstOutput;
    bool stereo;
};

// One row of the table: an output count, which outputs are stereo-flagged and which are refused,
// the strips expected in order, and the strip index expected for each output.
struct PinCase {
    const char* what;
    int outputs;
    std::set<int> stereo;
    std::set<int> refused;
    std::vector<StripShape> strips;
    std::vector<int> map;  // strip of each output
};

TEST(OutputPinMap, PinsBecomeStrips) {
    // Example, "stereo flag on the last output": with 3 outputs, pin 0 is stereo and takes outputs
    // 0 and 1 as strip 0. Output 2 is flagged too, but it has no partner, so it becomes mono strip
    // 1, giving the map {0, 0, 1}. Compare "one output of several described", where only output 2
    // answers: it alone gets a strip and the refused outputs map to -1. Numbered pairs appear only
    // when every output is refused.
    const PinCase cases[] = {
        {"two stereo pins", 4, {0, 2}, {}, {{0, true}, {2, true}}, {0, 0, 1, 1}},
        {"mono with output 2 refused", 4, {}, {2}, {{0, false}, {1, false}, {3, false}}, {0, 1, -1, 2}},
        {"stereo flag on the last output", 3, {0, 2}, {}, {{0, true}, {2, false}}, {0, 0, 1}},
        {"single stereo-flagged output", 1, {0}, {}, {{0, false}}, {0}},
        {"a stereo pin covers a refused second output", 2, {0}, {1}, {{0, true}}, {0, 0}},
        {"every output refused: numbered pairs, the odd last one mono", 5, {}, {0, 1, 2, 3, 4},
         {{0, true}, {2, true}, {4, false}}, {0, 0, 1, 1, 2}},
        {"one output, refused", 1, {}, {0}, {{0, false}}, {0}},
        {"one output of several described keeps the rule", 4, {}, {0, 1, 3}, {{2, false}}, {-1, -1, 0, -1}},
        {"no outputs", 0, {}, {}, {}, {}},
        {"the large family", 16, {12, 14}, {},
         {{0, false}, {1, false}, {2, false}, {3, false}, {4, false}, {5, false}, {6, false},
          {7, false}, {8, false}, {9, false}, {10, false}, {11, false}, {12, true}, {14, true}},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 12, 13, 13}},
    };
    for (const PinCase& c : cases) {
        SCOPED_TRACE(c.what);
        OutputPinMap map(c.outputs, pins(c.stereo, c.refused));
        ASSERT_EQ(map.strips().size(), c.strips.size());
        for (std::size_t i = 0; i < c.strips.size(); ++i) {
            EXPECT_EQ(map.strips()[i].firstOutput, c.strips[i].firstOutput) << i;
            EXPECT_EQ(map.strips()[i].stereo, c.strips[i].stereo) << i;
        }
        // Every output is checked against the expected map, then the index just below and just
        // above the range, which must both give -1.
        for (int o = 0; o < c.outputs; ++o)
            EXPECT_EQ(map.stripOf(o), c.map[static_cast<std::size_t>(o)]) << "output " << o;
        EXPECT_EQ(map.stripOf(-1), -1);
        EXPECT_EQ(map.stripOf(c.outputs), -1);
    }
}

TEST(OutputPinMap, LabelsStopAtTheirFieldEvenWithoutANul) {
    OutputPinMap map(2, [](int output, VstPinProperties& pin) {
        if (output == 0) {
            // The label field is filled to its end with no NUL, and the short label right after it
            // is filled too. The expected 64 'A's show the label is cut at its field and picks up
            // nothing beyond it.
            std::memset(pin.label, 'A', sizeof pin.label);  // no terminating NUL
            std::memset(pin.shortLabel, 'B', sizeof pin.shortLabel);
        } else {
            // Non-ASCII bytes must come through unchanged.
            std::strcpy(pin.label, "Kick \xc3\xa5");
        }
        return true;
    });
    ASSERT_EQ(map.strips().size(), 2u);
    EXPECT_EQ(map.strips()[0].label, std::string(64, 'A'));
    EXPECT_EQ(map.strips()[1].label, "Kick \xc3\xa5");
}

TEST(OutputPinMap, NumberedPairsAreLabelledByTheirOutputs) {
    // Every output refused: 5 outputs give pairs "1+2" and "3+4" plus a lone "5", labelled
    // one-based.
    OutputPinMap map(5, [](int, VstPinProperties&) { return false; });
    ASSERT_EQ(map.strips().size(), 3u);
    EXPECT_EQ(map.strips()[0].label, "1+2");
    EXPECT_EQ(map.strips()[1].label, "3+4");
    EXPECT_EQ(map.strips()[2].label, "5");
}

TEST(OutputPinMap, ANegativeOutputCountGivesNoStrips) {
    // A negative count is treated like zero, so any stripOf lookup gives -1.
    OutputPinMap map(-3, pins({}));
    EXPECT_TRUE(map.strips().empty());
    EXPECT_EQ(map.stripOf(0), -1);
}

}  // namespace
