"""The committed raster forms of the icon are what its drawings render to."""
import os
import unittest

from PIL import Image

from icons import (HICOLOR_SIZES, SOURCE, TOLERANCE, WINDOWS_SIZES, distance, hicolor_png,
                   ico_images)

DATA = os.path.join(SOURCE, "data")


class CommittedIcons(unittest.TestCase):
    def test_hicolor_pngs_are_the_drawings_rendering(self):
        for size in HICOLOR_SIZES:
            with self.subTest(size=size), Image.open(hicolor_png(DATA, size)) as png:
                self.assertEqual(png.format, "PNG")
                self.assertLessEqual(distance(png, size), TOLERANCE)

    def test_windows_icon_is_the_drawings_rendering(self):
        with open(os.path.join(DATA, "windows", "vesk7.ico"), "rb") as ico:
            images = ico_images(ico.read())
        self.assertEqual(list(images), list(WINDOWS_SIZES))
        for size, image in images.items():
            with self.subTest(size=size):
                self.assertLessEqual(distance(image, size), TOLERANCE)

    def test_no_png_carries_a_time_or_text(self):
        for size in HICOLOR_SIZES:
            with self.subTest(size=size), open(hicolor_png(DATA, size), "rb") as png:
                self.assertEqual(chunk_types(png.read()) & {b"tIME", b"tEXt", b"zTXt", b"iTXt"},
                                 set())


def chunk_types(png):
    found, offset = set(), 8
    while offset < len(png):
        length = int.from_bytes(png[offset:offset + 4], "big")
        found.add(png[offset + 4:offset + 8])
        offset += 12 + length
    return found


if __name__ == "__main__":
    unittest.main()
