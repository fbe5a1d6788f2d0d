# shellcheck shell=bash
# Shared by scripts/run.sh and scripts/test.sh; source it from the repository root.

# What a fresh Debian 12 machine needs to build, test and run Varnel.
VARNEL_PACKAGES=(
  build-essential cmake ninja-build qt6-base-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # varnel-cli: its command line and its JSON.
  libcli11-dev nlohmann-json3-dev
  xvfb xauth fonts-noto-cjk clang-format clang-tidy
  # The window tests run a second time as a German user (decimal comma).
  locales
  # The install tests: package build and the validators of a distribution.
  dpkg-dev file desktop-file-utils appstream lintian man-db groff-base
  # The fuzz targets: clang with libFuzzer and the sanitizer runtimes, and
  # llvm-symbolizer for readable stack traces.
  clang libclang-rt-14-dev llvm-14
)

varnel_missing_packages() {
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$'; then
      echo "$package"
    fi
  done
}

# Installs only what is missing, so a second run costs a few dpkg queries.
varnel_ensure_packages() {
  local -a missing
  mapfile -t missing < <(varnel_missing_packages "${VARNEL_PACKAGES[@]}")
  if [[ ${#missing[@]} -eq 0 ]]; then
    return 0
  fi
  local -a as_root=()
  if [[ $(id -u) -ne 0 ]]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "error: missing packages (${missing[*]}); run as root or install sudo" >&2
      return 1
    fi
    as_root=(sudo)
  fi
  echo "== installing: ${missing[*]}"
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update </dev/null
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}" </dev/null
}

# The locale of the comma run of the window tests (tests named comma.*).
# Without it (no root, no sudo) those tests make a numeric-only locale of
# their own or skip; so this only warns.
readonly VARNEL_COMMA_LOCALE=de_DE.UTF-8
varnel_has_locale() { # <name like de_DE.UTF-8>
  local wanted
  wanted=$(tr '[:upper:]' '[:lower:]' <<<"${1/UTF-8/utf8}")
  locale -a 2>/dev/null | tr '[:upper:]' '[:lower:]' | grep -qx "$wanted"
}
varnel_ensure_comma_locale() {
  if varnel_has_locale "$VARNEL_COMMA_LOCALE"; then
    return 0
  fi
  local -a as_root=()
  if [[ $(id -u) -ne 0 ]]; then
    if ! command -v sudo >/dev/null 2>&1 || ! sudo -n true 2>/dev/null; then
      echo "warning: the $VARNEL_COMMA_LOCALE locale is missing and cannot be made without root;" \
        "the comma.* tests fall back to a locale of their own or skip" >&2
      return 0
    fi
    as_root=(sudo -n)
  fi
  echo "== generating the $VARNEL_COMMA_LOCALE locale"
  if [[ -f /etc/locale.gen ]] && command -v locale-gen >/dev/null 2>&1; then
    local pattern=${VARNEL_COMMA_LOCALE//./[.]}
    "${as_root[@]}" sed -i -E "s/^# *(${pattern} UTF-8)\$/\1/" /etc/locale.gen
    grep -qx "$VARNEL_COMMA_LOCALE UTF-8" /etc/locale.gen ||
      echo "$VARNEL_COMMA_LOCALE UTF-8" | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null
    "${as_root[@]}" locale-gen >/dev/null || true
  fi
  if ! varnel_has_locale "$VARNEL_COMMA_LOCALE"; then
    "${as_root[@]}" localedef -i "${VARNEL_COMMA_LOCALE%%.*}" -f UTF-8 "$VARNEL_COMMA_LOCALE" || true
  fi
  if ! varnel_has_locale "$VARNEL_COMMA_LOCALE"; then
    echo "warning: could not generate $VARNEL_COMMA_LOCALE; the comma.* tests fall back or skip" >&2
  fi
  return 0
}

# varnel_configure <build dir> <cmake options...>: a Ninja build; a directory
# left over from another generator is started afresh instead of failing.
varnel_configure() {
  local dir=$1
  shift
  if [[ -f "$dir/CMakeCache.txt" ]] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$dir/CMakeCache.txt"; then
    echo "== $dir was made by another generator; starting it afresh"
    rm -rf "$dir"
  fi
  cmake -S . -B "$dir" -G Ninja "$@"
}

varnel_format_seconds() {
  local seconds=$1
  printf '%dm%02ds' $((seconds / 60)) $((seconds % 60))
}

# The C++ sources that the formatter owns: every tracked or new .cpp and .h
# under src, tests, tools, bench and fuzz.
varnel_cxx_sources() {
  git ls-files --cached --others --exclude-standard -- 'src/*.cpp' 'src/*.h' \
    'tests/*.cpp' 'tests/*.h' 'tools/*.cpp' 'tools/*.h' 'bench/*.cpp' 'bench/*.h' \
    'fuzz/*.cpp' 'fuzz/*.h'
}
