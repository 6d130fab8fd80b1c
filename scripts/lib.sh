# Shared by the build and test scripts: installs what a fresh Debian machine
# lacks, and knows the platform presets.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${JOBS:-$(nproc)}"

# apt packages each platform build needs.
LINUX_PACKAGES="cmake g++ make googletest libgtest-dev libgmock-dev libbenchmark-dev python3"
WINDOWS_PACKAGES="cmake make g++ python3 googletest g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64"
# macOS bundles: the linker and object tools (the compiler comes from npm,
# see toolchain/zig; node and npm are added only where npm is missing).
MACOS_PACKAGES="cmake make lld-14 llvm-14 python3 file"
# The fuzz target: clang with libFuzzer and the sanitizer runtimes.
FUZZ_PACKAGES="clang libclang-rt-14-dev"

need_packages() {
  local missing=()
  for p in "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get -o DPkg::Lock::Timeout=600 update -qq
    apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

build_preset() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$JOBS"
}
