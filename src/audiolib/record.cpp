/*
 * Controls a PulseAudio recording source for the capture device. RecordInit picks a source by its
 * index in the server's list and keeps its name; every later query finds the source again by that
 * name in a cached list. The cache is read again when the connection reports source events or is
 * down, which keeps the volume poll of each tick cheap. Input 0 and input -1 both mean that one
 * source.
 */
#include "audiolib/record.h"

#include <vector>

#include "platform/pulse.h"

namespace audiolib {
namespace {

// Set only by a RecordInit that succeeds; cleared first on every new attempt and by RecordFree.
bool gRecordInit = false;
std::string gSourceName; // the source behind device index `gDevice`
int gDevice = -1;

// The device watch reads the input's volume every status tick; the server's
// list is asked for again only after the connection heard of a change.
struct ListedSources {
    bool valid = false;
    uint64_t events = 0;
    std::vector<platform::pulse::SourceInfo> list;
};
ListedSources gListed;

// Matching by name still finds the chosen source if sources added or removed later change its
// index. It returns false once that source is gone.
bool FindSource(platform::pulse::SourceInfo& out) {
    if (!gRecordInit) return false;
    const uint64_t events = platform::pulse::SourceEventCount();
    if (!gListed.valid || gListed.events != events || !platform::pulse::Connected()) {
        gListed.list = platform::pulse::ListSources();
        gListed.valid = true;
        gListed.events = events;
    }
    for (const auto& s : gListed.list)
        if (s.name == gSourceName) {
            out = s;
            return true;
        }
    return false;
}

} // namespace

bool Init(int, int, uint32_t) {
    return platform::pulse::Connect();
}
void Free() {}

bool RecordInit(int device) {
    // Cleared first, so a failed change of device leaves no earlier source selected.
    gRecordInit = false;
    if (!platform::pulse::Connect()) return false;
    auto list = platform::pulse::ListSources();
    if (device < 0 || device >= static_cast<int>(list.size())) return false;
    gSourceName = list[device].name;
    gDevice = device;
    gRecordInit = true;
    return true;
}

bool RecordSetDevice(int device) {
    return RecordInit(device);
}

void RecordFree() {
    gRecordInit = false;
    gSourceName.clear();
    gDevice = -1;
}

uint32_t RecordGetInput(int input, float* volume) {
    platform::pulse::SourceInfo s;
    if ((input != -1 && input != 0) || !FindSource(s)) return 0xFFFFFFFFu;
    // Levels above 1 are reported as 1.
    if (volume) *volume = s.volume > 1 ? 1.0f : s.volume;
    return s.muted ? INPUT_OFF : 0;
}

std::string RecordGetInputName(int input) {
    platform::pulse::SourceInfo s;
    if ((input != -1 && input != 0) || !FindSource(s)) return {};
    return s.description;
}

bool RecordSetInput(int input, uint32_t flags, float volume) {
    platform::pulse::SourceInfo s;
    if ((input != -1 && input != 0) || !FindSource(s)) return false;
    bool ok = true;
    // Each call comes before && ok so it runs even after an earlier step failed. With both flags
    // set the input is unmuted and then muted again.
    if (flags & INPUT_ON) ok = platform::pulse::SetSourceMute(s.name, false) && ok;
    if (flags & INPUT_OFF) ok = platform::pulse::SetSourceMute(s.name, true) && ok;
    // A negative volume leaves the level as it is.
    if (volume >= 0) ok = platform::pulse::SetSourceVolume(s.name, volume, s.channels) && ok;
    return ok;
}

} // namespace audiolib
