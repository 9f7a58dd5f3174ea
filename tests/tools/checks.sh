# The checks of the shell test scripts, sourced by them (bash).
# `check NAME COMMAND...` runs the command and prints "ok   NAME", or
# "FAIL NAME" and what the command printed; `checks_done` prints the closing
# "N passed, N failed" and returns non-zero if any failed.
passed=0 failed=0
check() {
  local what=$1 output
  shift
  if output=$("$@" 2>&1); then
    passed=$((passed + 1))
    echo "ok   $what"
  else
    failed=$((failed + 1))
    echo "FAIL $what"
    [ -z "$output" ] || printf '%s\n' "$output"
  fi
}
checks_done() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
