#!/usr/bin/env bash
# Fails when an include points up the layers, or when add-in code includes a system header.
# Layers from the bottom: platform, BTL, framework, then record_objects, measurements and
# resources, then import_dialog, then instrument. host/ and simulator/ are programs beside the
# add-in: they include the platform and, of the add-in, only the link record, its version and the
# download cache's names (which qmhost's start looks at for symbolic links).
# Usage: scripts/check-layers.sh [source root]
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

declare -A rank=([platform]=0 [BTL]=1 [framework]=2 [record_objects]=3 [measurements]=3 [resources]=3
                 [import_dialog]=4 [instrument]=5)
addin_folders=(BTL framework record_objects measurements resources import_dialog instrument)
status=0

complain() {
  echo "$1: $2" >&2
  status=1
}

# Each quoted include of a folder's sources as "file<TAB>included path".
includes() {
  [ -d "$1" ] || return 0
  grep -rHE --include='*.h' --include='*.cpp' --include='*.c' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$1" |
    sed -E 's/^([^:]*):[^"]*"([^"]*)".*/\1\t\2/'
}

for folder in "${!rank[@]}"; do
  while IFS=$'\t' read -r file target; do
    top=${target%%/*}
    [ -n "${rank[$top]+set}" ] || continue
    if ((rank[$top] > rank[$folder])); then
      complain "$file" "includes \"$target\", a layer above $folder/"
    fi
  done < <(includes "$folder")
done

for folder in host simulator; do
  while IFS=$'\t' read -r file target; do
    top=${target%%/*}
    case "$target" in
      platform/* | "$folder"/* | framework/AW_AddInLink.h | resources/KS6_Version.h | instrument/KS6_CacheNames.h) ;;
      *) [ -n "${rank[$top]+set}" ] && complain "$file" "includes \"$target\": $folder/ sees the add-in only through its link record, its version and the cache's names" ;;
    esac
  done < <(includes "$folder")
done

# Outside platform/ the add-in includes only standard C++ headers (no ".h", no folder).
for folder in "${addin_folders[@]}"; do
  [ -d "$folder" ] || continue
  while IFS= read -r hit; do
    complain "${hit%%:*}" "includes a system header: ${hit#*:}"
  done < <(grep -rHE --include='*.h' --include='*.cpp' --include='*.c' \
             '^[[:space:]]*#[[:space:]]*include[[:space:]]*<[^>]*[./][^>]*>' "$folder" | sed -E 's/^([^:]*):/\1:/')
done

exit $status
