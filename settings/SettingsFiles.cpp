/*
 * Builds each settings file's path inside the executable's folder.
 */
#include "settings/SettingsFiles.h"

#include "runtime/Resources.h"

namespace settings {

std::wstring settingsFile(std::wstring_view name) {
    return rt::executableFolder() + L"\\" + std::wstring(name);
}

} // namespace settings
