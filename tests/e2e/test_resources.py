"""The resources of both Windows executables, read back from the built files:
the icon, the application manifest and the version information."""
import os
import struct
import unittest
import xml.etree.ElementTree as ElementTree

import pefile

from harness import built_by
from icons import TOLERANCE, WINDOWS_SIZES, distance, ico_images

EXECUTABLES = {"win32": os.environ["VESK7_WIN32"], "win64": os.environ["VESK7_WIN64"]}
VERSION = os.environ["VESK7_VERSION"]
DESCRIPTION = os.environ["VESK7_DESCRIPTION"]

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
# The loader reads an executable's manifest only under this id.
CREATEPROCESS_MANIFEST_RESOURCE_ID = 1
SUPPORTED_OS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # Windows 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # Windows 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # Windows 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # Windows 10 and 11
}
NS = {"asm1": "urn:schemas-microsoft-com:asm.v1", "asm3": "urn:schemas-microsoft-com:asm.v3",
      "compat": "urn:schemas-microsoft-com:compatibility.v1",
      "ws2005": "http://schemas.microsoft.com/SMI/2005/WindowsSettings",
      "ws2016": "http://schemas.microsoft.com/SMI/2016/WindowsSettings"}


def resources(pe):
    """{type id: {name id: data}} of the resource directory, each in the
    directory's order."""
    found = {}
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for name in kind.directory.entries:
            for language in name.directory.entries:
                entry = language.data.struct
                found.setdefault(kind.id, {})[name.id] = pe.get_data(entry.OffsetToData,
                                                                     entry.Size)
    return found


def ico_from_group(group, icons):
    """The .ico file that an icon group and its RT_ICON images were made
    from: the same header, each entry's resource id replaced by the offset of
    its image in the file."""
    reserved, kind, count = struct.unpack_from("<HHH", group)
    entries, images = [], []
    offset = 6 + 16 * count
    for index in range(count):
        *fields, size, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * index)
        image = icons[icon_id]
        entries.append(struct.pack("<BBBBHHII", *fields, len(image), offset))
        images.append(image)
        offset += len(image)
    return struct.pack("<HHH", reserved, kind, count) + b"".join(entries) + b"".join(images)


def image_formats(ico):
    """{width: first four bytes of the image} of an .ico file."""
    count = struct.unpack_from("<H", ico, 4)[0]
    found = {}
    for index in range(count):
        width, _, _, _, _, _, _, offset = struct.unpack_from("<BBBBHHII", ico, 6 + 16 * index)
        found[width or 256] = ico[offset:offset + 4]
    return found


class Resources(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.executables = {arch: pefile.PE(built_by(arch, exe)) for arch, exe in EXECUTABLES.items()}

    def test_holds_just_a_manifest_and_the_version(self):
        for arch, pe in self.executables.items():
            with self.subTest(arch):
                found = resources(pe)
                self.assertEqual(set(found), {RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST})
                self.assertEqual(set(found[RT_MANIFEST]), {CREATEPROCESS_MANIFEST_RESOURCE_ID})

    def test_first_icon_group_is_the_drawings_rendering_at_each_size(self):
        for arch, pe in self.executables.items():
            with self.subTest(arch):
                found = resources(pe)
                group = next(iter(found[RT_GROUP_ICON].values()))
                ico = ico_from_group(group, found[RT_ICON])
                images = ico_images(ico)
                self.assertEqual(list(images), list(WINDOWS_SIZES))
                for size, image in images.items():
                    self.assertLessEqual(distance(image, size), TOLERANCE, f"{size} px")
                # Windows reads a 256-pixel image as PNG; smaller ones as bitmaps.
                self.assertEqual(image_formats(ico)[256], b"\x89PNG")

    def test_manifest(self):
        for arch, pe in self.executables.items():
            with self.subTest(arch):
                self.check_manifest(pe)

    def test_version_information(self):
        for arch, pe in self.executables.items():
            with self.subTest(arch):
                self.check_version_information(pe)

    def check_manifest(self, pe):
        manifest = ElementTree.fromstring(
            resources(pe)[RT_MANIFEST][CREATEPROCESS_MANIFEST_RESOURCE_ID])
        self.assertEqual(manifest.find("asm1:assemblyIdentity", NS).get("version"),
                         VERSION + ".0")
        controls = manifest.find("asm1:dependency/asm1:dependentAssembly/"
                                 "asm1:assemblyIdentity", NS)
        self.assertEqual((controls.get("name"), controls.get("version"),
                          controls.get("publicKeyToken")),
                         ("Microsoft.Windows.Common-Controls", "6.0.0.0", "6595b64144ccf1df"))
        level = manifest.find("asm3:trustInfo/asm3:security/asm3:requestedPrivileges/"
                              "asm3:requestedExecutionLevel", NS)
        self.assertEqual((level.get("level"), level.get("uiAccess")), ("asInvoker", "false"))
        self.assertEqual({os_.get("Id") for os_ in manifest.iterfind(
            "compat:compatibility/compat:application/compat:supportedOS", NS)}, SUPPORTED_OS)
        settings = manifest.find("asm3:application/asm3:windowsSettings", NS)
        self.assertEqual(settings.find("ws2016:dpiAwareness", NS).text, "PerMonitorV2")
        self.assertEqual(settings.find("ws2005:dpiAware", NS).text, "true/pm")

    def check_version_information(self, pe):
        major, minor, patch = (int(part) for part in VERSION.split("."))
        fixed = pe.VS_FIXEDFILEINFO[0]
        for most, least in ((fixed.FileVersionMS, fixed.FileVersionLS),
                            (fixed.ProductVersionMS, fixed.ProductVersionLS)):
            self.assertEqual((most >> 16, most & 0xffff, least >> 16), (major, minor, patch))
        self.assertEqual(fixed.FileType, 1, "VFT_APP")
        infos = {info.Key: info for info in pe.FileInfo[0]}
        tables = infos[b"StringFileInfo"].StringTable
        self.assertEqual([table.LangID for table in tables], [b"040904B0"])
        self.assertEqual(tables[0].entries, {
            b"FileDescription": DESCRIPTION.encode(),
            b"FileVersion": VERSION.encode(),
            b"InternalName": b"vesk7",
            b"OriginalFilename": b"vesk7.exe",
            b"ProductName": b"vesk7",
            b"ProductVersion": VERSION.encode(),
        })
        # The language and code page the string table is said to be in.
        self.assertEqual(infos[b"VarFileInfo"].Var[0].entry, {b"Translation": "0x0409 0x04b0"})


if __name__ == "__main__":
    unittest.main()
