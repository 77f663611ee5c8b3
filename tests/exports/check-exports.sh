#!/usr/bin/env bash
# Checks that a module exports the five entry points and no other name of its own code.
set -euo pipefail
binary=$1
expected="QNDllAppRegister QNDllCanUnloadNow QNDllEnumClassObjects QNDllGetClassObject QNDllInitializeCOM"

# Linker-made markers, C-library data that a program may copy-relocate and the
# sanitizers' runtime hooks are not ours.
not_ours='^(__asan_.*|__ubsan_.*|__lsan_.*|__sanitizer_.*|_edata|_end|__bss_start|_init|_fini|_IO_stdin_used|__data_start|data_start|environ|__environ|_environ|stdin|stdout|stderr|__progname|__progname_full|program_invocation_name|program_invocation_short_name|optarg|optind|opterr|optopt|__dso_handle)(@.*)?$'

names=$(nm -D --defined-only "$binary" | awk '{print $3}' | grep -Ev "$not_ours" | sort | tr '\n' ' ' | sed 's/ $//')
if [[ "$names" != "$expected" ]]; then
  echo "$binary exports: $names" >&2
  echo "expected exactly: $expected" >&2
  exit 1
fi
echo "$binary exports exactly the five entry points"
