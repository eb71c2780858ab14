"""Checks the release packages that scripts/package.sh wrote into dist/: the Windows zip's
contents, and the Debian source and binary packages' contents, metadata and lintian's verdict.
The installed package runs its own tests (debian/tests) under autopkgtest: scripts/autopkgtest.sh."""
import gzip
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
DIST = ROOT / "dist"

# The version is written once, in debian/changelog; everything else takes it from there.
VERSION = re.match(r"tiverlank \(([0-9.]+)\)", (ROOT / "debian" / "changelog").read_text()).group(1)
ZIP = DIST / f"Tiverlank-{VERSION}-win32.zip"
ARCH = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True).stdout.strip()
DEB = DIST / f"tiverlank_{VERSION}_{ARCH}.deb"
DBGSYM = DIST / f"tiverlank-dbgsym_{VERSION}_{ARCH}.deb"
DSC = DIST / f"tiverlank_{VERSION}.dsc"
CHANGES = ROOT / "build" / "package" / f"tiverlank_{VERSION}_{ARCH}.changes"


def run(*args, **kwargs):
    # The tools' words in English whatever the caller's locale: the checks read them.
    kwargs.setdefault("env", dict(os.environ, LC_ALL="C.UTF-8"))
    return subprocess.run(list(map(str, args)), capture_output=True, text=True, **kwargs)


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

    def test_lintian_pedantic_finds_no_error_or_warning_in_any_package(self):
        # AppStream 1.0 (Debian 13) asks the metadata for a homepage, which the project has none
        # to name: lintian's AppStream tag is let pass where that is all the validator finds.
        metainfo = ROOT / "packaging" / "debian" / "org.tiverlank.Tiverlank.metainfo.xml"
        validated = run("appstreamcli", "validate", "--no-net", metainfo)
        problems = {line.rsplit(": ", 1)[-1].split()[0] for line in validated.stdout.splitlines()
                    if line.startswith(("E: ", "W: "))}
        suppressed = ["--suppress-tags", "appstream-metadata-validation-failed"] if problems == {
            "url-homepage-missing"} else []
        result = run("lintian", "--pedantic", "--tag-display-limit", "0", *suppressed, CHANGES)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        complaints = [line for line in result.stdout.splitlines() if line.startswith(("E: ", "W: "))]
        self.assertEqual(complaints, [])
        checked = {line.split(":")[1].split()[0] for line in result.stdout.splitlines() if ":" in line}
        self.assertLessEqual(checked, {"tiverlank", "tiverlank-dbgsym"})

    def test_the_symbols_are_in_their_own_package(self):
        build_id = re.search(r"Build ID: ([0-9a-f]+)", run("readelf", "-n", self.tree / "usr/bin/tiverlank").stdout)
        self.assertTrue(build_id, "the program has a build id")
        with tempfile.TemporaryDirectory() as folder:
            subprocess.run(["dpkg-deb", "-x", str(DBGSYM), folder], check=True)
            debug = Path(folder) / "usr/lib/debug/.build-id" / build_id.group(1)[:2] / f"{build_id.group(1)[2:]}.debug"
            self.assertTrue(debug.is_file(), debug)
            self.assertIn(".debug_info", run("readelf", "-S", debug).stdout)
        self.assertNotIn(".debug_info", run("readelf", "-S", self.tree / "usr/bin/tiverlank").stdout, "stripped")

    def test_the_source_package_unpacks_to_this_tree(self):
        with tempfile.TemporaryDirectory() as folder:
            result = run("dpkg-source", "-x", DSC, Path(folder) / "tiverlank")
            self.assertEqual(result.returncode, 0, result.stderr)
            unpacked = Path(folder) / "tiverlank"
            for path in ("debian/control", "debian/rules", "debian/tests/control", "CMakeLists.txt",
                         "src/shell/Unit1.cpp"):
                self.assertEqual((unpacked / path).read_bytes(), (ROOT / path).read_bytes(), path)
            self.assertFalse((unpacked / "build").exists() or (unpacked / ".git").exists())

    def test_the_source_package_holds_only_what_git_tracks(self):
        # Whatever a test or a tool left in the working tree (compiled Python, a build) stays out,
        # so running the tests first never changes the package.
        tracked = {path for path in run("git", "ls-files", "-z", cwd=ROOT).stdout.split("\0")
                   if path and os.path.lexists(ROOT / path)}
        with tempfile.TemporaryDirectory() as folder:
            result = run("dpkg-source", "-x", DSC, Path(folder) / "tiverlank")
            self.assertEqual(result.returncode, 0, result.stderr)
            unpacked = Path(folder) / "tiverlank"
            held = {str(p.relative_to(unpacked)) for p in unpacked.rglob("*") if not p.is_dir() or p.is_symlink()}
        self.assertEqual(held - tracked, set(), "files git does not track")
        # dpkg-source leaves out version control's own files.
        self.assertEqual({p for p in tracked - held if not Path(p).name.startswith(".git")}, set(),
                         "tracked files left out")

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


class InstalledPackagesTest(unittest.TestCase):
    """debian/tests/shows-ticks-and-closes itself: it must fail, not hang, when the program stays open."""

    def test_a_program_that_stays_open_fails_after_the_deadline_with_the_captions_seen(self):
        with tempfile.TemporaryDirectory() as folder:
            program = Path(folder) / "tiverlank"
            shutil.copy(ROOT / "build" / "native" / "tiverlank", program)
            result = run("sh", ROOT / "debian" / "tests" / "shows-ticks-and-closes", timeout=120,
                         env=dict(os.environ, LC_ALL="C.UTF-8", TIVERLANK=f"{program} /noclose", TIVERLANK_DEADLINE="15"))
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("still open after 15 s", result.stdout)
        self.assertRegex(result.stdout, r"\d+ captions seen: \"\d+:\d\d \d\d\.\d\d\"")


if __name__ == "__main__":
    unittest.main()
