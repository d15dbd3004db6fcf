# Harness of the end-to-end suite (sourced by run-e2e.sh): a fresh Wine prefix,
# home and Xvfb display per scenario, the probe, clicks, screenshots, checks.
#
# Expects from the caller: E2E_WORK (work folder under the build folder),
# E2E_PROBE (probe.exe) and E2E_TOOL (e2e_tool.py).
# shellcheck shell=bash disable=SC2034

E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=../../scripts/x-display.sh
. "$E2E_DIR/../../scripts/x-display.sh"

export WINEDEBUG=-all
# No Mono or Gecko install prompts, no menu entries or file associations.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# File times are DOS local times: one zone for Wine and Python keeps them equal.
export TZ=UTC
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset WINEARCH

# The Linux-side checks need Pillow, which Debian's python3-pil gives the
# system Python (a python3 earlier in PATH may lack it).
for E2E_PYTHON in /usr/bin/python3 python3; do
  "$E2E_PYTHON" -c 'import PIL' 2>/dev/null && break
done

readonly E2E_USER_DIR="drive_c/users/$(id -un)"
# The big read-only parts of a prefix are shared with the template by hard
# links; everything else (registry, user folders) is copied.
readonly E2E_SHARED_DIRS="drive_c/windows/system32 drive_c/windows/syswow64 drive_c/windows/winsxs"

log() { printf '%s %s\n' "$(date +%T.%3N)" "$*"; }

# --- Template prefix, made once per work folder -----------------------------

# Appends a section to a registry file of a prefix whose wineserver is down.
# Usage: add_registry FILE 'Key\\Path' '"Name"="value"'...
add_registry() {
  local file=$1 key=$2
  shift 2
  {
    printf '\n[%s] %s\n' "$key" "$(date +%s)"
    printf '%s\n' "$@"
  } >>"$file"
}

# What the template is made from: remade when Wine or this recipe changes.
readonly E2E_TEMPLATE_RECIPE="recipe 1, $(wine --version 2>/dev/null)"

make_template() {
  local template=$E2E_WORK/template
  mkdir -p "$E2E_WORK"
  (
    flock 9
    [ "$(cat "$template/.e2e-ready" 2>/dev/null)" = "$E2E_TEMPLATE_RECIPE" ] && exit 0
    rm -rf "$template" "$E2E_WORK/template-home"
    mkdir -p "$E2E_WORK/template-home/Desktop"
    log "making the template prefix $template"
    (
      unset DISPLAY
      export WINEPREFIX=$template HOME=$E2E_WORK/template-home
      wineboot -i >/dev/null 2>&1
      wineserver -w
    ) || exit 1
    # The window's "Arial" texts render with a free font of the same metrics.
    add_registry "$template/user.reg" 'Software\\Wine\\Fonts\\Replacements' \
      '"Arial"="Liberation Sans"'
    echo "$E2E_TEMPLATE_RECIPE" >"$template/.e2e-ready"
  ) 9>"$E2E_WORK/template.lock"
}

# --- Locales ----------------------------------------------------------------

# Runs this scenario's Wine in the locale NAME (e.g. ru_RU), which sets the
# prefix's ANSI and OEM code pages (1251 and 866 for Russian). Wine takes its
# locale from the C library, so the locale is compiled, once per work folder,
# from the C library's sources (Debian's "locales") into a private folder:
# nothing is installed on the machine. Call it before scenario_boot.
use_locale() {
  local name=$1 folder=$E2E_WORK/locales
  (
    flock 9
    [ -d "$folder/$name.UTF-8" ] && exit 0
    mkdir -p "$folder"
    localedef -i "$name" -f UTF-8 "$folder/$name.UTF-8.tmp" >"$folder/$name.log" 2>&1 ||
      [ -e "$folder/$name.UTF-8.tmp/LC_CTYPE" ] || exit 1
    mv "$folder/$name.UTF-8.tmp" "$folder/$name.UTF-8"
  ) 9>"$E2E_WORK/locales.lock" || { fail "locale $name could not be made (see $folder/$name.log)"; return 1; }
  export LOCPATH=$folder LANG=$name.UTF-8 LC_ALL=$name.UTF-8
  log "locale $name.UTF-8 from $folder"
}

# --- Scenario set-up and tear-down ------------------------------------------

# Copies the template level by level, linking the shared folders instead.
copy_level() {
  local from=$1 to=$2 rel=$3 name item
  mkdir -p "$to/$rel"
  while IFS= read -r -d '' name; do
    item=${rel:+$rel/}$name
    if [[ " $E2E_SHARED_DIRS " == *" $item "* ]]; then
      cp -al "$from/$item" "$to/$item"
    elif [[ " $E2E_SHARED_DIRS " == *" $item/"* ]]; then
      copy_level "$from" "$to" "$item"
    else
      cp -a "$from/$item" "$to/$item"
    fi
  done < <(find "$from/${rel:-.}" -mindepth 1 -maxdepth 1 -printf '%f\0')
}

