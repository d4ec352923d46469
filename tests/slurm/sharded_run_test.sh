#!/bin/bash
# trax-run over a real single-node Slurm cluster, started for this test from
# Debian's packages and stopped again on every path (pass, failure, signal,
# time-out): a 3-task array of fenwix over generated sequences merges into
# the numbers of a one-machine run, and a task cancelled part-way is named
# with its sequences and then completed by --resume, to the same numbers. A
# folder in use is refused, and a task that never started leaves a report
# that is not complete.
#   sharded_run_test.sh TRAX_RUN FENWIX SEQGEN SCRIPTS_DIR
set -u
trax_run=$1
fenwix=$2
seqgen=$3
scripts=$4
step=50  # seconds allowed to each run; ctest allows 180 for the whole test

fail() {
    echo "FAIL: $*"
    exit 1
}

# Skips where the cluster cannot run; under CI, which installs Slurm, fails.
unavailable() {
    [ -z "${CI:-}" ] || fail "$* (CI is set)"
    echo "SKIPPED: $*"
    exit 77
}

for program in munged mungekey slurmctld slurmd sbatch scancel scontrol; do
    command -v "$program" > /dev/null ||
        unavailable "Slurm and munge are not installed; 'make deps-cluster' installs them"
done
[ "$(id -u)" -eq 0 ] || unavailable "the Slurm daemons need root"

