"""The set-up scripts' helpers, on fixture files and on folders of the test's own."""
import os
import pathlib
import subprocess
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
FIXTURES = ROOT / "tests" / "fixtures"


def bash(script, *args, env=None):
    return subprocess.run(["bash", "-c", script, "bash", *args], cwd=ROOT, capture_output=True, text=True,
                          env=dict(os.environ, LC_ALL="C", **(env or {})))


class AptSources(unittest.TestCase):
    def test_a_source_switched_off_is_passed_over(self):
        found = bash('source scripts/apt-sources.sh; main_source bookworm', env={"APT_ETC": str(FIXTURES / "apt")})
        self.assertEqual(found.returncode, 0, found.stderr)
        self.assertEqual(found.stdout, "file:///srv/in-use\t/usr/share/keyrings/in-use.gpg\n")

    def test_enabled_is_read_as_apt_reads_it(self):
        # As apt 2.6 was seen to read each (apt-get indextargets on a source of each).
        source = "Types: deb\nURIs: file:///srv/maybe\nSuites: bookworm\nComponents: main\nEnabled: {}\n"
        cases = {"no": False, "No": False, "false": False, "FALSE": False, "off": False, "without": False,
                 "disable": False, "0": False, "00": False, "0x0": False,
                 "yes": True, "true": True, "1": True, "on": True, "enable": True, "2": True, "maybe": True}
        for value, used in cases.items():
            with self.subTest(value), tempfile.TemporaryDirectory() as etc:
                (pathlib.Path(etc) / "sources.list.d").mkdir()
                (pathlib.Path(etc) / "sources.list.d" / "maybe.sources").write_text(source.format(value))
                found = bash('source scripts/apt-sources.sh; main_source bookworm', env={"APT_ETC": etc})
                self.assertEqual(found.stdout, "file:///srv/maybe\t\n" if used else "")
                self.assertEqual(found.returncode, 0 if used else 1)

    def test_no_source_for_the_suite_is_a_failure(self):
        found = bash('source scripts/apt-sources.sh; main_source sid', env={"APT_ETC": str(FIXTURES / "apt")})
        self.assertNotEqual(found.returncode, 0)
        self.assertEqual(found.stdout, "")


@unittest.skipUnless(os.geteuid() == 0, "mounts need root")
class ChrootRoot(unittest.TestCase):
    """A root reached through a symlink and with a space in its path, a file system mounted inside
    it (a tmpfs of the test's own, standing for the machine's /dev): it is recognised, unmounted,
    and never removed across."""

    def setUp(self):
        self.top = pathlib.Path(tempfile.mkdtemp(prefix="chroot root "))
        self.addCleanup(self.clean)
        (self.top / "real folder").mkdir()
        (self.top / "link").symlink_to(self.top / "real folder")
        self.root = self.top / "real folder" / "debian-test"
        (self.root / "dev").mkdir(parents=True)
        subprocess.run(["mount", "-t", "tmpfs", "tmpfs", str(self.root / "dev")], check=True)
        self.kept = self.root / "dev" / "the machine's device"
        self.kept.write_text("kept")

    def clean(self):
        subprocess.run(["umount", str(self.root / "dev")], capture_output=True)
        subprocess.run(["rm", "-rf", "--one-file-system", str(self.top)], check=True)

    def helper(self, line):
        return bash(f'set -euo pipefail; source scripts/chroot-root.sh; root=$(resolved_root "$1" debian-test); {line}',
                    str(self.top / "link"))

    def test_the_root_is_resolved_and_its_mounts_found(self):
        found = self.helper('echo "$root"; mounts_under "$root"')
        self.assertEqual(found.stdout.splitlines(), [str(self.root), str(self.root / "dev")], found.stderr)

    def test_nothing_is_removed_while_mounted_and_all_once_left(self):
        refused = self.helper('remove_root "$root"')
        self.assertNotEqual(refused.returncode, 0)
        self.assertIn("still mounted", refused.stderr)
        self.assertEqual(self.kept.read_text(), "kept")
        left = self.helper('leave_root "$root"; remove_root "$root"')
        self.assertEqual(left.returncode, 0, left.stderr)
        self.assertFalse(self.root.exists())
        self.assertNotIn(str(self.root), pathlib.Path("/proc/self/mounts").read_text().replace("\\040", " "))


@unittest.skipUnless(os.geteuid() == 0, "mounts need root")
class RunInRoot(unittest.TestCase):
    """A command run in a root as the package's tests need it: it may make a user namespace (a
    chroot may not), it sees nothing of the machine's own /, and what it leaves running ends with
    it. The root holds the machine's /usr, read-only, and nothing else of it."""

    def setUp(self):
        self.top = pathlib.Path(tempfile.mkdtemp(prefix="run in root "))
        self.root = self.top / "debian-test"
        self.addCleanup(self.clean)
        for folder in ("proc", "sys", "dev", "usr", "tmp"):
            (self.root / folder).mkdir(parents=True)
        for link in ("bin", "sbin", "lib", "lib64"):
            if pathlib.Path("/" + link).is_symlink():
                (self.root / link).symlink_to(os.readlink("/" + link))

    def clean(self):
        bash('source scripts/chroot-root.sh; leave_root "$1"', str(self.root))
        subprocess.run(["rm", "-rf", "--one-file-system", str(self.top)], check=True)

    def test_the_command_may_make_a_user_namespace_sees_none_of_the_machine_and_leaves_nothing(self):
        if not pathlib.Path("/bin").is_symlink():
            self.skipTest("a machine whose /bin is not merged into /usr")
        stray = f"sleep 4242.{os.getpid()}"
        ran = bash('set -euo pipefail; source scripts/chroot-root.sh; bind_into "$1"; '
                   'mount --bind -o ro /usr "$1/usr"; run_in_root "$1" "$2"',
                   str(self.root), 'unshare --user --map-root-user true && echo "a user namespace"; '
                                   'ls -A /.machine | wc -l; echo "$HOME $LANG"; '
                                   f'setsid {stray} </dev/null >/dev/null 2>&1 & echo started')
        self.assertEqual(ran.stdout.splitlines(), ["a user namespace", "0", "/root ", "started"], ran.stderr)
        left = [p for p in pathlib.Path("/proc").glob("[0-9]*")
                if (p / "cmdline").exists() and (p / "cmdline").read_bytes().replace(b"\0", b" ").strip() ==
                stray.encode()]
        self.assertEqual(left, [], "a process the command started outlived it")
        self.assertNotIn(str(self.root / "tmp"), pathlib.Path("/proc/self/mounts").read_text())


if __name__ == "__main__":
    unittest.main()
