#include "app/project/ProjectWriter.h"

#include "app/project/ProjectText.h"

#include <cmath>

namespace {

void keyLine(std::string& out, const char* key, const std::string& value) {
    out += key;
    out += ' ';
    out += value;
    out += '\n';
}

void intLine(std::string& out, const char* key, std::int64_t value) { keyLine(out, key, FormatProjectInt(value)); }

void numberLine(std::string& out, const char* key, float value) {
    // Written as the float widened to double, as the file always held it.
    keyLine(out, key, FormatProjectNumber(static_cast<double>(value)));
}

void flagLine(std::string& out, const char* key, bool value) { intLine(out, key, value ? 1 : 0); }

// The engine's tempo as the file's integer: truncated toward zero; a value no
// int can hold (the engine never keeps one) is held at the int range.
std::int64_t tempoAsInt(double tempo) {
    if (!std::isfinite(tempo))
        return 0;
    if (tempo >= 2147483647.0)
        return 2147483647;
    if (tempo <= -2147483648.0)
        return -2147483648LL;
    return static_cast<std::int64_t>(std::trunc(tempo));
}

// A null pointer or a negative size cannot be stored.
bool chunkUsable(const PluginChunk& chunk) { return chunk.size == 0 || (chunk.data != nullptr && chunk.size > 0); }

// Whether the saved chunk brings the plug-in back as it is: a plug-in with
// parameters that keeps no chunk, or hands out an empty one, would open with
// its defaults.
bool stateStored(const PluginChunk& chunk) {
    if (!chunkUsable(chunk))
        return false;
    return !chunk.hasParameters || (chunk.keepsStateInChunk && chunk.size > 0);
}

// The plug-in's chunk as it will be saved: an unusable one becomes empty.
std::string_view chunkBytes(ProjectHost& host, const PluginChunk& chunk, const std::string& who) {
    if (chunk.size == 0)
        return {};
    if (!chunkUsable(chunk)) {
        host.logError("Unusable chunk from " + who + " (size " + FormatProjectInt(chunk.size) +
                      "); saved as empty");
        return {};
    }
    return {static_cast<const char*>(chunk.data), static_cast<std::size_t>(chunk.size)};
}

}  // namespace

void WriteMixerChannelBlock(const DrummerState& state, std::string& out) {
    numberLine(out, "volume", state.volume);
    flagLine(out, "solo", state.solo);
    flagLine(out, "mute", state.mute);
    // The count is followed by a space even with no device: readers of the
    // format take the line as it always was.
    out += "MIDIdevices ";
    out += FormatProjectInt(static_cast<std::int64_t>(state.midiDevices.size()));
    out += ' ';
    for (const std::string& name : state.midiDevices) {
        out += '"';
        out += name;
        out += "\" ";
    }
    out += '\n';
}

bool WriteDrumWindowBlock(ProjectHost& host, const DrummerState& state, std::string& out) {
    // The path is framed by its line end; one inside it would shift the chunk.
    if (state.path.find('\n') != std::string::npos) {
        host.logError("Plug-in path holds a line end: " + state.path);
        return false;
    }
    std::string_view chunk = chunkBytes(host, state.chunk, state.path);
    intLine(out, "midiChannel", state.midiChannel);
    intLine(out, "xpos", state.x);
    intLine(out, "ypos", state.y);
    flagLine(out, "iconized", state.iconized);
    flagLine(out, "shown", state.shown);
    intLine(out, "size", static_cast<std::int64_t>(chunk.size()));
    out += state.path;
    out += '\n';
    // Raw, with nothing after it: the next key follows the last byte.
    out.append(chunk);
    if (state.hasVellmarkMixer) {
        WriteVellmarkMixerBlock(state.strips, out);
        out += '\n';
    }
    return true;
}

void WriteVellmarkMixerBlock(const std::vector<VellmarkStripState>& strips, std::string& out) {
    intLine(out, "nrChannels", static_cast<std::int64_t>(strips.size()));
    for (const VellmarkStripState& strip : strips) {
        out += "{\n";
        numberLine(out, "volume", strip.volume);
        flagLine(out, "solo", strip.solo);
        flagLine(out, "mute", strip.mute);
        intLine(out, "route", strip.route);
        intLine(out, "panL", strip.panLeft);
        intLine(out, "panR", strip.panRight);
        out += "}\n";
    }
}

void WritePlkWindowBlock(ProjectHost& host, const CompanionState& state, std::string& out) {
    std::string_view chunk = chunkBytes(host, state.chunk, "the companion");
    out += "\nPLinker\n";
    out += "Position ";
    out += FormatProjectInt(state.x);
    out += ' ';
    out += FormatProjectInt(state.y);
    out += '\n';
    flagLine(out, "Shown", state.shown);
    intLine(out, "Size", static_cast<std::int64_t>(chunk.size()));
    intLine(out, "MidiChannel", state.midiChannel);
    out += "Data\n";
    out.append(chunk);
}

bool WriteProject(ProjectHost& host, std::string& out) {
    out.clear();
    int mixX = 0, mixY = 0;
    host.mixerPosition(mixX, mixY);
    MetronomeListener& metronome = host.metronome();
    out += "SaveFileVersion 5\n";
    intLine(out, "tempo", tempoAsInt(host.tempo()));
    numberLine(out, "MasterVolume", host.masterVolume());
    intLine(out, "hihat-preset", host.hiHatPreset());
    flagLine(out, "cc-offset", host.ccOffsetChecked());
    flagLine(out, "LeftFlip", host.leftFlipChecked());
    intLine(out, "mixxpos", mixX);
    intLine(out, "mixypos", mixY);
    intLine(out, "timeSigNum", metronome.getTimeSigNumerator());
    intLine(out, "timeSigDenum", metronome.getTimeSigDenominator());
    numberLine(out, "clickDelta", metronome.getClickInterval());
    keyLine(out, "click1", metronome.getAccentClickName());
    keyLine(out, "click2", metronome.getClickName());
    numberLine(out, "click1Vol", metronome.getAccentClickVolume());
    numberLine(out, "click2Vol", metronome.getClickVolume());
    out += "Drummers\n";
    for (int slot = 0; slot < 12; ++slot) {
        DrummerState state;
        if (!host.drummerState(slot, state))
            continue;
        WriteMixerChannelBlock(state, out);
        if (!WriteDrumWindowBlock(host, state, out))
            return false;
        if (!stateStored(state.chunk))
            host.stateNotSaved(slot);
    }
    CompanionState companion;
    if (host.companionState(companion)) {
        WritePlkWindowBlock(host, companion, out);
        if (!stateStored(companion.chunk))
            host.stateNotSaved(-1);
    }
    return true;
}
