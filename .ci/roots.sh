# Fresh Debian 12 roots for CI, sourced by .ci/run and .ci/package-check: one minimal root made with
# debootstrap from the archive the machine's own apt uses, copied for each use so that every check
# starts from a system where nothing of the project is installed. The host's packages decide nothing.

roots_fail() { echo "CI FAILED: $*" >&2; exit 1; }

# debootstrap is the one tool CI itself needs on the host.
roots_host_tools() {
  [ "$(id -u)" -eq 0 ] || roots_fail "run as root (debootstrap, chroot, mount)"
  command -v debootstrap >/dev/null && return 0
  apt-get update -q >/dev/null
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap >/dev/null
}

# The Debian 12 suites the machine's apt reads, as "URI SUITE COMPONENT" lines.
roots_archive() {
  apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Identifier: Packages' |
    awk '$2 ~ /^bookworm(-updates|-security)?$/' | sort -u
}

ROOTS_MOUNTED=()
# Every root made here is unmounted and removed at exit, whatever stopped the script: nothing that
# fails on the way (a process already gone, a busy mount) may end the cleanup early.
roots_cleanup() {
  set +e
  local r
  for r in "${ROOTS_MOUNTED[@]}"; do
    [ -d "$r" ] || continue
    # Anything still running inside (a fixture server, an Xvfb) goes first.
    for p in /proc/[0-9]*; do
      [ "$(readlink "$p/root" 2>/dev/null)" = "$r" ] && kill -9 "${p#/proc/}" 2>/dev/null
    done
    for m in proc sys dev; do
      mountpoint -q "$r/$m" && { umount -R "$r/$m" 2>/dev/null || umount -lR "$r/$m"; }
    done
    rm -rf --one-file-system "$r"
  done
}

# roots_base DIR LOG: a minimal Debian 12 with apt pointed at the machine's archive.
roots_base() {
  local dir=$1 log=$2 archive mirror
  archive=$(roots_archive)
  mirror=$(awk '$2 == "bookworm" { print $1; exit }' <<<"$archive")
  [ -n "$mirror" ] || roots_fail "no bookworm archive in apt's sources"
  ROOTS_MOUNTED+=("$dir")
  debootstrap --variant=minbase bookworm "$dir" "$mirror" >>"$log" 2>&1 ||
    { tail -20 "$log" >&2; roots_fail "debootstrap from $mirror"; }
  awk '{ print "deb " $1 " " $2 " " $3 }' <<<"$archive" >"$dir/etc/apt/sources.list"
  # What any installed system has: name resolution for localhost (the fixture host) and the network.
  cp /etc/hosts /etc/resolv.conf "$dir/etc/"
  rm -rf "$dir/var/cache/apt/archives/"*.deb
}

# roots_new BASE DIR: a copy of the base with /proc, /sys and /dev, as a booted system has them.
roots_new() {
  local base=$1 dir=$2
  ROOTS_MOUNTED+=("$dir")
  cp -a "$base" "$dir"
  mount -t proc proc "$dir/proc"
  mount --rbind /sys "$dir/sys" && mount --make-rslave "$dir/sys"
  mount --rbind /dev "$dir/dev" && mount --make-rslave "$dir/dev"
}

# roots_in DIR COMMAND: a login-like shell as root inside DIR, with none of the host's environment
# but the CI settings the project reads.
roots_in() {
  local dir=$1; shift
  chroot "$dir" env -i HOME=/root USER=root LOGNAME=root LANG=C.UTF-8 TERM=dumb CI=true \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    ${VELMORIX_JOBS:+VELMORIX_JOBS=$VELMORIX_JOBS} \
    ${VELMORIX_FUZZ_SECONDS:+VELMORIX_FUZZ_SECONDS=$VELMORIX_FUZZ_SECONDS} \
    bash -c "$*"
}

# roots_as DIR USER COMMAND: the same as an ordinary user, from its home folder.
roots_as() {
  local dir=$1 user=$2 ids; shift 2
  ids=$(awk -F: -v u="$user" '$1 == u { print $3 ":" $4 }' "$dir/etc/passwd")
  chroot --userspec="$ids" "$dir" env -i HOME="/home/$user" USER="$user" LOGNAME="$user" \
    LANG=C.UTF-8 TERM=dumb CI=true PATH=/usr/local/bin:/usr/bin:/bin \
    ${VELMORIX_JOBS:+VELMORIX_JOBS=$VELMORIX_JOBS} \
    bash -c "cd && $*"
}
