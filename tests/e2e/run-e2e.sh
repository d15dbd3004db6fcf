#!/bin/bash
# End-to-end suite of the installer: runs the real Orvalis.exe in a fresh Wine
# prefix on a private Xvfb display per scenario and drives it as a user would.
#
# Usage: run-e2e.sh --work DIR --ziptool PATH --probe EXE --talven EXE --installer EXE
#          --payload ZIP --site URL --mail LINK [--name NAME]
#          [--damaged-installer EXE --damaged-entries "NAME|NAME"]
#          [--folders-installer EXE --folders-payload ZIP]
#          [--names-installer EXE --names-payload ZIP]
#          [--names-damaged-installer EXE --names-damaged-entry NAME]
#          [--directory-installer EXE]
#          [--large-installer EXE --large-payload ZIP]
#          [--bulky-installer EXE --bulky-payload ZIP] [--long-name-installer EXE]
#          [--screenshots DIR] [--jobs N] [SCENARIO...]
# NAME (default Orvalis) is the pack's name that the installer was built with;
# the ziptool (one of this machine) tells where that pack is installed.
# Prints one line per scenario and "N passed, M failed"; exits non-zero on any
# failure. E2E_KEEP=1 keeps the scenario prefixes for a look afterwards, in
# DIR/runs/SCENARIO/prefix (each scenario says where).
set -u

E2E_JOBS=${JOBS:-}
E2E_NAME=Orvalis
E2E_SCREENSHOTS=
E2E_DAMAGED_INSTALLER=
E2E_DAMAGED_ENTRIES=
E2E_FOLDERS_INSTALLER=
E2E_FOLDERS_PAYLOAD=
E2E_NAMES_INSTALLER=
E2E_NAMES_PAYLOAD=
E2E_NAMES_DAMAGED_INSTALLER=
E2E_NAMES_DAMAGED_ENTRY=
E2E_DIRECTORY_INSTALLER=
E2E_LARGE_INSTALLER=
E2E_LARGE_PAYLOAD=
E2E_BULKY_INSTALLER=
E2E_BULKY_PAYLOAD=
E2E_LONG_NAME_INSTALLER=
E2E_ONE=
ARGS=("$@")
SELECTED=()
while [ $# -gt 0 ]; do
  case $1 in
    --work) E2E_WORK=$2; shift ;;
    --probe) E2E_PROBE=$2; shift ;;
    --talven) E2E_TALVEN=$2; shift ;;
    --installer) E2E_INSTALLER=$2; shift ;;
    --payload) E2E_PAYLOAD=$2; shift ;;
    --site) E2E_SITE=$2; shift ;;
    --mail) E2E_MAIL=$2; shift ;;
    --name) E2E_NAME=$2; shift ;;
    --damaged-installer) E2E_DAMAGED_INSTALLER=$2; shift ;;
    --damaged-entries) E2E_DAMAGED_ENTRIES=$2; shift ;;
    --folders-installer) E2E_FOLDERS_INSTALLER=$2; shift ;;
    --folders-payload) E2E_FOLDERS_PAYLOAD=$2; shift ;;
    --names-installer) E2E_NAMES_INSTALLER=$2; shift ;;
    --names-payload) E2E_NAMES_PAYLOAD=$2; shift ;;
    --names-damaged-installer) E2E_NAMES_DAMAGED_INSTALLER=$2; shift ;;
    --names-damaged-entry) E2E_NAMES_DAMAGED_ENTRY=$2; shift ;;
    --directory-installer) E2E_DIRECTORY_INSTALLER=$2; shift ;;
    --large-installer) E2E_LARGE_INSTALLER=$2; shift ;;
    --large-payload) E2E_LARGE_PAYLOAD=$2; shift ;;
    --bulky-installer) E2E_BULKY_INSTALLER=$2; shift ;;
    --bulky-payload) E2E_BULKY_PAYLOAD=$2; shift ;;
    --long-name-installer) E2E_LONG_NAME_INSTALLER=$2; shift ;;
    --screenshots) E2E_SCREENSHOTS=$2; shift ;;
    --ziptool) E2E_ZIPTOOL=$2; shift ;;
    --jobs) E2E_JOBS=$2; shift ;;
    --one) E2E_ONE=$2; shift ;;
    -*) echo "run-e2e.sh: unknown option $1" >&2; exit 2 ;;
    *) SELECTED+=("$1") ;;
  esac
  shift
done
E2E_TOOL=$(cd "$(dirname "$0")" && pwd)/e2e_tool.py
E2E_SCREENSHOTS=${E2E_SCREENSHOTS:-$E2E_WORK/screenshots}
# Wine wants an absolute prefix; the programs start from their own folders.
for var in E2E_WORK E2E_SCREENSHOTS E2E_PROBE E2E_TALVEN E2E_INSTALLER E2E_PAYLOAD \
    E2E_DAMAGED_INSTALLER E2E_FOLDERS_INSTALLER E2E_FOLDERS_PAYLOAD \
    E2E_NAMES_INSTALLER E2E_NAMES_PAYLOAD E2E_NAMES_DAMAGED_INSTALLER E2E_DIRECTORY_INSTALLER \
    E2E_LARGE_INSTALLER E2E_LARGE_PAYLOAD E2E_BULKY_INSTALLER E2E_BULKY_PAYLOAD E2E_LONG_NAME_INSTALLER; do
  [ -n "${!var:-}" ] && printf -v "$var" '%s' "$(realpath -m "${!var}")"
done
mkdir -p "$E2E_WORK" "$E2E_SCREENSHOTS"

# shellcheck source=harness.sh
. "$(dirname "$0")/harness.sh"

# Where the pack is installed, as the installer's own constant gives it
# (ziptool pack-folder prints it, with a trailing separator).
[ -x "${E2E_ZIPTOOL:-}" ] || { echo "run-e2e.sh: --ziptool must name a ziptool of this machine" >&2; exit 2; }
TARGET=$("$E2E_ZIPTOOL" pack-folder "$E2E_NAME") || exit 2
readonly TARGET=${TARGET%\\}
readonly TALVEN_FOLDER='C:\program files\talven'
readonly LINK_TARGET='C:\program files\talven\talven.exe'
readonly LINK_FOLDER='C:\program files\talven\'
readonly FINISHED='Installation terminée.'
readonly STOPPED='Installation interrompue.'
# The words of an extraction failure: the name between French quotation marks
# (no-break spaces inside), then the cause.
readonly NBSP=$'\xc2\xa0'
extraction_failure() { printf '%s' "Impossible d'extraire «$NBSP$1$NBSP» : $2."; }
readonly DAMAGED='l'"'"'archive est endommagée'
readonly DISK_FULL='le disque est plein'
readonly ACCESS_DENIED='accès refusé, le dossier ou le fichier est en lecture seule ou ouvert par un autre programme'
readonly INSTALL_TIMEOUT_MS=60000
# The application's title, from the executable's name: cut at its first full
# stop, in lower case after its first letter.
APP_TITLE=${E2E_NAME%%.*}
APP_TITLE_REST=${APP_TITLE:1}
readonly APP_TITLE=${APP_TITLE:0:1}${APP_TITLE_REST,,}

# --- Steps shared by the scenarios ------------------------------------------------

# The user's folders, looked up once per scenario.
cached() {
  local file=$SCENARIO_DIR/cache-$1
  shift
  [ -s "$file" ] || "$@" >"$file"
  cat "$file"
}
start_menu() { unix_path "$(cached start-menu shell_folder 'Start Menu')"; }
programs_folder() { unix_path "$(cached programs shell_folder Programs)"; }
desktop() { unix_path "$(cached desktop shell_folder Desktop)"; }
temp_dir() { unix_path "$(cached temp temp_folder)"; }
target_folder() { unix_path "$TARGET"; }

