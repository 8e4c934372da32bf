#!/bin/sh
# A one-node Slurm cluster on localhost for the cluster tests, with a
# configuration and state of its own under build/cluster: munged, slurmctld
# and slurmd are started, the node is waited for until it is idle, the
# command is run with SLURM_CONF pointing at the cluster, and exactly the
# daemons started here are stopped again on every path, with any job left.
#
#   sh scripts/cluster.sh run COMMAND...
#
# Where Slurm cannot start (not root, no Slurm), it says so in one line and
# exits 0 without running the command. No systemd is needed.
set -eu

dir=$(pwd)/build/cluster
mkdir -p "$dir"
started=""

say() { echo "cluster: $*"; }

skip() {
  say "skipped: $*"
  exit 0
}

stop_daemons() {
  if [ -n "$started" ]; then
    scancel --full --quiet --user="$(id -un)" 2>/dev/null || true
  fi
  for name in slurmd slurmctld munged; do
    case " $started " in *" $name "*) ;; *) continue ;; esac
    pidfile="$dir/$name.pid"
    [ -f "$pidfile" ] || continue
    pid=$(cat "$pidfile")
    kill "$pid" 2>/dev/null || true
    i=0
    while kill -0 "$pid" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
    kill -9 "$pid" 2>/dev/null || true
    rm -f "$pidfile"
  done
}

[ "${1:-}" = "run" ] || { echo "usage: sh scripts/cluster.sh run COMMAND..." >&2; exit 2; }
shift
[ "$(id -u)" -eq 0 ] || skip "the daemons run as root here, and this is not root"
for command in munged slurmctld slurmd sbatch sinfo scancel; do
  command -v "$command" >/dev/null 2>&1 || skip "$command is not installed (sh scripts/setup.sh cluster)"
done

trap stop_daemons EXIT
trap 'exit 130' INT TERM

# munge: the machine's key, or one made for this cluster alone.
key=/etc/munge/munge.key
if [ ! -s "$key" ]; then
  key="$dir/munge.key"
  [ -s "$key" ] || { dd if=/dev/urandom of="$key" bs=1024 count=1 2>/dev/null; chmod 600 "$key"; }
fi
rm -f "$dir/munge.socket"
munged --force --key-file="$key" --socket="$dir/munge.socket" --pid-file="$dir/munged.pid" \
  --log-file="$dir/munged.log" --seed-file="$dir/munged.seed" || skip "munged did not start"
started="munged"

cpus=$(nproc)
memory=$(awk '/MemTotal/ { printf "%d", $2 / 1024 * 0.8 }' /proc/meminfo)
mkdir -p "$dir/state" "$dir/spool"
cat > "$dir/slurm.conf" <<CONF
ClusterName=vellumkite
SlurmctldHost=localhost
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$dir/munge.socket
CredType=cred/munge
SlurmctldPort=16817
SlurmdPort=16818
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
MpiDefault=none
ReturnToService=2
NodeName=localhost CPUs=$cpus RealMemory=$memory State=UNKNOWN
PartitionName=debug Nodes=localhost Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$dir/slurm.conf"

slurmctld -c -f "$SLURM_CONF" || skip "slurmctld did not start (see $dir/slurmctld.log)"
started="$started slurmctld"
slurmd -f "$SLURM_CONF" -N localhost || skip "slurmd did not start (see $dir/slurmd.log)"
started="$started slurmd"

i=0
until [ "$(sinfo -h -n localhost -o %T 2>/dev/null)" = "idle" ]; do
  i=$((i + 1))
  [ $i -le 300 ] || skip "the node did not become idle (see $dir/slurmd.log)"
  sleep 0.2
done
say "localhost is idle with $cpus CPUs; running $*"
"$@"
