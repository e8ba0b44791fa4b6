#!/usr/bin/env python3
"""Reads the measurements bench/run_all.sh left in its work folder and prints one figure group.

    figures.py WORK scan | runs | syscalls FILE1 FILE250 DEMOFILE | allocations | waits | startup

Every figure is printed beside its baseline, with the ratio figure / baseline and the goal.
A measurement that is missing is reported as such, never guessed.
"""
import json
import os
import re
import statistics
import sys
from collections import Counter

BLOCK = 25600
WORK = sys.argv[1]


def path(name):
    return os.path.join(WORK, name)


def row(label, value, baseline="", ratio="", goal="", met=None):
    verdict = "" if met is None else ("met" if met else "NOT MET")
    print(f"  {label:<34} {value:>14}  {baseline:<30} {ratio:>8}  {goal:<22} {verdict}")


def header():
    row("figure", "value", "baseline", "ratio", "goal")


def ms(seconds):
    return f"{seconds * 1e3:.3f} ms"


def rate(bytes_per_second):
    return f"{bytes_per_second / 1e9:.2f} GB/s"


# ---- Google Benchmark results ---------------------------------------------------------------

def benchmarks():
    """name -> the median aggregate of that benchmark (times in seconds)."""
    try:
        with open(path("bench.json")) as f:
            data = json.load(f)
    except (OSError, ValueError):
        return {}
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    result = {}
    for b in data.get("benchmarks", []):
        if b.get("aggregate_name") != "median":
            continue
        entry = dict(b)
        entry["seconds"] = b["real_time"] * scale[b.get("time_unit", "ns")]
        result[b["run_name"]] = entry
    return result


def scan():
    b = benchmarks()
    if "StationTextLastLine" not in b or "PlainReadLoop" not in b:
        print("  the scan figures are missing (see the benchmark log)")
        return
    lookup, ceiling = b["StationTextLastLine"], b["PlainReadLoop"]
    header()
    ratio = lookup["bytes_per_second"] / ceiling["bytes_per_second"]
    row("StationText, last-line match", rate(lookup["bytes_per_second"]),
        "plain 25,600-byte read loop", f"{ratio:.2f}", ">= 0.6 of the loop", ratio >= 0.6)
    row("  (one lookup)", ms(lookup["seconds"]), ms(ceiling["seconds"]) + " per read loop",
        f"{lookup['seconds'] / ceiling['seconds']:.2f}")
    lf = b.get("StationTextLastLineLfEnds")
    if lf is not None:
        row("StationText, LF line ends", rate(lf["bytes_per_second"]),
            "plain 25,600-byte read loop",
            f"{lf['bytes_per_second'] / ceiling['bytes_per_second']:.2f}")
    host = b.get("HostReadLoop")
    if host is not None:
        row("  the loop through the host's files", rate(host["bytes_per_second"]),
            "plain 25,600-byte read loop",
            f"{host['bytes_per_second'] / ceiling['bytes_per_second']:.2f}",
            "(name, lock, reads)")
    run = b.get("RunLookups")
    if run is not None:
        row("  the 250-login run's 99 lookups", ms(run["seconds"]),
            "99 read loops " + ms(99 * ceiling["seconds"]),
            f"{run['seconds'] / (99 * ceiling['seconds']):.2f}", "(in process)")
    row("plain read loop (the ceiling)", rate(ceiling["bytes_per_second"]))
    print(f"  file: {int(lookup['file_bytes'])} bytes, {int(lookup['lines'])} lines")
    widths = ("a byte at a time", "a 64-bit word", "SSE2", "AVX2", "AVX-512")
    for i, width in enumerate(widths):
        search = b.get(f"MarkSearch/{i}")
        if search is not None and "bytes_per_second" in search:
            row(f"  mark search, {width}", rate(search["bytes_per_second"]), "(in memory)")


# ---- whole runs -----------------------------------------------------------------------------

def run_times(name):
    """Wall times (s) of the repeated runs of one command, or None."""
    times = []
    for entry in sorted(os.listdir(WORK)):
        if re.fullmatch(rf"run_{name}_\d+\.json", entry):
            try:
                with open(path(entry)) as f:
                    times += json.load(f)["results"][0]["times"]
            except (OSError, ValueError, KeyError, IndexError):
                pass
    if times:
        return times
    try:
        with open(path(f"run_{name}.txt")) as f:
            times = [float(line.split()[0]) for line in f if line.strip()]
        return times or None
    except (OSError, ValueError):
        return None


def median_run(name):
    times = run_times(name)
    return statistics.median(times) if times else None


