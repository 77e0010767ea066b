#!/usr/bin/env bash
# The application ended at any moment keeps what the parent made, and one home has one
# application, against freshly started stand-in servers:
# - quit 0, 50, 200 and 1000 ms after a sign-in, and after a switch to the other parent:
#   each run ends with status 0, no sanitizer report, and the engine ended whole (the
#   application says so when a thread of it outlives the end);
# - a text typed into an open chat is its draft at the next start: [草稿] in the list
#   and the text back in the input;
# - SIGTERM, SIGHUP and SIGINT (each sent twice, the second while the end may run)
#   end the application as its end of a tour does, with status 0, the draft typed
#   into the open chat kept; kill -9 after the draft's pause loses none of it either;
# - a second start on a home in use says so, exits with status 1 and leaves the
#   first one's store as it was, also when the home's lock path is a folder.
# Usage: quit_road.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1
src=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/cubby-quit.XXXXXX")
source "$src/scripts/standins.sh"
first_pid=""
trap '[[ -n "$first_pid" ]] && kill "$first_pid" 2>/dev/null; standins_stop; rm -rf "$work"' EXIT
standins_start "$bin" "$src/standin/data" "$work" || exit 1
failed=0

# walk NAME HOME: walks $work/NAME.tour headless on HOME; the run must end well.
walk() {
  local name=$1 home=$2 log="$work/$1.log"
  "$bin/cubby" "${cubby_servers[@]}" --headless --tour "$work/$name.tour" --shots "$work/shots-$name" \
    --home "$home" >"$log" 2>&1
  local status=$?
  if [[ $status -ne 0 ]] || grep -qE 'Sanitizer|did not end|runtime error' "$log"; then
    echo "$name: ended with status $status" >&2
    grep -E 'tour failed|Sanitizer|did not end|runtime error' "$log" | head -n 5 >&2
    cat "$log" >&2
    failed=1
    return 1
  fi
  echo "$name: ended well"
}

sign_in() {  # ACCOUNT PASSWORD [FIELD]: on the login form, without remembering the password;
  # FIELD is the account field's text (the account signed in last, once there is one)
  cat <<TOUR
tap #905
advance 0.5
tap "${3:- 账号:}"
type "$1"
tap " 密码:"
type "$2"
tap 20 187
tap #904
TOUR
}

for delay in 0 0.05 0.2 1; do
  pause=""
  [[ $delay != 0 ]] && pause="pause $delay"
  { echo 'wait "记住密码"'; sign_in zhangxiaoming 123456; echo "$pause"; } >"$work/sign-in-$delay.tour"
  walk "sign-in-$delay" "$work/home-sign-in-$delay"
  {
    echo 'wait "记住密码"'
    sign_in zhangxiaoming 123456
    # Tags: 902 the portrait button.
    printf '%s\n' 'wait "所有班级" 20' 'tap #902' 'wait "个人中心"' 'advance 0.5' 'tap "退出登录"' 'wait "记住密码"'
    sign_in lixiaohong 654321 zhangxiaoming
    echo "$pause"
  } >"$work/switch-$delay.tour"
  walk "switch-$delay" "$work/home-switch-$delay"
done

# The draft: she types into her teacher's chat and the application ends with it open.
# Tags: 906 the home title, 907 家校联系, 914 the chat's input.
home="$work/home-draft"
cat >"$work/type.tour" <<'TOUR'
wait "记住密码"
tap #905
advance 0.5
tap " 账号:"
type "lixiaohong"
tap " 密码:"
type "654321"
tap #904
wait "所有班级" 20
tap #906
wait "请选择"
tap "一年级三班"
advance 1
tap #907
wait "家校联系"
wait "赵敏老师" 20
tap "赵敏老师"
advance 1
tap #914
type "明天请假一天"
advance 0.5
TOUR
cat >"$work/again.tour" <<'TOUR'
wait "实验小学" 20
tap #907
wait "家校联系"
wait "[草稿]" 20
wait "赵敏老师" 20
tap "赵敏老师"
advance 1
wait "明天请假一天"
TOUR
walk type "$home" && walk again "$home"

