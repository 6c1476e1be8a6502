// Export and import of the custom board from the options menu: the dialogs, the question, the settings and
// the buttons. What needs no window is board/BoardArchive.
#pragma once

#include <functional>

namespace rt {
class Form;
}

namespace board {

class LoudnessMatching;

// Asks where to save, writes the zip, says how it went.
void exportCustomBoard(rt::Form& form);
// Asks for a zip, shows what it holds and whether to replace the custom page or fill only its free buttons,
// unpacks it into a folder of its own beside the program and binds the buttons (stored in the settings,
// with the archive's loudness values where they are good; `loudness` may be null). A failure changes
// nothing and says why. showCustomPage shows the page after an import.
void importCustomBoard(rt::Form& form, LoudnessMatching* loudness, const std::function<void()>& showCustomPage);

} // namespace board