# The Start menu of the French Windows before Vista, with its "programmes"
# folder; a default prefix has only "Programs" there.
make_programmes() {
  mkdir -p "$(start_menu)/programmes"
}

# Puts the stand-in quiz program where the LANCER button looks for it.
place_talven() {
  local folder
  mkdir -p "$(unix_path 'C:\program files')/talven"
  folder=$(unix_path "$TALVEN_FOLDER")
  cp "$E2E_TALVEN" "$folder/talven.exe"
  TALVEN_MARKER=$folder/talven-started.txt
}

# Waits for the end of the running installation; the final dump goes to FILE.
wait_finished() {
  local dump=$1
  if probe_to "$dump" wait-text 102 "$FINISHED" "$INSTALL_TIMEOUT_MS"; then
    pass "installation finished: \"$FINISHED\" shown"
  else
    local box
    box=$(grep -E '^dialog\.0\.(title|child\.[0-9]+\.text)=.' "$dump" | cut -d= -f2- | tr '\n' '|')
    if [ -n "$box" ]; then
      fail "an error box instead of \"$FINISHED\": $box"
      screenshot "$E2E_SCREENSHOTS/$SCENARIO-unexpected-box.png"
    else
      fail "no \"$FINISHED\" within $((INSTALL_TIMEOUT_MS / 1000)) s (status: $(kv "$dump" ctl.102.text))"
    fi
    return 1
  fi
}

install_and_wait() {
  start_installer "$1"
  wait_finished "$2"
}

expect_finished_window() {
  local dump=$1
  expect_kv "title line" "$dump" ctl.101.text "$E2E_NAME"
  expect_kv "status line" "$dump" ctl.102.text "$FINISHED"
  expect_kv "progress" "$dump" ctl.103.pos 100
  expect_buttons "$dump" "1 1 1 1"
}

expect_installed_files() {
  local zip=$1 folder report
  folder=$(target_folder)
  report=$SCENARIO_DIR/compare-$(basename "$zip").txt
  if "$E2E_PYTHON" "$E2E_TOOL" compare --only "$zip" "$folder" >"$report"; then
    pass "installed files equal the payload ($(tail -1 "$report"))"
  else
    fail "installed files under $folder: $(tr '\n' ';' <"$report")"
  fi
}

expect_no_temp_copy() {
  local temp
  temp=$(temp_dir)
  if [ -d "$temp" ] && [ -z "$(find "$temp" -maxdepth 1 -iname Zip.dat)" ]; then
    pass "no Zip.dat left in $temp"
  else
    fail "Zip.dat left in the temporary folder $temp (or no such folder)"
  fi
}

# Checks a link file with lnkinfo: its target and working folder.
expect_link() {
  local what=$1 file=$2 info target folder
  if [ ! -f "$file" ]; then
    fail "$what link missing: $file"
    return
  fi
  info=$SCENARIO_DIR/lnkinfo-$what.txt
  lnkinfo "$file" >"$info" 2>&1
  target=$(sed -n 's/^[[:space:]]*Local path[[:space:]]*: //p' "$info" | head -1)
  folder=$(sed -n 's/^[[:space:]]*Working directory[[:space:]]*: //p' "$info" | head -1)
  # Wine may store the case of the folders as they exist on disk.
  expect_eq "$what link target (stored: $target)" "${target,,}" "${LINK_TARGET,,}"
  expect_eq "$what link working folder (stored: $folder)" "${folder,,}" "${LINK_FOLDER,,}"
}

desktop_link() { echo "$(desktop)/TALVEN.lnk"; }
# The Start-menu link of the French layout, and that of every other system.
french_start_menu_link() { echo "$(start_menu)/programmes/TALVEN/TALVEN.lnk"; }
programs_link() { echo "$(programs_folder)/TALVEN/TALVEN.lnk"; }
# Where this prefix's layout puts the Start-menu link.
start_menu_link() {
  if [ -d "$(start_menu)/programmes" ]; then french_start_menu_link; else programs_link; fi
}

# No Start-menu link in either place.
expect_no_start_menu_link() {
  check "no Start-menu link under \"programmes\"" test ! -e "$(french_start_menu_link)"
  check "no Start-menu link in the programs folder" test ! -e "$(programs_link)"
}

# Clicks a button of the form and expects the installer to end.
click_and_expect_end() {
  local id=$1 what=$2
  click_control "$id"
  if wait_installer_end 15; then
    pass "$what ends the installer"
  else
    fail "$what: the installer still runs 15 s after the click"
  fi
}


# Waits until `find FOLDER TESTS...` names something, looking every STEP
# seconds, for at most COUNT looks; returns 1 when nothing came (the caller
# goes on, and its own checks then say what is missing).
wait_found() {
  local count=$1 step=$2 looked=0
  shift 2
  until [ -n "$(find "$@" 2>/dev/null | head -1)" ]; do
    [ "$looked" -ge "$count" ] && return 1
    sleep "$step"
    looked=$((looked + 1))
  done
}

# Waits for FILE to appear with some content; fails after TIMEOUT seconds.
wait_file() {
  wait_found $(($2 * 10)) 0.1 "$1" -maxdepth 0 -size +0c
}

# Expects one message box titled with the application's title and TEXT (with
# HOW "prefix": a text that starts with TEXT), then closes it with OK. The
# text shown goes to BOX_TEXT, the box's rect to BOX_RECT.
expect_error_box() {
  local text=$1 how=${2:-exact} dump=$SCENARIO_DIR/dialogs.txt i ok_rect='' found='' shown
  probe_to "$dump" dialogs 30000
  expect_kv "one message box" "$dump" dialogs.count 1
  expect_kv "message box title" "$dump" dialog.0.title "$APP_TITLE"
  BOX_TEXT=
  BOX_RECT=$(kv "$dump" dialog.0.rect)
  for i in $(seq 0 20); do
    shown=$(kv "$dump" "dialog.0.child.$i.text")
    if [ "$(kv "$dump" "dialog.0.child.$i.class")" = Static ] &&
      { [ "$shown" = "$text" ] || { [ "$how" = prefix ] && [[ $shown == "$text"* ]]; }; }; then
      found=1
      BOX_TEXT=$shown
    fi
    [ "$(kv "$dump" "dialog.0.child.$i.id")" = 1 ] && ok_rect=$(kv "$dump" "dialog.0.child.$i.rect")
  done
  if [ -n "$found" ]; then
    pass "message box text \"$BOX_TEXT\""
  else
    fail "message box text: expected \"$text\"$([ "$how" = prefix ] && echo ' at its start'), got: $(grep -E 'child\.[0-9]+\.text=.' "$dump" | cut -d= -f2- | tr '\n' '|')"
  fi
  screenshot "$E2E_SCREENSHOTS/$SCENARIO-error-box.png" "$(kv "$dump" dialog.0.rect)"
  if [ -n "$ok_rect" ]; then
    click_rect "$ok_rect"
    check "message box closed by OK" probe_to "$SCENARIO_DIR/dialogs-gone.txt" dialogs-gone 10000
    # No second box follows the first.
    probe_to "$SCENARIO_DIR/dialogs-after.txt" dialogs 1500
    expect_kv "no other message box" "$SCENARIO_DIR/dialogs-after.txt" dialogs.count 0
  else
    fail "message box has no OK button"
  fi
}

