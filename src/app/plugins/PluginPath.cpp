/*
 * Converts plug-in paths between bytes and wxString through one UTF-8 converter that maps invalid
 * bytes into a private-use range, so the round trip keeps every byte; the display form replaces
 * that range.
 */
#include "app/plugins/PluginPath.h"

#include <wx/strconv.h>

namespace {

// wx maps a byte b that is not UTF-8 to U+100000 + b, and back again.
constexpr wxUniChar::value_type kKeptByteFirst = 0x100000;
constexpr wxUniChar::value_type kKeptByteLast = 0x1000FF;

wxMBConvUTF8& keptBytesConversion() {
    static wxMBConvUTF8 conversion(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
    return conversion;
}

}  // namespace

wxString PluginPathFromBytes(std::string_view bytes) {
    if (bytes.empty())
        return wxString();
    return wxString(bytes.data(), keptBytesConversion(), bytes.size());
}

std::string PluginPathBytes(const wxString& path) {
    if (path.empty())
        return std::string();
    const wxScopedCharBuffer bytes = path.mb_str(keptBytesConversion());
    return std::string(bytes.data(), bytes.length());
}

wxString PluginPathForDisplay(const wxString& path) {
    wxString shown;
    shown.reserve(path.length());
    for (wxUniChar c : path) {
        const auto value = c.GetValue();
        // For example, a byte 0xE9 that is not part of valid UTF-8 is held as U+1000E9 and shows
        // as U+FFFD.
        shown += value >= kKeptByteFirst && value <= kKeptByteLast ? wxUniChar(0xFFFD) : c;
    }
    return shown;
}