def drawing(demo):
    """The drawing of the report as a share of the demo run: in process, and as whole runs."""
    if demo is None:
        return
    draw = benchmarks().get("DrawDemoReport")
    if draw is not None:
        share = draw["seconds"] / demo
        row("  drawing the demo's report", ms(draw["seconds"]), "demo run " + ms(demo),
            f"{share:.4f}", "<= 0.05", share <= 0.05)
    text = median_run("demo_text")
    if text is not None:
        row("  demo, --output=text", ms(text), "demo " + ms(demo), f"{text / demo:.3f}",
            "<= 1.05", text <= 1.05 * demo)


def site250_lookups():
    """The number of stations the 250-login run looked up (the blocks of its listing)."""
    try:
        with open(path("site250_lookups.txt")) as f:
            return int(f.read().strip())
    except (OSError, ValueError):
        return None


def ratio_row(label, t, base, base_label, goal=None, limit=None):
    """A whole run beside a baseline, with its goal (figure / baseline at most `limit`)."""
    if t is None:
        row(label, "missing")
        return
    if base is None:
        row(label, ms(t), f"(no {base_label} figure)")
        return
    row(label, ms(t), f"{base_label} {ms(base)}", f"{t / base:.2f}", goal or "",
        None if limit is None else t <= limit * base)


def runs():
    floor = median_run("floor")
    if floor is None:
        print("  the floor run is missing: no ratios")
        return
    who = median_run("who")
    header()
    row("floor: C++ start and exit", ms(floor))
    ratio_row("who (the baseline)", who, floor, "floor")
    ratio_row("kelvoran H", median_run("help"), who, "who", "<= 1.1 x who", 1.1)
    ratio_row("  the same", median_run("help"), floor, "floor")
    ratio_row("README demo (NAG PAUSE 10)", median_run("demo_pause"), who, "who", "<= 1.2 x who",
              1.2)
    ratio_row("  the same", median_run("demo_pause"), floor, "floor")
    ratio_row("  without PAUSE 10", median_run("demo"), who, "who")
    utmp_host = not os.path.isdir("/run/systemd/system")
    ratio_row("a run on this host's sessions" + (" (utmp)" if utmp_host else " (logind)"),
              median_run("host"), who, "who", "<= 1.1 x who" if utmp_host else None,
              1.1 if utmp_host else None)
    t = median_run("site250")
    plain = benchmarks().get("PlainReadLoop")
    loops = median_run("read_loops")
    looked_up = site250_lookups()
    label = "250 other logins, 10,000 lines"
    if t is None:
        row(label, "missing")
    else:
        # The goal's baseline: a process that makes the lookups' system calls and nothing else,
        # timed in the same rounds; beside it the floor plus the in-process read loop of figure
        # 1 per lookup, whose reads cost less than those of a short process.
        if loops is None or not looked_up:
            row(label, ms(t), "(no read-loop process)")
        else:
            row(label, ms(t), f"{looked_up} read loops {ms(loops)}", f"{t / loops:.2f}",
                "<= 1.5 x the loops", t <= 1.5 * loops)
            ratio_row("  the read loops' process", loops, floor, "floor")
        if plain is None:
            row("  in process", ms(t), "(no read-loop figure)")
        else:
            if looked_up:
                base = floor + looked_up * plain["seconds"]
                row("  in process, per lookup made", ms(t),
                    f"floor + {looked_up} reads {ms(base)}", f"{t / base:.2f}")
            base = floor + 250 * plain["seconds"]
            row("  in process, 250 lookups", ms(t), f"floor + 250 reads {ms(base)}",
                f"{t / base:.2f}")
        if looked_up:
            print(f"  the 250-login run lists and looks up {looked_up} stations: the server's "
                  "connection list carries at most 100 numbers; the read loops' process "
                  "opens, locks, reads to the end and closes the file as often")
    # On a host with logind (a namespace of the bench's own), beside who run there too.
    logind_who = median_run("logind_who")
    if logind_who is None:
        print("  (the runs on a host with logind were not measured)")
    else:
        ratio_row("logind host: who", logind_who, floor, "floor")
        ratio_row("logind host: kelvoran H", median_run("logind_help"), logind_who, "who",
                  "<= 1.1 x who", 1.1)
        logind_floor = median_run("logind_floor")
        ratio_row("logind host: the C floor", logind_floor, floor, "floor")
        ratio_row("logind host: a run", median_run("logind_run"), logind_floor, "C floor",
                  "<= 1.2 x the C floor", 1.2)
        ratio_row("  the same", median_run("logind_run"), logind_who, "who")
    drawing(median_run("demo"))
    # The JSON report of the same run against the DOS report: the same shell requests and lookups,
    # with the facts rendered once at the end instead of the lines written as the run goes.
    for name, dos, label in (("demo_json", "demo", "demo site, NAG, --output=json"),
                             ("site250_json", "site250", "250 other logins, --output=json")):
        t, base = median_run(name), median_run(dos)
        if t is None or base is None:
            row(label, "missing")
        else:
            row(label, ms(t), f"DOS report {ms(base)}", f"{t / base:.2f}")
    counts = {n: len(run_times(n) or []) for n in ("floor", "who", "help", "demo", "demo_pause",
                                                   "site250", "read_loops", "demo_text",
                                                   "demo_json", "site250_json", "host", "logind_who",
                                                   "logind_help", "logind_run", "logind_floor")}
    print("  runs measured: " + ", ".join(f"{n} {c}" for n, c in counts.items()))


