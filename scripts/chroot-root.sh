# Sourced by try-debian.sh: a Debian root in a folder of ours, entering it, and leaving it as the
# machine was.
# The kernel names mounts and processes' roots by resolved paths (/proc/self/mounts writes a space
# as \040), so every path here is resolved first: a root reached through a symlink, or with a
# space in its path, is still recognised, and nothing bound into it is ever removed.

# resolved_root FOLDER NAME: FOLDER's resolved path, then /NAME (FOLDER must exist).
resolved_root() {
  printf '%s/%s\n' "$(cd "$1" && pwd -P)" "$2"
}

# mounts_under ROOT: the mount points at or under ROOT, deepest first.
mounts_under() {
  awk -v root="$1" '
    function unescape(path,   out, code) {
      out = ""
      while (match(path, /\\[0-7][0-7][0-7]/)) {
        code = substr(path, RSTART + 1, 3)
        out = out substr(path, 1, RSTART - 1) sprintf("%c", (substr(code, 1, 1) * 64) + (substr(code, 2, 1) * 8) + substr(code, 3, 1))
        path = substr(path, RSTART + 4)
      }
      return out path
    }
    { mount = unescape($2) }
    mount == root || index(mount, root "/") == 1 { print mount }
  ' /proc/self/mounts | sort -r
}

# processes_in ROOT: the processes whose root is ROOT.
processes_in() {
  local pid
  for pid in /proc/[0-9]*; do
    [ "$(readlink "$pid/root" 2>/dev/null)" = "$1" ] && echo "${pid#/proc/}"
  done
  return 0
}

# leave_root ROOT: ends what runs inside ROOT, waits until it is gone, and unmounts what is
# mounted under it, deepest first.
leave_root() {
  local root=$1 pid mount
  for pid in $(processes_in "$root"); do kill -9 "$pid" 2>/dev/null || true; done
  for _ in $(seq 100); do
    [ -z "$(processes_in "$root")" ] && break
    sleep 0.1
  done
  [ -z "$(processes_in "$root")" ] || echo "processes still run inside $root: $(processes_in "$root" | tr '\n' ' ')" >&2
  mounts_under "$root" | while IFS= read -r mount; do umount "$mount" || umount -l "$mount"; done
}

# remove_root ROOT: removes ROOT, never across a mount: refused while anything is mounted under it.
remove_root() {
  local root=$1
  if [ -n "$(mounts_under "$root")" ]; then
    echo "not removing $root: still mounted there: $(mounts_under "$root" | tr '\n' ' ')" >&2
    return 1
  fi
  rm -rf --one-file-system "$root"
}

# bind_into ROOT: ROOT made a mount point of its own (as a machine's / is: autopkgtest's unshare
# runner and mmdebstrap make / private), the kernel's and the devices' file systems bound into it,
# and shared memory of its own (compositors make their buffers there, as any machine has); nothing
# mounted inside spreads back to the machine.
bind_into() {
  local root=$1 place
  mount --bind "$root" "$root"
  mount --make-rslave "$root"
  mount -t proc proc "$root/proc"
  for place in sys dev dev/pts; do
    mount --bind "/$place" "$root/$place"
    mount --make-rslave "$root/$place"
  done
  mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/dev/shm"
}

# run_in_root ROOT LINE: runs the bash command LINE in ROOT (bound in with bind_into) with an empty
# environment but for HOME, PATH and TERM, as a fresh root shell has. ROOT is entered by pivot_root
# in mount and pid namespaces of its own, not by chroot: the kernel refuses a user namespace to a
# chrooted process, and the package's tests (autopkgtest's unshare runner) make one. The machine's
# own / is unmounted inside; the proc file system there is the namespace's. Whatever LINE starts
# ends with it (the pid namespace goes with its first process), also when this shell is killed.
run_in_root() {
  local root=$1 line=$2
  mkdir -p "$root/.machine"
  unshare --mount --pid --fork --kill-child --propagation private --mount-proc="$root/proc" -- bash -c '
    cd "$1" && pivot_root . .machine && cd / && umount -l /.machine &&
      exec env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin TERM=dumb bash -c "$2"
  ' run_in_root "$root" "$line"
}
