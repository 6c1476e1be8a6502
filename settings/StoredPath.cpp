#include "settings/StoredPath.h"

#include "settings/GbkCodec.h"
#include "settings/SettingsStore.h"

namespace settings {
namespace {

// The settings layer speaks UTF-16 as the program does; the codec takes code units.
std::u16string units(std::wstring_view text) { return std::u16string(text.begin(), text.end()); }

} // namespace

std::optional<std::wstring> pathForSettings(std::wstring_view path) {
    const std::wstring stored = storablePath(path);
    if (!gbkCanEncode(units(stored))) return std::nullopt;
    return stored;
}

} // namespace settings
