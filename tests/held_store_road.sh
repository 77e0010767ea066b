#!/usr/bin/env bash
# A parent's store held by a full disk, end to end, against freshly started stand-in
# servers. His home sits on a small disk of its own (a tmpfs in a mount namespace of
# this script's own) that the road fills to its last byte; the desktop session's
# runtime folder is a private folder of the road's ($XDG_RUNTIME_DIR).
#   end:  signed in by himself (his password remembered), his store held; room returns,
#         and within a second of the log's "opens again" a SIGTERM or a SIGINT asks for
#         the end: each of 20 runs ends with status 0 within the end's bound, the engine
#         ended whole. So do 6 runs in a desktop window on a virtual display of the
#         road's own, ended by the window's close (WM_DELETE_WINDOW, as a window
#         manager's close button sends it), and 2 each ended by ctrl+Q and ctrl+W on the
#         display's keyboard: what they take into his store as it opens, a send and a
#         draft, was kept by a headless run on the full disk before, and the draft is in
#         his store after the end. With no runtime folder as well, the window's close
#         first says what will not be kept, and a second close ends it.
#   kept: he signs in on the full disk (his password remembered then), sends a text and
#         a picture to 陈静老师 and leaves a draft in her chat; the application ends
#         with the disk still full. Room returns: the next start signs him in by
#         himself, his list marks her conversation [草稿], and her chat has the text
#         (failed, to be sent again), the picture and the draft. Where nothing can take
#         them (no runtime folder either), the end says in one line what will not be kept.
# Usage: held_store_road.sh BIN_DIR SOURCE_DIR end|kept
set -uo pipefail
bin=$1
src=$2
mode=$3

# A disk of its own needs a mount namespace: as root one is had at once, otherwise
# through a user namespace where the system allows them.
if [[ -z "${CUBBY_HELD_ROAD_INSIDE:-}" ]]; then
  export CUBBY_HELD_ROAD_INSIDE=1
  if unshare -m true 2>/dev/null; then
    exec unshare -m bash "$0" "$@"
  elif unshare -Urm true 2>/dev/null; then
    exec unshare -Urm bash "$0" "$@"
  fi
  echo "held store road: no mount namespace can be had here; skipped"
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/cubby-held.XXXXXX")
disk="$work/disk"
source "$src/scripts/standins.sh"
app_pid="" xvfb=""
trap '[[ -n "$app_pid" ]] && kill -9 "$app_pid" 2>/dev/null; [[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null; standins_stop;
  umount "$disk" 2>/dev/null; rm -rf "$work"' EXIT
standins_start "$bin" "$src/standin/data" "$work" || exit 1
mkdir -p "$disk"
mount -t tmpfs -o size=64m,mode=0700 tmpfs "$disk" || { echo "no tmpfs could be mounted" >&2; exit 1; }
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
failed=0

# walk NAME HOME: walks $work/NAME.tour headless on HOME; the run must end well.
walk() {
  local name=$1 home=$2 log="$work/$1.log"
  "$bin/cubby" "${cubby_servers[@]}" --headless --tour "$work/$name.tour" --shots "$work/shots-$name" \
    --home "$home" >"$log" 2>&1
  local status=$?
  if [[ $status -ne 0 ]] || grep -qE 'Sanitizer|did not end|runtime error|tour failed' "$log"; then
    echo "$name: ended with status $status" >&2
    cat "$log" >&2
    failed=1
    return 1
  fi
  echo "$name: ended well"
}

