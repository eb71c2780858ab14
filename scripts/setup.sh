#!/usr/bin/env bash
# Installs everything Tiverlank's build, tests and run command need, from Debian's packages.
# Safe to run again: it does nothing when all is already there.
set -euo pipefail

native_pkgs=(python3 g++ cmake ninja-build pkg-config googletest libgtest-dev libbenchmark-dev clang libclang-rt-14-dev
             libgtk-3-dev adwaita-icon-theme openbox xfwm4 dbus-daemon weston xwayland x11-xkb-utils)
windows_pkgs=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine32:i386 wine64 xvfb xdotool x11-utils imagemagick
              fonts-ipafont-gothic fonts-wine locales)
package_pkgs=(dpkg-dev lintian desktop-file-utils appstream)

missing=()
for p in "${native_pkgs[@]}" "${windows_pkgs[@]}" "${package_pkgs[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done

if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Japanese message boxes render only under a Japanese UTF-8 locale.
if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
fi
