// The question before a project loads plug-ins from outside the plug-in
// folders: every path reads as what it is, and the box fits the screen with
// its buttons however many and however long the paths.
#include "PluginTestFixture.h"

#include "app/plugins/PluginTrustQuestion.h"

#include <wx/display.h>

#include <string>
#include <vector>

// Each case pairs raw path bytes with the exact UTF-8 text the question shows for them.
TEST(PluginTrustQuestion, PathsShowEscapedAndShortenedInTheMiddle) {
    struct Case {
        std::string bytes;
        std::string shown;
    };
    // In the last case, a 208-character path shows as 120 characters: 1 + 58 a's, one marker
    // character, then 53 a's and "/End.so" (7 characters), cut in the middle.
    const Case cases[] = {
        {"/usr/lib/vst/Kit.so", "/usr/lib/vst/Kit.so"},
        {"/p/Kit\r\n\t.so", "/p/Kit\\x0D\\x0A\\x09.so"},
        {"/p/\xE2\x80\xAEos.evil", "/p/\\u{202E}os.evil"},                       // right-to-left override
        {"/p/a\xE2\x81\xA6" "b\xE2\x80\x8F" "c\xE2\x80\xA8" "d", "/p/a\\u{2066}b\\u{200F}c\\u{2028}d"},
        {"/p/\x7F\xC2\x85", "/p/\\x7F\\x85"},                                     // DEL, C1 next line
        {"/p/\xFF\xFE.so", "/p/\\xFF\\xFE.so"},                                   // not UTF-8
        {"/p/a\\b", "/p/a\\\\b"},
        {"/p/Grüße.vst", "/p/Grüße.vst"},
        {"/" + std::string(200, 'a') + "/End.so",
         "/" + std::string(58, 'a') + "\xE2\x80\xA6" + std::string(53, 'a') + "/End.so"},
    };
    // The path is streamed with each failure so the failing case can be told apart.
    for (const Case& c : cases)
        EXPECT_EQ(PathForQuestion(c.bytes).utf8_string(), c.shown) << c.shown;
    // An escape is never cut in two.
    const wxString cut = PathForQuestion(std::string(100, '\r') + std::string(100, 'x'), 21);
    EXPECT_EQ(cut.utf8_string(), "\\x0D\\x0D\xE2\x80\xA6" + std::string(10, 'x'));
    EXPECT_LE(cut.length(), 21u);
}

// Uses the fixture so the question has a real frame as its parent.
class PluginTrustQuestionBox : public PluginWindowTest {};

TEST_F(PluginTrustQuestionBox, FitsTheScreenWithItsButtonsHoweverManyTheLongPaths) {
    // The counts 1, 12 and 400, each with paths over 900 characters, push the box both wider and
    // taller.
    for (std::size_t count : {std::size_t{1}, std::size_t{12}, std::size_t{400}}) {
        SCOPED_TRACE(count);
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < count; ++i)
            paths.push_back("/home/u/" + std::string(900, 'x') + "/" + std::to_string(i) + ".vst");
        PluginTrustQuestion question(frame, paths);
        EXPECT_EQ(question.shownPaths().size(), count);
        for (const wxString& line : question.shownPaths())
            EXPECT_LE(line.length(), kQuestionPathChars);
        // The box must lie inside the client area of the first display and within 1280 by 800.
        const wxRect area = wxDisplay(0u).GetClientArea();
        const wxRect box = question.GetScreenRect();
        EXPECT_TRUE(area.Contains(box)) << box.width << "x" << box.height << " on " << area.width << "x" << area.height;
        EXPECT_LE(box.width, 1280);
        EXPECT_LE(box.height, 800);
        // Both answer buttons must lie wholly inside the box's client area, whatever the path
        // count.
        for (int id : {wxID_YES, wxID_NO}) {
            wxWindow* button = question.FindWindow(id);
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(wxRect(question.GetClientSize()).Contains(wxRect(button->GetPosition(), button->GetSize())))
                << id;
        }
        // Escape answers No.
        EXPECT_EQ(question.GetEscapeId(), wxID_NO);
    }
}