expect_nothing_installed() {
  local folder
  folder=$(target_folder)
  if [ -z "$(find "$folder" -type f 2>/dev/null)" ]; then
    pass "nothing extracted"
  else
    fail "files extracted: $(find "$folder" -type f | tr '\n' ' ')"
  fi
  check "no desktop link" test ! -e "$(desktop_link)"
  expect_no_start_menu_link
}

# The controls as the window description places them, relative to the form:
# id|class|parent|left|top|width|height|caption ("-": not checked).
readonly LAYOUT="100|TPanel|form|0|0|329|249|
101|TLabel|100|8|88|313|33|Orvalis
102|TLabel|100|8|120|313|17|Installation en cours...
103|msctls_progress32|100|16|152|297|17|-
104|TSpeedButton|100|16|184|81|25|LANCER
105|TSpeedButton|100|232|184|81|25|QUITTER
106|TSpeedButton|100|104|184|121|25|SITE WEB
107|TSpeedButton|100|80|216|169|17|Ecrire à l'auteur
108|TImage|100|108|16|102|59|-"

expect_layout() {
  local dump=$1 id class parent x y w h caption fl ft rest
  IFS=, read -r fl ft rest <<<"$(kv "$dump" form.rect)"
  while IFS='|' read -r id class parent x y w h caption; do
    expect_kv "control $id class" "$dump" "ctl.$id.class" "$class"
    expect_kv "control $id parent" "$dump" "ctl.$id.parent" "$parent"
    expect_kv "control $id visible" "$dump" "ctl.$id.visible" 1
    expect_kv "control $id place" "$dump" "ctl.$id.rect" \
      "$((fl + x)),$((ft + y)),$((fl + x + w)),$((ft + y + h))"
    [ "$caption" = - ] || expect_kv "control $id text" "$dump" "ctl.$id.text" "$caption"
  done <<<"$LAYOUT"
}

# --- Scenarios ------------------------------------------------------------------------

# Right after the start, before the timer fires: the waiting window.
scenario_waiting() {
  local dump=$SCENARIO_DIR/waiting.txt watch=$SCENARIO_DIR/watch.txt shots=$E2E_SCREENSHOTS
  # Started ahead: one notes the texts shown from the start, the other reads
  # the state at once when the screenshots and the click are done.
  local mark=$SCENARIO_DIR/done-mark after=$SCENARIO_DIR/waiting-after.txt
  probe_to "$watch" watch 30000 700 &
  local watch_pid=$!
  probe_to "$after" dump-when "Z:${mark//\//\\}" 30000 &
  local after_pid=$!
  start_installer "$E2E_INSTALLER"
  probe_to "$dump" wait-form 30000
  log "form shown"
  sleep 0.1
  screenshot "$shots/waiting-1.png"
  sleep 0.15
  screenshot "$shots/waiting-2.png"
  # A click on a disabled button, which must do nothing.
  click_rect "$(kv "$dump" ctl.105.rect)"
  touch "$mark"
  log "screenshots taken, disabled QUITTER clicked"
  wait "$after_pid" "$watch_pid"

  expect_kv "form found" "$dump" form.found 1
  expect_kv "form caption empty" "$dump" form.text ""
  expect_kv "WS_POPUP" "$dump" form.popup 1
  expect_kv "no caption style" "$dump" form.caption 0
  expect_kv "no border style" "$dump" form.border 0
  expect_kv "client size" "$dump" form.client "330,251"
  local l t r b sw sh
  IFS=, read -r l t r b <<<"$(kv "$dump" form.rect)"
  IFS=, read -r sw sh <<<"$(kv "$dump" screen.size)"
  check "centred horizontally ($l..$r on $sw)" test $(((sw - (r - l)) / 2 - l)) -ge -1 -a $(((sw - (r - l)) / 2 - l)) -le 1
  check "centred vertically ($t..$b on $sh)" test $(((sh - (b - t)) / 2 - t)) -ge -1 -a $(((sh - (b - t)) / 2 - t)) -le 1
  expect_layout "$dump"
  expect_kv "progress" "$dump" ctl.103.pos 0
  expect_kv "progress range" "$dump" ctl.103.range "0,100"
  expect_buttons "$dump" "0 0 0 0"
  expect_eq "title texts seen while visible" "$(grep '^seen.101=' "$watch" | cut -d= -f2- | tr '\n' '|')" "$E2E_NAME|"

  # The screenshots and the click were in the waiting state only if it still
  # lasted after them.
  expect_kv "still waiting after the screenshots and the click" "$after" ctl.102.text "Installation en cours..."
  expect_kv "progress still 0 after the screenshots and the click" "$after" ctl.103.pos 0
  local image form_rect diff
  image=$(kv "$dump" ctl.108.rect)
  form_rect=$(kv "$dump" form.rect)
  diff=$("$E2E_PYTHON" "$E2E_TOOL" image-diff "$shots/waiting-1.png" "$shots/waiting-2.png")
  local il it ir ib dl dt dr db
  IFS=, read -r il it ir ib <<<"$image"
  if [ "$diff" = "bbox=none" ]; then
    fail "the logo does not animate: two screenshots 150 ms apart are equal"
  else
    IFS=, read -r dl dt dr db <<<"${diff#bbox=}"
    check "screenshots differ only inside Image1 $image (differences: $dl,$dt,$dr,$db)" \
      test "$dl" -ge "$il" -a "$dt" -ge "$it" -a "$dr" -le "$ir" -a "$db" -le "$ib"
  fi
  convert "$shots/waiting-1.png" -crop "$(rect_geometry "$form_rect")" +repage "$shots/waiting.png"

  wait_finished "$SCENARIO_DIR/finished.txt" || return
  check "the installer survived a click on the disabled QUITTER" installer_running
}

# What the installation does to the window, in order, as the installer's own
# thread notes it: progress 33 after the extraction, 66 after the first link,
# the final status, the buttons enabled LANCER, SITE WEB, QUITTER, "Ecrire à
# l'auteur", then progress 100. After each of the bar's steps it is painted
# twice before anything else happens: once by the bar itself as its position
# changes (Wine's progress bar updates at once), once more by the repaint at
# once of the sequence, which a bar that only invalidated itself would need.
# The window's set-up (its progress bar at 0 and its first paints, its title)
# comes before and is left aside.
readonly FINISHING_SEQUENCE="progress.103=33|paint.103|paint.103|progress.103=66|paint.103|\
paint.103|text.102|enabled.104=1|enabled.106=1|enabled.105=1|enabled.107=1|progress.103=100|\
paint.103|paint.103|"

expect_finishing_sequence() {
  local sequence=$1
  if ! stop_recording progress.103=100 15; then
    fail "the installer never noted progress 100 (notes: $(tr '\n' '|' <"$sequence" 2>/dev/null))"
    return
  fi
  expect_eq "the window's changes, in order" \
    "$(grep -vxF -e progress.103=0 -e text.101 "$sequence" |
      awk '$0 == "progress.103=33" { started = 1 } started || $0 != "paint.103"' | tr '\n' '|')" \
    "$FINISHING_SEQUENCE"
}

