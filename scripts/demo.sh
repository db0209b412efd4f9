#!/usr/bin/env bash
# Installs what is missing, builds, starts the instrument simulator with the sample store on a
# pseudo-terminal, and runs the add-in's import from its menu in the host stand-in.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKS6_TESTS=OFF
cmake --build build/release

# A fresh data folder, so that the run starts as on a new installation; made here, so that it is the
# running account's own (root's too, in a checkout of another account's).
home=build/demo-home
rm -rf "$home"
mkdir -p "$home"
out=$(mktemp)
build/release/ks6sim examples/sample_store.json >"$out" &
sim=$!
trap 'kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null; rm -f "$out"' EXIT
# ks6sim prints the device of its pseudo-terminal on its first line.
for _ in $(seq 50); do [ -s "$out" ] && break; sleep 0.1; done
device=$(head -n 1 "$out")
[ -n "$device" ] || { echo "demo: ks6sim did not start" >&2; exit 1; }
echo "demo: simulated instrument on $device (COM3), data folder $home"

# qmhost runs under a German locale, as the add-in's users run it: its dialogs label their
# buttons in German ("Ja", "Nein", "Abbrechen") and numbers and dates take the German formats.
# (Empty LC_ variables count as unset.)
german=(env LANG=de_DE.UTF-8 LC_ALL= LC_MESSAGES= LC_NUMERIC= LC_TIME=)

# The user's answers, a line per dialog or action: Enter takes the default button (the
# first-use window, the connection hint); in the marker filter "3" ticks every marker ("Alles
# auswählen"), typed twice: marker 3 has that number too, so the first "3" only gets a hint. Enter
# goes on. In the data-import form "1 2 r" right-clicks tree item 2 (the installation), "4 3" picks
# "Verteiler" in the type list that opens (control 4), Enter presses "Weiter": the form asks about
# the structure nodes still without a type; "2" (Nein) goes back to the form, which now marks them,
# and Enter, Enter confirm. Then Enter answers "Ja" to an existing facility (qmhost has none on the
# first run, so the add-in asks for a customer), OK on that hint, the first of qmhost's customers,
# and OK on the summary. The end of the input would cancel whatever dialog is open.
printf '\n\n3\n3\n\n1 2 r\n4 3\n\n2\n\n\n\n\n\n\n' |
  "${german[@]}" timeout 300 build/release/qmhost --home "$home" --port "COM3=$device" import

# The installation-tester module's import (kind 0): "3" twice ticks every marker again; in the
# data-import form "1 2" excludes the installation with everything below it and "1 3" takes its
# first distribution board back in; Enter hands the values of that board to the module. qmhost says how many results and field
# definitions the module received; each of them is among its developer lines in its log
# (--verbose would show them on the terminal too).
printf '\n\n3\n3\n\n1 2\n1 3\n\n' |
  "${german[@]}" timeout 300 build/release/qmhost --home "$home" --port "COM3=$device" module-import --kind 0
echo "demo: each entry the module received is a line \"module: ...\" in $home/Log/qmhost.log"

cache="$home/UserData/Temp/KESTA_6XX-VELTRONA"
echo "demo: download cache in $cache"
for file in "$cache"/*_data; do
  # The record count follows the line of tildes that closes the file's head.
  echo "demo:   $(basename "$file"): $(sed -n '/^~~~/{n;p;q}' "$file" | tr -d '\r') records"
done

# What the menu import stored: the test report, its instruments and its result rows, as the
# sqlite3 shell shows them (the host keeps dates as days since 30 December 1899). -init /dev/null:
# no ~/.sqliterc is looked for, so an account without a home folder sees the rows alone.
db="$home/Database/qmhost.db"
echo "demo: the test report in $db"
sqlite3 -init /dev/null -header -column "$db" "SELECT K_ID, F_NO, F_TASK_KIND, F_TESTER_NAME FROM EI_TEST_REPORT"
echo "demo: the instruments it names, with their last calibration"
sqlite3 -init /dev/null -header -column "$db" "SELECT y.F_MANUFACTURER, y.F_TYPE, e.F_SERIAL_NO,
  date(e.F_LAST_CALIBRATION + 2415018.5) AS F_LAST_CALIBRATION
  FROM TEST_EQUIPMENT e JOIN TEST_EQUIPMENT_TYPE y ON e.K_TYPE_ID = y.K_ID ORDER BY e.K_ID"
echo "demo: its result rows (a value's decimal separator is that of the importing session's locale: \"<0,12\" here)"
sqlite3 -init /dev/null -header -column "$db" "SELECT F_GROUPING_NO AS test, F_ITEM_NO AS item,
  replace(F_TREE_PART_NO, char(10), ' ') AS part, F_DSGN, F_VALUE, F_UNIT, F_COMMENT
  FROM EI_TRI_RESULT ORDER BY K_ID"
