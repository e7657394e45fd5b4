"""The icon as its drawings render now, and how near another image comes to it."""
import atexit
import functools
import io
import os
import shutil
import subprocess
import tempfile

from PIL import Image, ImageChops, ImageStat

APP_ID = os.environ.get("VESK7_APP_ID", "")
SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
HICOLOR_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
WINDOWS_SIZES = (16, 20, 24, 32, 40, 48, 64, 256)
# The sizes desktops ask an icon theme for: panels and menus, app grids and
# search results at scale 1 and 2, switchers, software centres.
DESKTOP_SIZES = (16, 22, 24, 32, 48, 64, 96, 128, 192, 256, 512)
# Another version of the renderer may shade an edge pixel a little otherwise;
# a blank, a stock icon or another drawing is tens of levels away.
TOLERANCE = 4


@functools.lru_cache(maxsize=None)
def rendered():
    """A folder laid out as data/, filled by scripts/render-icons from the drawings now."""
    folder = tempfile.mkdtemp(prefix="vesk7-icons-")
    atexit.register(shutil.rmtree, folder)
    subprocess.run([os.path.join(SOURCE, "scripts", "render-icons"), folder], check=True)
    return folder


def svg_rendering(path, size):
    """An SVG file rendered at `size` by librsvg, as RGBA."""
    png = subprocess.run(["rsvg-convert", "--width", str(size), "--height", str(size), path],
                         capture_output=True, check=True).stdout
    with Image.open(io.BytesIO(png)) as image:
        return image.convert("RGBA")


def hicolor_png(data, size):
    """The PNG of this size in a folder laid out as data/ or as share/."""
    return os.path.join(data, "icons", "hicolor", f"{size}x{size}", "apps", APP_ID + ".png")


def installed_icons(share):
    """{"16x16 .png": path, ..., "scalable .svg": path}: the icon files
    installed in a share/ folder, each named by its theme folder and type."""
    hicolor = os.path.join(share, "icons", "hicolor")
    return {f"{folder} {os.path.splitext(name)[1]}": os.path.join(hicolor, folder, "apps", name)
            for folder in sorted(os.listdir(hicolor), key=_theme_order)
            for name in sorted(os.listdir(os.path.join(hicolor, folder, "apps")))}


def _theme_order(folder):
    return int(folder.split("x")[0]) if folder[0].isdigit() else 1 << 16


def rendering(size):
    """The drawings' rendering at a hicolor or a Windows size, as RGBA."""
    if size in HICOLOR_SIZES:
        return Image.open(hicolor_png(rendered(), size)).convert("RGBA")
    with open(os.path.join(rendered(), "windows", "vesk7.ico"), "rb") as ico:
        return ico_images(ico.read())[size]


def ico_images(data):
    """{size: RGBA image}, smallest first, of the images in an .ico file's bytes."""
    ico = Image.open(io.BytesIO(data)).ico
    return {width: ico.getimage((width, height)).convert("RGBA")
            for width, height in sorted(ico.sizes())}


def distance(image, size):
    """How far the image is from the rendering at `size` (see apart)."""
    return apart(image, rendering(size))


def apart(image, reference):
    """How far apart two images are: the largest root-mean-square difference
    of a channel, 0 to 255, with colours premultiplied so that the colour of
    a transparent pixel does not count."""
    if image.size != reference.size:
        return 255
    difference = ImageChops.difference(image.convert("RGBa"), reference.convert("RGBa"))
    return max(ImageStat.Stat(difference).rms)
