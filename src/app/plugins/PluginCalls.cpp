/*
 * Wraps the dispatcher for set-up, text, editor size and teardown. Set-up and teardown go through
 * callPlugin with a name for the log; text and size use dispatchPlugin and accept only what the
 * buffer or rectangle itself shows.
 */
#include "app/plugins/PluginCalls.h"

#include "engine/host/SampleRate.h"

#include <cstring>

namespace {

constexpr VstIntPtr kSetupBlockSize = 2048;
constexpr std::size_t kTextBufferSize = 256;

}  // namespace

bool prepareInstance(AEffect* effect, const char* who) {
    // In order, and none after one that threw.
    return !callPlugin(effect, who, effOpen).threw &&
           !callPlugin(effect, who, effSetSampleRate, 0, 0, nullptr, defaultSampleRate).threw &&
           !callPlugin(effect, who, effSetBlockSize, 0, kSetupBlockSize).threw &&
           !callPlugin(effect, who, effMainsChanged, 0, 1).threw;
}

wxString readPluginText(AEffect* effect, VstInt32 opcode) {
    char buffer[kTextBufferSize] = {};
    dispatchPlugin(effect, opcode, 0, 0, buffer);
    // A plug-in that fills the whole buffer leaves no terminating zero.
    const std::size_t length = strnlen(buffer, sizeof buffer);
    wxString text = wxString::FromUTF8(buffer, length);
    // FromUTF8 gives an empty string for invalid UTF-8, and the nonzero length tells that apart
    // from a plug-in that wrote nothing; for example, a lone byte 0xE9 becomes "é" through
    // Latin-1.
    if (text.empty() && length > 0) {
        text = wxString(buffer, wxConvISO8859_1, length);
    }
    return text;
}

bool getEditorSize(AEffect* effect, wxSize& size) {
    ERect* rect = nullptr;
    dispatchPlugin(effect, effEditGetRect, 0, 0, &rect);
    if (!rect) {
        return false;
    }
    // For example, left 10, right 410, top 0 and bottom 300 give 400 by 300; an inverted rectangle
    // yields a negative side and is refused below.
    const int width = rect->right - rect->left;
    const int height = rect->bottom - rect->top;
    if (width <= 0 || height <= 0) {
        return false;
    }
    size = wxSize(width, height);
    return true;
}

void closePluginEditor(AEffect* effect, const char* who) {
    callPlugin(effect, who, effEditClose);
    callPlugin(effect, who, effClose);
}
