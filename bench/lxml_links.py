#!/usr/bin/python3
"""The peer of "[page links]": lxml's link extraction on the same page.

    lxml_links.py PAGE_FILE PAGE_URL ROUNDS

Reads the page (UTF-8), then ROUNDS times parses it with lxml.html, takes the first
<base href>, walks iterlinks() and resolves every link as make_links_absolute does
(urljoin), dropping fragments, other schemes and repeats. Prints one JSON line: the
mean milliseconds per page and the number of links of one pass. Only the extraction is
timed, not the interpreter's start.
"""
import json
import sys
import time
from urllib.parse import urldefrag, urljoin

import lxml.html


def extract(text, url):
    doc = lxml.html.fromstring(text)
    base = url
    for b in doc.iter("base"):
        href = b.get("href")
        if href:
            base = urljoin(url, href.strip())
            break
    seen = set()
    out = []
    for _el, _attr, link, _pos in doc.iterlinks():
        absolute = urldefrag(urljoin(base, link.strip()))[0]
        if absolute.startswith(("http://", "https://")) and absolute not in seen:
            seen.add(absolute)
            out.append(absolute)
    return out


def main():
    path, url, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with open(path, encoding="utf-8") as f:
        text = f.read()
    links = extract(text, url)
    start = time.perf_counter()
    for _ in range(rounds):
        extract(text, url)
    ms = (time.perf_counter() - start) * 1000 / rounds
    print(json.dumps({"ms_per_page": ms, "links": len(links)}))


if __name__ == "__main__":
    main()
