/*
 * Loads mixer bitmaps by name from the XRC resources. A name not in the resources gets a plain
 * bitmap of the size listed in kSizes, so hit and draw rectangles keep their geometry.
 * mixerBitmapSize is a linear scan of that table.
 */
#include "app/mixer/MixerBitmaps.h"

#include <wx/dcmemory.h>
#include <wx/xrc/xmlres.h>

#include <cstring>

namespace {

struct NamedSize {
    const char* name;
    int width;
    int height;
};

// Names are matched exactly with strcmp. A name missing here has size (0, 0) and loads as an
// invalid bitmap when it is also absent from the resources.
constexpr NamedSize kSizes[] = {
    {"background_left", 5, 247}, {"background_top", 832, 6}, {"bottom_left", 768, 37},
    {"tempo_top", 64, 8},        {"tempo_bottom", 64, 7},     {"bottom_right", 64, 37},
    {"tap_up", 55, 32},          {"tap_down", 55, 27},        {"tempo_up", 18, 11},
    {"tempo_down", 17, 10},      {"kanalstrip", 64, 204},     {"master_back", 64, 210},
    {"regel_stor", 19, 31},      {"clip_lampa", 10, 9},       {"mute_up", 16, 15},
    {"mute_down", 16, 15},       {"solo_up", 16, 14},         {"solo_down", 16, 14},
    {"led", 16, 132},            {"led_vellmark", 16, 100},   {"vlmback_mono", 53, 213},
    {"vlmback_stereo", 53, 213}, {"pan_regel", 11, 13},       {"greystrip", 808, 35},
    {"mixerknappUp", 88, 19},    {"mixerknappDown", 88, 19},
};

}  // namespace

wxSize mixerBitmapSize(const char* name) {
    for (const NamedSize& entry : kSizes) {
        if (std::strcmp(entry.name, name) == 0)
            return wxSize(entry.width, entry.height);
    }
    return wxSize(0, 0);
}

wxBitmap loadMixerBitmap(const char* name) {
    wxXmlResource* resources = wxXmlResource::Get();
    if (resources->GetResourceNode(name))
        return resources->LoadBitmap(name);
    wxSize size = mixerBitmapSize(name);
    if (size.x <= 0 || size.y <= 0)
        return wxBitmap();
    wxBitmap stand(size);
    wxMemoryDC dc(stand);
    // Each stand-in its own shade, so that what is drawn where stays visible.
    unsigned shade = 0;
    // A multiply-by-31 hash of the name. Each colour channel takes a different base-90 digit of
    // it, so every channel lies in 40..129.
    for (const char* c = name; *c; ++c)
        shade = shade * 31 + static_cast<unsigned char>(*c);
    dc.SetBackground(wxBrush(wxColour(40 + shade % 90, 40 + shade / 90 % 90, 40 + shade / 8100 % 90)));
    dc.Clear();
    dc.SetPen(wxPen(wxColour(96, 104, 116)));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(0, 0, size.x, size.y);
    // Releases the bitmap from the memory DC before it is returned.
    dc.SelectObject(wxNullBitmap);
    return stand;
}
