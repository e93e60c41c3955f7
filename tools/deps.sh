#!/usr/bin/env bash
# Installs the Debian packages listed in tools/apt/*.txt that are not installed yet, and the
# interface's npm packages from its lock file. Usage: tools/deps.sh [list-name ...]
# (default: every list of tools/apt/; a name may also be one of tools/apt/optional/, such as
# "fuzz", which only the scripts that need it install). Runs apt-get as root, or through sudo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

lists=()
if [ $# -gt 0 ]; then
  for name in "$@"; do
    if [ -f "$root/tools/apt/$name.txt" ]; then
      lists+=("$root/tools/apt/$name.txt")
    else
      lists+=("$root/tools/apt/optional/$name.txt")
    fi
  done
else
  lists=("$root"/tools/apt/*.txt)
fi

wanted=$(cat "${lists[@]}" | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
missing=()
for pkg in $wanted; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$pkg")
done

# Node.js and npm for the interface's build, unless the machine already has them.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [ -f "$root/ui/package-lock.json" ] && command -v npm >/dev/null; then
  stamp="$root/ui/node_modules/.lyrnox-lock"
  if [ ! -f "$stamp" ] || ! cmp -s "$root/ui/package-lock.json" "$stamp"; then
    (cd "$root/ui" && npm ci --no-audit --no-fund)
    cp "$root/ui/package-lock.json" "$stamp"
  fi
fi