# started NAME HOME: starts $work/NAME.tour headless on HOME in the background, its
# process id in $first_pid, and waits until the tour saved the screenshot "typed"
# (or, with no such step, until the application has launched).
started() {
  local name=$1 home=$2
  "$bin/cubby" "${cubby_servers[@]}" --headless --tour "$work/$name.tour" --shots "$work/shots-$name" \
    --home "$home" >"$work/$name.log" 2>&1 &
  first_pid=$!
  for _ in $(seq 300); do
    if grep -q 'screenshot "\?typed' "$work/$name.tour"; then
      [[ -f "$work/shots-$name/typed.png" ]] && return 0
    else
      grep -q 'push client started' "$work/$name.log" && return 0
    fi
    kill -0 "$first_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# ended NAME HOW: the process started as NAME ended (after HOW) with status 0 and a
# clean log.
ended() {
  local name=$1 how=$2 status
  wait "$first_pid"
  status=$?
  first_pid=""
  if [[ $status -ne 0 ]] || grep -qE 'Sanitizer|did not end|runtime error|tour failed' "$work/$name.log"; then
    echo "$name: after $how, ended with status $status" >&2
    cat "$work/$name.log" >&2
    failed=1
    return 1
  fi
  echo "$name: ended well after $how"
}

# typing WAS ADDED [PAUSE]: a tour that finds her chat's draft WAS ([草稿] in the list, the
# text in the input, which has the keyboard with the caret at its end), types ADDED
# after it, rests PAUSE seconds and then waits for ever.
typing() {
  printf '%s\n' 'wait "实验小学" 20' 'tap #907' 'wait "家校联系"' 'wait "[草稿]" 20' 'wait "赵敏老师" 20' \
    'tap "赵敏老师"' 'advance 1' "wait \"$1\"" "type \"$2\""
  [[ -n "${3:-}" ]] && echo "pause $3"
  printf '%s\n' 'screenshot typed' 'wait "never shown" 600'
}

# A signal asks for the end while she types (before the draft's pause has passed): the
# end stores the draft as any end does. A second signal comes while it may run.
draft="明天请假一天"
for signal in TERM HUP INT; do
  typing "$draft" "${signal:0:1}" >"$work/signal-$signal.tour"
  if started "signal-$signal" "$home"; then
    kill -"$signal" "$first_pid"
    sleep 0.02
    kill -"$signal" "$first_pid" 2>/dev/null
    ended "signal-$signal" "SIG$signal" && draft="$draft${signal:0:1}"
  else
    echo "signal-$signal: the tour did not reach its typing" >&2
    cat "$work/signal-$signal.log" >&2
    failed=1
  fi
done
# Killed outright once the draft's pause has passed: the typed text is in the store.
typing "$draft" "K" 2 >"$work/killed.tour"
if started killed "$home"; then
  kill -9 "$first_pid"
  wait "$first_pid" 2>/dev/null
  first_pid=""
  echo "killed: after the draft's pause"
  draft="${draft}K"
else
  echo "killed: the tour did not reach its typing" >&2
  cat "$work/killed.log" >&2
  failed=1
fi
typing "$draft" "" | head -n 8 >"$work/kept.tour"
walk kept "$home"

# second_start HOME: a first start holds HOME (its tour waits for a text that never
# comes) and is stopped, so that nothing it does itself changes a file meanwhile; the
# second says so and ends with 1, the first one's files unchanged.
second_start() {
  local home=$1
  printf '%s\n' 'wait "never shown" 600' >"$work/hold.tour"
  if ! started hold "$home"; then
    echo "the first start did not launch" >&2
    cat "$work/hold.log" >&2
    failed=1
    return
  fi
  # Stopped once it has written what its start writes, and only once every thread of it
  # has stopped, so that no write of its own lands while the second start runs.
  for _ in $(seq 100); do
    [[ -s "$home/Library/Preferences/push-client-id" ]] && break
    sleep 0.1
  done
  kill -STOP "$first_pid"
  for _ in $(seq 100); do
    grep -qv '^T' <(for t in /proc/"$first_pid"/task/*/stat; do awk '{print $3}' "$t"; done) || break
    sleep 0.05
  done
  local before after status
  before=$(find "$home" -type f -printf '%p %s %T@\n' | sort)
  "$bin/cubby" "${cubby_servers[@]}" --headless --tour "$work/again.tour" --shots "$work/shots-second" --home "$home" \
    >"$work/second.log" 2>&1
  status=$?
  after=$(find "$home" -type f -printf '%p %s %T@\n' | sort)
  kill -CONT "$first_pid"
  if [[ $status -ne 1 ]] || ! grep -q "the application is already running for the home $home" "$work/second.log"; then
    echo "second start on $home: status $status" >&2
    cat "$work/second.log" >&2
    failed=1
  elif [[ "$before" != "$after" ]]; then
    echo "the second start changed the first one's files:" >&2
    diff <(echo "$before") <(echo "$after") >&2
    failed=1
  else
    echo "second start on ${home##*/}: refused"
  fi
  kill "$first_pid" 2>/dev/null
  ended hold SIGTERM
}
second_start "$home"
# The lock path a folder: the home folder holds the lock all the same.
mkdir -p "$work/home-folder-lock/cubby.lock"
second_start "$work/home-folder-lock"

[[ $failed -eq 0 ]] && echo "quit road: every run ended well"
exit $failed
