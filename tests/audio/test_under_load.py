"""A 20 s tone played while both cores are busy, and while other Wine programs
start one after the other: the output deepens its queue as its wake-ups come
late, and what a card would have played holds the whole tone with no gap and
no jump (tests/common/under_load.py)."""
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "common"))
import under_load  # noqa: E402


@pytest.mark.parametrize("load", under_load.LOADS)
def test_tone_under_load_has_no_gap(tmp_path, load):
    played = under_load.play_on_alsa(tmp_path, load)
    print(played)
    assert not played.gaps, str(played)
    assert not played.jumps, str(played)
    # The whole tone and nothing more: no frame lost, none repeated.
    assert abs(played.off_ms()) <= 1.0, str(played)
