# Sourced by the scripts that run a test inside private namespaces (tests/e2e/namespace-run.sh,
# tests/journal/journal-run.sh):
#   enter_private_namespaces WHAT UNSHARE_OPTION... -- COMMAND [ARGS...]
# A GoogleTest listing (--gtest_list_tests) needs no namespaces and runs at once. Outside them, the
# script runs itself again inside new ones (unshare with the options given, mount propagation private)
# and TUNDRA_IN_NAMESPACE=1; inside, the function returns. Where they cannot be made (a normal user),
# the command is not run and the script ends with 77, which CTest reports as skipped, saying why.
enter_private_namespaces() {
  local what=$1 options=()
  shift
  while [[ $1 != -- ]]; do
    options+=("$1")
    shift
  done
  shift
  if [[ $# -eq 0 ]]; then
    echo "usage: $0 COMMAND [ARGS...]" >&2
    exit 2
  fi
  for arg in "$@"; do
    [[ "$arg" == --gtest_list_tests ]] && exec "$@"
  done
  [[ "${TUNDRA_IN_NAMESPACE:-}" == 1 ]] && return 0
  if ! unshare "${options[@]}" --propagation private true 2>/dev/null; then
    echo "SKIPPED: $what need private namespaces, which only root may make here (unshare is not" \
      "permitted); run scripts/test as root to run them" >&2
    exit 77
  fi
  export TUNDRA_IN_NAMESPACE=1
  exec unshare "${options[@]}" --propagation private -- bash "$0" "$@"
}