# True while process $1 runs (zombies do not count).
alive() {
    local state
    state=$(sed 's/^.*) \(.\).*$/\1/' "/proc/$1/stat" 2> /dev/null) || return 1
    [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}
ended() { ! alive "$1"; }

# Waits up to $1 seconds until the command after it succeeds.
wait_for() {
    local tenths=$(($1 * 10))
    shift
    until "$@"; do
        tenths=$((tenths - 1))
        [ $tenths -gt 0 ] || return 1
        sleep 0.1
    done
}

# The cluster's folder; the test's own files go into $work/test, so that the
# cluster's watcher removes them too should the test be killed outright.
work=$(mktemp -d "${TMPDIR:-/tmp}/slurm-test.XXXXXX") || fail "cannot create a temporary folder"
cluster=$work
daemons=""
runner=""  # a slurm-trax-run in the background, under timeout (its process group's leader)

# Ends a background run while the cluster still answers (it cancels its job),
# stops the cluster and checks that every daemon, job step and job process of
# it has ended; any left over fails the test.
finish() {
    local status=$?
    trap - EXIT INT TERM
    if [ -n "$runner" ]; then
        kill -TERM "$runner" 2> /dev/null
        wait_for 20 ended "$runner" || kill -KILL -- "-$runner" 2> /dev/null
        wait "$runner" 2> /dev/null
    fi
    if [ -e "$cluster/slurm.conf" ]; then
        "$scripts/slurm-local-cluster" stop "$cluster" || status=1
        "$scripts/slurm-local-cluster" leftovers "$cluster" || status=1
        for pid in $daemons; do
            alive "$pid" && echo "FAIL: daemon $pid still runs" && status=1
        done
        for p in /proc/[0-9]*; do
            [ "${p#/proc/}" != $$ ] && alive "${p#/proc/}" || continue
            local line
            line=$(tr '\0' ' ' < "$p/cmdline" 2> /dev/null) || continue
            [[ "$line" == *"$work"* ]] && echo "FAIL: still running: ${p#/proc/} $line" && status=1
        done
    fi
    rm -rf -- "$work"
    exit $status
}
trap finish EXIT
trap 'fail "interrupted"' INT TERM

start=$(timeout -k 5 60 "$scripts/slurm-local-cluster" start "$cluster" --owner $$) ||
    unavailable "the Slurm daemons could not start here (above)"
export "${start?}"
export TRAX_RUN=$trax_run
for name in munged slurmctld slurmd; do daemons="$daemons $(cat "$cluster/$name.pid")"; done
files=$work/test
mkdir "$files" || fail "cannot create $files"

# Seven sequences of different lengths, one with a blank in its name, in a
# folder with one; the occlusion makes fenwix fail once in the reset experiment.
seqs="$files/sequences here"
while read -r -a sequence; do
    "$seqgen" "$seqs/${sequence[0]//_/ }" --preset "${sequence[1]}" --frames "${sequence[2]}" --size 320x240 \
        "${sequence[@]:3}" > /dev/null || fail "seqgen ${sequence[*]}"
done << 'EOF'
syn_translate translate 60
rotate rotate 25
scale scale 40
occlusion occlusion 70 --occlude 20:45
lowtexture lowtexture 30
grey grey 50
small small 20
EOF

# The JSON lines two runs of one tracker share: all but times, rates, result
# folders and the tracker's command line.
numbers() {
    grep -v -E '"(fps|tracking_seconds|init_seconds|results)":' "$1" | sed '/"command": \[/,/\]/d'
}
same_numbers() {
    diff <(numbers "$1") <(numbers "$2") || fail "$2 differs from $1 (above)"
    [ "$(numbers "$2" | wc -l)" -gt 300 ] || fail "$2 holds too little"
    grep -q '"completed": true' "$2" || fail "$2 is not complete"
}

timeout -k 5 $step "$trax_run" --no-progress -j 4 -o "$files/local" --json "$files/local.json" "$seqs" -- \
    "$fenwix" > /dev/null || fail "the local run"

# 1. The whole array; sbatch options with blanks in their values pass unchanged.
one="$files/array one"
timeout -k 5 $step "$scripts/slurm-trax-run" 3 "$one" --time=5 --mem=200 --cpus-per-task=1 \
    --job-name "trax-run test" -- "$seqs" -- "$fenwix" > "$files/one.out" 2> "$files/one.err" ||
    fail "the array run: $(cat "$files/one.err")"
same_numbers "$files/local.json" "$one/report.json"
grep -q "^mean " "$one/report.txt" || fail "report.txt holds no table"
for plot in success precision eao ar; do
    [ -s "$one/plots/$plot.png" ] || fail "no $plot plot"
done

# 1b. The anchor experiment through an array: the shares merge to the local run's numbers.
timeout -k 5 $step "$trax_run" --no-progress -j 4 -e multistart -o "$files/local-multistart" \
    --json "$files/local-multistart.json" "$seqs" -- "$fenwix" > /dev/null || fail "the local multistart run"
anchors="$files/array multistart"
timeout -k 5 $step "$scripts/slurm-trax-run" 3 "$anchors" --time=5 -- -e multistart "$seqs" -- "$fenwix" \
    > /dev/null 2> "$files/anchors.err" || fail "the multistart array run: $(cat "$files/anchors.err")"
same_numbers "$files/local-multistart.json" "$anchors/report.json"
grep -q '"multistart_eao"' "$anchors/report.json" || fail "the multistart report holds no EAO"
for plot in multistart_eao multistart_ar; do
    [ -s "$anchors/plots/$plot.png" ] || fail "no $plot plot"
done

# 2. Task 1 cancelled once its first sequence is done. The tracker takes a
# second to start, so the task still has sequences to go.
slow=(sh -c 'sleep 1; exec "$0" "$@"' "$fenwix")
held=$("$trax_run" --list --shard 1/3 "$seqs")
[ "$(echo "$held" | wc -l)" -ge 2 ] || fail "task 1 holds fewer than two sequences"
two="$files/array two"
timeout -k 5 $step "$scripts/slurm-trax-run" 3 "$two" --time=5 -- "$seqs" -- "${slow[@]}" \
    > "$files/two.out" 2> "$files/two.err" &
runner=$!
finished_one() { [ -s "$two/tasks/job" ] && compgen -G "$two/shard-1/records/*.json" > /dev/null; }
wait_for 40 finished_one || fail "task 1 finished no sequence"
job=$(cat "$two/tasks/job")
scancel "${job}_1"
wait $runner
status=$?
runner=""
[ $status -eq 1 ] || fail "exit status $status after a cancelled task: $(cat "$files/two.err")"
line=$(grep "task 1 of job $job" "$files/two.err") || fail "the cancelled task is not named: $(cat "$files/two.err")"
[[ "$line" == *"stopped before it finished"* ]] || fail "$line"
while read -r name; do
    [[ "$line" == *"$name"* ]] || fail "the cancelled task's sequence $name is not named: $line"
done <<< "$held"
grep -q -- "--resume" "$files/two.err" || fail "no word of --resume: $(cat "$files/two.err")"
grep -q "task 1 of job $job" "$two/report.txt" || fail "report.txt does not name the task"
unfinished=$(grep -c '"error": "not finished' "$two/report.json")
[ "$unfinished" -ge 1 ] && [ "$unfinished" -lt "$(echo "$held" | wc -l)" ] ||
    fail "$unfinished unfinished sequences in report.json"
[ "$(grep -c '"status": "ok"' "$two/report.json")" -eq $((2 * (7 - unfinished))) ] ||
    fail "report.json does not cover the other sequences"

# 3. --resume submits task 1 alone, which keeps what it had finished.
timeout -k 5 $step "$scripts/slurm-trax-run" --resume 3 "$two" --time=5 -- "$seqs" -- "${slow[@]}" \
    > "$files/three.out" 2> "$files/three.err" || fail "the resumed run: $(cat "$files/three.err")"
grep -q "submitted: 1 (1)" "$files/three.err" || fail "not task 1 alone: $(cat "$files/three.err")"
grep -q -E "resuming .*: [1-9] of [0-9]+ sequences complete and kept" "$two/tasks/task-1.log" ||
    fail "task 1 kept nothing: $(cat "$two/tasks/task-1.log")"
same_numbers "$files/local.json" "$two/report.json"

# 4. A fresh run into a folder in use is refused before anything is queued.
"$scripts/slurm-trax-run" 3 "$one" --time=5 -- "$seqs" -- "$fenwix" > /dev/null 2> "$files/four.err"
status=$?
[ $status -eq 2 ] && grep -q "is not empty" "$files/four.err" ||
    fail "a second run into $one: status $status, $(cat "$files/four.err")"

# 5. A task cancelled before it started leaves no share: the merge names it
# missing, and the report is not complete.
five="$files/array five"
timeout -k 5 $step "$scripts/slurm-trax-run" 3 "$five" --time=5 --hold -- "$seqs" -- "$fenwix" \
    > "$files/five.out" 2> "$files/five.err" &
runner=$!
wait_for 20 test -s "$five/tasks/job" || fail "the held job was not submitted: $(cat "$files/five.err")"
job=$(cat "$five/tasks/job")
scancel "${job}_2"
scontrol release "$job"
wait $runner
status=$?
runner=""
[ $status -eq 1 ] || fail "exit status $status after a task that never started: $(cat "$files/five.err")"
grep -q "task 2 of job $job.*never started" "$files/five.err" || fail "task 2 is not named: $(cat "$files/five.err")"
grep -q "missing: share 2" "$files/five.err" || fail "the merge does not name share 2: $(cat "$files/five.err")"
grep -q '"completed": false' "$five/report.json" || fail "report.json of a partial run says it is complete"
echo "passed"
