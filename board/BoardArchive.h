// The custom board as one zip file, to take to another machine: the bound files, each once under its own
// name, and a manifest (board.tsv, UTF-8) with each button's number, name, file, hotkey and loudness.
// Export writes the zip through a temporary file beside it; import checks the whole archive first, unpacks
// it into a temporary folder and moves that into place only when every file was read and checked, so a
// failure leaves nothing behind. Plain C++ over std::filesystem; the dialogs and the settings are the
// Win32 side's (board/BoardTransfer).
#pragma once

#include "board/CustomDrop.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace board {

inline constexpr char kManifestName[] = "board.tsv";
// An archive is refused when it would unpack to more than this in all, or when an entry claims a
// deflate ratio past kMaxZipRatio (real sound files are nowhere near either).
inline constexpr std::uint64_t kMaxUnpackedBytes = 1ull << 30;

struct BoardButton {
    int number = 0;           // 1–30
    std::u16string name;      // the caption
    std::u16string file;      // export: the entry's name in the zip; after an import: the unpacked file's full path
    std::u16string hotkey;    // the settings' text for the button's hotkey, or empty
    std::u16string loudness;  // the settings' text for the loudness ("-4.5", "none"), or empty when unknown
};

// The manifest's text, and back. readManifest fails with the reason (in Chinese, for the user) on text
// that is not UTF-8, a missing header, a malformed line, a number outside 1–30 or one used twice.
std::string writeManifest(const std::vector<BoardButton>& buttons);
struct ManifestRead {
    std::vector<BoardButton> buttons;
    std::u16string error;
};
ManifestRead readManifest(std::string_view text);

// A zip entry's name as a plain file name that is safe to create in a folder of our own: nothing when it
// has a folder part, "..", a drive letter or any ':', a character Windows forbids, a reserved device name
// (CON, NUL, COM1, …), or ends in a dot or a space.
bool safeFileName(std::u16string_view name);
// A name made safe by replacing what safeFileName refuses (for the import's folder, from the zip's name).
std::u16string safeFolderName(std::u16string_view name);

// What an export takes from one bound button.
struct ExportButton {
    int number = 0;
    std::u16string name;
    std::filesystem::path file;
    std::u16string hotkey;
    std::u16string loudness;
};
// Writes the zip; the reason (for the user) when it cannot, and then no file is left at `zipPath` but
// what was there before.
std::u16string exportBoard(const std::vector<ExportButton>& buttons, const std::filesystem::path& zipPath);

// An archive looked at before anything is unpacked: every check but the contents' sizes and checksums,
// which need the unpacking.
struct ArchiveLook {
    std::vector<BoardButton> buttons; // file: the entry's name
    std::u16string error;
};
ArchiveLook inspectArchive(const std::filesystem::path& zipPath);

struct Unpacked {
    std::filesystem::path folder;     // the new folder, inside `customRoot`
    std::vector<BoardButton> buttons; // file: the unpacked file's full path
    std::u16string error;             // nothing was left on the disk when this is set
};
// Unpacks a checked archive into a new folder in `customRoot` (made when missing) named after the zip,
// made unique with " (2)", " (3)", ….
Unpacked unpackArchive(const std::filesystem::path& zipPath, const std::filesystem::path& customRoot);

// Which button each of the archive's buttons goes to: with `replace` each to its own number; otherwise the
// free buttons only, each to its own number when that is free, the others to the first free ones left.
// Index i of the result is the slot for buttons[i], 0 when there was no free button left for it.
std::vector<int> assignButtons(const std::vector<BoardButton>& buttons, bool replace, const BoundSlots& bound);

// UTF-8 to UTF-16 and back; nothing for text that is not well-formed UTF-8.
std::optional<std::u16string> fromUtf8(std::string_view text);
std::string toUtf8(std::u16string_view text);

} // namespace board
