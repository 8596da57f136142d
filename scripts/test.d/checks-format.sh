#!/usr/bin/env bash
# The C++ of src and helpers stays in the style of .clang-format.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
"$root/scripts/check-format"
echo "format: src and helpers are clean"
