"""Medians of the runs, and the shell's figures against its targets."""

from statistics import median

from startup.programs import VARIANTS

COLUMNS = [
    ("start_s", "start ms", 1000, "{:.0f}"),
    ("ready_s", "ready ms", 1000, "{:.0f}"),
    ("handoff_s", "handoff ms", 1000, "{:.1f}"),
    ("map_to_painted_s", "map → painted ms", 1000, "{:.0f}"),
    ("splash_map_to_painted_s", "splash map → logo ms", 1000, "{:.0f}"),
    ("pss_mib", "PSS MiB", 1, "{:.0f}"),
    ("uss_mib", "USS MiB", 1, "{:.0f}"),
    ("unique_mib", "pages once MiB", 1, "{:.0f}"),  # read after the idle window
    ("cpu_at_ready_s", "CPU s at ready", 1, "{:.2f}"),
    ("idle_own_cs", "idle own cs/s", 1, "{:.2f}"),
    ("idle_own_main_thread_cs", "idle main thread cs/s", 1, "{:.2f}"),
    ("idle_tree_cs", "idle tree cs/s", 1, "{:.1f}"),
    ("processes", "procs", 1, "{:.0f}"),
    ("others_cores_during_start", "others' cores", 1, "{:.2f}"),
    ("webkit_processes_outside", "others' WebKit procs", 1, "{:.0f}"),
]


def _median(runs, key):
    values = [run[key] for run in runs if run.get(key) is not None]
    return median(values) if values else None


def medians(results):
    by_program = {}
    for run in results:
        by_program.setdefault(run["program"], []).append(run)
    return {name: {key: _median(runs, key) for key, *_ in COLUMNS} | {"runs": len(runs)}
            for name, runs in by_program.items()}, by_program


def _cell(value, scale, form):
    return "–" if value is None else form.format(value * scale)


def figures_table(table):
    lines = ["| program | runs | " + " | ".join(title for _, title, *_ in COLUMNS) + " |",
             "|---" * (len(COLUMNS) + 2) + "|"]
    for name, row in table.items():
        cells = [_cell(row[key], scale, form) for key, _, scale, form in COLUMNS]
        lines.append(f"| {name} | {row['runs']} | " + " | ".join(cells) + " |")
    return "\n".join(lines)


def _ratio_line(what, value, reference, limit, unit_form, note=""):
    if value is None or reference is None or reference == 0:
        return f"| {what} | – | – | – | not measured |"
    ratio = value / reference
    verdict = "met" if ratio <= limit else f"MISSED by {(ratio / limit - 1) * 100:.0f} %"
    return (f"| {what} | {unit_form.format(value)} | {unit_form.format(reference)}{note} | "
            f"{ratio:.2f} (≤ {limit}) | {verdict} |")


def targets_table(table):
    shell = table.get("shell")
    floor = table.get("floor")
    chromium = table.get("chromium")
    if shell is None:
        return "(the shell was not measured)"
    get = lambda row, key: None if row is None else row[key]
    lines = ["| target | shell | reference | ratio (limit) | verdict |", "|---|---|---|---|---|",
             _ratio_line("Start: exec → splash mapped", _ms(shell["start_s"]), _ms(get(floor, "start_s")), 1.0,
                         "{:.0f} ms", " (floor's window)"),
             _ratio_line("Start, the aim: exec → splash mapped at half the floor's", _ms(shell["start_s"]),
                         _ms(get(floor, "start_s")), 0.5, "{:.0f} ms", " (floor's window)"),
             _ratio_line("Ready: exec → main mapped and splash gone", _ms(shell["ready_s"]),
                         _ms(get(floor, "ready_s")), 1.0, "{:.0f} ms", " (floor's page loaded)"),
             _ratio_line("Handoff: load event → main mapped", _ms(shell["handoff_s"]), 20.0, 1.0, "{:.1f} ms",
                         " (limit)"),
             _ratio_line("Main mapped → site painted", _ms(shell["map_to_painted_s"]), 100.0, 1.0, "{:.0f} ms",
                         " (limit)"),
             _ratio_line("Main mapped → site painted, against the floor loading hidden",
                         _ms(shell["map_to_painted_s"]), _ms(get(table.get("floor-hidden"), "map_to_painted_s")),
                         1.0, "{:.0f} ms", " (floor-hidden)"),
             _ratio_line("Memory: PSS after ready", shell["pss_mib"], get(chromium, "pss_mib"), 0.8,
                         "{:.0f} MiB", " (chromium)"),
             _ratio_line("Memory, every page once (not lowered by others' WebKit processes)",
                         shell.get("unique_mib"), get(chromium, "unique_mib"), 1.0, "{:.0f} MiB", " (chromium)"),
             _ratio_line("Idle: shell's own process", shell["idle_own_cs"], 0.2, 1.0, "{:.2f} cs/s", " (limit)"),
             _ratio_line("Idle: whole tree", shell["idle_tree_cs"], get(floor, "idle_tree_cs"), 1.0, "{:.1f} cs/s",
                         " (floor)")]
    return "\n".join(lines)


def _ms(seconds):
    return None if seconds is None else seconds * 1000