# ---- system calls ---------------------------------------------------------------------------

CALL = re.compile(r"^(\d+)\s+([a-z_0-9]+)\((.*)\)\s+=\s+(-?\d+|0x[0-9a-f]+|\?)")


def calls_of(trace):
    with open(trace, errors="replace") as f:
        for line in f:
            m = CALL.match(line)
            if m:
                yield m.group(2), m.group(3), m.group(4)


def kind_of(name, args):
    if name == "fcntl":
        return "fcntl " + args.split(",")[1].strip()
    if name in ("newfstatat", "fstat", "statx"):
        return "fstat"
    return name


def lookups(trace):
    """Each lookup of the station file: the calls from its open to its close."""
    found, current, fd = [], None, None
    for name, args, result in calls_of(trace):
        if current is None:
            if name in ("openat", "open") and '/zuzuzere/la.dat"' in args.lower() and result.isdigit():
                current, fd = [("openat", args, result)], result
            continue
        current.append((name, args, result))
        if name == "close" and args.strip() == fd:
            found.append(current)
            current = None
    return found


def file_lines(station_file):
    """Offset of each line's CR in the file."""
    with open(station_file, "rb") as f:
        data = f.read()
    return data, [i for i, c in enumerate(data) if c == 0x0D]


def reads_to_match(data, cr):
    # The block that holds the byte after the CR (a possible LF) is read too.
    need = cr + 2 if cr + 1 < len(data) else cr + 1
    return -(-need // BLOCK)


def reads_to_end(size):
    return size // BLOCK + 1 + (1 if size % BLOCK else 0)


def describe(lookup):
    kinds = Counter()
    reads = []
    for name, args, result in lookup:
        kind = kind_of(name, args)
        kinds[kind] += 1
        if name == "read":
            reads.append((int(args.rsplit(",", 1)[1]), int(result)))
    return kinds, reads


# What a lookup may do: the open, the check that it opened a regular file, the lock, the reads
# and the close.
EXPECTED = {"openat", "fstat", "fcntl F_OFD_SETLK", "read", "close"}


def summarize(label, trace, station_file, expected_reads):
    if not os.path.exists(trace):
        row(label, "missing")
        return
    found = lookups(trace)
    total = sum(1 for _ in calls_of(trace))
    kinds, all_reads, per_lookup = Counter(), [], []
    for lookup in found:
        k, reads = describe(lookup)
        kinds += k
        all_reads += reads
        per_lookup.append(sum(1 for asked, _ in reads if asked == BLOCK))
    n = len(found)
    print(f"  {label}: {n} lookups; {total} system calls in the whole run, "
          f"{sum(kinds.values())} of them in the lookups")
    if n == 0:
        return
    for kind in ("openat", "fstat", "fcntl F_OFD_SETLK", "close"):
        row(f"  {kind} per lookup", f"{kinds[kind] / n:g}", "exactly 1", f"{kinds[kind] / n:.2f}",
            "1", kinds[kind] == n)
    blocks = sum(1 for asked, _ in all_reads if asked == BLOCK)
    rest = len(all_reads) - blocks
    row("  read per lookup", f"{len(all_reads) / n:g}", f"{blocks / n:g} of 25,600, {rest / n:g} of "
        "the rest")
    if rest:
        print("    (a block that comes back short is read on for the rest of the count, as a DOS "
              "read gives the whole count; that read finds the end)")
    if expected_reads is not None:
        same = sorted(per_lookup) == sorted(expected_reads)
        row("  25,600-byte reads, all lookups", f"{sum(per_lookup)}",
            f"to the match: {sum(expected_reads)}",
            f"{sum(per_lookup) / max(1, sum(expected_reads)):.2f}", "exactly those", same)
        if not same:
            print(f"    per lookup: {sorted(per_lookup)[:8]}..., expected {sorted(expected_reads)[:8]}...")
    others = {k: v for k, v in kinds.items() if k not in EXPECTED}
    text = ", ".join(f"{k} {v / n:g}" for k, v in sorted(others.items())) or "none"
    row("  other calls per lookup", f"{sum(others.values()) / n:g}", "none", "", "0",
        not others)
    if others:
        print(f"    the others: {text}")


# What each system call of a run is for, told by the call and what it is given: the process's
# start (what any dynamically linked program does, /bin/true among them), and then the run's own
# steps in their order.
PURPOSES = (
    "process start and end, as /bin/true (loader, C library)",
    "standard descriptors checked",
    "controlling terminal and standard output's kind",
    "signal handlers",
    "host facts (working directory, executable, clock)",
    "site file read",
    "drive folders found",
    "DOS names mapped to host files",
    "station file lookups (open, lock, reads, close)",
    "report writes (one per text)",
    "host sessions (utmp, logind's records)",
    "other",
)


def purposes_of(trace):
    """(purpose, call name) for each call of a strace -f log, in order."""
    fds = {}  # descriptor -> purpose of the open that made it
    out = []
    for name, args, result in calls_of(trace):
        first = args.split(",", 1)[0].strip()
        path = re.search(r'"([^"]*)"', args)
        path = path.group(1) if path else ""
        purpose = "other"
        if name in ("execve", "exit_group", "brk", "arch_prctl", "set_tid_address",
                    "set_robust_list", "rseq", "prlimit64", "mprotect", "munmap", "mmap",
                    "getrandom", "access", "pread64", "futex"):
            purpose = PURPOSES[0]
        elif name in ("openat", "open"):
            if "ld.so" in path or path.startswith(("/lib", "/usr/lib")) and ".so" in path:
                purpose = PURPOSES[0] if "libsystemd" not in path else PURPOSES[10]
            elif path == "/dev/tty":
                purpose = PURPOSES[2]
            elif path == "/etc/localtime":
                purpose = PURPOSES[4]
            elif path.endswith(".toml"):
                purpose = PURPOSES[5]
            elif "O_PATH" in args:
                purpose = PURPOSES[6]
            elif "O_DIRECTORY" in args:
                purpose = PURPOSES[7]
            elif path.lower().endswith(".dat"):
                purpose = PURPOSES[8]
            elif "/run/systemd" in path or "utmp" in path or path.startswith("/proc/self/stat"):
                purpose = PURPOSES[10]
            if result.isdigit():
                fds[result] = purpose
        elif name in ("read", "close", "fstat", "newfstatat", "fcntl", "getdents64", "lseek",
                      "readlink") and first in fds:
            purpose = fds[first]
            if name == "close":
                del fds[first]
        elif name in ("fcntl", "poll") and ("F_GETFD" in args or "POLLNVAL" in args or
                                            args.startswith("[{fd=0")):
            purpose = PURPOSES[1]
        elif name == "ioctl":
            purpose = PURPOSES[2]
        elif name in ("rt_sigaction", "rt_sigprocmask"):
            purpose = PURPOSES[3]
        elif name in ("getcwd",) or (name == "readlink" and "/proc/self/exe" in args):
            purpose = PURPOSES[4]
        elif name == "readlink" and "/proc/self/fd/" in args:
            purpose = PURPOSES[6]
        elif name in ("newfstatat", "stat", "lstat", "readlink"):
            purpose = PURPOSES[7]
        elif name in ("write", "writev") and first == "1":
            purpose = PURPOSES[9]
        elif name in ("memfd_create",):
            purpose = PURPOSES[10]
        out.append((purpose, name))
    return out


def demo_syscalls():
    demo, true = path("strace_demo.txt"), path("strace_true.txt")
    if not os.path.exists(demo) or not os.path.exists(true):
        row("README demo, system calls", "missing")
        return
    calls = purposes_of(demo)
    base = sum(1 for _ in calls_of(true))
    beyond = len(calls) - base
    row("README demo, system calls", f"{len(calls)}", f"/bin/true {base}",
        f"+{beyond}", "<= 130 beyond true", beyond <= 130)
    counts = Counter(p for p, _ in calls)
    for purpose in PURPOSES:
        if counts[purpose] == 0:
            continue
        names = Counter(n for p, n in calls if p == purpose)
        what = ", ".join(f"{n} {c}" for n, c in names.most_common())
        print(f"    {counts[purpose]:4d}  {purpose}: {what}")


def syscalls(file1, file250, demo_file):
    header()
    demo_syscalls()
    data, crs = file_lines(file1)
    summarize("1 other login, match on line 10,000", path("strace_site1.txt"), file1,
              [reads_to_match(data, crs[-1])])
    data, crs = file_lines(file250)
    # Station k stands on line 10,001 - k; the run looks up stations 1 to n.
    n = site250_lookups() or 0
    summarize(f"250 other logins ({n} looked up), last {n} lines", path("strace_site250.txt"),
              file250, [reads_to_match(data, cr) for cr in crs[len(crs) - n:]] if n else None)
    data, _ = file_lines(demo_file)
    # The demo: JOE's station 12 is in the file, station 17 is not (read to the end).
    summarize("demo site", path("strace_demo.txt"), demo_file, None)
    found = lookups(path("strace_demo.txt")) if os.path.exists(path("strace_demo.txt")) else []
    for i, lookup in enumerate(found, 1):
        _, reads = describe(lookup)
        sequence = [kind_of(n, a) for n, a, _ in lookup if n != "read"]
        results = ", ".join(str(r) for _, r in reads)
        print(f"    lookup {i}: {' '.join(sequence[:-1])}, read x{len(reads)} (-> {results}), "
              f"close; file {len(data)} bytes, to the end needs {reads_to_end(len(data))} reads")


def allocations():
    b = benchmarks().get("StationTextLastLine")
    if b is None:
        print("  the allocation counts are missing")
        return
    # A lookup to line 10,000 against one of a 1-line file, per line: none when the long one
    # makes no more allocations than the short one (a few fewer come from the shorter name).
    per_line = b["allocs_per_line"]
    row("heap allocations per line", f"{max(per_line, 0):g}", "none", "", "0", per_line <= 0)
    row("heap allocations per lookup", f"{b['allocs_per_lookup']:g}",
        "(host: name mapping, handle)")


# ---- waits ----------------------------------------------------------------------------------

def wait_report(name):
    """(wall, cpu, status, voluntary context switches) of a wait's run, or None."""
    try:
        with open(path(f"wait_{name}.txt")) as f:
            fields = f.read().split()
        voluntary = int(fields[3]) if len(fields) > 3 else None
        return float(fields[0]), float(fields[1]), int(fields[2]), voluntary
    except (OSError, ValueError, IndexError):
        return None


def waits():
    header()
    r = wait_report("unlimited")
    if r is None:
        row("wait without limit, ~5 s", "missing")
    else:
        wall, cpu, _, _ = r
        share = cpu / wall
        row("wait without limit: processor", f"{share * 100:.3f} %",
            f"one core over {wall:.2f} s", f"{share / 0.01:.3f}", "< 1 % of a core",
            share < 0.01)
        row("  (processor time)", ms(cpu))
    for name, limit in (("pause2", 2), ("pause10", 10)):
        r = wait_report(name)
        if r is None:
            row(f"PAUSE {limit}, no key", "missing")
            continue
        wall, cpu, _, voluntary = r
        row(f"PAUSE {limit}, no key: wall", f"{wall:.3f} s", f"{limit} s of limit",
            f"{wall / limit:.3f}", "within 2% of the limit", abs(wall / limit - 1) <= 0.02)
        row(f"  (processor time)", ms(cpu), f"{wall:.2f} s wall", f"{cpu / wall:.4f}")
        over = None
        try:
            with open(path(f"wait_{name}_switches.txt")) as f:
                first, last, seconds = (int(x) for x in f.read().split())
            over = (last - first, seconds)
        except (OSError, ValueError):
            pass
        if over is not None:
            row(f"  wake-ups over {over[1]} s of the wait", f"{over[0]}", "voluntary switches", "",
                "<= 3 over the wait", over[0] <= 3)
        if voluntary is not None:
            row(f"  wake-ups (whole run)", f"{voluntary}", "voluntary switches")


def startup():
    b = benchmarks()
    floor = median_run("floor")
    header()
    for name, label in (("LoadOfficeSiteFile", "load demo site file"),
                        ("LoadBenchSiteFile", "load 251-connection site file")):
        if name not in b:
            row(label, "missing")
            continue
        t = b[name]["seconds"]
        if floor is None:
            row(label, ms(t))
        else:
            row(label, ms(t), "floor process " + ms(floor), f"{t / floor:.2f}",
                "(its share of a run)")


def main():
    what = sys.argv[2]
    if what == "syscalls":
        syscalls(*sys.argv[3:6])
    else:
        {"scan": scan, "runs": runs, "allocations": allocations, "waits": waits,
         "startup": startup}[what]()


if __name__ == "__main__":
    main()