# fill HOME_TEMPLATE: his home, copied from the template onto the road's disk, which
# is then filled to its last byte.
fill() {
  rm -rf "${disk:?}"/*
  cp -a "$1" "$disk/home"
  cat /dev/zero >"$disk/filler" 2>/dev/null
}

# Tags: 905 the login cover's bar, 904 the login button, 906 the home title, 907 the
# chat button, 902 the portrait button, 911 the new-conversation button, 914 the
# chat's input, 1001 the plugin board's album item, 1160 the grid's first photo, 1150
# Send, 1153 a picture in the chat.
sign_in_tour() {  # FIELD HOME: the account field's text, a text of the home that follows
  printf '%s\n' 'wait "记住密码"' 'tap #905' 'advance 0.5' "tap \"$1\"" 'type "zhangxiaoming"' \
    'tap " 密码:"' 'type "123456"' 'tap #904' "wait \"${2:-所有班级}\" 20" 'advance 1'
}
teacher_chat_tour() {
  printf '%s\n' 'tap #907' 'wait "家校联系"' 'advance 1' 'tap #911' 'advance 1' 'wait "老师列表"' \
    'wait "陈静老师" 20' 'tap "陈静老师"' 'advance 1'
}

# logged LOG TEXT SECONDS: waits until LOG has a line with TEXT (false after SECONDS
# or once the application is gone).
logged() {
  local i
  for ((i = 0; i < $3 * 20; i++)); do
    grep -qs "$2" "$1" && return 0
    kill -0 "$app_pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

# kept_while_held TEXT SECONDS: waits until what he made while his store was held, kept
# in the runtime folder (his disk is full), has TEXT.
kept_while_held() {
  local i
  for ((i = 0; i < $2 * 20; i++)); do
    grep -qs "$1" "$XDG_RUNTIME_DIR"/cubby-*/Documents/*/20001/kept-while-held.json && return 0
    kill -0 "$app_pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

# The end's bound: the application asked to end is gone within this many seconds. A
# signal is only noted by its handler; the main loop ends the application once it runs
# again, so the end waits for whatever the main thread is in. Just after the store opens
# again that was the new-message sound of what the pull brings: opening the sound device
# held the main thread 1.5-2.5 s on a busy machine with no sound server (ALSA probing its
# configuration). Headless runs play their sounds on the clock; a window's close waits
# for such an open as a parent's would. A sanitizer build's factor (CUBBY_TIME_FACTOR)
# lengthens it.
bound=$((5 * ${CUBBY_TIME_FACTOR:-1}))

# reap: the application asked to end is waited for, no longer than the bound and a
# margin (a hang is cut off, and its status says so); its status in $status.
reap() {
  for _ in $(seq $(((bound + 5) * 20))); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -9 "$app_pid" 2>/dev/null
  wait "$app_pid"
  status=$?
  app_pid=""
}

# end_run NAME HOW DELAY: his home on the full disk, his store held at the sign-in he
# does by himself; room returns, and DELAY seconds after "opens again" the end is asked
# for. HOW TERM or INT: headless, he sends a text to 陈静老师 and leaves a draft (so that
# the store, once open, has them to take), and that signal asks for the end. HOW close,
# ctrl+q or ctrl+w: in a desktop window, with the send and the draft a run before kept
# in the runtime folder, and the window's close or that key asks for the end; the
# draft is in his store after it.
end_run() {
  local name=$1 how=$2 delay=$3 log="$work/$1.log" windowed=""
  [[ $how == close || $how == ctrl+? ]] && windowed=1
  fill "$work/template"
  if [[ -n $windowed ]]; then
    rm -rf "${XDG_RUNTIME_DIR:?}"/*
    cp -a "$work/run-held/." "$XDG_RUNTIME_DIR/"
    "$bin/cubby" "${cubby_servers[@]}" --home "$disk/home" >"$log" 2>&1 &
  else
    "$bin/cubby" "${cubby_servers[@]}" --headless --tour "$work/hold.tour" --shots "$work/shots-$name" \
      --home "$disk/home" >"$log" 2>&1 &
  fi
  app_pid=$!
  local step=""
  if ! logged "$log" "cannot be opened now" 30; then
    step="his store was not held"
  elif ! kept_while_held "满盘时的草稿" 30; then
    step="his send and draft made while it was held were not kept"
  else
    rm -f "$disk/filler"
    logged "$log" "opens again" 30 || step="his store did not open again once there was room"
  fi
  if [[ -z "$step" && -n $windowed ]] && ! grep -q "taken in what was made while the store was held" "$log"; then
    step="the send and the draft kept before were not taken in"
  fi
  if [[ -n "$step" ]]; then
    echo "$name: $step" >&2
    cat "$log" >&2
    failed=1
    kill -9 "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
    app_pid=""
    return
  fi
  sleep "$delay"
  local asked status took what=SIG$how
  [[ $how == close ]] && what="the window's close"
  [[ $how == ctrl+? ]] && what=$how
  asked=$(date +%s.%N)
  if [[ $how == close ]]; then
    "$bin/cubby-close-window" "$app_pid" || { echo "$name: no window of the application to close" >&2; failed=1; }
  elif [[ -n $windowed ]]; then
    "$bin/cubby-close-window" "$app_pid" "$how" || { echo "$name: no window of the application for $how" >&2; failed=1; }
  else
    kill -"$how" "$app_pid"
  fi
  reap
  took=$(awk -v a="$asked" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
  if [[ $status -ne 0 ]] || grep -qE 'Sanitizer|did not end|runtime error|tour failed' "$log" ||
    awk -v t="$took" -v b="$bound" 'BEGIN { exit !(t > b) }'; then
    echo "$name: $what ${delay}s after the store opened again: status $status after ${took}s" >&2
    # When the main loop took the signal (it ends the application only once it runs again).
    echo "  asked at $(date -d "@$asked" '+%H:%M:%S.%N' | cut -c1-12)" >&2
    grep -E 'opens again|asked for the end|no sound device|did not end|Sanitizer|runtime error|tour failed' "$log" | head -n 6 >&2
    failed=1
    return
  fi
  if [[ -n $windowed ]]; then
    local store drafts
    store=$(find "$disk/home" -name storage -path '*/20001/*' | head -n 1)
    drafts=$(sqlite3 "$store" "SELECT count(*) FROM KWT_CONVERSATION WHERE draft_message = '满盘时的草稿'" 2>&1)
    if [[ "$drafts" != 1 ]]; then
      echo "$name: after $what his store has the draft [$drafts] times, not once" >&2
      failed=1
      return
    fi
  fi
  echo "$name: ended with status 0 ${took}s after $what"
}

case $mode in
end)
  # His home, made while there is room: signed in once, his password remembered, his
  # class chosen.
  {
    sign_in_tour " 账号:"
    printf '%s\n' 'tap #906' 'wait "请选择"' 'tap "中二班"' 'advance 0.5' 'wait "中二班"'
  } >"$work/first.tour"
  walk first "$work/template" || exit 1
  {
    printf '%s\n' 'wait "中二班" 20' 'advance 1'
    teacher_chat_tour
    printf '%s\n' 'tap #914' 'advance 0.5' 'type "满盘时发\n"' 'advance 1' 'type "满盘时的草稿"' \
      'wait "never shown" 600'
  } >"$work/hold.tour"
  # Once room returns the store is tried again within a second, not after the usual
  # pause of a minute, so each run reaches "opens again" soon.
  # ThreadSanitizer lists every loaded library again at each dlopen and dlclose, and
  # ALSA's probe of its configuration makes hundreds: in that build the first sound's
  # device open held the window's main thread 23-103 s on a loaded machine (13 ms
  # without it), which is that build's cost, not the end's. There the windows play on
  # the clock; every other build opens the device as a parent's would.
  sound=""
  [[ ${CUBBY_SANITIZE:-} == *thread* ]] && sound=', "soundOutput": "clock"'
  printf '{"heldStoreRetrySeconds": "1"%s}\n' "$sound" >"$work/config.json"
  export CUBBY_CONFIG="$work/config.json"
  n=0
  for delay in 0 0.1 0.2 0.3 0.5 0.7 0.9 1 0.05 0.4; do
    for signal in TERM INT; do
      end_run "run-$((++n))" "$signal" "$delay"
    done
  done
  # The window's close: a virtual display of the road's own, and, kept in the runtime
  # folder by a headless run that ends with the disk still full, a send and a draft for
  # each windowed run's store to take in as it opens.
  command -v Xvfb >/dev/null || { echo "Xvfb is missing" >&2; exit 1; }
  Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.05; done
  [[ -s "$work/display" ]] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n 1 "$work/display")"
  fill "$work/template"
  rm -rf "${XDG_RUNTIME_DIR:?}"/*
  {
    printf '%s\n' 'wait "中二班" 20' 'advance 1'
    teacher_chat_tour
    printf '%s\n' 'tap #914' 'advance 0.5' 'type "满盘时发\n"' 'advance 1' 'type "满盘时的草稿"' 'advance 2'
  } >"$work/held.tour"
  walk held "$disk/home" || exit 1
  grep -qs "满盘时的草稿" "$XDG_RUNTIME_DIR"/cubby-*/Documents/*/20001/kept-while-held.json ||
    { echo "the send and the draft made on the full disk were not kept" >&2; exit 1; }
  cp -a "$XDG_RUNTIME_DIR" "$work/run-held"
  for delay in 0 0.2 0.4 0.6 0.8 1; do
    end_run "run-$((++n))" close "$delay"
  done
  for delay in 0 0.5; do
    for key in ctrl+q ctrl+w; do
      end_run "run-$((++n))" "$key" "$delay"
    done
  done
  # With no runtime folder either, what the full disk will not keep is said in the
  # window before it goes: the window's first close asks (the window stays), the
  # second is her answer and ends the application.
  fill "$work/template"
  log="$work/nowhere-window.log"
  (unset XDG_RUNTIME_DIR && exec "$bin/cubby" "${cubby_servers[@]}" --home "$disk/home") >"$log" 2>&1 &
  app_pid=$!
  if ! logged "$log" "cannot be opened now" 30; then
    echo "nowhere-window: his store was not held" >&2
    failed=1
  else
    "$bin/cubby-close-window" "$app_pid" || { echo "nowhere-window: no window to close" >&2; failed=1; }
    if ! logged "$log" "the window's close asks first: 手机存储空间已满" 10; then
      echo "nowhere-window: the window's close did not say what will not be kept before the window went" >&2
      cat "$log" >&2
      failed=1
    else
      "$bin/cubby-close-window" "$app_pid" || { echo "nowhere-window: no window to close again" >&2; failed=1; }
    fi
  fi
  reap
  if [[ $failed -eq 0 && $status -ne 0 ]]; then
    echo "nowhere-window: the second close ended with status $status" >&2
    failed=1
  fi
  [[ $failed -eq 0 ]] && echo "held store road: every end ended well"
  ;;
kept)
  # The photo album he picks from is the road's, beside his home.
  printf '{"photoLibrary": "%s"}\n' "$work/photos" >"$work/config.json"
  export CUBBY_CONFIG="$work/config.json"
  # His home, made while there is room: signed in once, his class chosen, and signed
  # out: his account is remembered, his password not.
  {
    sign_in_tour " 账号:"
    printf '%s\n' 'tap #906' 'wait "请选择"' 'tap "中二班"' 'advance 0.5' 'wait "中二班"' \
      'tap #902' 'wait "个人中心"' 'advance 0.5' 'tap "退出登录"' 'wait "记住密码"'
  } >"$work/first.tour"
  walk first "$work/template" || exit 1
  fill "$work/template"
  # On the full disk: he signs in (his password remembered now), sends a text and a
  # picture and types a draft; the end of the tour ends the application.
  {
    sign_in_tour "zhangxiaoming" "中二班"
    teacher_chat_tour
    printf '%s\n' 'tap 295 543' 'advance 1' 'tap #1001' 'wait "相机胶卷 (6)"' 'advance 1' 'tap "相机胶卷 (6)"' \
      'advance 1' 'wait "原图"' 'tap #1160' 'advance 0.5' 'tap #1150' 'advance 1' \
      'tap #914' 'advance 0.5' 'type "满盘时发\n"' 'advance 1' 'type "满盘时的草稿"' 'advance 2'
  } >"$work/full.tour"
  walk full "$disk/home"
  grep -q "cannot be opened now" "$work/full.log" || { echo "his store was not held" >&2; failed=1; }
  # Room returns: the next start signs him in by himself and has what he made.
  rm -f "$disk/filler"
  {
    printf '%s\n' 'wait "中二班" 20' 'advance 1' 'tap #907' 'wait "家校联系"' 'wait "[草稿]" 20' \
      'wait "陈静老师" 20' 'tap "陈静老师"' 'advance 1' 'wait "满盘时发"' 'wait "满盘时的草稿"' 'tap #1153' \
      'advance 1' 'wait "保存"'
  } >"$work/again.tour"
  walk again "$disk/home"
  # The text is stored failed, to be sent again; the picture's file is there.
  store=$(find "$disk/home" -name storage -path '*/20001/*' | head -n 1)
  if [[ -z "$store" ]]; then
    echo "no store of his" >&2
    failed=1
  else
    texts=$(sqlite3 "$store" "SELECT send_status FROM KWT_MESSAGE WHERE content LIKE '%满盘时发%'" 2>&1)
    picture=$(sqlite3 "$store" "SELECT content FROM KWT_MESSAGE WHERE clazz_name = 'KW:ImgMsg'" 2>&1 |
      sed -n 's/.*"imageUri":"\([^"]*\)".*/\1/p' | head -n 1)
    if [[ "$texts" != "20" ]]; then
      echo "the text sent on the full disk is stored as [$texts], not failed once" >&2
      failed=1
    elif [[ -z "$picture" || ! -s "$picture" ]]; then
      echo "the picture sent on the full disk is not there ($picture)" >&2
      failed=1
    fi
  fi
  # Where nothing can take it (his disk full, and no runtime folder), the end says in
  # one line what will not be kept.
  fill "$work/template"
  {
    sign_in_tour "zhangxiaoming" "中二班"
    teacher_chat_tour
    printf '%s\n' 'tap #914' 'advance 0.5' 'type "满盘时发\n"' 'advance 1' 'type "满盘时的草稿"' 'advance 2'
  } >"$work/nowhere.tour"
  (unset XDG_RUNTIME_DIR && walk nowhere "$disk/home") || failed=1
  said="cubby: the disk is full: the remembered sign-in and the settings made on the full disk and 1 message and 1"
  said+=" draft made while the store was held will not be kept for the next start"
  if ! grep -qxF "$said" "$work/nowhere.log"; then
    echo "the end did not say what will not be kept:" >&2
    grep -F "cubby:" "$work/nowhere.log" >&2
    failed=1
  fi
  [[ $failed -eq 0 ]] && echo "held store road: what he made is kept"
  ;;
esac
exit $failed
