// The running executable: where it is, and the raw data it carries inside (RCDATA resources).
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace rt {

// The bytes of the named RCDATA resource of the executable; empty when it is missing.
// Resources stay mapped for the life of the process.
std::span<const std::byte> resourceBytes(const wchar_t* name);

// The running executable's full path.
const std::wstring& executablePath();
// The folder of the executable, without a trailing backslash.
std::wstring executableFolder();

} // namespace rt
