#!/usr/bin/env bash
# Tries the README's commands on a fresh Debian of another (or the same) release, on this machine:
# makes a minimal root of that release with debootstrap, from the archive this machine's apt
# uses, clones this checkout's HEAD into it, and runs the commands there with no LANG, as a fresh
# root shell, ssh or cron has (entered by pivot_root in namespaces of its own, where the package's
# tests can make the user namespace they need, which a chroot is refused). The run command runs as an ordinary user who
# installs through sudo; the test and package commands run as root.
#   bash scripts/try-debian.sh [RELEASE [COMMAND...]]
#     RELEASE  trixie (Debian 13, the default) or bookworm (Debian 12)
#     COMMAND  run, run-windows, test or package; by default run, test and package; or
#              source-package: this machine's dist/ source package (scripts/package.sh), unchanged,
#              built there with Debian's tools, its package installed and its tests run
# Needs root. The root is made anew at build/debian-RELEASE; what the commands print goes to
# build/debian-RELEASE.log, and a summary (times, package counts, test totals) to the terminal.
# It mounts proc, sys, dev and dev/pts into the root (as slaves: nothing mounted inside reaches the
# machine); each command's processes end with it, and when it finishes it unmounts them.
# The root is removed before the next try, never while anything is mounted under it.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/apt-sources.sh
source scripts/chroot-root.sh

release=${1:-trixie}
shift || true
commands=("$@")
((${#commands[@]})) || commands=(run test package)
for command in "${commands[@]}"; do
  case "$command" in run | run-windows | test | package | source-package) ;;
  *) echo "unknown command: $command" >&2; exit 2 ;; esac
done
[ "$(id -u)" -eq 0 ] || exec sudo bash "$0" "$release" "${commands[@]}"

mkdir -p build
root=$(resolved_root build "debian-$release")
log="$root.log"
user=tester
trap 'leave_root "$root"' EXIT

command -v debootstrap >/dev/null || {
  echo "== installing debootstrap"
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
}
source=$(main_source) || { echo "no apt source on this machine serves $(release_codename) main" >&2; exit 1; }
archive=${source%%$'\t'*}
security=$(main_source "$(release_codename)-security") || true
security=${security%%$'\t'*}

leave_root "$root"
remove_root "$root"
echo "== a minimal Debian $release root at $root, from $archive"
debootstrap --variant=minbase --include=git,ca-certificates,sudo "$release" "$root" "$archive" >"$log" 2>&1 ||
  { tail -n 20 "$log"; exit 1; }
rm -f "$root/etc/apt/sources.list"
{
  printf 'Types: deb\nURIs: %s\nSuites: %s %s-updates\nComponents: main\n' "$archive" "$release" "$release"
  [ -z "$security" ] || printf '\nTypes: deb\nURIs: %s\nSuites: %s-security\nComponents: main\n' "$security" "$release"
} >"$root/etc/apt/sources.list.d/debian.sources"
cp /etc/resolv.conf "$root/etc/resolv.conf"
# The machine's own name, as a fresh install knows it (sudo looks it up).
printf '127.0.0.1 localhost\n127.0.1.1 %s\n' "$(hostname)" >"$root/etc/hosts"
chroot "$root" useradd --create-home --shell /bin/bash "$user"
echo "$user ALL=(ALL) NOPASSWD: ALL" >"$root/etc/sudoers.d/$user"
git clone -q . "$root/root/tiverlank"
if [[ " ${commands[*]} " == *" source-package "* ]]; then
  version=$(dpkg-parsechangelog -S Version)
  mkdir -p "$root/root/source-package"
  cp "dist/tiverlank_$version.dsc" "dist/tiverlank_$version.tar.xz" "$root/root/source-package/" ||
    { echo "no source package in dist/: run scripts/package.sh first" >&2; exit 1; }
fi
git clone -q . "$root/home/$user/tiverlank"
chroot "$root" chown -R "$user:$user" "/home/$user/tiverlank"

bind_into "$root"

inside() { run_in_root "$root" "$1"; }
packages() { inside "dpkg-query -W -f '\${db:Status-Abbrev}\n' | grep -c '^ii'"; }

summary=()
status=0
for command in "${commands[@]}"; do
  case "$command" in
  run) line="sudo -u $user -H bash -c 'cd ~/tiverlank && bash scripts/run.sh'" ;;
  run-windows) line="sudo -u $user -H bash -c 'cd ~/tiverlank && bash scripts/run.sh --windows'" ;;
  source-package)
    line="export DEBIAN_FRONTEND=noninteractive && apt-get update -qq && apt-get install -y -qq --no-install-recommends dpkg-dev >/dev/null &&
      cd /root/source-package && dpkg-source -x tiverlank_*.dsc tree && cd tree && apt-get build-dep -y -qq ./ >/dev/null &&
      dpkg-buildpackage -us -uc -b && apt-get install -y -qq ../tiverlank_*.deb >/dev/null && tiverlank --version &&
      apt-get install -y -qq --no-install-recommends xvfb xauth openbox x11-utils >/dev/null && debian/tests/shows-ticks-and-closes" ;;
  *) line="cd /root/tiverlank && bash scripts/$command.sh" ;;
  esac
  before=$(packages)
  echo "== $command: $line"
  echo "== $command: $line" >>"$log"
  start=$(date +%s)
  if inside "$line" >>"$log" 2>&1; then result=passed; else result=FAILED; status=1; fi
  seconds=$(($(date +%s) - start))
  summary+=("$command: $result in ${seconds} s; packages $before -> $(packages)")
  echo "${summary[-1]}"
done

echo
i386="runs natively"
[ -e /proc/sys/fs/binfmt_misc/qemu-i386 ] && i386="runs through qemu-user (binfmt_misc)"
echo "Debian $release ($(cat "$root/etc/debian_version")); i386 code $i386 here;" \
  "foreign architectures in the root: $(inside 'dpkg --print-foreign-architectures' | tr '\n' ' ')"
printf '%s\n' "${summary[@]}"
echo "test totals:"
grep -E '^(100% tests passed|[0-9]+% tests passed|Ran [0-9]+ tests|OK|FAILED)|tests failed out of|The following tests FAILED|^\s+[0-9]+ - ' "$log" || true
echo "full output: $log"
exit "$status"
