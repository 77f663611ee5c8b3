#!/usr/bin/env bash
# Checks that a module exports the five entry points and no other name of its own code,
# and that none of its dynamic symbols is a GNU unique symbol (which would keep a library
# mapped after its last dlclose).
#   check-exports.sh <binary> [--library] [--no-services]
# With --library it also checks that the library does not need SDL; with --no-services,
# that it defines none of the framework's static services (a library reaches the
# program's).
set -euo pipefail
binary=$1
library=${2:-}
services=${3:-}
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

unique=$(readelf --dyn-syms -W "$binary" | awk '$5 == "UNIQUE" {print $8}')
if [[ -n "$unique" ]]; then
  echo "$binary has GNU unique symbols:" >&2
  echo "$unique" >&2
  exit 1
fi

if [[ "$library" == "--library" ]]; then
  if readelf -d "$binary" | grep NEEDED | grep -qi sdl; then
    echo "$binary needs SDL:" >&2
    readelf -d "$binary" | grep NEEDED >&2
    exit 1
  fi
fi
if [[ "$services" == "--no-services" ]]; then
  own=$(nm -C --defined-only "$binary" | grep -E 'cQNWinManager::GetInstance|cQNWinResourceManager::GetInstance|cQNPersistResourceManager::GetInstance|cQNSpriteManager::GetInstance|cQNFrameworkW95::|QNRunFramework|cQNDisplayW95::cQNDisplayW95|cQNSoundSystem::cQNSoundSystem|cQNFontManager::cQNFontManager' || true)
  if [[ -n "$own" ]]; then
    echo "$binary defines framework services of its own:" >&2
    echo "$own" >&2
    exit 1
  fi
fi
echo "$binary exports exactly the five entry points"
