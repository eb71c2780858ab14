#!/usr/bin/env bash
# Installs everything Tiverlank's build, tests and run command need, from Debian's packages.
# Safe to run again: it does nothing when all is already there.
#   bash scripts/setup.sh           what building, running and packaging need
#   bash scripts/setup.sh --wine32  also makes 32-bit Wine start where the kernel runs no i386 code
set -euo pipefail
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo

native_pkgs=(python3 g++ cmake ninja-build pkg-config googletest libgtest-dev libbenchmark-dev clang libclang-rt-14-dev
             libgtk-3-dev adwaita-icon-theme openbox xfwm4 metacity i3-wm dbus-daemon weston xwayland x11-xkb-utils)
windows_pkgs=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine32:i386 wine64 xvfb xdotool x11-utils imagemagick
              fonts-ipafont-gothic fonts-wine locales)
package_pkgs=(dpkg-dev lintian desktop-file-utils appstream)

missing=()
for p in "${native_pkgs[@]}" "${windows_pkgs[@]}" "${package_pkgs[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done

if ((${#missing[@]})); then
  if ! grep -qx i386 <<<"$(dpkg --print-foreign-architectures)"; then
    $SUDO dpkg --add-architecture i386
  fi
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Japanese message boxes render only under a Japanese UTF-8 locale; the Linux tests also run
# the program under a right-to-left one.
for wanted in ja_JP he_IL; do
  if ! grep -qi "^$wanted\.utf-\?8$" <<<"$(locale -a 2>/dev/null)"; then
    $SUDO sed -i "s/^# *\($wanted.UTF-8 UTF-8\)/\1/" /etc/locale.gen
    grep -q "^$wanted.UTF-8 UTF-8" /etc/locale.gen || echo "$wanted.UTF-8 UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
    $SUDO locale-gen >/dev/null
  fi
done

# 32-bit Wine on a kernel that runs no i386 code (some virtual machines): only for the
# commands that run Tiverlank.exe (scripts/test.sh, scripts/run.sh --windows), which pass
# --wine32. Where i386 code runs, this does nothing.
if [ "${1:-}" = "--wine32" ] && ! /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
  echo "setup: this kernel runs no i386 code; 32-bit Wine will run through qemu-user's i386 emulator"
  # Debian 12's own qemu 7.2 loses Wine's 32-bit processes after about 80 s; 10.0 is in backports,
  # which apt takes nothing from unless asked (-t).
  # (grep reads a variable here: under pipefail, grep -q leaving a pipe early fails the pipe.)
  if ! grep -q bookworm-backports <<<"$(apt-cache policy qemu-user 2>/dev/null)"; then
    echo "setup: adding Debian's bookworm-backports suite to apt (/etc/apt/sources.list.d/tiverlank-bookworm-backports.sources)"
    $SUDO tee /etc/apt/sources.list.d/tiverlank-bookworm-backports.sources >/dev/null <<'SOURCES'
Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm-backports
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
    $SUDO apt-get update -qq
  fi
  if ! grep -q bpo <<<"$(dpkg-query -W -f '${Version}' qemu-user 2>/dev/null)"; then
    echo "setup: installing qemu-user from bookworm-backports"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends -t bookworm-backports \
      qemu-user >/dev/null
  fi
  binfmt=/proc/sys/fs/binfmt_misc
  if [ ! -e "$binfmt/register" ]; then
    echo "setup: mounting binfmt_misc at $binfmt"
    $SUDO mount -t binfmt_misc binfmt_misc "$binfmt"
  fi
  if [ ! -e "$binfmt/qemu-i386" ]; then
    # Machine-wide until the next reboot: i386 ELF programs run through the emulator.
    echo "setup: registering i386 ELF programs with binfmt_misc ($binfmt/qemu-i386, until reboot)"
    $SUDO tee "$binfmt/register" </usr/share/qemu/binfmt.d/qemu-i386.conf >/dev/null
  fi
  /lib/ld-linux.so.2 --version >/dev/null 2>&1 || { echo "setup: 32-bit Wine still cannot start" >&2; exit 1; }
fi
