#!/usr/bin/env bash
# A session bus that takes connections and never answers holds nothing, on a virtual
# display: the window starts (saying that it goes without the bus), a teacher's
# message comes while the window is away and is handed to the desktop's
# notifications, and SIGTERM ends the application with status 0 within the end's
# bound; the same with a bus that answered at the start and stops (SIGSTOP) once the
# window is open. A stopped bus daemon is such a bus: the kernel takes the
# connections, nothing answers them. With a bus that answers, the end after the
# notification leaves no thread of it behind (the application says so when one
# outlives its end). Each end's time is printed.
# Usage: wedged_bus_road.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1
src=$2
command -v Xvfb >/dev/null || { echo "Xvfb is missing"; exit 1; }
command -v dbus-daemon >/dev/null || { echo "dbus-daemon is missing"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/cubby-wedged.XXXXXX")
source "$src/scripts/standins.sh"
app_pid="" bus_pid="" xvfb=""
trap '[[ -n "$app_pid" ]] && kill -9 "$app_pid" 2>/dev/null; [[ -n "$bus_pid" ]] && kill -CONT "$bus_pid" 2>/dev/null &&
  kill "$bus_pid" 2>/dev/null; standins_stop; [[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
# The end's bound: the application's end with its notifier's bound inside it, with
# room for a loaded machine.
end_bound_ms=$((5000 * ${CUBBY_TIME_FACTOR:-1}))
failed=0
fail() {
  echo "wedged bus: $*" >&2
  [[ -f "$work/$case.log" ]] && tail -n 20 "$work/$case.log" >&2
  failed=1
}
# logged LOG TEXT SECONDS: waits until LOG has a line with TEXT (false after SECONDS
# or once the application is gone).
logged() {
  local i
  for ((i = 0; i < $3 * 10; i++)); do
    grep -qF "$2" "$1" 2>/dev/null && return 0
    kill -0 "$app_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

fd=$work/display
Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$fd" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [[ -s "$fd" ]] && break; sleep 0.05; done
[[ -s "$fd" ]] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$fd")"

# Her home: signed in once, her password remembered, her class chosen. Tags: 905 the
# login form's remember toggle, 904 登录, 906 the home title.
standins_start "$bin" "$src/standin/data" "$work" || exit 1
printf '%s\n' 'wait "记住密码"' 'tap #905' 'advance 0.5' 'tap " 账号:"' 'type "zhangxiaoming"' 'tap " 密码:"' \
  'type "123456"' 'tap #904' 'wait "所有班级" 20' 'tap #906' 'wait "请选择"' 'tap "中二班"' 'advance 0.5' \
  'wait "中二班"' >"$work/first.tour"
"$bin/cubby" "${cubby_servers[@]}" --headless --tour "$work/first.tour" --home "$work/template" \
  >"$work/first.log" 2>&1 || { cat "$work/first.log" >&2; exit 1; }
standins_stop

for case in answering stopped-before stopped-after; do
  # Fresh servers: the teacher's late message comes once per parent and server, late
  # enough for the window to have taken and lost the focus on a loaded machine.
  standins_start "$bin" "$src/standin/data" "$work" --late-message 12 || exit 1
  home=$work/home-$case
  cp -a "$work/template" "$home"
  dbus-daemon --session --nofork --address="unix:path=$work/bus-$case" --print-address=1 >"$work/bus-$case.out" \
    2>/dev/null &
  bus_pid=$!
  for _ in $(seq 100); do [[ -s "$work/bus-$case.out" ]] && break; sleep 0.05; done
  [[ $case == stopped-before ]] && kill -STOP "$bus_pid"
  DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus-$case" "$bin/cubby" "${cubby_servers[@]}" --home "$home" \
    --log "$work/$case.log" >"$work/$case.out" 2>&1 &
  app_pid=$!
  for _ in $(seq 300); do [[ -S "$home/cubby.sock" ]] && break; sleep 0.1; done
  if [[ ! -S "$home/cubby.sock" ]]; then
    fail "$case: no window opened"
  else
    [[ $case == stopped-after ]] && kill -STOP "$bus_pid"
    # She works in another program: the window has had the focus and lost it.
    "$bin/cubby-close-window" --focus "$app_pid" && logged "$work/$case.log" "the window has the focus" 30 &&
      "$bin/cubby-close-window" --focus 0 && logged "$work/$case.log" "the window lost the focus" 30 ||
      fail "$case: the window's focus did not come and go"
    if [[ $case == stopped-before ]] && ! grep -q "the session bus does not answer" "$work/$case.log"; then
      fail "$case: the start did not say that it goes without the bus"
    fi
    logged "$work/$case.log" "notifications: a message is handed to the desktop" 60 ||
      fail "$case: no notification of the teacher's message was attempted"
    start=$(date +%s%N)
    kill -TERM "$app_pid"
    wait "$app_pid"
    status=$?
    took=$((($(date +%s%N) - start) / 1000000))
    app_pid=""
    echo "wedged bus: $case: SIGTERM ended the application in $took ms with status $status"
    [[ $status -eq 0 ]] || fail "$case: ended with status $status"
    ((took <= end_bound_ms)) || fail "$case: the end took $took ms, over $end_bound_ms ms"
    grep -qE 'Sanitizer|did not end|runtime error' "$work/$case.log" && fail "$case: the log says what went wrong"
  fi
  [[ -n "$app_pid" ]] && kill -9 "$app_pid" 2>/dev/null
  app_pid=""
  kill -CONT "$bus_pid" 2>/dev/null
  kill "$bus_pid" 2>/dev/null
  wait "$bus_pid" 2>/dev/null
  bus_pid=""
  standins_stop
done
((failed == 0)) && echo "wedged bus: every end was within its bound"
exit "$failed"
