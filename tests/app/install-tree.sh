#!/usr/bin/env bash
# `cmake --install` of the build gives the tree the application runs from.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

for file in bin/tundra-music libexec/tundra-music/shairport-sync libexec/tundra-music/music-app-bridge; do
  [[ -x "$prefix/$file" ]] || { echo "not installed or not executable: $file"; exit 1; }
done
for file in share/applications/tundra-music.desktop share/icons/hicolor/scalable/apps/tundra-music.svg; do
  [[ -s "$prefix/$file" ]] || { echo "not installed: $file"; exit 1; }
done
desktop-file-validate "$prefix/share/applications/tundra-music.desktop"
grep -qx 'Icon=tundra-music' "$prefix/share/applications/tundra-music.desktop"
# The language tables travel inside the program.
if find "$prefix" -name '*.json' | grep -q .; then echo "language tables installed as files"; exit 1; fi
echo "install tree complete: $(cd "$prefix" && find . -type f | sort | tr '\n' ' ')"
