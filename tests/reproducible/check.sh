#!/usr/bin/env bash
# Builds the packages of the checked-out commit twice, in two clones whose
# folders have different names, one after the other, and requires the same
# bytes: the .deb, the arm64 and armhf ones where their cross compilers are
# installed, and the Windows zip where MinGW is. The first clone builds only
# the program before it packages, the second only the demo, as the README's
# demo workflow does: either way the package holds all it installs (the
# manual page, the changelog). Where two builds differ, diffoscope (a Debian
# package) shows where.
set -euo pipefail
source_dir=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
command -v cpack >/dev/null || { echo "skipped: cpack is missing"; exit 0; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

build() {
  local clone=$1 target=$2
  git clone -q "$source_dir" "$clone"
  (cd "$clone" &&
    cmake --preset default -DQUILL_BUILD_TESTS=OFF >/dev/null &&
    cmake --build build --target "$target" >/dev/null &&
    (cd build && cpack -G DEB >/dev/null))
  for arch in arm64 armhf; do
    local compiler=aarch64-linux-gnu-g++
    [ "$arch" = armhf ] && compiler=arm-linux-gnueabi-g++
    command -v "$compiler" >/dev/null || continue
    (cd "$clone" &&
      cmake --preset "$arch" -DQUILL_BUILD_TESTS=OFF >/dev/null &&
      cmake --build "build-$arch" --target quillaborontesvarnique >/dev/null &&
      (cd "build-$arch" && cpack -G DEB >/dev/null))
  done
  if command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
    (cd "$clone" &&
      cmake --preset windows -DQUILL_BUILD_TESTS=OFF >/dev/null &&
      cmake --build build-windows --target quillaborontesvarnique >/dev/null &&
      (cd build-windows && cpack -G ZIP >/dev/null))
  fi
}

build "$work/one" quillaborontesvarnique
sleep 1  # a later second: no time of the build may reach the packages
build "$work/a-second-clone-with-a-longer-name" demo
status=0
for pattern in 'build/*.deb' 'build-arm64/*.deb' 'build-armhf/*.deb' 'build-windows/*.zip'; do
  # shellcheck disable=SC2086  # the pattern is meant to expand
  for first in $work/one/$pattern; do
    [ -e "$first" ] || { echo "no $pattern built: skipped"; continue; }
    second="$work/a-second-clone-with-a-longer-name/${first#"$work/one/"}"
    if cmp -s "$first" "$second"; then
      echo "reproducible: $(basename "$first") $(sha256sum < "$first" | cut -d' ' -f1)"
    else
      echo "NOT reproducible: $(basename "$first") (diffoscope $first $second)"
      status=1
    fi
  done
done
exit $status
