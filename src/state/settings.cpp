/*
 * Loads and saves the program-wide RecordingSettings through platform::SettingsStore, and repairs
 * whatever it reads. Most fields are 32-bit values listed once in a table of name, kind and field
 * pointer. Reading and writing both walk this table, so a field added there is read and written
 * alike. Load and Store convert each value by its kind. The threshold level is kept apart as an
 * 8-byte binary holding a double, least significant byte first. Threshold mode, release, pre-roll
 * and pre-record are handled one by one. RegistryRead starts from defaults, lays the stored values
 * over them, clamps, then calls ReplaceInvalidValues. RegistryWrite writes the same names back and
 * syncs.
 */
#include "state/settings.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <vector>

#include "platform/settings_store.h"
#include "state/rounding.h"

namespace core {

RecordingSettings Settings;

namespace {

// Value names in the order they are written.
struct DwordField {
    const char* name;
    // The kind decides how the stored 32-bit value becomes the field's type and how it turns back.
    enum Kind { Flag, Int, U32, U16, FloatWhole, Volume } kind;
    void* field;
};

// The table holds pointers into s, so it is built on each call and is valid only while s lives.
std::vector<DwordField> DwordFields(RecordingSettings& s) {
    using K = DwordField;
    return {
        {"WAV IsWav", K::Flag, &s.IsWav},
        {"WAV SamplePerSecond", K::U32, &s.SamplePerSecond},
        {"WAV BitPerSample", K::U16, &s.BitPerSample},
        {"MP3 IsMP3", K::Flag, &s.IsMP3},
        {"MP3 BitRate", K::Int, &s.MP3BitRate},
        {"MP3 Mode", K::Int, &s.MP3Mode},
        {"MP3 IsVBR", K::Flag, &s.IsVBR},
        {"MP3 MinBitRate", K::Int, &s.MinBitRate},
        {"MP3 MaxBitRate", K::Int, &s.MaxBitRate},
        {"MP3 MP3Quality", K::Int, &s.MP3Quality},
        {"WMA IsWMA", K::Flag, &s.IsWMA},
        {"WMA WMARate", K::Int, &s.WMARate},
        {"OGG IsOGG", K::Flag, &s.IsOGG},
        {"OGG OggRate", K::Int, &s.OggRate},
        {"OGG IsOggQuality", K::Flag, &s.IsOggQuality},
        {"OGG OggQuality", K::FloatWhole, &s.OggQuality},
        {"FLAC IsFLAC", K::Flag, &s.IsFLAC},
        {"FLAC Compression", K::Int, &s.FlacCompression},
        {"Channels", K::Int, &s.Channels},
        {"Sort", K::Int, &s.Sort},
        {"Volume", K::Volume, &s.Volume},
        {"IsFileList", K::Flag, &s.IsFileList},
        {"Sound Boost", K::Int, &s.SoundBoost},
        {"Threshold IsTresh", K::Flag, &s.IsTresh},
    };
}

void Load(const DwordField& f, int32_t v) {
    switch (f.kind) {
    case DwordField::Flag:
        *static_cast<bool*>(f.field) = v != 0;
        break;
    case DwordField::Int:
        *static_cast<int32_t*>(f.field) = v;
        break;
    case DwordField::U32:
        *static_cast<uint32_t*>(f.field) = static_cast<uint32_t>(v);
        break;
    case DwordField::U16:
        *static_cast<uint16_t*>(f.field) = static_cast<uint16_t>(v);
        break;
    case DwordField::FloatWhole:
        *static_cast<float*>(f.field) = static_cast<float>(v);
        break;
    case DwordField::Volume:
        *static_cast<float*>(f.field) = static_cast<float>(v / 100.0);
        break;
    }
}

int32_t Store(const DwordField& f) {
    switch (f.kind) {
    case DwordField::Flag:
        return *static_cast<bool*>(f.field) ? 1 : 0;
    case DwordField::Int:
        return *static_cast<int32_t*>(f.field);
    case DwordField::U32:
        return static_cast<int32_t>(*static_cast<uint32_t*>(f.field));
    case DwordField::U16:
        return *static_cast<uint16_t*>(f.field);
    case DwordField::FloatWhole:
        // Rounds half to even, so 2.5 is written as 2.
        return RoundEvenInt(*static_cast<float*>(f.field));
    case DwordField::Volume:
        // 0.5 is written as 50; 0.125 gives 12.5, which rounds to 12.
        return RoundEvenInt(*static_cast<float*>(f.field) * 100.0);
    }
    // Reached only for a kind outside the enum.
    return 0;
}

std::vector<uint8_t> DoubleBytes(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    std::vector<uint8_t> out(8);
    // Least significant byte first, whatever the host's byte order, to match the reassembly in
    // RegistryRead.
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<uint8_t>(bits >> (8 * i));
    return out;
}

// Compares in 64 bits, so unsigned 32-bit, 16-bit and signed fields all compare by value.
bool OneOf(int64_t v, std::initializer_list<int64_t> list) {
    for (int64_t x : list)
        if (v == x) return true;
    return false;
}

bool Within(double v, double lo, double hi) {
    return v >= lo && v <= hi; // false for NaN
}

bool Whole(float v) {
    // True when the value has no fraction: 3.0 passes, 3.5 does not. Callers test the range first,
    // so only small values reach the conversion.
    return v == static_cast<float>(static_cast<int64_t>(v));
}

} // namespace

void ReplaceInvalidValues(RecordingSettings& s) {
    // Default-constructed settings supply every fallback.
    const RecordingSettings d;
    // A value another version or a hand edit left behind would otherwise
    // write headers no player reads, start encoders that refuse it, or record
    // nothing at all; the default is always a working choice.
    auto check = [](auto& field, const auto& fallback, bool valid) {
        if (!valid) field = fallback;
    };
    check(s.SamplePerSecond, d.SamplePerSecond,
          OneOf(s.SamplePerSecond, {96000, 48000, 44100, 22050, 11025}));
    check(s.BitPerSample, d.BitPerSample, OneOf(s.BitPerSample, {16, 8}));
    const std::initializer_list<int64_t> mp3Rates = {32,  40,  48,  56,  64,  80,  96,
                                                     112, 128, 160, 192, 224, 256, 320};
    check(s.MP3BitRate, d.MP3BitRate, OneOf(s.MP3BitRate, mp3Rates));
    check(s.MP3Mode, d.MP3Mode, Within(s.MP3Mode, 0, 3));
    check(s.MinBitRate, d.MinBitRate, OneOf(s.MinBitRate, mp3Rates));
    check(s.MaxBitRate, d.MaxBitRate, OneOf(s.MaxBitRate, mp3Rates));
    check(s.MP3Quality, d.MP3Quality, Within(s.MP3Quality, 0, 8));
    // The rates the WMA encoder offers at 44100 Hz, mono and stereo alike.
    check(s.WMARate, d.WMARate,
          OneOf(s.WMARate, {24, 32, 40, 48, 64, 80, 96, 128, 160, 192, 256, 320}));
    check(s.OggRate, d.OggRate,
          OneOf(s.OggRate, {48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}));
    check(s.OggQuality, d.OggQuality, Within(s.OggQuality, 0, 10) && Whole(s.OggQuality));
    check(s.FlacCompression, d.FlacCompression, Within(s.FlacCompression, 0, 8));
    check(s.Channels, d.Channels, OneOf(s.Channels, {1, 2}));
    check(s.Sort, d.Sort, Within(s.Sort, 1, 6));
    // Only even boosts from 0 to 20 are kept; 7 becomes the default.
    check(s.SoundBoost, d.SoundBoost, Within(s.SoundBoost, 0, 20) && s.SoundBoost % 2 == 0);
    check(s.ThresholdMode, d.ThresholdMode, Within(s.ThresholdMode, 1, 3));
    check(s.ThresholdRelease, d.ThresholdRelease,
          Within(s.ThresholdRelease, 1, 10) && Whole(s.ThresholdRelease));
    // Exactly one format: with none nothing would be written, with several two
    // writers would share one file name. The name goes to the last format in
    // the order WAV, MP3, WMA, OGG, FLAC, so that one is kept.
    bool* flags[] = {&s.IsWav, &s.IsMP3, &s.IsWMA, &s.IsOGG, &s.IsFLAC};
    bool* keep = nullptr;
    // The last set flag wins: with MP3 and OGG both on, OGG is kept. With none on, MP3 is switched
    // on.
    for (bool* f : flags)
        if (*f) keep = f;
    if (!keep) keep = &s.IsMP3;
    for (bool* f : flags)
        *f = f == keep;
}

std::string AbsoluteFolderName(const std::string& folder) {
    // Only a leading slash counts as absolute. If the current directory cannot be read, the folder
    // comes back unchanged.
    if (folder.empty() || folder[0] == '/') return folder;
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (ec) return folder;
    std::string out = (cwd / folder).lexically_normal().string();
    // "a/b/" and "a/." normalise with a trailing slash; the folder keeps none.
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

void RegistryRead() {
    // Defaults go in first, so a value missing from the store keeps its default.
    Settings = RecordingSettings{};
    platform::SettingsStore store;
    if (auto v = store.ReadString("Folder Name")) Settings.FolderName = *v;
    auto fields = DwordFields(Settings);
    // Stored order: the Threshold Level binary sits between IsTresh and Mode,
    // but reading order does not change any result.
    for (const auto& f : fields)
        if (auto v = store.ReadDword(f.name)) Load(f, *v);
    // Only an entry of exactly 8 bytes is read. It is reassembled least significant byte first, as
    // DoubleBytes wrote it.
    if (auto b = store.ReadBinary("Threshold Level"); b && b->size() == 8) {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= static_cast<uint64_t>((*b)[i]) << (8 * i);
        double d;
        std::memcpy(&d, &bits, 8);
        if (d == d) Settings.ThresholdLevel = static_cast<float>(d); // NaN keeps the default
    }
    // Read as stored. The ranges for mode and release are enforced later by ReplaceInvalidValues.
    if (auto v = store.ReadDword("Threshold Mode")) Settings.ThresholdMode = *v;
    if (auto v = store.ReadDword("Threshold Release"))
        Settings.ThresholdRelease = static_cast<float>(*v);
    if (auto v = store.ReadDword("Threshold PreRoll")) Settings.ThresholdPreRoll = *v;
    if (auto v = store.ReadDword("IsPreRecord")) Settings.IsPreRecord = *v != 0;

    // The negated test also catches NaN, which compares false with everything. A stored 250 (2.5)
    // becomes 1, and so does NaN.
    if (!(Settings.Volume <= 1)) Settings.Volume = 1;
    if (Settings.Volume < 0) Settings.Volume = 0;
    if (Settings.ThresholdLevel < 0) Settings.ThresholdLevel = 0;
    if (Settings.ThresholdLevel > 100) Settings.ThresholdLevel = 100;
    // ReplaceInvalidValues does not cover volume, threshold level or pre-roll, which is why the
    // clamps surround it.
    ReplaceInvalidValues(Settings);
    // The kept sound holds at most 5 s.
    Settings.ThresholdPreRoll = std::clamp(Settings.ThresholdPreRoll, 0, 5000);
}

void RegistryWrite() {
    platform::SettingsStore store;
    store.WriteString("Folder Name", Settings.FolderName);
    for (const auto& f : DwordFields(Settings))
        store.WriteDword(f.name, Store(f));
    // The level is rounded half to even before it is written: 42.5 is stored as 42.
    store.WriteBinary("Threshold Level", DoubleBytes(core::RoundEven(Settings.ThresholdLevel)));
    store.WriteDword("Threshold Mode", Settings.ThresholdMode);
    // Release is written as a whole number, e.g. 2.5 as 2.
    store.WriteDword("Threshold Release", RoundEvenInt(Settings.ThresholdRelease));
    store.WriteDword("Threshold PreRoll", Settings.ThresholdPreRoll);
    store.WriteDword("IsPreRecord", Settings.IsPreRecord ? 1 : 0);
    // Called once, after every value has been written.
    store.Sync();
}

} // namespace core