def settings_cost(table):
    """What turning one WebKit setting off changes, program by program."""
    lines = ["| program | PSS MiB | CPU s at ready | ready ms | idle own cs/s | idle tree cs/s |",
             "|---|---|---|---|---|---|"]
    for variant in VARIANTS:
        for name in ("floor", "shell"):
            on, off = table.get(name), table.get(f"{name}-{variant}")
            if on is None or off is None:
                continue
            cells = [f"{on[key] * scale:{form}} → {off[key] * scale:{form}}"
                     for key, scale, form in (("pss_mib", 1, ".0f"), ("cpu_at_ready_s", 1, ".2f"),
                                              ("ready_s", 1000, ".0f"), ("idle_own_cs", 1, ".2f"),
                                              ("idle_tree_cs", 1, ".2f"))]
            lines.append(f"| {name} → {name}-{variant} | " + " | ".join(cells) + " |")
    settings = "; ".join(f"-{variant}: {' '.join(f'{k}={v}' for k, v in env.items())}"
                         for variant, env in VARIANTS.items())
    return (f"WebKit settings' cost, each turned off through the environment ({settings}):\n\n"
            + "\n".join(lines)) if len(lines) > 2 else ""


def memory_breakdown(by_program):
    """Median PSS per process name, program by program."""
    lines = []
    for name, runs in by_program.items():
        kinds = sorted({kind for run in runs for kind in run["pss_by_process"]})
        parts = []
        for kind in kinds:
            counts = [run["pss_by_process"].get(kind, [0, 0])[0] for run in runs]
            mib = [run["pss_by_process"].get(kind, [0, 0])[1] for run in runs]
            parts.append(f"{kind} ×{median(counts):g} {median(mib):.0f}")
        lines.append(f"- {name}: " + ", ".join(parts) + " (MiB)")
    return "\n".join(lines)


def timeline(name, runs):
    """Where a WebKit program's start-up time goes, as medians after exec."""
    events = {}
    for run in runs:
        for role, at in run.get("realized_s", {}).items():
            events.setdefault(f"{role} realized", []).append(at)
        seen = {}
        for at, process in run.get("spawned_s", []):
            seen[process] = seen.get(process, 0) + 1
            events.setdefault(f"{process} #{seen[process]} started", []).append(at)
    for key, title in [("first_window_created_s", "first X window created"), ("start_s", "first window mapped"),
                       ("page_navigation_start_s", "main page navigation start"),
                       ("page_first_script_s", "main page first script"),
                       ("page_load_event_s", "main page load event"), ("ready_s", "ready"),
                       ("main_mapped_s", "main mapped"), ("splash_gone_s", "splash gone"),
                       ("mini_load_event_s", "mini-player load event")]:
        events[title] = [run[key] for run in runs if run.get(key) is not None]
    ordered = sorted((median(values), title) for title, values in events.items() if values)
    return f"- {name}: " + "; ".join(f"{title} {at * 1000:.0f}" for at, title in ordered)


def timelines(by_program):
    lines = [timeline(name, by_program[name]) for name in ("shell", "floor") if name in by_program]
    return "Start-up timelines (medians, ms after exec):\n\n" + "\n".join(lines) if lines else ""


def idle_threads(by_program):
    """Which threads of the tree woke in the idle windows (summed over runs): the
    program's own process first, then the others by process name."""
    lines = []
    for name, runs in by_program.items():
        total = {}
        for run in runs:
            woken = dict(run.get("idle_own_threads", {}))
            for process, threads in sorted(run.get("idle_other_threads", {}).items()):
                woken.update({f"{process}: {thread}": count for thread, count in threads.items()})
            for thread, count in woken.items():
                total[thread] = total.get(thread, 0) + count
        if total:
            parts = sorted(total.items(), key=lambda item: -item[1])
            lines.append(f"- {name} ({len(runs)} windows): " + ", ".join(f"{t} {c}" for t, c in parts))
    return "Switches in the idle windows, by thread:\n\n" + "\n".join(lines) if lines else ""


def render(results, conditions):
    table, by_program = medians(results)
    floor_runs = by_program.get("floor", [])
    floor_self = _median(floor_runs, "self_mapped_s")
    floor_load = _median(floor_runs, "page_load_event_s")
    finished_lag = [run["ready_s"] - run["page_load_event_s"] for run in floor_runs
                    if run.get("page_load_event_s") is not None]
    checks = []
    if floor_self is not None:
        checks.append(f"floor's own map-event {floor_self * 1000:.0f} ms after exec "
                      f"(seen from outside: {table['floor']['start_s'] * 1000:.0f} ms)")
    if floor_load is not None:
        checks.append(f"floor's page load event {floor_load * 1000:.0f} ms after exec, and its load-changed "
                      f"FINISHED {median(finished_lag) * 1000:.1f} ms after that event (median per run: what "
                      f"WebKit itself takes before any program can react to the load)")
    return "\n\n".join(part for part in [
        conditions,
        "Medians:\n\n" + figures_table(table),
        "Targets:\n\n" + targets_table(table),
        settings_cost(table),
        "PSS by process (medians):\n\n" + memory_breakdown(by_program),
        idle_threads(by_program),
        timelines(by_program),
        "; ".join(checks),
    ] if part)