# The whole installation in a default prefix, as on any Windows from Vista
# on: the Start-menu link in the user's programs folder, under "TALVEN".
scenario_full_run() {
  local dump=$SCENARIO_DIR/finished.txt sequence=$SCENARIO_DIR/sequence.txt
  start_recording "$sequence" || { fail "the recording hook could not be set"; return; }
  install_and_wait "$E2E_INSTALLER" "$dump" || return
  expect_finishing_sequence "$sequence"
  expect_finished_window "$dump"
  screenshot "$E2E_SCREENSHOTS/finished.png" "$(kv "$dump" form.rect)"
  expect_installed_files "$E2E_PAYLOAD"
  expect_no_temp_copy
  expect_link desktop "$(desktop_link)"
  expect_link start-menu "$(programs_link)"
  check "no \"programmes\" folder made" test ! -e "$(start_menu)/programmes"
}

# The French Windows before Vista: "programmes" in the Start menu receives
# the TALVEN folder, and the programs folder stays as it was.
scenario_french_start_menu() {
  local dump=$SCENARIO_DIR/finished.txt
  make_programmes
  install_and_wait "$E2E_INSTALLER" "$dump" || return
  expect_finished_window "$dump"
  expect_link desktop "$(desktop_link)"
  expect_link start-menu "$(french_start_menu_link)"
  check "nothing made in the programs folder" test ! -e "$(programs_folder)/TALVEN"
  expect_installed_files "$E2E_PAYLOAD"
}

# Without "programmes" in the Start menu the link goes to the programs
# folder, the rest as always. This one runs in a zone east of UTC (without
# tzdata: a POSIX rule), where taking the entries' DOS times for UTC would
# shift the files' times.
prepare_no_programmes() { export TZ='CET-1CEST,M3.5.0,M10.5.0/3'; }
scenario_no_programmes() {
  local dump=$SCENARIO_DIR/finished.txt
  install_and_wait "$E2E_INSTALLER" "$dump" || return
  expect_finished_window "$dump"
  expect_link start-menu "$(programs_link)"
  check "no \"programmes\" folder made" test ! -e "$(start_menu)/programmes"
  expect_link desktop "$(desktop_link)"
  expect_installed_files "$E2E_PAYLOAD"
}

# After the run, covering, uncovering and moving the window repaints it and
# starts nothing; a second start over the installation also ends well.
scenario_repaint() {
  local dump=$SCENARIO_DIR/finished.txt before=$SCENARIO_DIR/snapshot-before.txt
  local after=$SCENARIO_DIR/snapshot-after.txt shots=$E2E_SCREENSHOTS
  install_and_wait "$E2E_INSTALLER" "$dump" || return
  local folder temp form_rect image
  folder=$(target_folder)
  temp=$(temp_dir)
  form_rect=$(kv "$dump" form.rect)
  image=$(kv "$dump" ctl.108.rect)
  # A file taken away would come back if the installation ran again.
  rm -f "$folder/TALVEN.txt"
  "$E2E_PYTHON" "$E2E_TOOL" snapshot "$folder" "$(desktop_link)" "$(start_menu_link)" "$temp" >"$before"
  screenshot "$shots/repaint-before.png" "$form_rect"

  probe_to "$SCENARIO_DIR/cover.txt" cover 1500 &
  local cover_pid=$!
  sleep 0.8
  screenshot "$shots/repaint-covered.png" "$form_rect"
  wait "$cover_pid"
  expect_eq "window covered by another one" \
    "$("$E2E_PYTHON" "$E2E_TOOL" colours "$shots/repaint-covered.png")" "colours=1"
  probe_to "$SCENARIO_DIR/move-away.txt" move 2000 2000
  sleep 0.5
  local l t r b
  IFS=, read -r l t r b <<<"$form_rect"
  probe_to "$SCENARIO_DIR/move-back.txt" move "$l" "$t"
  expect_kv "window moved back" "$SCENARIO_DIR/move-back.txt" form.rect "$form_rect"
  sleep 2.5  # longer than the installation timer
  screenshot "$shots/repaint-after.png" "$form_rect"
  "$E2E_PYTHON" "$E2E_TOOL" snapshot "$folder" "$(desktop_link)" "$(start_menu_link)" "$temp" >"$after"

  if cmp -s "$before" "$after"; then
    pass "files, links and temporary folder untouched by the repaints"
  else
    fail "repaints changed files: $(diff "$before" "$after" | grep '^[<>]' | tr '\n' ';')"
  fi
  # The picture is the same again, but for the logo, which goes on moving.
  local diff dl dt dr db il it ir ib
  diff=$("$E2E_PYTHON" "$E2E_TOOL" image-diff "$shots/repaint-before.png" "$shots/repaint-after.png")
  if [ "$diff" = "bbox=none" ]; then
    pass "window repainted as before"
  else
    IFS=, read -r dl dt dr db <<<"${diff#bbox=}"
    IFS=, read -r il it ir ib <<<"$image"
    # The screenshots are of the form: Image1's rect relative to it.
    il=$((il - l)); ir=$((ir - l)); it=$((it - t)); ib=$((ib - t))
    check "window repainted as before but for the logo (differences: $dl,$dt,$dr,$db)" \
      test "$dl" -ge "$il" -a "$dt" -ge "$it" -a "$dr" -le "$ir" -a "$db" -le "$ib"
  fi
  probe_to "$SCENARIO_DIR/after-repaint.txt" dump
  expect_finished_window "$SCENARIO_DIR/after-repaint.txt"

  click_and_expect_end 105 QUITTER
  install_and_wait "$E2E_INSTALLER" "$SCENARIO_DIR/second.txt" || return
  expect_finished_window "$SCENARIO_DIR/second.txt"
  expect_installed_files "$E2E_PAYLOAD"
  expect_link desktop "$(desktop_link)"
  expect_link start-menu "$(start_menu_link)"
  expect_no_temp_copy
}

# After an error box the status line says that the installation did not
# finish, and QUITTER is enabled: a borderless window has no other way out.
expect_failed_window() {
  local dump=$SCENARIO_DIR/after-error.txt
  probe_to "$dump" dump
  expect_kv "status line" "$dump" ctl.102.text "$STOPPED"
  expect_buttons "$dump" "0 1 0 0"
}

# "Zip.dat" cannot be created (a folder of that name is in the way).
scenario_temp_denied() {
  mkdir -p "$(temp_dir)/Zip.dat"
  start_installer "$E2E_INSTALLER"
  expect_error_box "Accès au fichier refusé."
  expect_nothing_installed
  expect_failed_window
  click_and_expect_end 105 QUITTER
}

