/*
 * Builds one time-ordered list of the plug-ins' stored events and the block's input, with an
 * admission record per entry, and share() copies out the entries a drummer's masks admit. The list
 * is built at the first share() of a block and again whenever the store's deliverable version
 * moves. begin() must come first each block, since it names the input and clears the built flag.
 */
#include "engine/midi/DrummerEvents.h"

#include "engine/midi/EffectEventStore.h"

DrummerEvents::DrummerEvents(int pluginEvents, int inputEvents)
    : plugins_(pluginEvents),
      sortedInput_(inputEvents),
      inputOrder_(inputEvents),
      merged_(pluginEvents + inputEvents),
      admission_(new EventAdmission[merged_.capacity()]()) {}

void DrummerEvents::begin(const VstEvents* input, int frames) {
    input_ = input;
    frames_ = frames;
    built_ = false;
}

const VstEvents* DrummerEvents::orderedInput() {
    if (input_ == nullptr) return nullptr;
    VstEvent* const* events = input_->events;
    const int count = input_->numEvents;
    // Looks for a step back in time. For example, times 0, 5, 3 fail at the third event, and only
    // then is the input copied and stably sorted to 0, 3, 5.
    for (int k = 1; k < count; ++k) {
        if (events[k]->deltaFrames < events[k - 1]->deltaFrames) {
            sortedInput_.clear();
            for (int j = 0; j < count; ++j) sortedInput_.add(events[j]);
            inputOrder_.sort(sortedInput_.get());
            return sortedInput_.get();
        }
    }
    return input_;
}

void DrummerEvents::build(EffectEventStore& store) {
    // Read before gathering, so a list appended meanwhile leaves the store's version ahead of this
    // one and the next share() builds again.
    builtFrom_ = store.deliverableVersion();
    built_ = true;
    plugins_.clear();
    // Gathers every channel; each drummer's channel filtering happens later, through admission_.
    if (!store.empty()) store.gather(store.listCount(), 0xFFFF, frames_, plugins_);
    const VstEvents* input = orderedInput();

    // One merge of two lists in time order; at equal times the plug-ins'
    // events go first. Each entry carries who may take it.
    VstEvent* const* fromPlugins = plugins_.get()->events;
    const int pluginCount = plugins_.size();
    VstEvent* const* fromInput = input != nullptr ? input->events : nullptr;
    const int inputCount = input != nullptr ? input->numEvents : 0;
    merged_.clear();
    int a = 0;
    int b = 0;
    while (a < pluginCount || b < inputCount) {
        const bool takeInput =
            a == pluginCount || (b < inputCount && fromInput[b]->deltaFrames < fromPlugins[a]->deltaFrames);
        VstEvent* event = takeInput ? fromInput[b++] : fromPlugins[a++];
        const int at = merged_.size();
        // A full merged_ ends the merge, and the remaining events are left out.
        if (!merged_.add(event)) break;
        // The store copies only MIDI events, so plug-in entries are read as VstMidiEvent. Input
        // entries may be system exclusive and are judged as plain events.
        admission_[at] = takeInput ? inputAdmission(*event) : pluginAdmission(*reinterpret_cast<VstMidiEvent*>(event));
    }
}

void DrummerEvents::share(EffectEventStore& store, std::uint16_t channelMask, std::uint16_t inputMask,
                          VstEventList& into) {
    if (!built_ || store.deliverableVersion() != builtFrom_) build(store);
    into.clear();
    VstEvent* const* events = merged_.get()->events;
    const EventAdmission* admission = admission_.get();
    const int count = merged_.size();
    for (int k = 0; k < count; ++k) {
        if (admission[k].admits(channelMask, inputMask)) into.add(events[k]);
    }
}
