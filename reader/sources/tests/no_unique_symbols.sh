#!/bin/sh
# Fails when a module (*.so) in one of the given folders has a symbol of
# the GNU "unique" binding, which keeps the module loaded for the rest of
# the process; also when a folder holds no module at all (nothing checked).
status=0
for folder in "$@"; do
  found=0
  for module in "$folder"/*.so; do
    [ -f "$module" ] || continue
    found=1
    unique=$(readelf -sW "$module" | awk '$5 == "UNIQUE" { print $8 }')
    if [ -n "$unique" ]; then
      echo "$module has unique symbols:"
      echo "$unique" | sed 's/^/  /'
      status=1
    fi
  done
  if [ "$found" = 0 ]; then
    echo "no module in $folder"
    status=1
  fi
done
exit $status