# The temporary folder does not exist: the path of "Zip.dat" is not valid.
prepare_temp_missing() { set_user_temp 'C:\e2e-absent\'; }
scenario_temp_missing() {
  expect_eq "temporary folder" "$(cached temp temp_folder)" 'C:\e2e-absent\'
  start_installer "$E2E_INSTALLER"
  expect_error_box "Nom de fichier incorrect."
  expect_nothing_installed
  expect_failed_window
  click_and_expect_end 105 QUITTER
}

# A payload with damaged entries: an extraction error box, then only QUITTER.
scenario_damaged() {
  local first=${E2E_DAMAGED_ENTRIES%%|*}
  place_talven
  start_installer "$E2E_DAMAGED_INSTALLER"
  expect_error_box "$(extraction_failure "$first" "$DAMAGED")"
  expect_failed_window
  expect_no_temp_copy
  check "no desktop link" test ! -e "$(desktop_link)"
  expect_no_start_menu_link
  # The entries that are intact are extracted all the same.
  local report=$SCENARIO_DIR/compare-damaged.txt bad
  "$E2E_PYTHON" "$E2E_TOOL" compare "$E2E_PAYLOAD" "$(target_folder)" >"$report"
  bad=$(grep -v '^files=' "$report" | grep -vF -e "${E2E_DAMAGED_ENTRIES//|/$'\n'}" | tr '\n' ';')
  expect_eq "intact entries extracted" "$bad" ""
  # A disabled button does nothing.
  click_control 104
  sleep 1
  check "disabled LANCER starts nothing" test ! -e "$TALVEN_MARKER"
  check "the installer still runs after a click on the disabled LANCER" installer_running
  click_and_expect_end 105 QUITTER
}

# LANCER starts the installed quiz program in its folder and ends.
scenario_lancer() {
  place_talven
  install_and_wait "$E2E_INSTALLER" "$SCENARIO_DIR/finished.txt" || return
  click_and_expect_end 104 LANCER
  if wait_file "$TALVEN_MARKER" 15; then
    pass "TALVEN.EXE started"
    local cwd
    cwd=$(sed -n 's/^cwd=//p' "$TALVEN_MARKER" | tr -d '\r')
    expect_eq "TALVEN.EXE's folder (as started: $cwd)" "${cwd,,}" "${TALVEN_FOLDER,,}"
  else
    fail "TALVEN.EXE was not started (no $TALVEN_MARKER)"
  fi
}

# SITE WEB and "Ecrire à l'auteur" hand the unscrambled text to the shell.
shell_button_scenario() {
  local id=$1 what=$2 expected=$3
  install_and_wait "$E2E_INSTALLER" "$SCENARIO_DIR/finished.txt" || return
  click_and_expect_end "$id" "$what"
  if wait_file "$SHELL_LOG" 15; then
    expect_eq "$what request to the shell" "$(cat "$SHELL_LOG")" "$expected"
  else
    fail "$what: nothing reached the browser or mailer"
  fi
}
scenario_site() { shell_button_scenario 106 "SITE WEB" "$E2E_SITE"; }
scenario_mail() { shell_button_scenario 107 "Ecrire à l'auteur" "$E2E_MAIL"; }

scenario_quitter() {
  place_talven
  install_and_wait "$E2E_INSTALLER" "$SCENARIO_DIR/finished.txt" || return
  click_and_expect_end 105 QUITTER
  sleep 1
  check "nothing handed to the shell" test ! -e "$SHELL_LOG"
  check "nothing started" test ! -e "$TALVEN_MARKER"
}

# A payload with folder entries: the folders are made, the files extracted.
scenario_folders() {
  install_and_wait "$E2E_FOLDERS_INSTALLER" "$SCENARIO_DIR/finished.txt" || return
  expect_installed_files "$E2E_FOLDERS_PAYLOAD"
}

# --- Names and texts on any code page ------------------------------------------------

# The names of the names payload as the files must be called: its UTF-8
# entries and its DOS code-page entries alike ("a/b", folders with "/").
readonly INSTALLED_NAMES="Crédits.txt
lisez-moi.txt
Thèmes/
Thèmes/Géographie.txt
Thèmes/Histoire de l'art.txt
Épreuves/
Épreuves/niveau 1.txt
Ответы.txt
한글.txt"

expect_installed_names() {
  local folder listing
  folder=$(target_folder)
  listing=$(cd "$folder" 2>/dev/null && find . -mindepth 1 \( -type d -printf '%P/\n' -o -printf '%P\n' \) | LC_ALL=C sort)
  expect_eq "installed names" "$listing" "$(LC_ALL=C sort <<<"$INSTALLED_NAMES")"
  expect_installed_files "$E2E_NAMES_PAYLOAD"
}

# The prefix's ANSI code page, as the system reports it.
expect_code_page() {
  local acp
  acp=$(wine reg query 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' /v ACP 2>/dev/null |
    tr -d '\r' | sed -n 's/^ *ACP *REG_SZ *//p')
  expect_eq "ANSI code page of the prefix" "$acp" "$1"
}

# A pack with UTF-8 and DOS code-page names, on the default (Latin) system.
scenario_names() {
  expect_code_page 1252
  install_and_wait "$E2E_NAMES_INSTALLER" "$SCENARIO_DIR/finished.txt" || return
  expect_installed_names
  click_and_expect_end 105 QUITTER
}

# The same on a Russian system (code page 1251, where "é" has no ANSI form).
prepare_russian_names() { use_locale ru_RU; }
scenario_russian_names() {
  expect_code_page 1251
  install_and_wait "$E2E_NAMES_INSTALLER" "$SCENARIO_DIR/finished.txt" || return
  expect_installed_names
}

# The window on a Russian system: every text, read back as UTF-16, is the
# French text, and so is the task-bar title.
prepare_russian_window() { use_locale ru_RU; }
scenario_russian_window() {
  local dump=$SCENARIO_DIR/finished.txt
  expect_code_page 1251
  start_installer "$E2E_INSTALLER"
  probe_to "$SCENARIO_DIR/waiting.txt" wait-form 30000
  expect_layout "$SCENARIO_DIR/waiting.txt"
  expect_kv "task-bar title" "$SCENARIO_DIR/waiting.txt" app.text "Orvalis"
  wait_finished "$dump" || return
  expect_finished_window "$dump"
  expect_kv "Mail caption" "$dump" ctl.107.text "Ecrire à l'auteur"
  # What is drawn, too: the picture of the README, taken on a Latin system,
  # but for the logo, which moves.
  local shot=$E2E_SCREENSHOTS/russian-finished.png reference diff l t r b il it ir ib
  reference=$E2E_DIR/../../docs/screenshot-finished.png
  screenshot "$shot" "$(kv "$dump" form.rect)"
  diff=$("$E2E_PYTHON" "$E2E_TOOL" image-diff "$reference" "$shot")
  if [ "$diff" = "bbox=none" ]; then
    pass "the window looks as on a Latin system"
  else
    IFS=, read -r l t r b <<<"$(kv "$dump" form.rect)"
    IFS=, read -r il it ir ib <<<"$(kv "$dump" ctl.108.rect)"
    il=$((il - l)); ir=$((ir - l)); it=$((it - t)); ib=$((ib - t))
    IFS=, read -r l t r b <<<"${diff#bbox=}"
    check "the window looks as on a Latin system but for the logo (differences: $diff)" \
      test -n "$r" -a "$l" -ge "$il" -a "$t" -ge "$it" -a "${r:-0}" -le "$ir" -a "${b:-0}" -le "$ib"
  fi
  expect_installed_files "$E2E_PAYLOAD"
  click_and_expect_end 105 QUITTER
}

# An error box on a Russian system: the French message and an entry's name.
prepare_russian_error() { use_locale ru_RU; }
scenario_russian_error() {
  expect_code_page 1251
  start_installer "$E2E_NAMES_DAMAGED_INSTALLER"
  # The walk's name has "\" for "/", which the probe prints escaped as "\\".
  expect_error_box "$(extraction_failure "${E2E_NAMES_DAMAGED_ENTRY//\//\\\\}" "$DAMAGED")"
  expect_failed_window
  click_and_expect_end 105 QUITTER
}

# The installer's exit code after QUITTER: 0 once the installation is done.
scenario_exit_after_success() {
  install_and_wait "$E2E_INSTALLER" "$SCENARIO_DIR/finished.txt" || return
  click_and_expect_end 105 QUITTER
  expect_eq "exit code after a complete installation" "${INSTALLER_STATUS:-none}" 0
}

# A payload whose central directory is damaged in its 5th of 13 records: the
# walk stops there, so the installation is not complete. An extraction error
# box naming the archive, never "Installation terminée.", no links, and a
# non-zero exit code after QUITTER.
scenario_directory_damaged() {
  start_installer "$E2E_DIRECTORY_INSTALLER"
  expect_error_box "$(extraction_failure Zip.dat "$DAMAGED")"
  expect_failed_window
  local dump=$SCENARIO_DIR/after-error.txt
  check "no \"$FINISHED\" shown" test "$(kv "$dump" ctl.102.text)" != "$FINISHED"
  expect_kv "progress" "$dump" ctl.103.pos 0
  expect_no_temp_copy
  check "no desktop link" test ! -e "$(desktop_link)"
  expect_no_start_menu_link
  # The four entries before the damaged record are extracted all the same.
  local folder count
  folder=$(target_folder)
  count=$(find "$folder" -type f 2>/dev/null | wc -l)
  expect_eq "entries extracted before the damaged record" "$count" 4
  click_and_expect_end 105 QUITTER
  if [ -n "${INSTALLER_STATUS:-}" ] && [ "$INSTALLER_STATUS" -ne 0 ]; then
    pass "exit code after the error box ($INSTALLER_STATUS)"
  else
    fail "exit code after the error box: ${INSTALLER_STATUS:-none}, expected non-zero"
  fi
}

# Closing the window while the engine extracts ends the program promptly,
# with no link and no word of success. HOW is how the user closes it: "keys"
# for Alt+F4 on the window, "taskbar" for the task bar's Close, which goes to
# the application's window that owns the form.
close_during_extraction() {
  local how=$1 folder count entries
  folder=$(target_folder)
  entries=$("$E2E_PYTHON" -c 'import sys, zipfile; print(len(zipfile.ZipFile(sys.argv[1]).namelist()))' \
    "$E2E_LARGE_PAYLOAD")
  probe_to "$SCENARIO_DIR/watch.txt" watch 60000 700 &
  local watch_pid=$!
  start_installer "$E2E_LARGE_INSTALLER"
  probe_to "$SCENARIO_DIR/form.txt" wait-form 30000
  # The extraction runs once its first entry is being written.
  wait_found 600 0.1 "$folder" -maxdepth 1 -type f || true
  probe_to "$SCENARIO_DIR/before-close.txt" dump
  expect_kv "still installing when the window is closed" "$SCENARIO_DIR/before-close.txt" \
    ctl.102.text "Installation en cours..."
  screenshot "$E2E_SCREENSHOTS/$SCENARIO-before.png" "$(kv "$SCENARIO_DIR/form.txt" form.rect)"
  local started=$SECONDS
  case $how in
    keys)
      # A click on the title line, which does nothing, gives the window the focus.
      click_rect "$(kv "$SCENARIO_DIR/before-close.txt" ctl.101.rect)"
      xdotool key --clearmodifiers alt+F4
      ;;
    taskbar) probe_to "$SCENARIO_DIR/close.txt" close-app ;;
  esac
  log "window closed ($how)"
  if wait_installer_end 60; then
    pass "the installer ends after the close (in about $((SECONDS - started)) s)"
  else
    fail "the installer still runs 60 s after the close"
    return
  fi
  wait "$watch_pid"
  count=$(find "$folder" -maxdepth 1 -type f | wc -l)
  check "the close came during the extraction ($count of $entries entries there)" \
    test "$count" -lt "$entries"
  check "no \"$FINISHED\" shown" bash -c "! grep -qxF 'seen.102=$FINISHED' '$SCENARIO_DIR/watch.txt'"
  check "no desktop link" test ! -e "$(desktop_link)"
  expect_no_start_menu_link
  expect_no_temp_copy
  # What stays is whole: the entry that was cut short is removed.
  local report=$SCENARIO_DIR/compare-large.txt bad
  "$E2E_PYTHON" "$E2E_TOOL" compare --only "$E2E_LARGE_PAYLOAD" "$folder" >"$report"
  bad=$(grep -v -e "^files=" -e "^missing: " "$report" | tr "\n" ";")
  expect_eq "the files left are whole" "$bad" ""
}
scenario_close_keys() { close_during_extraction keys; }
scenario_close_taskbar() { close_during_extraction taskbar; }

