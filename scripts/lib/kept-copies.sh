# Sourced by the build scripts. Keeps finished build products (the installed
# npm packages, the interface bundle) under a key of their inputs, so that a
# fresh clone on a machine that built before - which is how CI builds - copies
# them in a second instead of making them again. Like the compiler cache, it
# lives outside the clone.
kept_root=${VELMAR_KEPT_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/velmar}

# kept_restore KIND KEY DEST: copies the kept folder into DEST; false if none.
# The copies get the current time, so that builds depending on them see them
# as changed.
kept_restore() {
  local kept=$kept_root/$1/$2
  [ -d "$kept" ] || return 1
  rm -rf "$3"
  cp -R "$kept" "$3"
  touch "$kept"  # most recently used, so pruning keeps it
}

# kept_store KIND KEY SOURCE: keeps a copy of SOURCE under KEY; only a whole
# copy is ever renamed into place, and the newest three per kind stay.
kept_store() {
  local dir=$kept_root/$1 tmp
  mkdir -p "$dir"
  tmp=$(mktemp -d "$dir/.new.XXXXXX")
  # A copy another build kept meanwhile wins; this one is dropped.
  cp -a "$3" "$tmp/copy" && mv -T "$tmp/copy" "$dir/$2" 2>/dev/null || true
  rm -rf "$tmp"
  # shellcheck disable=SC2012 # names are hex keys
  ls -1t "$dir" | tail -n +4 | while read -r old; do rm -rf "${dir:?}/$old"; done
}

# Records of an earlier run that any later run may start from (how long each
# test took, for handing out the longest first) have no inputs to key them:
# the newest stands in.
# kept_restore_newest KIND DEST: false if none is kept.
kept_restore_newest() {
  local newest
  newest=$(ls -1t "$kept_root/$1" 2>/dev/null | head -1) || true
  [ -n "$newest" ] && kept_restore "$1" "$newest" "$2"
}
# kept_store_newest KIND SOURCE
kept_store_newest() { kept_store "$1" "$(date +%s%N)" "$2"; }
