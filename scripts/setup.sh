#!/usr/bin/env bash
# Installs, from Debian's packages, what one of the commands needs, and nothing more. Safe to run
# again: it does nothing when all is already there. Works on Debian 12 and 13, as root or through sudo.
#   bash scripts/setup.sh native    build and run the Linux program (scripts/run.sh)
#   bash scripts/setup.sh windows   build Tiverlank.exe and run it under 32-bit Wine (run.sh --windows)
#   bash scripts/setup.sh package   build the release packages (scripts/package.sh)
#   bash scripts/setup.sh test      build everything and run every test (scripts/test.sh)
# native and windows add a virtual display and screenshot tools when there is no display.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/apt-sources.sh
source scripts/display.sh

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
# Through env: sudo would drop the variable.
apt_install() { $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@" >/dev/null; }
what=${1:-}

# Each group is what one task needs; the commands take the groups they use.
native=(g++ cmake ninja-build pkg-config libgtk-3-dev libgtk-layer-shell-dev adwaita-icon-theme)
# A display to run in where there is none (Xvfb and a window manager), and the screenshot of it.
headless=(xvfb openbox x11-utils xdotool imagemagick)
windows=(cmake ninja-build g++-mingw-w64-i686 wine wine32:i386 wine64 fonts-wine fonts-ipafont-gothic locales)
# dpkg-buildpackage asks for build-essential itself, whatever the package names.
packaging=(python3 build-essential dpkg-dev debhelper libgtest-dev lintian desktop-file-utils appstream imagemagick)
# The unit tests, their sanitizer build and benchmarks, the desktops the Linux program is tested
# on, and the Windows-side tests' own tools (the probe is a 64-bit program). Xorg's dummy driver is
# the bench's X server with a refresh rate to set.
testing=(python3 libxkbcommon-dev googletest libgtest-dev libbenchmark-dev clang libclang-rt-dev g++-mingw-w64-x86-64
         openbox xfwm4 metacity i3-wm fluxbox icewm dbus-daemon weston sway xwayland x11-xkb-utils x11-utils
         x11-xserver-utils xvfb xauth xdotool imagemagick git wmctrl grim wtype kwin-wayland phoc cage
         autopkgtest mmdebstrap uidmap xsettingsd libglib2.0-bin dconf-gsettings-backend gsettings-desktop-schemas
         xserver-xorg-core xserver-xorg-video-dummy)
# labwc, one more layer-shell compositor to test on, came with Debian 13.
[ "$(release_codename)" = bookworm ] || testing+=(labwc)

wanted=()
locales_wanted=()
wine32=false
case "$what" in
native) wanted=("${native[@]}"); has_display || wanted+=("${headless[@]}") ;;
windows) wanted=("${windows[@]}"); has_display || wanted+=("${headless[@]}"); locales_wanted=(ja_JP); wine32=true ;;
package) wanted=("${native[@]}" "${windows[@]}" "${packaging[@]}") ;;
test) wanted=("${native[@]}" "${windows[@]}" "${packaging[@]}" "${headless[@]}" "${testing[@]}")
      locales_wanted=(ja_JP he_IL); wine32=true ;;
*) echo "usage: setup.sh native|windows|package|test" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
# A package named twice in the groups is asked for once.
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | awk 'NF && !seen[$0]++')

if ((${#missing[@]})); then
  if [[ " ${missing[*]} " == *":i386 "* ]] && ! grep -qx i386 <<<"$(dpkg --print-foreign-architectures)"; then
    echo "setup: adding the i386 architecture to dpkg, for 32-bit Wine"
    $SUDO dpkg --add-architecture i386
  fi
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  apt_install "${missing[@]}"
fi

# Wine draws Japanese message boxes only under a Japanese UTF-8 locale; the Linux tests also run
# the program under a right-to-left one.
for name in "${locales_wanted[@]}"; do
  if ! grep -qi "^$name\.utf-\?8$" <<<"$(locale -a 2>/dev/null)"; then
    echo "setup: generating the $name.UTF-8 locale"
    $SUDO sed -i "s/^# *\($name.UTF-8 UTF-8\)/\1/" /etc/locale.gen
    grep -q "^$name.UTF-8 UTF-8" /etc/locale.gen || echo "$name.UTF-8 UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
    $SUDO locale-gen >/dev/null
  fi
done

# autopkgtest's unshare runner maps the tests' root onto subordinate ids of the user who runs them:
# only for the test command, and only where that user has none yet.
if [ "$what" = test ]; then
  user=$(id -un)
  for file in /etc/subuid /etc/subgid; do
    if ! grep -q "^$user:" "$file" 2>/dev/null; then
      # After every range given so far, so that no two users share an id.
      start=$(awk -F: 'BEGIN { end = 100000 } $2 + $3 > end { end = $2 + $3 } END { print end }' "$file" 2>/dev/null || echo 100000)
      echo "setup: giving $user the subordinate ids $start-$((start + 65535)) in $file, for autopkgtest's unshare runner"
      echo "$user:$start:65536" | $SUDO tee -a "$file" >/dev/null
    fi
  done
  # unshare before util-linux 2.39 (Debian 12's) maps the first range in these files, whoever owns
  # it: where that fails, the user's own range is moved to the top.
  if ! unshare --map-auto --map-root-user true 2>/dev/null; then
    for file in /etc/subuid /etc/subgid; do
      if [ "$(head -n 1 "$file" | cut -d: -f1)" != "$user" ]; then
        echo "setup: moving $user's subordinate ids to the top of $file: this release's unshare maps the first range there"
        lines=$({ grep "^$user:" "$file"; grep -v "^$user:" "$file"; })
        printf '%s\n' "$lines" | $SUDO tee "$file" >/dev/null
      fi
    done
  fi
fi

# 32-bit Wine on a kernel that runs no i386 code (some virtual machines): only for the commands
# that run Tiverlank.exe. Where i386 code runs, this does nothing.
if $wine32 && ! /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
  echo "setup: this kernel runs no i386 code; 32-bit Wine will run through qemu-user's i386 emulator"
  # qemu-user before 10 loses Wine's 32-bit processes after about 80 s. Debian 13's own is 10;
  # Debian 12 has 10 in its backports suite, which apt takes nothing from unless asked (-t).
  if ! qemu_user_is_new_enough installed; then
    target=()
    if ! qemu_user_is_new_enough candidate; then
      backports="$(release_codename)-backports"
      if ! grep -q "$backports" <<<"$(apt-cache policy qemu-user 2>/dev/null)"; then
        file=/etc/apt/sources.list.d/tiverlank-$backports.sources
        echo "setup: adding Debian's $backports suite to apt ($file), from the archive this machine uses"
        backports_source "$backports" | $SUDO tee "$file" >/dev/null
        $SUDO apt-get update -qq
      fi
      target=(-t "$backports")
    fi
    echo "setup: installing qemu-user ${target[*]:+from ${target[1]}}"
    apt_install "${target[@]}" qemu-user
    qemu_user_is_new_enough installed || { echo "setup: no qemu-user 10 or newer could be installed" >&2; exit 1; }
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