# --- Every user: any profile name, a second start, a killed run, failures in words ---

# The message of a second start: the pack's name, "de" elided before a vowel
# or a mute h as the program's description has it.
already_running_text() {
  "$E2E_PYTHON" - "$E2E_NAME" <<'PY'
import sys, unicodedata
name = sys.argv[1]
first = unicodedata.normalize("NFD", name[0])[0].lower()
print(("L'installation d'" if first in "aeiouyhœæ" else "L'installation de ") + name
      + " est déjà en cours.")
PY
}

# Gives the prefix's user the profile folder C:\users\NAME (a name outside
# the code page, say) as Windows has it: its desktop, Start menu, programs
# and temporary folders there in "Shell Folders" and "User Shell Folders",
# and USERPROFILE, TEMP and TMP naming it. Before scenario_boot. The Linux
# folder of the profile goes to PROFILE_DIR.
use_profile() {
  local name=$1 escaped
  PROFILE_DIR=$WINEPREFIX/drive_c/users/$name
  mkdir -p "$PROFILE_DIR/Desktop" "$PROFILE_DIR/Temp" \
    "$PROFILE_DIR/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
  # The registry files hold a character outside ASCII as \x and 4 hex digits.
  escaped=$("$E2E_PYTHON" -c 'import sys; print("".join(c if ord(c) < 128 else "\\x%04x" % ord(c) for c in sys.argv[1]))' "$name")
  local home="C:\\\\users\\\\$escaped" menu='\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu'
  menu=${menu//\\/\\\\}
  add_registry "$WINEPREFIX/user.reg" 'Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders' \
    "\"Desktop\"=\"$home\\\\Desktop\"" "\"Start Menu\"=\"$home$menu\"" \
    "\"Programs\"=\"$home$menu\\\\Programs\""
  add_registry "$WINEPREFIX/user.reg" 'Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders' \
    "\"Desktop\"=str(2):\"$home\\\\Desktop\"" "\"Start Menu\"=str(2):\"$home$menu\"" \
    "\"Programs\"=str(2):\"$home$menu\\\\Programs\""
  add_registry "$WINEPREFIX/user.reg" 'Environment' "\"USERPROFILE\"=\"$home\"" \
    "\"TEMP\"=\"$home\\\\Temp\"" "\"TMP\"=\"$home\\\\Temp\""
}

# Installs for a profile named outside the system's code page: both links in
# the profile's folders, each starting the quiz program when opened.
profile_scenario() {
  local dump=$SCENARIO_DIR/finished.txt link
  place_talven
  install_and_wait "$E2E_INSTALLER" "$dump" || return
  expect_finished_window "$dump"
  expect_installed_files "$E2E_PAYLOAD"
  check "no Zip.dat left in the profile's temporary folder" \
    test -z "$(find "$PROFILE_DIR/Temp" -maxdepth 1 -iname Zip.dat)"
  expect_link desktop "$PROFILE_DIR/Desktop/TALVEN.lnk"
  expect_link start-menu "$PROFILE_DIR/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/TALVEN/TALVEN.lnk"
  click_and_expect_end 105 QUITTER
  expect_eq "exit code" "${INSTALLER_STATUS:-none}" 0
  for link in "$PROFILE_DIR/Desktop/TALVEN.lnk" \
    "$PROFILE_DIR/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/TALVEN/TALVEN.lnk"; do
    rm -f "$TALVEN_MARKER"
    wine start /unix "$link" >>"$SCENARIO_DIR/start.log" 2>&1
    if wait_file "$TALVEN_MARKER" 15; then
      pass "opening $(basename "$(dirname "$link")")/TALVEN.lnk starts TALVEN.EXE"
    else
      fail "opening $link started nothing"
    fi
  done
}
prepare_profile_cyrillic() { use_locale fr_FR && use_profile 'Пётр'; }
scenario_profile_cyrillic() { expect_code_page 1252; profile_scenario; }
prepare_profile_cjk() { use_locale en_US && use_profile '李明'; }
scenario_profile_cjk() { expect_code_page 1252; profile_scenario; }

# Makes a folder read-only for every user, root included: a read-only file
# system mounted on it where this user may mount one, else its write
# permissions taken away (which do not stop root). False when the folder
# stays writable; the mount goes at the scenario's end.
make_read_only() {
  local folder=$1
  if mount -t tmpfs -o ro,size=64k tmpfs "$folder" 2>/dev/null; then
    SCENARIO_MOUNTS+=("$folder")
  else
    chmod a-w "$folder"
  fi
  ! touch "$folder/.e2e-write-test" 2>/dev/null
}

# A desktop folder that cannot be written: the desktop link's box names it
# with the system's text, the files and the Start-menu link stay, no word of
# success, a non-zero exit code. SYSTEM_TEXT, when given, is a pattern that
# the system's text must match.
link_failure_scenario() {
  local system_text=${1:-} dump=$SCENARIO_DIR/after-error.txt prefix
  prefix="Le raccourci du bureau n'a pas pu être créé : "
  if ! make_read_only "$(desktop)"; then
    pass "skipped: this machine cannot make a folder read-only for this user"
    return
  fi
  start_installer "$E2E_INSTALLER"
  expect_error_box "$prefix" prefix
  local reason=${BOX_TEXT#"$prefix"}
  check "the box gives the system's reason (\"$reason\")" test -n "${reason%.}"
  [ -n "$system_text" ] && check "the system's text is read in its own alphabet (\"$reason\")" \
    bash -c '[[ $1 =~ $2 ]]' _ "$reason" "$system_text"
  expect_failed_window
  check "no \"$FINISHED\" shown" test "$(kv "$dump" ctl.102.text)" != "$FINISHED"
  expect_installed_files "$E2E_PAYLOAD"
  expect_link start-menu "$(start_menu_link)"
  check "no desktop link" test ! -e "$(desktop_link)"
  expect_no_temp_copy
  click_and_expect_end 105 QUITTER
  check "exit code after the error box (${INSTALLER_STATUS:-none})" test "${INSTALLER_STATUS:-0}" -ne 0
}
scenario_readonly_desktop() { link_failure_scenario; }
# On a Russian system the system's text is Russian: read in UTF-16, its
# letters are Cyrillic (read through the 8-bit call and taken for
# Windows-1252, they would be Latin letters with accents).
prepare_russian_link_failure() { use_locale ru_RU; }
scenario_russian_link_failure() {
  expect_code_page 1251
  link_failure_scenario '^[А-Яа-яЁё][А-Яа-яЁё ,«»()-]*\.?$'
}

# A second start while the first installs: its box, nothing touched, a
# non-zero exit; the first goes on to its end. A start after that installs.
scenario_second_start() {
  local folder first_pid
  folder=$(target_folder)
  start_installer "$E2E_LARGE_INSTALLER"
  first_pid=$INSTALLER_PID
  probe_to "$SCENARIO_DIR/form.txt" wait-form 30000
  wait_found 600 0.1 "$folder" -maxdepth 1 -type f || true
  start_installer "$E2E_LARGE_INSTALLER"
  expect_error_box "$(already_running_text)"
  if wait_installer_end 15; then
    check "exit code of the second start (${INSTALLER_STATUS:-none})" test "${INSTALLER_STATUS:-0}" -ne 0
  else
    fail "the second start still runs after its box"
  fi
  INSTALLER_PID=$first_pid
  check "the first installation still runs" installer_running
  wait_finished "$SCENARIO_DIR/finished.txt" || return
  expect_finished_window "$SCENARIO_DIR/finished.txt"
  expect_installed_files "$E2E_LARGE_PAYLOAD"
  expect_link desktop "$(desktop_link)"
  click_and_expect_end 105 QUITTER
  expect_eq "exit code of the first installation" "${INSTALLER_STATUS:-none}" 0
  install_and_wait "$E2E_INSTALLER" "$SCENARIO_DIR/again.txt" || return
  click_and_expect_end 105 QUITTER
  expect_eq "exit code of a start after the first ended" "${INSTALLER_STATUS:-none}" 0
}

# A target folder on a disk that fills up: the worded box names the entry and
# the full disk, and the status says that the installation stopped.
scenario_full_target() {
  local folder
  folder=$(target_folder)
  mkdir -p "$folder"
  if ! mount -t tmpfs -o size=256k tmpfs "$folder" 2>/dev/null; then
    pass "skipped: this user cannot mount a small file system for a full disk"
    return
  fi
  SCENARIO_MOUNTS+=("$folder")
  local first
  first=$("$E2E_PYTHON" -c 'import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).namelist()[0])' "$E2E_PAYLOAD")
  start_installer "$E2E_INSTALLER"
  expect_error_box "$(extraction_failure "$first" "$DISK_FULL")"
  expect_failed_window
  expect_no_temp_copy
  check "no scratch file left" test -z "$(find "$folder" -name '~*')"
  check "no desktop link" test ! -e "$(desktop_link)"
  expect_no_start_menu_link
  click_and_expect_end 105 QUITTER
  check "exit code after the error box (${INSTALLER_STATUS:-none})" test "${INSTALLER_STATUS:-0}" -ne 0
}

# Files of an earlier installation made read-only: the worded box says that
# the access is refused, and the earlier files stay as they were.
scenario_readonly_target() {
  local folder first
  folder=$(target_folder)
  install_and_wait "$E2E_INSTALLER" "$SCENARIO_DIR/first.txt" || return
  click_and_expect_end 105 QUITTER
  first=$("$E2E_PYTHON" -c 'import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).namelist()[0])' "$E2E_PAYLOAD")
  chmod a-w "$folder"/*
  # The files themselves: the folder's own time changes with the scratch files
  # made and removed in it.
  "$E2E_PYTHON" "$E2E_TOOL" snapshot "$folder"/* >"$SCENARIO_DIR/snapshot-before.txt"
  start_installer "$E2E_INSTALLER"
  expect_error_box "$(extraction_failure "$first" "$ACCESS_DENIED")"
  expect_failed_window
  "$E2E_PYTHON" "$E2E_TOOL" snapshot "$folder"/* >"$SCENARIO_DIR/snapshot-after.txt"
  check "the earlier files are untouched" cmp -s "$SCENARIO_DIR/snapshot-before.txt" "$SCENARIO_DIR/snapshot-after.txt"
  check "no scratch file left" test -z "$(find "$folder" -name '~*')"
  click_and_expect_end 105 QUITTER
  check "exit code after the error box (${INSTALLER_STATUS:-none})" test "${INSTALLER_STATUS:-0}" -ne 0
  chmod u+w "$folder"/*
}

# An entry's name far wider than the screen: the box keeps within the screen,
# the name cut in its middle.
scenario_long_name() {
  start_installer "$E2E_LONG_NAME_INSTALLER"
  expect_error_box "Impossible d'extraire «${NBSP}Questionnaires\\\\Géographie" prefix
  check "the name is cut in its middle (\"$BOX_TEXT\")" bash -c '[[ $1 == *…*"réponses.txt$2» : $3." ]]' _ \
    "$BOX_TEXT" "$NBSP" "$DAMAGED"
  local l t r b sw sh
  IFS=, read -r l t r b <<<"$BOX_RECT"
  IFS=, read -r sw sh <<<"$(kv "$SCENARIO_DIR/dialogs.txt" screen.size)"
  [ -n "$sw" ] || sw=1024
  check "the box ($l..$r) fits the screen's width ($sw)" test "$l" -ge 0 -a "$r" -le "$sw"
  expect_failed_window
  click_and_expect_end 105 QUITTER
}

# A close during the temporary copy of a large payload ends the run as a
# close during the extraction: no file, no link, no word of success, no
# partial copy, a non-zero exit.
scenario_close_during_copy() {
  local temp form
  temp=$(temp_dir)
  probe_to "$SCENARIO_DIR/watch.txt" watch 60000 700 &
  local watch_pid=$!
  start_installer "$E2E_BULKY_INSTALLER"
  probe_to "$SCENARIO_DIR/form.txt" wait-form 30000
  form=$SCENARIO_DIR/form.txt
  # The focus first: the copy starts a second after the first paint.
  click_rect "$(kv "$form" ctl.101.rect)"
  wait_found 3000 0.01 "$temp" -maxdepth 1 -iname Zip.dat -size +1M || true
  xdotool key --clearmodifiers alt+F4
  log "window closed during the copy"
  local copied
  copied=$(stat -c %s "$(find "$temp" -maxdepth 1 -iname Zip.dat | head -1)" 2>/dev/null || echo gone)
  if wait_installer_end 60; then
    pass "the installer ends after the close"
  else
    fail "the installer still runs 60 s after the close"
    return
  fi
  wait "$watch_pid"
  local whole
  whole=$(stat -c %s "$E2E_BULKY_PAYLOAD")
  check "the close came during the copy ($copied of $whole bytes copied then)" \
    test "$copied" != gone -a "${copied/gone/0}" -lt "$whole"
  check "nothing extracted" test -z "$(find "$(target_folder)" -type f 2>/dev/null)"
  check "no \"$FINISHED\" shown" bash -c "! grep -qxF 'seen.102=$FINISHED' '$SCENARIO_DIR/watch.txt'"
  check "no desktop link" test ! -e "$(desktop_link)"
  expect_no_start_menu_link
  expect_no_temp_copy
  check "exit code after the close (${INSTALLER_STATUS:-none})" test "${INSTALLER_STATUS:-0}" -ne 0
}

# A run killed in the middle of a large entry leaves its scratch file; the
# next complete installation removes it, and only it.
scenario_killed_run() {
  local folder
  folder=$(target_folder)
  start_installer "$E2E_LARGE_INSTALLER"
  probe_to "$SCENARIO_DIR/form.txt" wait-form 30000
  wait_found 600 0.1 "$folder" -maxdepth 1 -name '~*.tmp' || true
  kill -KILL "$INSTALLER_PID"
  wait "$INSTALLER_PID" 2>/dev/null
  INSTALLER_PID=
  sleep 1  # the server's own clean-up of the killed process
  local left
  left=$(find "$folder" -maxdepth 1 -name '~*.tmp' -printf '%f ')
  check "the killed run left its scratch file ($left)" test -n "$left"
  # A file of the user's with a name of that kind, not marked as scratch.
  printf 'notes\n' >"$folder/~0badf00d.tmp"
  install_and_wait "$E2E_INSTALLER" "$SCENARIO_DIR/finished.txt" || return
  # The whole entries of the killed run stay beside the payload's.
  local report=$SCENARIO_DIR/compare.txt
  "$E2E_PYTHON" "$E2E_TOOL" compare "$E2E_PAYLOAD" "$folder" >"$report"
  expect_eq "the payload's files installed" "$(grep -v '^files=' "$report" | tr '\n' ';')" ""
  expect_eq "files named as scratch after the complete run" \
    "$(find "$folder" -name '~*' -printf '%f\n' | sort | tr '\n' ' ')" "~0badf00d.tmp "
  click_and_expect_end 105 QUITTER
}

ALL_SCENARIOS=(waiting full_run french_start_menu no_programmes repaint temp_denied temp_missing
               lancer site mail quitter exit_after_success russian_window)
[ -n "$E2E_DAMAGED_INSTALLER" ] && ALL_SCENARIOS+=(damaged)
[ -n "$E2E_FOLDERS_INSTALLER" ] && ALL_SCENARIOS+=(folders)
[ -n "$E2E_NAMES_INSTALLER" ] && ALL_SCENARIOS+=(names russian_names)
[ -n "$E2E_NAMES_DAMAGED_INSTALLER" ] && ALL_SCENARIOS+=(russian_error)
[ -n "$E2E_DIRECTORY_INSTALLER" ] && ALL_SCENARIOS+=(directory_damaged)
[ -n "$E2E_LARGE_INSTALLER" ] && ALL_SCENARIOS+=(close_keys close_taskbar second_start killed_run)
ALL_SCENARIOS+=(profile_cyrillic profile_cjk readonly_desktop russian_link_failure full_target
                readonly_target)
[ -n "$E2E_BULKY_INSTALLER" ] && ALL_SCENARIOS+=(close_during_copy)
[ -n "$E2E_LONG_NAME_INSTALLER" ] && ALL_SCENARIOS+=(long_name)

# --- Running ---------------------------------------------------------------------------

# One scenario, in this process: set-up, the checks, tear-down.
run_one() {
  trap 'exit 1' TERM INT
  scenario_setup "$1" || exit 1
  if declare -F "prepare_$1" >/dev/null; then "prepare_$1"; fi
  scenario_boot
  "scenario_$1"
  scenario_teardown
  log "scenario $1: $SCENARIO_FAILURES failed checks"
  [ "$SCENARIO_FAILURES" -eq 0 ]
}

if [ -n "$E2E_ONE" ]; then
  run_one "$E2E_ONE"
  exit
fi

make_template || { echo "run-e2e.sh: no template prefix" >&2; exit 1; }
[ ${#SELECTED[@]} -gt 0 ] || SELECTED=("${ALL_SCENARIOS[@]}")
mapfile -t SELECTED < <(printf '%s\n' "${SELECTED[@]}" | awk '!seen[$0]++')
if [ -z "$E2E_JOBS" ]; then
  E2E_JOBS=$(($(nproc) / 2))
  [ "$E2E_JOBS" -gt 6 ] && E2E_JOBS=6
  [ "$E2E_JOBS" -lt 1 ] && E2E_JOBS=1
fi

mkdir -p "$E2E_WORK/runs"
start_time=$(date +%s)
for name in "${SELECTED[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$E2E_JOBS" ]; do wait -n; done
  rm -f "$E2E_WORK/runs/$name.status"
  (
    timeout -k 10 300 bash "$0" "${ARGS[@]}" --one "$name" >"$E2E_WORK/runs/$name.log" 2>&1
    echo $? >"$E2E_WORK/runs/$name.status"
  ) &
done
wait

passed=0
failed=0
for name in "${SELECTED[@]}"; do
  if [ "$(cat "$E2E_WORK/runs/$name.status" 2>/dev/null)" = 0 ]; then
    passed=$((passed + 1))
    echo "PASS $name"
  else
    failed=$((failed + 1))
    echo "FAIL $name (log: $E2E_WORK/runs/$name.log)"
    grep -E 'FAIL|^run-e2e' "$E2E_WORK/runs/$name.log" | sed 's/^/    /'
  fi
done
echo "screenshots: $E2E_SCREENSHOTS; time: $(($(date +%s) - start_time)) s"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
