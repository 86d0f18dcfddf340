#!/usr/bin/env python3
"""The time axis's ticks and labels against Python's datetime and zoneinfo.

For each row of the table (tick 0's time, window width, first and last window, zone, chart
size) the chart's layout, run by time_ticks_dump, names the major step it chose and lists its
ticks. This script works out, on its own and from the rules alone, which round times that step
has in the range and in the zone, how each is labelled and where each stands (in windows), and
which minor ticks come with it; the two must agree exactly (the values to rounding). It also
checks the step the layout chose for each row, and that no two labels are the same.

Usage: time_ticks_reference_test.py [EMULATOR...] TIME_TICKS_DUMP
(PPM_BUILD_DIR names the build tree)
"""

import os
import subprocess
import sys
from datetime import date, datetime, timedelta, timezone
from fractions import Fraction
from zoneinfo import ZoneInfo

NS = 10**9
DAY = 86400
EPOCH = datetime(1970, 1, 1)
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
FIXED_UNITS = {"ns": 1, "us": 10**3, "ms": 10**6, "s": NS, "min": 60 * NS, "h": 3600 * NS}

# ---- The ladder, as the rules give it ------------------------------------------------------


def ladder(elapsed):
    """The steps, smallest first: (kind, count), kind "fixed" (count in ns), "days", "months",
    "years"; elapsed time has days as fixed lengths from 0 and no calendar."""
    steps = [("fixed", k * 10**p) for p in range(9) for k in (1, 2, 5)]
    steps += [("fixed", s * NS) for s in (1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800,
                                          3600, 7200, 10800, 21600, 43200)]
    if elapsed:
        days = [1, 2, 7] + [k * 10**p for p in range(1, 15) for k in (1, 2, 5)]
        return steps + [("fixed", d * DAY * NS) for d in days if d * DAY < 2**63 // 5]
    steps += [("days", 1), ("days", 2), ("days", 7)]
    steps += [("months", 1), ("months", 3), ("months", 6)]
    return steps + [("years", k * 10**p) for p in range(4) for k in (1, 2, 5)]


def step_of(name, elapsed):
    count, unit = name.split()
    count = int(count)
    if unit in FIXED_UNITS:
        return ("fixed", count * FIXED_UNITS[unit])
    if unit == "d":
        return ("fixed", count * DAY * NS) if elapsed else ("days", count)
    return {"w": ("days", 7), "mo": ("months", count), "y": ("years", count)}[unit]


def divides(small, big):
    """Whether every round time of `big` is one of `small`'s."""
    (ks, cs), (kb, cb) = small, big
    if ks == "fixed":
        return cb % cs == 0 if kb == "fixed" else True  # fixed steps divide a day
    if ks == "days":
        return cb % cs == 0 if kb == "days" else (cs == 1 and kb != "fixed")
    if ks == "months":
        return (kb == "months" and cb % cs == 0) or (kb == "years" and 12 * cb % cs == 0)
    return kb == "years" and cb % cs == 0


def minor_step(step, elapsed):
    steps = ladder(elapsed)
    smaller = [s for s in steps[: steps.index(step)] if divides(s, step)]
    return smaller[-1] if smaller else None


# ---- Round times ---------------------------------------------------------------------------


def local_naive(instant_ns, tz):
    return datetime.fromtimestamp(instant_ns // NS, tz).replace(tzinfo=None)


def first_instant(naive, tz):
    """The instant (seconds) at which the local time first occurs; None when it does not."""
    seconds = int(naive.replace(tzinfo=tz, fold=0).timestamp())
    if datetime.fromtimestamp(seconds, tz).replace(tzinfo=None) != naive:
        return None
    return seconds


def round_times(step, tz, t_min, t_max, elapsed):
    kind, count = step
    times = []
    if elapsed or (tz is timezone.utc and kind == "fixed"):
        start = -(-t_min // count) * count
        return list(range(start, t_max + 1, count)) if kind == "fixed" else None
    if kind == "fixed" and count < NS:
        # Offsets are whole seconds: the round parts of a second are those of UTC, each kept
        # where its second's local time first occurs.
        start = -(-t_min // count) * count
        return [t for t in range(start, t_max + 1, count)
                if first_instant(local_naive(t, tz), tz) == t // NS]
    if kind == "fixed":
        # Local times a margin beyond the ends, wider than any clock change in the table.
        margin = 3 * 3600 if count >= 60 * NS else 120
        low = (local_naive(t_min, tz) - EPOCH) // timedelta(seconds=1) - margin
        high = (local_naive(t_max, tz) - EPOCH) // timedelta(seconds=1) + margin
        step_s = count // NS
        for local in range(-(-low // step_s) * step_s, high + 1, step_s):
            instant = first_instant(EPOCH + timedelta(seconds=local), tz)
            if instant is not None and t_min <= instant * NS <= t_max:
                times.append(instant * NS)
        return times
    first_day = local_naive(t_min, tz).date() - timedelta(days=1)
    last_day = local_naive(t_max, tz).date() + timedelta(days=1)
    for day in candidate_days(kind, first_day, last_day):
        days = (day - date(1970, 1, 1)).days
        round_ = {
            "days": count == 1 or (count == 2 and days % 2 == 0) or (count == 7 and day.weekday() == 0),
            "months": day.day == 1 and (day.year * 12 + day.month - 1) % count == 0,
            "years": day.day == 1 and day.month == 1 and day.year % count == 0,
        }[kind]
        if round_:
            instant = first_instant(datetime(day.year, day.month, day.day), tz)
            assert instant is not None, f"no midnight on {day}"
            if t_min <= instant * NS <= t_max:
                times.append(instant * NS)
    return times


def candidate_days(kind, first_day, last_day):
    """The days from first_day to last_day on which a step of the kind can fall: every day for
    days, else only the firsts of months (of January for years), so that a range of thousands
    of years takes no walk through its every day."""
    if kind == "days":
        day = first_day
        while day <= last_day:
            yield day
            day += timedelta(days=1)
        return
    year, month = first_day.year, first_day.month
    if first_day.day > 1:
        year, month = (year, month + 1) if month < 12 else (year + 1, 1)
    if kind == "years" and month > 1:
        year, month = year + 1, 1
    while date(year, month, 1) <= last_day:
        yield date(year, month, 1)
        if kind == "years":
            year += 1
        else:
            year, month = (year, month + 1) if month < 12 else (year + 1, 1)


# ---- Labels --------------------------------------------------------------------------------


def fraction_digits(step_ns):
    digits = 9
    while step_ns % 10 == 0 and digits > 0:
        step_ns //= 10
        digits -= 1
    return digits


def seconds_part(second, nanos, step_ns):
    if step_ns % (60 * NS) == 0:
        return ""
    if step_ns % NS == 0:
        return f":{second:02d}"
    digits = fraction_digits(step_ns)
    return f":{second:02d}.{nanos // 10 ** (9 - digits):0{digits}d}"


def clock_label(step, instant_ns, tz, dated):
    kind, count = step
    local = local_naive(instant_ns, tz)
    nanos = instant_ns % NS
    day = f"{MONTHS[local.month - 1]} {local.day}"
    year = f"{local.year:04d}"
    year_start = local.month == 1 and local.day == 1
    if kind == "fixed":
        if (local.hour, local.minute, local.second, nanos) == (0, 0, 0, 0):
            return year if year_start else day
        clock = f"{local.hour:02d}:{local.minute:02d}" + seconds_part(local.second, nanos, count)
        return f"{day} {clock}" if dated else clock
    if kind == "days":
        return year if year_start else (f"{day} {year}" if dated else day)
    if kind == "months":
        month = MONTHS[local.month - 1]
        return year if local.month == 1 else (f"{month} {year}" if dated else month)
    return year


def elapsed_label(step, t_ns):
    sign = "-" if t_ns < 0 else ""
    magnitude = abs(t_ns)
    seconds, nanos = divmod(magnitude, NS)
    days, second_of_day = divmod(seconds, DAY)
    count = step[1]
    if count % (DAY * NS) == 0:
        return f"{sign}{days}d"
    hours, minutes = second_of_day // 3600, second_of_day // 60 % 60
    text = f"{days}d {hours:02d}:{minutes:02d}" if days > 0 else f"{hours}:{minutes:02d}"
    return sign + text + seconds_part(second_of_day % 60, nanos, count)


def labels_of(step, times, tz, elapsed, time_format):
    if elapsed:
        return [elapsed_label(step, t) for t in times]
    if time_format:
        return [datetime.fromtimestamp(t // NS, tz).strftime(time_format) for t in times]
    for dated in (False, True):
        labels = [clock_label(step, t, tz, dated) for t in times]
        if len(set(labels)) == len(labels):
            return labels
    raise AssertionError("labels repeat even with their dates")


# ---- The table -----------------------------------------------------------------------------

H = 3600 * NS
MIN = 60 * NS


def at(text):
    """Unix nanoseconds of an ISO time with its offset."""
    moment = datetime.fromisoformat(text)
    return (moment - datetime(1970, 1, 1, tzinfo=timezone.utc)) // timedelta(microseconds=1) * 1000


# (what, tick 0, window width in ns, first and last window, zone, chart size, expected step,
# strftime format or None). Zone "utc", "elapsed" or a zone name for TZ.
ROWS = [
    ("seconds", at("2026-03-01T09:00:00+00:00"), NS, 0, 90, "utc", (384, 384), "30 s", None),
    ("seconds, wide", at("2026-03-01T09:00:07+00:00"), NS, 0, 90, "utc", (1200, 400), "5 s", None),
    ("below a second", at("2026-03-01T09:00:00+00:00"), 10**7, 3, 150, "utc", (1200, 400), "100 ms", None),
    ("hours, the issue's log", at("2026-03-01T06:00:00+00:00"), MIN, 0, 180, "Europe/Berlin", (1200, 400), "10 min", None),
    ("days", at("2026-03-06T00:00:00+00:00"), 10 * MIN, 0, 432, "America/New_York", (1200, 300), "6 h", None),
    ("days, narrow", at("2026-03-06T00:00:00+00:00"), 10 * MIN, 0, 432, "America/New_York", (384, 384), "1 d", None),
    ("Berlin springs forward", at("2026-03-28T20:00:00+00:00"), 5 * MIN, 0, 120, "Europe/Berlin", (800, 300), "1 h", None),
    ("Berlin falls back", at("2026-10-24T22:00:00+00:00"), 5 * MIN, 0, 96, "Europe/Berlin", (800, 300), "1 h", None),
    ("Berlin falls back, minutes", at("2026-10-25T00:10:00+00:00"), MIN, 0, 80, "Europe/Berlin", (1200, 300), "5 min", None),
    ("New York springs forward", at("2026-03-08T03:00:00+00:00"), 5 * MIN, 0, 96, "America/New_York", (800, 300), "30 min", None),
    ("New York falls back", at("2026-11-01T02:00:00+00:00"), 5 * MIN, 0, 96, "America/New_York", (800, 300), "30 min", None),
    ("half-hour zone", at("2026-01-01T00:00:00+00:00"), 10 * MIN, 0, 144, "Asia/Kolkata", (800, 300), "2 h", None),
    ("months", at("2025-11-20T00:00:00+00:00"), H, 0, 4800, "Asia/Kolkata", (800, 300), "1 mo", None),
    ("months over years", at("2022-02-10T00:00:00+00:00"), 24 * H, 0, 1000, "Europe/Berlin", (4096, 300), "1 mo", None),
    ("decades", at("1995-06-01T00:00:00+00:00"), 24 * H, 0, 18250, "utc", (384, 384), "10 y", None),
    ("a year's end", at("2025-12-31T20:00:00+00:00"), 5 * MIN, 0, 120, "Europe/Berlin", (800, 300), "1 h", None),
    ("windows before tick 0", at("2026-03-01T00:00:00+00:00"), MIN, -120, 60, "Europe/Berlin", (800, 300), "15 min", None),
    ("nanosecond windows of epoch ticks", 0, 1, at("2026-03-01T09:00:00+00:00"),
     at("2026-03-01T09:00:07.4+00:00"), "Europe/Berlin", (800, 300), "1 s", None),
    ("the widest windows", at("1000-01-01T00:00:00+00:00"), 2**63 - 1, 0, 30, "utc", (384, 384), "2000 y", None),
    ("elapsed minutes", 0, MIN, 0, 600, "elapsed", (384, 384), "2 h", None),
    ("elapsed around tick 0", 0, NS, -60, 60, "elapsed", (800, 300), "10 s", None),
    ("elapsed days", 0, 10 * MIN, 0, 432, "elapsed", (1200, 300), "6 h", None),
    ("elapsed, the widest windows", 0, 2**63 - 1, -1000, 1000000, "elapsed", (384, 384), "50000000000 d", None),
    ("format", at("2026-10-24T22:00:00+00:00"), 5 * MIN, 0, 96, "Europe/Berlin", (800, 300), "1 h", "%Hh%M %Z"),
]


def dump(tool, row):
    _, origin, width, first, last, zone, (w, h), _, time_format = row
    words = tool + [str(origin // NS), str(origin % NS), str(width), str(first), str(last), str(w),
             str(h), zone if zone in ("utc", "elapsed") else "local"]
    if time_format:
        words.append(time_format)
    env = dict(os.environ)
    if zone not in ("utc", "elapsed"):
        env["TZ"] = zone
    out = subprocess.run(words, env=env, capture_output=True, text=True, check=True).stdout
    lines = out.splitlines()
    step = lines[0].removeprefix("step ")
    majors, minors = [], []
    for line in lines[1:]:
        kind, value, *label = line.split(" ", 2)
        (majors if kind == "major" else minors).append((float(value), label[0] if label else None))
    return step, majors, minors


def check(tool, row):
    what, origin, width, first, last, zone, _, expected_step, time_format = row
    failures = []
    step_name, majors, minors = dump(tool, row)
    if step_name != expected_step:
        failures.append(f"step {step_name!r}, expected {expected_step!r}")
    elapsed = zone == "elapsed"
    tz = None if elapsed else timezone.utc if zone == "utc" else ZoneInfo(zone)
    step = step_of(step_name, elapsed)
    t_min, t_max = origin + first * width, origin + last * width

    counted = first if max(abs(first), abs(last)) > 2**52 else 0

    def value(t):
        return float(Fraction(t - origin, width) - counted)

    times = round_times(step, tz, t_min - origin if elapsed else t_min,
                        t_max - origin if elapsed else t_max, elapsed)
    if elapsed:
        times = [t + origin for t in times]
    labels = labels_of(step, [t - origin for t in times] if elapsed else times, tz, elapsed,
                       time_format)
    expected = [(value(t), label) for t, label in zip(times, labels)]
    if len(set(l for _, l in majors)) != len(majors):
        failures.append("labels repeat")
    if [l for _, l in majors] != [l for _, l in expected]:
        failures.append(f"labels {[l for _, l in majors]}, expected {[l for _, l in expected]}")
    elif any(abs(a - b) > 1e-9 * max(1, abs(b)) for (a, _), (b, _) in zip(majors, expected)):
        failures.append(f"major values {majors}, expected {expected}")

    minor = minor_step(step, elapsed)
    minor_times = []
    if minor:
        found = round_times(minor, tz, t_min - origin if elapsed else t_min,
                            t_max - origin if elapsed else t_max, elapsed)
        minor_times = [t + origin if elapsed else t for t in found]
    expected_minors = [value(t) for t in minor_times if t not in set(times)]
    if len(minors) != len(expected_minors) or any(
            abs(a - b) > 1e-9 * max(1, abs(b)) for (a, _), b in zip(minors, expected_minors)):
        failures.append(f"{len(minors)} minor ticks, expected {len(expected_minors)}")
    return [f"{what}: {f}" for f in failures]


def main():
    tool = sys.argv[1:]
    failures = []
    for row in ROWS:
        failures += check(tool, row)
    for failure in failures:
        print(failure)
    print(f"{len(ROWS)} rows, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
