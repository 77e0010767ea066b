# The sample world of the installed program (sourced by installed.sh world, with $root
# the unpacked /usr, $work, a fresh $HOME and fail). The program is started as its menu
# entry starts it (the entry's Exec line, from the entry's bin folder), with no server
# configured: no --server, no --navi, no --home, no CUBBY_CONFIG; only the options that
# walk a tour without a window are added.
entry=$root/share/applications/org.cubby.Cubby.desktop
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[[ $exec_line == cubby ]] || fail "the menu entry runs '$exec_line', not cubby"
home=$HOME/.local/share/cubby
world=$home/sample-world
cd "$work/empty" || fail "no empty folder"

# walk NAME: walks $work/NAME.tour as the menu starts the program; the run must end well,
# having said in one line that it uses the sample world.
walk() {
  local name=$1
  "$root/bin/$exec_line" --headless --tour "$work/$name.tour" --shots "$work/shots-$name" >"$work/$name.log" 2>&1
  local status=$?
  if [[ $status -ne 0 ]] || grep -qE 'Sanitizer|did not end|runtime error|tour failed' "$work/$name.log"; then
    cat "$work/$name.log" >&2
    [[ -f $world/standin.log ]] && tail -n 20 "$world/standin.log" >&2
    fail "$name: ended with status $status"
  fi
  [[ $(grep -c 'it uses the sample world it ships' "$work/$name.log") -eq 1 ]] ||
    { cat "$work/$name.log" >&2; fail "$name: no line says it uses the sample world"; }
}

# The first start: she signs in as a sample parent (her password remembered) and writes
# to 陈静老师 of the class she chooses, who answers. Tags: 905 the login cover's bar, 904
# the login button, 906 the class picker, 907 the chat button, 911 the new-conversation
# button, 914 the chat's input.
printf '%s\n' 'wait "记住密码" 60' 'tap #905' 'advance 0.5' 'tap " 账号:"' 'type "zhangxiaoming"' \
  'tap " 密码:"' 'type "123456"' 'tap #904' 'wait "所有班级" 30' 'advance 1' 'tap #906' 'wait "请选择"' \
  'tap "中二班"' 'advance 0.5' 'wait "中二班"' 'tap #907' 'wait "家校联系"' \
  'advance 1' 'tap #911' 'advance 1' 'wait "老师列表"' 'wait "陈静老师" 20' 'tap "陈静老师"' 'advance 1' \
  'tap #914' 'advance 0.5' 'type "样本世界里的问候\n"' 'wait "收到，谢谢家长！" 30' 'screenshot answered' >"$work/first.tour"
walk first
[[ -f $world/data/appserver/accounts.json ]] || fail "the sample world's data was not copied into $world/data"
home_private "$home" || fail "the sample world left in her home what others could open"
echo "installed: from the menu, with no server configured, she signed in to the sample world and her teacher answered"

# The second start signs her in by itself and finds what she sent in that chat.
printf '%s\n' 'wait "中二班" 60' 'advance 1' 'tap #907' 'wait "家校联系"' 'advance 1' 'wait "陈静老师" 20' \
  'tap "陈静老师"' 'advance 1' 'wait "样本世界里的问候" 20' 'screenshot found' >"$work/second.tour"
touch "$work/copied-before"
walk second
[[ $world/data/appserver/accounts.json -ot "$work/copied-before" ]] || fail "the second start copied the world's data again"
echo "installed: the second start found what she sent"

# standins: the process ids of running stand-ins of the unpacked tree.
standins() {
  local exe proc
  for proc in /proc/[0-9]*; do
    exe=$(readlink "$proc/exe" 2>/dev/null) || continue
    [[ $exe == "$root/bin/cubby-standin" ]] && awk '$3 != "Z" { print $1 }' "$proc/stat" 2>/dev/null
  done
}

# kill -9 of the program: its stand-in goes with it.
printf '%s\n' 'wait "中二班" 60' 'wait "never shown" 600' >"$work/held.tour"
"$root/bin/$exec_line" --headless --tour "$work/held.tour" --shots "$work/shots-held" >"$work/held.log" 2>&1 &
app_pid=$!
for _ in $(seq 600); do
  grep -q 'it uses the sample world it ships' "$work/held.log" && break
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
grep -q 'it uses the sample world it ships' "$work/held.log" || { cat "$work/held.log" >&2; fail "the third start ran no sample world"; }
running=$(standins)
[[ -n $running ]] || fail "no stand-in runs beside the third start"
kill -9 "$app_pid"
wait "$app_pid" 2>/dev/null
app_pid=""
for _ in $(seq 100); do
  [[ -z $(standins) ]] && break
  sleep 0.1
done
left=$(standins)
[[ -z $left ]] || fail "the stand-in $left outlived a kill -9 of the program"
echo "installed: after a kill -9 of the program no stand-in is left (it was $running)"
echo "installed: the sample world road ended well"
