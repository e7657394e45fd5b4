"""Every installed icon file loads through each loader a desktop reads icons
with, at every size a desktop asks for, and what it gives is the icon:
GdkPixbuf as GTK and GNOME Shell use it, and Qt's image reader as Plasma
does. A file a loader refuses leaves a blank where that desktop shows the
icon: its app grid, its search, its window switcher."""
import os
import shutil
import subprocess
import tempfile
import unittest

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, Gio  # noqa: E402
from PIL import Image  # noqa: E402

from harness import VESK7  # noqa: E402
from icons import DESKTOP_SIZES, HICOLOR_SIZES, apart, installed_icons, svg_rendering  # noqa: E402

# Qt's own offscreen platform: no display is needed to read an image.
os.environ["QT_QPA_PLATFORM"] = "offscreen"
try:  # Plasma 6 (Debian 13) is built on Qt 6, Plasma 5.27 (Debian 12) on Qt 5.
    from PyQt6.QtCore import QSize
    from PyQt6.QtGui import QGuiApplication, QImage, QImageReader
except ImportError:
    from PyQt5.QtCore import QSize
    from PyQt5.QtGui import QGuiApplication, QImage, QImageReader

QT_APPLICATION = QGuiApplication([])  # loads Qt's image plugins, the SVG one among them

# Another renderer or another scaler shades edges otherwise: Qt's SVG
# renderer, and each loader's way of scaling a PNG, 256 pixels down to 22 or
# 16 up to 512, come up to 14 levels from our reference. A blank lies over 200
# levels away, a stock icon over 100.
LOADER_TOLERANCE = 16


def gdk_pixbuf(path, size):
    """The file as GTK's icon theme loads it: from a stream, so that its type
    is told from its bytes alone, scaled to `size` by the loader."""
    stream = Gio.File.new_for_path(path).read(None)
    try:
        pixbuf = GdkPixbuf.Pixbuf.new_from_stream_at_scale(stream, size, size, True, None)
    finally:
        stream.close(None)
    if not pixbuf.get_has_alpha():
        pixbuf = pixbuf.add_alpha(False, 0, 0, 0)
    return Image.frombytes("RGBA", (pixbuf.get_width(), pixbuf.get_height()),
                           pixbuf.get_pixels(), "raw", "RGBA", pixbuf.get_rowstride())


def qt(path, size):
    """The file as Qt reads an icon file: its format told by the image reader,
    at `size`."""
    reader = QImageReader(path)
    reader.setScaledSize(QSize(size, size))
    image = reader.read()
    if image.isNull():
        raise RuntimeError(f"{reader.errorString()} (format {bytes(reader.format()).decode()!r})")
    image = image.convertToFormat(QImage.Format.Format_RGBA8888)
    return Image.frombytes("RGBA", (image.width(), image.height()),
                           image.constBits().asstring(image.sizeInBytes()), "raw", "RGBA",
                           image.bytesPerLine())


LOADERS = {"GdkPixbuf": gdk_pixbuf, "Qt": qt}


def expected(path, size):
    """What the file is at `size`: the drawing rendered at that size, or the
    PNG's own pixels scaled to it."""
    if path.endswith(".svg"):
        return svg_rendering(path, size).convert("RGBa")
    with Image.open(path) as image:
        return image.convert("RGBa").resize((size, size), Image.Resampling.BICUBIC)


def table(results, files):
    """The results as a table, a row per file and loader, a column per size."""
    width = max(len(name) for name in files) + len(max(LOADERS, key=len)) + 3
    lines = [f"{'file / loader':<{width}}" + "".join(f"{size:>5}" for size in DESKTOP_SIZES)]
    for name in files:
        for loader in LOADERS:
            cells = ("ok" if results[name, loader, size] is None else "FAIL"
                     for size in DESKTOP_SIZES)
            lines.append(f"{name + ' / ' + loader:<{width}}" + "".join(f"{c:>5}" for c in cells))
    return "\n".join(lines)


class InstalledIconsLoad(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.mkdtemp(prefix="vesk7-icons-")
        cls.addClassCleanup(shutil.rmtree, cls.prefix)
        subprocess.run(["cmake", "--install", os.path.dirname(VESK7), "--prefix", cls.prefix],
                       check=True, capture_output=True)

    def test_each_file_loads_at_each_size_through_each_loader(self):
        files = installed_icons(os.path.join(self.prefix, "share"))
        self.assertEqual(set(files), {"scalable .svg", *(f"{size}x{size} .png"
                                                          for size in HICOLOR_SIZES)})
        results = {}
        for name, path in files.items():
            for size in DESKTOP_SIZES:
                reference = expected(path, size)
                for loader, load in LOADERS.items():
                    try:
                        far = apart(load(path, size), reference)
                        results[name, loader, size] = (
                            None if far <= LOADER_TOLERANCE else f"{far:.1f} levels from the icon")
                    except Exception as error:  # the loader's refusal is the finding
                        results[name, loader, size] = str(error)
        print("\n" + table(results, files), flush=True)
        failures = [f"{name} through {loader} at {size}: {why}"
                    for (name, loader, size), why in results.items() if why]
        self.assertFalse(failures, "\n".join(failures))


if __name__ == "__main__":
    unittest.main()
