// The main window's background: tiles from the top-left corner, column by
// column, never scaled; an empty bitmap draws nothing and ends.
#include "app/shell/BackgroundClient.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

namespace {

// A 3 x 2 tile whose pixels all differ, so a probe tells which tile pixel
// it shows.
wxBitmap makeTile() {
    wxImage image(3, 2);
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 2; ++y)
            image.SetRGB(x, y, 40 * x + 10, 100 * y + 20, 7);
    return wxBitmap(image);
}

}  // namespace

TEST(BackgroundTiling, RepeatsTheBitmapFromTheTopLeftCorner) {
    const wxBitmap tile = makeTile();
    wxBitmap target(8, 5);
    {
        wxMemoryDC dc(target);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        BackgroundClient::paintTiles(dc, tile, 8, 5);
    }
    const wxImage result = target.ConvertToImage();
    for (int x = 0; x < 8; ++x) {
        for (int y = 0; y < 5; ++y) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            EXPECT_EQ(result.GetRed(x, y), 40 * (x % 3) + 10);
            EXPECT_EQ(result.GetGreen(x, y), 100 * (y % 2) + 20);
        }
    }
}

TEST(BackgroundTiling, MissingBitmapDrawsNothingAndEnds) {
    wxBitmap target(4, 4);
    wxMemoryDC dc(target);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    BackgroundClient::paintTiles(dc, wxBitmap(), 4, 4);
    dc.SelectObject(wxNullBitmap);
    EXPECT_EQ(target.ConvertToImage().GetRed(2, 2), 0);
}
