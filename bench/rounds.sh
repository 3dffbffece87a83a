# Shared by bench/run and bench/run-import (sourced): generated databases, write-ahead-log
# twins, and the median and range of per-round figures.

value() { awk -v k="$1:" '$1 == k {print $2}' "$2"; }

# generated_database <data folder> <scale>: the path of the generated database of that scale,
# written first when missing.
generated_database() {
  local db=$1/caxtor-${2}x.db need free
  if [[ ! -f $db ]]; then
    need=$(awk -v s="$2" 'BEGIN {printf "%d", s * 1200 + 1}')  # MB, with room for temp files
    free=$(df -Pm "$1" | awk 'NR==2 {print $4}')
    ((free > need)) || { echo "$need MB free needed in $1, $free MB left" >&2; exit 2; }
    "$build/bench/pos-bench-generate" "$db" --scale "$2" >&2
  fi
  echo "$db"
}

# wal_twin <database>: a copy of it in write-ahead-log mode beside it; the caller removes it.
wal_twin() {
  local twin=${1%.db}-wal-twin.db need free
  need=$(( $(stat -L -c %s "$1") / 1048576 + 1 ))
  free=$(df -Pm "$(dirname "$1")" | awk 'NR==2 {print $4}')
  ((free > need * 2)) || { echo "$((need * 2)) MB free needed beside $1, $free MB left" >&2; exit 2; }
  rm -f "$twin" "$twin-wal" "$twin-shm"
  cp --reflink=auto "$1" "$twin"
  sqlite3 "$twin" 'PRAGMA journal_mode=WAL;' >/dev/null
  echo "$twin"
}

# goal_line <label> <"<= goal"> <figure>...: one summary line, the median of the figures and
# their range, ok or MISSED by the median (by the largest figure with JUDGE=max, for worst
# cases such as stalls); status 1 when missed. A goal of "-" gives the figures alone.
goal_line() {
  local label=$1 goal=$2
  shift 2
  printf '%s\n' "$@" | sort -g | awk -v label="$label" -v goal="$goal" -v judge="${JUDGE:-median}" '
    { v[NR] = $1 }
    END {
      if (NR == 0) { printf "%-58s no figures  MISSED\n", label; exit 1 }
      m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      if (goal == "-") { printf "%-58s %8.3f [%.3f .. %.3f] (no goal)\n", label, m, v[1], v[NR]; exit 0 }
      split(goal, g, " ")
      j = judge == "max" ? v[NR] : m
      ok = (g[1] == "<=") ? j <= g[2] + 0 : j >= g[2] + 0
      printf "%-58s %8.3f [%.3f .. %.3f] (goal %s%s)  %s\n", label, m, v[1], v[NR], goal, judge == "max" ? ", worst" : "", ok ? "ok" : "MISSED"
      exit !ok
    }'
}
