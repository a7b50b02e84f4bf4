// The save question: every answer, and a Yes whose save fails asks again.
#include "app/project/SavePrompt.h"

#include <gtest/gtest.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

// Each answer is given in turn: Cancel gives false, and No gives true without calling save. Yes
// calls save once and gives true because save returns true. result starts true so that the Cancel
// case is seen changing it.
TEST(SavePrompt, CancelNoAndYes) {
    int saves = 0;
    auto save = [&] {
        ++saves;
        return true;
    };
    // Here the fourth argument returns false, and a Yes still calls save once; in the second test
    // it returns true.
    auto noPath = [] { return false; };
    bool result = true;
    wxTEST_DIALOG(result = AskSaveFirst(nullptr, "Save current project first?", "Quillfen tandor Open Project",
                                        noPath, save),
                  wxExpectModal<wxMessageDialog>(wxID_CANCEL));
    EXPECT_FALSE(result);
    wxTEST_DIALOG(result = AskSaveFirst(nullptr, "Save current project first?", "c", noPath, save),
                  wxExpectModal<wxMessageDialog>(wxID_NO));
    EXPECT_TRUE(result);
    EXPECT_EQ(saves, 0);
    wxTEST_DIALOG(result = AskSaveFirst(nullptr, "Save current project first?", "c", noPath, save),
                  wxExpectModal<wxMessageDialog>(wxID_YES));
    EXPECT_TRUE(result);
    EXPECT_EQ(saves, 1);
}

// A save that always returns false: two Yes answers then a Cancel leave save called twice and the
// result false, so each failed Yes brings the same question back.
TEST(SavePrompt, YesWithAFailingSaveAsksAgain) {
    int saves = 0;
    auto failingSave = [&] {
        ++saves;
        return false;
    };
    bool result = true;
    wxTEST_DIALOG(result = AskSaveFirst(nullptr, "Save current project first?", "c", [] { return true; },
                                        failingSave),
                  wxExpectModal<wxMessageDialog>(wxID_YES), wxExpectModal<wxMessageDialog>(wxID_YES),
                  wxExpectModal<wxMessageDialog>(wxID_CANCEL));
    EXPECT_FALSE(result);
    EXPECT_EQ(saves, 2);
}
