#!/usr/bin/env bash
# Runs a command where every host name is looked up at a name server that reads each
# question and never answers: in a mount and network namespace of its own (loopback
# only), with a private resolv.conf naming 127.0.0.1, where a silent server listens.
# The look-ups wait as long as the resolver's options below allow (20 s, 3 tries).
# Without the means to make the namespace (no root, no unshare) the command is not run
# and the script exits 77, which ctest reads as skipped.
#   silent_names.sh COMMAND [ARG...]
# Inside, SILENT_NAMES_QUERIES names a file that gets one line for each question the
# server read.
set -uo pipefail
if [[ ${SILENT_NAMES_INSIDE:-} != 1 ]]; then
  if ! unshare --mount --net true 2>/dev/null || ! command -v ip >/dev/null; then
    echo "silent_names: no mount and network namespace can be made here; skipped"
    exit 77
  fi
  SILENT_NAMES_INSIDE=1 exec unshare --mount --net bash "$0" "$@"
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/cubby-silent-names.XXXXXX")
server_pid=""
trap '[[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT
ip link set lo up || exit 1
printf 'nameserver 127.0.0.1\noptions timeout:20 attempts:3\n' >"$work/resolv.conf"
mount --make-rprivate / 2>/dev/null
mount --bind "$work/resolv.conf" /etc/resolv.conf || exit 1
export SILENT_NAMES_QUERIES="$work/queries"
: >"$SILENT_NAMES_QUERIES"
perl -MIO::Socket::INET -e '
  my $socket = IO::Socket::INET->new(LocalAddr => "127.0.0.1:53", Proto => "udp") or die "no port 53: $!\n";
  open(my $log, ">>", $ARGV[0]) or die;
  $log->autoflush(1);
  print "listening\n";
  STDOUT->flush;
  while (defined $socket->recv(my $question, 512)) { print $log "question\n"; }
' "$SILENT_NAMES_QUERIES" >"$work/server.out" &
server_pid=$!
for _ in $(seq 100); do
  grep -q listening "$work/server.out" 2>/dev/null && break
  kill -0 "$server_pid" 2>/dev/null || { echo "silent_names: the name server did not start" >&2; exit 1; }
  sleep 0.05
done
"$@"
