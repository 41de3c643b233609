#!/usr/bin/env python3
"""Oracle of the clock plug-in's iCalendar tests: reads an .ics file with
python3-icalendar and expands every event's rule with dateutil's rrule.

usage: ical_oracle.py FILE.ics FROM TO OUT

FROM and TO are local wall times "YYYY-MM-DD HH:MM". Writes to OUT one line
per event: its summary, a TAB, then its occurrences from FROM to TO (both
included) as local wall times, separated by blanks ("2026-03-02T09:15").
A one-time event's start is converted into the local zone (TZ); a repeating
event's occurrences are the wall-clock times of its own zone (the tests keep
repeating events in the zone they run in, or floating), which is what a
reminder of that local time rings at; COUNT and UNTIL are left out, as the
plug-in repeats a rule without end. An event whose start cannot be read gives
its summary and "!".
"""
import datetime
import sys

from dateutil import rrule, tz
from icalendar import Calendar


def wall(value, local=None):
    if isinstance(value, datetime.datetime):
        if local is not None and value.tzinfo is not None:
            value = value.astimezone(local)
        return value.replace(tzinfo=None)
    return datetime.datetime(value.year, value.month, value.day)


def main():
    path, start, end, out = sys.argv[1:5]
    start = datetime.datetime.strptime(start, "%Y-%m-%d %H:%M")
    end = datetime.datetime.strptime(end, "%Y-%m-%d %H:%M")
    with open(path, "rb") as f:
        calendar = Calendar.from_ical(f.read())
    lines = []
    for event in calendar.walk("VEVENT"):
        summary = str(event.get("SUMMARY"))
        rule = event.get("RRULE")
        try:
            dtstart = wall(event.decoded("DTSTART"), None if rule is not None else tz.gettz())
        except Exception:
            lines.append(summary + "\t!")
            continue
        if rule is None:
            times = [dtstart] if start <= dtstart <= end else []
        else:
            parts = dict(rule)
            parts.pop("COUNT", None)
            parts.pop("UNTIL", None)
            text = ";".join("%s=%s" % (k, ",".join(str(v) for v in vs)) for k, vs in parts.items())
            times = list(rrule.rrulestr(text, dtstart=dtstart).between(start, end, inc=True))
        lines.append(summary + "\t" + " ".join(t.strftime("%Y-%m-%dT%H:%M") for t in times))
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
