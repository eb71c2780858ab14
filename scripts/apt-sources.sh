# Sourced by the set-up scripts: what this machine's apt is set up with. No archive's address is
# written here; every address comes from the machine's own sources, so a machine behind its own
# mirror or proxy keeps using it.

release_codename() {
  (. /etc/os-release && echo "$VERSION_CODENAME")
}

# main_source [SUITE]: "URI<tab>SIGNED-BY" of the apt source that serves SUITE (by default the
# release's own) with its main component, from the deb822 files and the one-line lists alike; a
# source whose "Enabled:" apt reads as false (no, false, off, without, disable, 0, in any case)
# serves nothing. APT_ETC names another folder than /etc/apt.
main_source() {
  local suite=${1:-$(release_codename)}
  local etc=${APT_ETC:-/etc/apt}
  local files=() file
  for file in "$etc/sources.list" "$etc"/sources.list.d/*.list "$etc"/sources.list.d/*.sources; do
    [ -f "$file" ] && files+=("$file")
  done
  ((${#files[@]})) || return 1
  awk -v suite="$suite" '
    function has(list, word,   n, i, parts) {
      n = split(list, parts, /[ \t]+/)
      for (i = 1; i <= n; i++) if (parts[i] == word) return 1
      return 0
    }
    # As apt reads a boolean: a word for no, or a number that is 0 (decimal, octal or hex).
    function off(value) {
      return tolower(value) ~ /^(no|false|without|off|disable|0+|0x0+)$/
    }
    function flush() {
      if (!found && !off(enabled) && has(types, "deb") && has(suites, suite) && has(components, "main")) {
        split(uris, first, /[ \t]+/)
        printf "%s\t%s\n", first[1], signed; found = 1
      }
      types = uris = suites = components = signed = enabled = ""
    }
    FNR == 1 { flush(); deb822 = FILENAME ~ /\.sources$/ }
    /^[ \t]*#/ { next }
    deb822 && /^[ \t]*$/ { flush(); next }
    deb822 {
      key = tolower($1); sub(/:$/, "", key); value = $0; sub(/^[^:]*:[ \t]*/, "", value)
      if (key == "types") types = value
      else if (key == "uris") uris = value
      else if (key == "suites") suites = value
      else if (key == "components") components = value
      else if (key == "signed-by") signed = value
      else if (key == "enabled") enabled = value
      next
    }
    $1 == "deb" {
      # deb [options] URI SUITE COMPONENT...
      field = 2
      if ($2 ~ /^\[/) {
        for (; field <= NF; field++) {
          option = $field; gsub(/[\[\]]/, "", option)
          if (option ~ /^signed-by=/) { sub(/^signed-by=/, "", option); signed = option }
          if ($field ~ /\]$/) break
        }
        field++
      }
      uris = $field; suites = $(field + 1); components = ""; types = "deb"
      for (i = field + 2; i <= NF; i++) components = components " " $i
      flush()
    }
    END { flush() }
  ' "${files[@]}" | grep .
}

# backports_source SUITE: a deb822 source for SUITE from the archive that serves the release.
backports_source() {
  local source uri signed
  source=$(main_source) || { echo "setup: no apt source serves $(release_codename) main" >&2; return 1; }
  uri=${source%%$'\t'*}
  signed=${source#*$'\t'}
  printf 'Types: deb\nURIs: %s\nSuites: %s\nComponents: main\n' "$uri" "$1"
  [ -z "$signed" ] || printf 'Signed-By: %s\n' "$signed"
}

# qemu_user_is_new_enough installed|candidate: whether qemu-user, as installed or as apt would
# install it by default, is version 10 or newer (Wine's 32-bit processes survive under it).
qemu_user_is_new_enough() {
  local version
  if [ "$1" = installed ]; then
    version=$(dpkg-query -W -f '${Version}' qemu-user 2>/dev/null) || return 1
  else
    version=$(apt-cache policy qemu-user 2>/dev/null | sed -n 's/^ *Candidate: *//p')
  fi
  [ -n "$version" ] && [ "$version" != "(none)" ] && dpkg --compare-versions "$version" ge 1:10~
}
