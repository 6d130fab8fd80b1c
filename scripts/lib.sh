# Shared by the build and test scripts: installs what a fresh Debian machine
# lacks, and knows the platform presets.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# At most this many compiles, and tests, at once.
JOBS="${JOBS:-$(nproc)}"
# The JUnit report of every check the test scripts run, one file a stage,
# which scripts/test sums (scripts/test_summary.py).
REPORTS="${QV_REPORTS:-$ROOT/build/reports}"

# apt packages each platform build needs.
LINUX_PACKAGES="cmake g++ make googletest libgtest-dev libgmock-dev libopencv-core-dev libopencv-imgproc-dev libpng-dev clang-format python3"
WINDOWS_PACKAGES="cmake make g++ python3 googletest g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64"
# macOS bundles: the linker and object tools (the compiler comes from npm,
# see toolchain/zig; node and npm are added only where npm is missing).
MACOS_PACKAGES="cmake make lld-14 llvm-14 python3 file"
# The fuzz target: clang with libFuzzer and the sanitizer runtimes.
FUZZ_PACKAGES="clang libclang-rt-14-dev"

# apt-get that waits, up to APT_LOCK_TIMEOUT seconds, for another process
# that holds apt's or dpkg's locks (an installer, an unattended upgrade)
# instead of giving up at once. DPkg::Lock::Timeout makes apt wait for the
# dpkg lock itself; the package lists' lock (apt-get update) and the download
# folder's have no such setting, so a run refused over a lock is retried.
APT_LOCK_TIMEOUT="${APT_LOCK_TIMEOUT:-1200}"
apt_get() {
  local start=$SECONDS said=0 out status
  while :; do
    out="$(apt-get -o DPkg::Lock::Timeout="$APT_LOCK_TIMEOUT" "$@" 2>&1)" && status=0 || status=$?
    if [ "$status" -eq 0 ] || [ $((SECONDS - start)) -ge "$APT_LOCK_TIMEOUT" ] ||
       ! grep -q -e "Could not get lock" -e "Unable to lock" <<<"$out"; then
      if [ "$status" -eq 0 ]; then
        [ -z "$out" ] || printf '%s\n' "$out"
      else
        printf '%s\n' "$out" >&2
      fi
      return "$status"
    fi
    if [ "$said" -eq 0 ]; then
      echo "apt-get $1: another process holds apt's lock; waiting (at most ${APT_LOCK_TIMEOUT}s)"
      said=1
    fi
    sleep 5
  done
}

need_packages() {
  local missing=()
  for p in "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt_get update -qq
    apt_get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

build_preset() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$JOBS"
}
