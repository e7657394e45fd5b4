"""Locales of a test's own: compiled into a folder that LOCPATH names, so that
nothing of the machine's changes and the machine's own locales play no part
(with LOCPATH set, the C library looks nowhere else)."""
import os
import subprocess


def make_locale(folder, language, charmap):
    """Compiles `language` (say es_ES) with `charmap` into `folder` and returns
    the locale's name; raises RuntimeError with the reason when it cannot."""
    name = f"{language}.{charmap}"
    try:
        made = subprocess.run(["localedef", "-i", language, "-f", charmap,
                               os.path.join(folder, name)], capture_output=True, text=True)
    except FileNotFoundError as error:
        raise RuntimeError(f"no localedef: {error}") from None
    if made.returncode != 0:
        raise RuntimeError(f"localedef cannot make {name}: {made.stderr.strip()}")
    return name
