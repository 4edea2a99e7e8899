/*
 * Stores program settings through QSettings under fixed organisation and application names, kept
 * behind a private Impl so callers see no Qt types. Each read looks the key up and returns nothing
 * when it is absent or held as a different kind of value; each write replaces the value. Sync and
 * the destructor flush to storage, and Sync reports whether QSettings saw an error.
 */
#include "platform/settings_store.h"

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QVariant>

namespace platform {

// Owned by impl_ and deleted in the destructor after a last sync.
struct SettingsStore::Impl {
    QSettings qs{"Quenlow", "Kestrune"};
};

SettingsStore::SettingsStore() : impl_(new Impl) {}
SettingsStore::~SettingsStore() {
    // Flushes pending writes before the store goes away.
    impl_->qs.sync();
    delete impl_;
}

// Names are converted from UTF-8 and used as keys unchanged.
static QString Key(const std::string& name) {
    return QString::fromStdString(name);
}

std::optional<int32_t> SettingsStore::ReadDword(const std::string& name) const {
    QVariant v = impl_->qs.value(Key(name));
    if (!v.isValid()) return std::nullopt;
    // INI values come back as text; anything that is not a whole 32-bit
    // number (a byte array, a list, letters) counts as missing.
    if (v.typeId() != QMetaType::QString && v.typeId() != QMetaType::Int &&
        v.typeId() != QMetaType::LongLong && v.typeId() != QMetaType::UInt)
        return std::nullopt;
    bool ok = false;
    // Text is trimmed before parsing, so " 42 " reads as 42.
    qlonglong n = v.toString().trimmed().toLongLong(&ok);
    // Accepts both the signed and the unsigned 32-bit range; the mask then reinterprets, so
    // "4294967295" reads as -1 and "-5" as -5.
    if (!ok || n < INT32_MIN || n > UINT32_MAX) return std::nullopt;
    return static_cast<int32_t>(static_cast<uint32_t>(n & 0xFFFFFFFFLL));
}

std::optional<std::string> SettingsStore::ReadString(const std::string& name) const {
    QVariant v = impl_->qs.value(Key(name));
    // Any type other than a string counts as missing.
    if (!v.isValid() || v.typeId() != QMetaType::QString) return std::nullopt;
    return v.toString().toStdString();
}

std::optional<std::vector<uint8_t>> SettingsStore::ReadBinary(const std::string& name) const {
    QVariant v = impl_->qs.value(Key(name));
    if (!v.isValid() || v.typeId() != QMetaType::QByteArray) return std::nullopt;
    QByteArray b = v.toByteArray();
    return std::vector<uint8_t>(b.begin(), b.end());
}

void SettingsStore::WriteDword(const std::string& name, int32_t value) {
    // Written as a signed int; ReadDword accepts it back whether it returns as a number or as
    // text.
    impl_->qs.setValue(Key(name), value);
}
void SettingsStore::WriteString(const std::string& name, const std::string& value) {
    impl_->qs.setValue(Key(name), QString::fromStdString(value));
}
void SettingsStore::WriteBinary(const std::string& name, const std::vector<uint8_t>& value) {
    impl_->qs.setValue(Key(name), QByteArray(reinterpret_cast<const char*>(value.data()),
                                             static_cast<qsizetype>(value.size())));
}
bool SettingsStore::Sync() {
    impl_->qs.sync();
    // Any access or format error reported by QSettings gives false.
    return impl_->qs.status() == QSettings::NoError;
}
std::string SettingsStore::FilePath() const {
    return impl_->qs.fileName().toStdString();
}

} // namespace platform
