#!/usr/bin/env bash
# Resource figures of the real program on the private sine source (run by
# scripts/bench, which starts the sound server and the display). Each is
# printed beside what it is compared with and as a ratio to its goal:
#  - CPU per second of monitoring with the meters redrawn on every tick,
#    beside sox's rec writing the same source to /dev/null (goal: 1 % of a
#    core);
#  - start-up to the first meter frame (goal: 500 ms), from the kernel's
#    start of the process to the window's paint, on a source that answers
#    a new stream at once as a microphone does (a sine source of the server
#    made the default source for that start); and on the null sink's monitor
#    of the other figures, beside the share that is the program's own: the
#    total less the time the sound server took from the stream being ready
#    to its first sound (a null sink runs at its longest latency while
#    nothing asks for less and serves a new stream only from its next
#    wake-up, up to 2 s later);
#  - MP3 recording: CPU of the program and its lame child beyond monitoring,
#    beside lame alone on the same amount of PCM (goal: 1.1 x lame alone);
#  - sound-activated recording in mode 2, which starts a new file at each
#    sound (12 bursts, 2 s apart): how late the 100 ms tick came at worst
#    (goal: 20 ms), beside plain monitoring.
#   bench/resources.sh PROGRAM [SECONDS]
source "$(dirname "$0")/../scripts/common.sh"
PROGRAM="$1"
SPAN="${2:-30}"
HZ="$(getconf CLK_TCK)"
WORK="$(mktemp -d /tmp/kestrune-res.XXXXXX)"
PID=""
cleanup() { [ -n "$PID" ] && kill "$PID" 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT

# utime + stime of a process, in seconds
cpu() { awk -v hz="$HZ" '{sub(/^.*\) /, ""); print ($12 + $13) / hz}' "/proc/$1/stat"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf (b > 0 ? "%.2f" : "n/a"), a / b}'; }
# Waits for the program's first meter frame in its debug report LOG.
wait_for_meters() {
  for _ in $(seq 100); do
    grep -q "first meter frame" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
# The latest "late tick" of LOG from line FROM on, in ms; empty when none.
latest_late() {
  { tail -n +"$2" "$1" | grep -o 'late tick: [0-9]* ms' || true; } | awk '{print $3}' | sort -n | tail -1
}
# The start-up report of LOG: the first meter frame after the start and how
# long the sound server took for its first sound, in ms ("" when missing).
first_frame() { grep -o 'first meter frame [0-9]* ms' "$1" | awk '{print $4}'; }
server_wait() { grep -o "server's first sound [0-9]* ms later" "$1" | awk '{print $4}'; }
stop_program() {
  kill "$PID" 2>/dev/null || true
  wait "$PID" 2>/dev/null || true
  PID=""
}

# Start-up on a microphone-like source: the server's sine source as the
# default source for this one start, put back before the next.
mkdir -p "$WORK/mic/rec"
MONITOR="$(pactl get-default-source)"
MIC_MODULE="$(pactl load-module module-sine-source source_name=kestrune_bench_mic rate=44100 frequency=1000)"
pactl set-default-source kestrune_bench_mic
start_kestrune "$PROGRAM" "$WORK/mic" "$WORK/mic/rec"
PID=$KESTRUNE_PID
wait_for_meters "$WORK/mic/stderr.log" || true
MICFIRST="$(first_frame "$WORK/mic/stderr.log")"
MICWAIT="$(server_wait "$WORK/mic/stderr.log")"
stop_program
pactl set-default-source "$MONITOR"
pactl unload-module "$MIC_MODULE"

# Monitoring, sox and MP3 on a tone whose phase moves from block to block
# (997 Hz: 99.7 periods in 100 ms), so that the meters change and are
# redrawn on every tick, as with a microphone. The server's 1000 Hz tone
# repeats exactly every block: its pictures never change and nothing would
# be repainted.
MOVING_MODULE="$(pactl load-module module-sine sink=playsink frequency=997)"
pactl set-default-source playsink.monitor
mkdir -p "$WORK/rec"
start_kestrune "$PROGRAM" "$WORK" "$WORK/rec"
PID=$KESTRUNE_PID
wait_for_meters "$WORK/stderr.log" || true
FIRST="$(first_frame "$WORK/stderr.log")"
SERVERWAIT="$(server_wait "$WORK/stderr.log")"
sleep 2

a="$(cpu "$PID")"; sleep "$SPAN"; b="$(cpu "$PID")"
MON="$(awk -v a="$a" -v b="$b" -v s="$SPAN" 'BEGIN {print (b - a) / s}')"

AUDIODRIVER=pulseaudio rec -q -t raw -r 44100 -c 2 -b 16 -e signed /dev/null &
REC=$!
sleep 1
a="$(cpu "$REC")"; sleep "$SPAN"; b="$(cpu "$REC")"
kill "$REC"; wait "$REC" 2>/dev/null || true
SOX="$(awk -v a="$a" -v b="$b" -v s="$SPAN" 'BEGIN {print (b - a) / s}')"

# Recording MP3: the program and its lame child together.
xdotool key F5
sleep 1
LAME="$(pgrep -n -x lame)"
a="$(cpu "$PID")"; la="$(cpu "$LAME")"; sleep "$SPAN"; b="$(cpu "$PID")"; lb="$(cpu "$LAME")"
xdotool key F9
RECORDING="$(awk -v a="$a" -v b="$b" -v la="$la" -v lb="$lb" 'BEGIN {print (b - a) + (lb - la)}')"
LAMEIN="$(awk -v la="$la" -v lb="$lb" 'BEGIN {print lb - la}')"
sleep 1
stop_program
pactl set-default-source "$MONITOR"
pactl unload-module "$MOVING_MODULE"

sox -n -r 44100 -c 2 -b 16 "$WORK/tone.wav" synth "$SPAN" sine 1000
TIMEFORMAT='%U %S'
# lame alone, the median of three runs: one run swings by a third on a shared machine.
ALONE="$(for _ in 1 2 3; do
  { time lame --quiet -b 128 "$WORK/tone.wav" "$WORK/alone.mp3" >/dev/null 2>&1; } 2>&1 | awk '/^[0-9.]+ [0-9.]+$/ {print $1 + $2}'
done | sort -n | sed -n 2p)"

# Sound-activated, mode 2, released after 1 s, triggered above 10 % (the
# stored level is a double: 10.0), on the monitor of the silent sink, into
# which a 0.3 s burst is played every 2 s: each burst starts a new file
# and the 1.7 s of quiet after it (more than the release time and the ticks
# that round it) closes that file.
mkdir -p "$WORK/split" "$WORK/m2"
sox -n -r 44100 -c 2 -b 16 "$WORK/bursts.wav" synth 0.3 sine 1000 pad 0 1.7 repeat 11
pactl set-default-source quietsink.monitor
SPLIT="Threshold%20IsTresh=1
Threshold%20Mode=2
Threshold%20Release=1
Threshold%20Level=@ByteArray(\\0\\0\\0\\0\\0\\0\$@)
"
start_kestrune "$PROGRAM" "$WORK/m2" "$WORK/split" "$SPLIT"
PID=$KESTRUNE_PID
LOG="$WORK/m2/stderr.log"
wait_for_meters "$LOG" || true
sleep 2
from=$(($(wc -l <"$LOG") + 1))
sleep 15
MONLATE="$(latest_late "$LOG" "$from")"
from=$(($(wc -l <"$LOG") + 1))
xdotool key F5
paplay --device=quietsink "$WORK/bursts.wav"
sleep 1
xdotool key F9
sleep 1
SPLITLATE="$(latest_late "$LOG" "$from")"
FILES="$(find "$WORK/split" -name 'record*.mp3' | wc -l)"
stop_program
pactl set-default-source "$MONITOR"

late() { [ -n "$1" ] && echo "$(($1 - 100)) ms late" || echo "never more than 20 ms late"; }
OWN=""
[ -n "$FIRST" ] && [ -n "$SERVERWAIT" ] && OWN=$((FIRST - SERVERWAIT))
printf 'Start-up to the first meter frame on a microphone-like source: %s ms (the sound server took %s ms for its first sound); goal 500 ms: ratio %s\n' \
  "${MICFIRST:-?}" "${MICWAIT:-?}" "$(ratio "${MICFIRST:-0}" 500)"
printf 'Start-up to the first meter frame on the null sink'"'"'s monitor: %s ms; goal 500 ms: ratio %s; the sound server waited %s ms for its first sound, the program'"'"'s own share %s ms: ratio %s\n' \
  "${FIRST:-?}" "$(ratio "${FIRST:-0}" 500)" "${SERVERWAIT:-?}" "${OWN:-?}" "$(ratio "${OWN:-0}" 500)"
printf 'Monitoring CPU, meters redrawn every tick: %.4f s per s; sox rec to /dev/null: %.4f s per s; ratio %s; goal 0.01: ratio %s\n' \
  "$MON" "$SOX" "$(ratio "$MON" "$SOX")" "$(ratio "$MON" 0.01)"
EXTRA="$(awk -v r="$RECORDING" -v m="$MON" -v s="$SPAN" 'BEGIN {print r - m * s}')"
OWNEXTRA="$(awk -v e="$EXTRA" -v l="$LAMEIN" 'BEGIN {print e - l}')"
printf 'MP3 recording of %s s: %.2f s CPU (program + lame), %.2f s beyond monitoring; lame alone: %.2f s; ratio %s; beyond monitoring / lame alone: %s (goal 1.1)\n' \
  "$SPAN" "$RECORDING" "$EXTRA" "$ALONE" "$(ratio "$RECORDING" "$ALONE")" "$(ratio "$EXTRA" "$ALONE")"
printf '  of that: lame %.2f s, the program beyond monitoring %.2f s\n' "$LAMEIN" "$OWNEXTRA"
printf 'Sound-activated mode 2: %s files from 12 bursts in 24 s; the 100 ms tick came %s (monitoring alone: %s); goal 20 ms: ratio %s\n' \
  "$FILES" "$(late "$SPLITLATE")" "$(late "$MONLATE")" \
  "$([ -n "$SPLITLATE" ] && ratio $((SPLITLATE - 100)) 20 || echo "below 1")"
