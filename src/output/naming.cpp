/*
 * Picks the next free recording name in the output folder: the first recordNNN for which no file
 * with any of the five extensions exists, given the extension of the selected format.
 */
#include <sys/stat.h>

#include "output/output.h"
#include "state/settings.h"
#include "state/state.h"

namespace output {

namespace {
const char* const kExtensions[] = {".wav", ".mp3", ".wma", ".ogg", ".flac"};

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0; // anything of that name, even a dangling link
}
} // namespace

std::string RecordNumberText(int n) {
    std::string s = std::to_string(n);
    // Pads to three digits: 7 gives "007", while 1234 stays as it is.
    if (s.size() < 3) s.insert(0, 3 - s.size(), '0');
    return s;
}

bool NextRecordingName() {
    const auto& s = core::Settings;
    const std::string stem = s.FolderName + "/record";
    for (int n = 1; n <= Limits.MaxRecordNumber; ++n) {
        const std::string base = stem + RecordNumberText(n);
        bool taken = false;
        for (const char* ext : kExtensions)
            if (Exists(base + ext)) {
                taken = true;
                break;
            }
        if (taken) continue;
        // With more than one format flag on, the last one in this order sets the extension.
        const bool on[] = {s.IsWav, s.IsMP3, s.IsWMA, s.IsOGG, s.IsFLAC};
        for (int i = 0; i < 5; ++i)
            if (on[i]) core::Session.SelectedFile = base + kExtensions[i];
        Outputs.NamesExhausted = false;
        return true;
    }
    Outputs.NamesExhausted = true;
    return false;
}

} // namespace output