clone_prefix() { copy_level "$1" "$2" ""; }

# Points the user folders that Wine linked into the template's home at this
# scenario's home, as a prefix of its own would have them.
relink_home() {
  local prefix=$1 home=$2 link target
  for link in "$prefix/$E2E_USER_DIR"/*; do
    [ -L "$link" ] || continue
    target=$(readlink "$link")
    case $target in
      "$E2E_WORK/template-home"*)
        ln -sfn "$home${target#"$E2E_WORK/template-home"}" "$link" ;;
    esac
  done
}

# A private display per scenario, found as every script of the project finds one.
start_display() {
  x_display_start_virtual "$SCENARIO_DIR/xvfb.log" || { log "Xvfb did not start"; return 1; }
}

# Usage: scenario_setup NAME; sets SCENARIO_DIR, WINEPREFIX, HOME, DISPLAY.
scenario_setup() {
  SCENARIO=$1
  SCENARIO_DIR=$E2E_WORK/runs/$SCENARIO
  SCENARIO_FAILURES=0
  rm -rf "$SCENARIO_DIR"
  mkdir -p "$SCENARIO_DIR/home/Desktop"
  export HOME=$SCENARIO_DIR/home
  export WINEPREFIX=$SCENARIO_DIR/prefix
  clone_prefix "$E2E_WORK/template" "$WINEPREFIX"
  relink_home "$WINEPREFIX" "$HOME"

  # Wine's browser and mailer: a script that notes what it was asked to open.
  cp "$E2E_DIR/record-shell.sh" "$SCENARIO_DIR/record-shell"
  chmod +x "$SCENARIO_DIR/record-shell"
  SHELL_LOG=$SCENARIO_DIR/shell-requests.log
  add_registry "$WINEPREFIX/user.reg" 'Software\\Wine\\WineBrowser' \
    "\"Browsers\"=\"$SCENARIO_DIR/record-shell\"" \
    "\"Mailers\"=\"$SCENARIO_DIR/record-shell\""

  INSTALLER_PID=
  SCENARIO_MOUNTS=()  # file systems that the scenario mounted, unmounted at its end
  trap scenario_teardown EXIT
  start_display || return 1
  log "scenario $SCENARIO: display $DISPLAY, prefix $WINEPREFIX"
}

# Boots the prefix's own server and services, so that later starts are quick.
scenario_boot() {
  wineserver -p
  probe dump >/dev/null
}

scenario_teardown() {
  trap - EXIT
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
  fi
  if [ -n "${INSTALLER_PID:-}" ]; then
    kill "$INSTALLER_PID" 2>/dev/null
    wait "$INSTALLER_PID" 2>/dev/null
  fi
  x_display_stop
  INSTALLER_PID=
  local mounted
  for mounted in "${SCENARIO_MOUNTS[@]}"; do umount "$mounted" 2>/dev/null; done
  SCENARIO_MOUNTS=()
  if [ -n "${E2E_KEEP:-}" ]; then
    echo "e2e: E2E_KEEP: this scenario's Wine prefix stays in $WINEPREFIX" >&2
  else
    rm -rf "$WINEPREFIX"
  fi
}

# --- Windows paths of the prefix ---------------------------------------------

# The Linux path of a Windows path of the prefix (drive C: only), resolved
# case-insensitively as Wine does; missing trailing parts keep their case.
unix_path() { "$E2E_PYTHON" "$E2E_TOOL" resolve "$WINEPREFIX" "$1"; }

# A value of the user's "Shell Folders" key, e.g. shell_folder Desktop.
shell_folder() {
  wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders' \
    /v "$1" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$1 *REG_SZ *//p"
}

temp_folder() { wine cmd /c echo %TEMP% 2>/dev/null | tr -d '\r'; }

