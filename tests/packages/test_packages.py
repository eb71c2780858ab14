"""Checks the release packages that scripts/package.sh wrote into dist/: the Windows zip's
contents, the Debian package's metadata and lintian's verdict, and the package installed,
run on a desktop until it closes itself, and removed again without a trace."""
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
DIST = ROOT / "dist"
sys.path.insert(0, str(ROOT / "tests" / "linux"))
from desktops import Desktop  # noqa: E402

# The version is written once, in CMakeLists.txt; everything else takes it from there.
VERSION = re.search(r"^project\(Tiverlank VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text(), re.M).group(1)
ZIP = DIST / f"Tiverlank-{VERSION}-win32.zip"
DEB = next(DIST.glob(f"tiverlank_{VERSION}*.deb"), DIST / "missing.deb")
# Written from nothing; the width is the start width the desktop's font gives, wider than Windows' 112.
FROM_NOTHING = rb"\[Visual\]\r\nPosX=400\r\nPosY=300\r\nWidth=(\d+)\r\n\r\n\[Customize\]\r\nNoBeep=0\r\nNoClose=0\r\n\r\n"


def run(*args, **kwargs):
    # The tools' words in English whatever the caller's locale: the checks read them.
    return subprocess.run(list(map(str, args)), capture_output=True, text=True,
                          env=dict(os.environ, LC_ALL="C.UTF-8"), **kwargs)


class WindowsZip(unittest.TestCase):
    def test_holds_the_program_its_guide_and_licence_and_no_settings(self):
        with zipfile.ZipFile(ZIP) as archive:
            self.assertEqual(archive.namelist(), ["Tiverlank.exe", "README.txt", "LICENSE.txt"])
            for name in ("README.txt", "LICENSE.txt"):
                text = archive.read(name)
                self.assertEqual(text.count(b"\n"), text.count(b"\r\n"), f"{name} has Windows line ends")
            guide = archive.read("README.txt").decode("utf-8")
            for words in ("/noclose", "Ctrl+H", "Tiverlank.ini", "PosX", "NoBeep", "NoClose", "tick counter"):
                self.assertIn(words, guide)
            with tempfile.TemporaryDirectory() as folder:
                exe = Path(archive.extract("Tiverlank.exe", folder))
                dump = run("i686-w64-mingw32-objdump", "-p", exe).stdout
        self.assertIn("file format pei-i386", dump)
        self.assertIn("(Windows GUI)", dump)

    def test_carries_the_very_exe_the_windows_tests_ran(self):
        # The end-to-end tests run build/win32/Tiverlank.exe; the zip must ship those bytes.
        with zipfile.ZipFile(ZIP) as archive:
            self.assertEqual(archive.read("Tiverlank.exe"), (ROOT / "build" / "win32" / "Tiverlank.exe").read_bytes())

    def test_guide_names_the_version(self):
        with zipfile.ZipFile(ZIP) as archive:
            self.assertEqual(archive.read("README.txt").decode("utf-8").splitlines()[0], f"Tiverlank {VERSION}")

    def test_checksums_match(self):
        self.assertEqual(run("sha256sum", "--check", "SHA256SUMS", cwd=DIST).returncode, 0)


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tree = Path(tempfile.mkdtemp(prefix="tiverlank-deb-"))
        subprocess.run(["dpkg-deb", "-x", str(DEB), str(cls.tree)], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tree)

    def test_lintian_reports_no_error(self):
        result = run("lintian", "--tag-display-limit", "0", DEB)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotIn("\nE: ", "\n" + result.stdout)

    def test_desktop_entry_and_metainfo_validate(self):
        entry = self.tree / "usr/share/applications/org.tiverlank.Tiverlank.desktop"
        result = run("desktop-file-validate", entry)
        self.assertEqual((result.returncode, result.stdout), (0, ""))
        self.assertIn("Exec=tiverlank /noclose", entry.read_text())
        validate = ["appstreamcli", "validate", "--no-net"]
        # AppStream 1.0 also asks for a home page, and the project has no web site to name; 0.16
        # knows no such check, and refuses to be told of one.
        if int(re.search(r"[0-9]+", run("appstreamcli", "--version").stdout).group()) >= 1:
            validate.append("--override=url-homepage-missing=info")
        result = run(*validate, self.tree / "usr/share/metainfo/org.tiverlank.Tiverlank.metainfo.xml")
        self.assertEqual(result.returncode, 0, result.stdout)

    def test_every_record_carries_the_one_version(self):
        self.assertEqual(run("dpkg-deb", "--field", DEB, "Version").stdout.strip(), VERSION)
        # The newest entry of each release history is this release.
        changelog = gzip.decompress((self.tree / "usr/share/doc/tiverlank/changelog.gz").read_bytes()).decode()
        self.assertTrue(changelog.startswith(f"tiverlank ({VERSION}) "), changelog.splitlines()[0])
        metainfo = (self.tree / "usr/share/metainfo/org.tiverlank.Tiverlank.metainfo.xml").read_text()
        self.assertEqual(re.findall(r'<release version="([^"]+)"', metainfo)[:1], [VERSION])
        manual = gzip.decompress((self.tree / "usr/share/man/man1/tiverlank.1.gz").read_bytes()).decode()
        self.assertIn(f'"Tiverlank {VERSION}"', manual.splitlines()[0])

    def test_holds_program_icons_manual_and_documents(self):
        for path in ("usr/bin/tiverlank", "usr/share/icons/hicolor/16x16/apps/tiverlank.png",
                     "usr/share/icons/hicolor/64x64/apps/tiverlank.png", "usr/share/man/man1/tiverlank.1.gz",
                     "usr/share/doc/tiverlank/copyright", "usr/share/doc/tiverlank/changelog.gz"):
            self.assertTrue((self.tree / path).is_file(), path)
        depends = run("dpkg-deb", "--field", DEB, "Depends").stdout
        self.assertIn("libgtk-3-0", depends)
        # The message boxes speak Japanese: without a Japanese font they show boxes of hex.
        recommends = run("dpkg-deb", "--field", DEB, "Recommends").stdout
        self.assertIn("fonts-japanese-gothic", recommends)


@unittest.skipUnless(os.geteuid() == 0, "installing a package takes root")
class Installed(unittest.TestCase):
    def test_runs_until_it_closes_itself_then_goes_without_a_trace(self):
        result = run("dpkg", "-i", DEB)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.addCleanup(run, "dpkg", "--purge", "tiverlank")
        files = [Path(line) for line in run("dpkg", "-L", "tiverlank").stdout.splitlines()]
        desktop = Desktop("openbox")
        try:
            started = time.monotonic()
            program = subprocess.run(["tiverlank"], env=desktop.env, stdin=subprocess.DEVNULL,
                                     capture_output=True, timeout=30)
            took = time.monotonic() - started
        finally:
            settings = (Path(desktop.env["XDG_CONFIG_HOME"]) / "tiverlank" / "tiverlank.ini").read_bytes()
            desktop.stop()
        self.assertEqual(program.returncode, 0, program.stderr)
        self.assertTrue(5.0 <= took <= 15.0, f"closed itself after {took:.1f} s")
        written = re.fullmatch(FROM_NOTHING, settings)
        self.assertTrue(written and int(written.group(1)) > 112, settings)
        self.assertFalse(Path("/usr/bin/tiverlank.ini").exists(), "nothing written beside the installed program")

        result = run("dpkg", "--purge", "tiverlank")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn("install ok installed", run("dpkg-query", "-W", "-f=${Status}", "tiverlank").stdout)
        left = [f for f in files if f.is_file() or f.is_symlink()]
        self.assertEqual(left, [], "every file of the package is gone")


if __name__ == "__main__":
    unittest.main()
