#!/usr/bin/env python3
"""The floors of the source, read from its #include lines.

app/ wires the program together: start-up order, the global objects, the
resources. Everything else lies below it and is handed what it acts on, so no
file outside app/ includes anything from app/. The settings layer lies below
the features too: it includes no feature folder. The form runtime lies below
the settings layer and the features: it includes neither. The board lies below
the windows: board/ includes nothing from ui/ (the program hands the board what
opens the hotkey dialog), while ui/ may show the board's state. The audio library
(audiolib/, built as bass.dll) stands apart: it includes nothing of the
program but the handle owners it shares (runtime/Handles.h), and the program reaches it only through its header bass.h, bound at
run time (the benchmarks and the library's own tests look inside it).

Usage: check_includes.py [source root]   (default: the tree this file is in)
Prints each include that breaks a rule and exits 1 when there is one.
"""
import os
import re
import sys
import tempfile

SOURCE_SUFFIXES = ('.cpp', '.h', '.c', '.inc', '.rc')
# Folders that are not sources of the tree: build output and the program folder.
SKIPPED_DIRS = {'.git', 'build', 'dist'}
FEATURES = ('audio', 'board', 'ui', 'skin', 'draw', 'maint')
# The program's own folders, which the audio library never includes.
PROGRAM = ('app', 'settings', 'runtime', 'data') + FEATURES
# What the audio library shares with the program: the handle owners, header only.
SHARED_WITH_AUDIOLIB = {'runtime/Handles.h'}
# Folders that may look inside the audio library, and unit tests anywhere (a feature's test may run it over
# the library's own numbering and fake devices).
INSIDE_AUDIOLIB = ('audiolib', 'bench', 'tests')
TEST_SUFFIX = '_test.cpp'
# Programs that run the whole program inside themselves, as app/main.cpp does, and
# so stand above app/ rather than below it.
ABOVE_APP = {'bench/click_bench.cpp'}

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def include_target(including, name):
    """The tree path an include names: relative to the including file when it starts
    with ./ or ../ (the resource scripts name files so), else from the root."""
    if name.startswith('.'):
        return os.path.normpath(os.path.join(os.path.dirname(including), name)).replace(os.sep, '/')
    return name


def violations(root):
    found = []
    for folder, dirs, files in os.walk(root):
        rel_folder = os.path.relpath(folder, root).replace(os.sep, '/')
        dirs[:] = sorted(d for d in dirs if not (rel_folder == '.' and d in SKIPPED_DIRS) and d != '__pycache__')
        top = rel_folder.split('/')[0]
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = name if rel_folder == '.' else f'{rel_folder}/{name}'
            if top == 'app' or path in ABOVE_APP:
                continue
            with open(os.path.join(folder, name), encoding='utf-8', errors='replace') as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = include_target(path, m.group(1))
                    floor = target.split('/')[0]
                    if floor == 'app':
                        found.append(f'{path}:{number}: includes {m.group(1)} from app/')
                    elif top == 'settings' and floor in FEATURES:
                        found.append(f'{path}:{number}: the settings layer includes {m.group(1)}, a feature')
                    elif top == 'runtime' and (floor in FEATURES or floor == 'settings'):
                        found.append(f'{path}:{number}: the form runtime includes {m.group(1)}, above it')
                    elif top == 'audiolib' and floor in PROGRAM and target not in SHARED_WITH_AUDIOLIB:
                        found.append(f'{path}:{number}: the audio library includes {m.group(1)}, of the program')
                    elif floor == 'audiolib' and top not in INSIDE_AUDIOLIB and not name.endswith(TEST_SUFFIX):
                        found.append(f'{path}:{number}: includes {m.group(1)}, inside the audio library')
                    elif top == 'board' and floor == 'ui':
                        found.append(f'{path}:{number}: the board includes {m.group(1)}, a window above it')
    return found


# A small tree with every kind of include, and what the check must say of it: it
# runs first, so that a check that has gone blind fails instead of passing.
SAMPLE_TREE = {
    'app/App.cpp': ('#include "app/Globals.h"\n#include "board/SoundBoard.h"\n', []),
    'app/resources.rc': ('#include "ui/ResourceIds.h"\n', []),
    'board/SoundBoard.cpp': ('#include "settings/SettingsStore.h"\n#include "app/Globals.h"\n',
                             ['board/SoundBoard.cpp:2: includes app/Globals.h from app/']),
    'ui/Layout.h': ('  #  include <app/App.h>\n', ['ui/Layout.h:1: includes app/App.h from app/']),
    'skin/skin.rc': ('#include "../app/ResourceIds.h"\n', ['skin/skin.rc:1: includes ../app/ResourceIds.h from app/']),
    'draw/Notes.h': ('// #include "app/Globals.h" is what a lower floor must not do\n', []),
    'settings/SettingsStore.cpp': ('#include "runtime/Handles.h"\n#include "board/Hotkeys.h"\n',
                                   ['settings/SettingsStore.cpp:2: the settings layer includes board/Hotkeys.h, '
                                    'a feature']),
    'bench/click_bench.cpp': ('#include "app/App.h"\n', []),
    'bench/audio_bench.cpp': ('#include "audiolib/core/Mixer.h"\n', []),
    'runtime/Form.cpp': ('#include "runtime/Handles.h"\n#include "settings/SettingsStore.h"\n#include "skin/SkinEngine.h"\n',
                         ['runtime/Form.cpp:2: the form runtime includes settings/SettingsStore.h, above it',
                          'runtime/Form.cpp:3: the form runtime includes skin/SkinEngine.h, above it']),
    'audiolib/src/Library.cpp': ('#include "Decoder.h"\n#include "runtime/Handles.h"\n#include "runtime/Form.h"\n',
                                 ['audiolib/src/Library.cpp:3: the audio library includes runtime/Form.h, '
                                  'of the program']),
    'audio/AudioPlayer.cpp': ('#include "bass.h"\n#include "audiolib/src/Library.h"\n',
                              ['audio/AudioPlayer.cpp:2: includes audiolib/src/Library.h, inside the audio library']),
    'audio/ChannelList_test.cpp': ('#include "audiolib/core/OutputEngine.h"\n', []),
    'board/Hotkeys.cpp': ('#include "board/HotkeyCodes.h"\n#include "ui/HotkeyDialog.h"\n',
                          ['board/Hotkeys.cpp:2: the board includes ui/HotkeyDialog.h, a window above it']),
    'ui/HotkeyList.cpp': ('#include "board/Hotkeys.h"\n', []),
    'build/win/generated.h': ('#include "app/Globals.h"\n', []),
    'tests/driver/driver.cpp': ('#include "app/Globals.h"\n',
                                ['tests/driver/driver.cpp:1: includes app/Globals.h from app/']),
}


def check_sample():
    with tempfile.TemporaryDirectory() as root:
        for path, (text, _) in SAMPLE_TREE.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), 'w', encoding='utf-8') as f:
                f.write(text)
        want = sorted(v for _, expected in SAMPLE_TREE.values() for v in expected)
        got = sorted(violations(root))
    if got != want:
        print('the check misreads a sample tree:')
        print('  expected:', want)
        print('  found:   ', got)
        return False
    return True


def main():
    if not check_sample():
        return 2
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.dirname(
        os.path.abspath(__file__))))
    found = violations(root)
    for v in found:
        print(v)
    checked = 'no include breaks the floors' if not found else f'{len(found)} includes break the floors'
    print(checked)
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main())
