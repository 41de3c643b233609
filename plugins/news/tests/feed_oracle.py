#!/usr/bin/env python3
"""What Python's feedparser reads in a feed file: the channel's title, then
each item's title, one a line (UTF-8). The news tests hold their own reading
of the same bytes to it.

usage: feed_oracle.py FILE
"""
import sys

import feedparser

feed = feedparser.parse(sys.argv[1])
lines = [feed.feed.get("title", "")] + [entry.get("title", "") for entry in feed.entries]
sys.stdout.buffer.write(("\n".join(lines) + "\n").encode("utf-8"))