# Overrides the user's TEMP and TMP for programs started afterwards; the
# wineserver must be down (before scenario_boot).
set_user_temp() {
  local value=${1//\\/\\\\}
  add_registry "$WINEPREFIX/user.reg" 'Environment' \
    "\"TEMP\"=\"$value\"" "\"TMP\"=\"$value\""
}

# --- The programs -------------------------------------------------------------

# Starts a Windows program in the background; its Linux process id goes to
# INSTALLER_PID (the Wine process ends when the Windows process does).
start_installer() {
  local exe=$1
  (cd "$(dirname "$exe")" && exec wine "$exe") >>"$SCENARIO_DIR/installer.log" 2>&1 &
  INSTALLER_PID=$!
  log "started $exe (pid $INSTALLER_PID)"
}

# Waits for the installer's process to end; fails after TIMEOUT seconds. Its
# exit code (Wine's is the Windows process's) goes to INSTALLER_STATUS.
wait_installer_end() {
  local timeout=$1 waited=0
  while kill -0 "$INSTALLER_PID" 2>/dev/null; do
    if [ "$waited" -ge $((timeout * 10)) ]; then return 1; fi
    sleep 0.1
    waited=$((waited + 1))
  done
  wait "$INSTALLER_PID" 2>/dev/null
  INSTALLER_STATUS=$?
  INSTALLER_PID=
  return 0
}

installer_running() { [ -n "$INSTALLER_PID" ] && kill -0 "$INSTALLER_PID" 2>/dev/null; }

# Runs the probe; its output goes to stdout.
probe() { wine "$E2E_PROBE" "$@" 2>>"$SCENARIO_DIR/probe.log"; }

# Runs the probe into FILE (kept in the scenario folder for post-mortems).
probe_to() {
  local file=$1
  shift
  probe "$@" >"$file"
}

# Has the installer note each change of its window as it makes it, into FILE
# (probe record; the lines are those of sequence_hook.cpp). The hook is set
# before this returns, so start the installer afterwards.
start_recording() {
  RECORD_LOG=$1
  RECORD_MARK=$SCENARIO_DIR/record-mark
  rm -f "$RECORD_LOG" "$RECORD_MARK"
  export ORVALIS_E2E_SEQUENCE_LOG="Z:${RECORD_LOG//\//\\}"
  probe_to "$SCENARIO_DIR/record.txt" record "Z:${RECORD_MARK//\//\\}" 240000 &
  RECORD_PID=$!
  local waited=0
  until [ "$(kv "$SCENARIO_DIR/record.txt" record.hook)" = 1 ]; do
    kill -0 "$RECORD_PID" 2>/dev/null && [ "$waited" -lt 300 ] || return 1
    sleep 0.1
    waited=$((waited + 1))
  done
}

# Waits (up to TIMEOUT seconds) until the notes hold the line LAST, then
# removes the hook. Fails when the line never comes.
stop_recording() {
  local last=$1 timeout=$2 waited=0 status=0
  until grep -qxF "$last" "$RECORD_LOG" 2>/dev/null; do
    if [ "$waited" -ge $((timeout * 10)) ]; then status=1; break; fi
    sleep 0.1
    waited=$((waited + 1))
  done
  touch "$RECORD_MARK"
  wait "$RECORD_PID"
  unset ORVALIS_E2E_SEQUENCE_LOG
  return $status
}

# The value of KEY in a key=value file.
kv() { awk -v key="$2" 'index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }' "$1"; }

# The centre of a rect "l,t,r,b" as "x y".
rect_centre() {
  local l t r b
  IFS=, read -r l t r b <<<"$1"
  echo "$(((l + r) / 2)) $(((t + b) / 2))"
}

# A rect "l,t,r,b" as ImageMagick geometry "WxH+X+Y".
rect_geometry() {
  local l t r b
  IFS=, read -r l t r b <<<"$1"
  echo "$((r - l))x$((b - t))+$l+$t"
}

# Clicks the centre of a rect "l,t,r,b" of the screen, as the user would.
click_rect() {
  local x y
  read -r x y <<<"$(rect_centre "$1")"
  xdotool mousemove --sync "$x" "$y" click 1
}

# Clicks control ID of the form, at the rect that a fresh dump reports.
click_control() {
  local id=$1 dump=$SCENARIO_DIR/before-click-$1.txt
  probe_to "$dump" dump
  click_rect "$(kv "$dump" "ctl.$id.rect")"
}

# Screenshot of the whole screen, or of a rect "l,t,r,b".
screenshot() {
  local file=$1 rect=${2:-}
  if [ -n "$rect" ]; then
    import -window root -crop "$(rect_geometry "$rect")" +repage "$file"
  else
    import -window root "$file"
  fi
}

# --- Checks ---------------------------------------------------------------------

pass() { log "  ok: $*"; }
fail() {
  log "  FAIL: $*"
  SCENARIO_FAILURES=$((SCENARIO_FAILURES + 1))
}

# check DESCRIPTION COMMAND...: passes when the command succeeds.
check() {
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

# expect_eq DESCRIPTION ACTUAL EXPECTED
expect_eq() {
  if [ "$2" == "$3" ]; then
    pass "$1 ($2)"
  else
    fail "$1: got '$2', expected '$3'"
  fi
}

# expect_kv DESCRIPTION FILE KEY EXPECTED
expect_kv() { expect_eq "$1" "$(kv "$2" "$3")" "$4"; }

# Expects every button's enabled state: LANCER QUITTER SITE MAIL as 0/1 each.
expect_buttons() {
  local dump=$1 states=$2 id=104 state
  for state in $states; do
    expect_kv "button $id enabled" "$dump" "ctl.$id.enabled" "$state"
    id=$((id + 1))
  done
}
