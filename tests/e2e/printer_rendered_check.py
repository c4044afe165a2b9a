#!/usr/bin/env python3
"""Checks a rendered printout against the raw printer bytes of the same run.

  printer_rendered_check.py text RAW TXT
      the text output, line for line, is the raw printout with its control
      codes taken out, its lines without trailing blanks, a form feed between
      pages (IBM Graphics or LaserJet, whose lines all fit the carriage)
  printer_rendered_check.py pdf RAW PDF CELL_POINTS TITLE_CELL_POINTS
      pdftotext gives every page's words in order; pdftotext -bbox puts the
      body 0.25 inch from the left edge and the title one cell (its leading
      blank) further, the columns of a body row CELL_POINTS apart per
      character, and body rows 9 points apart, their glyphs no higher
Prints what differs and exits 1, or exits 0.
"""
import re
import subprocess
import sys

CODES = re.compile(rb"\x1b(?:[&(][a-z]?[0-9.]*[A-Z]|[0-9@A-Z])|[\x0f\x12]")


def raw_pages(path):
    data = CODES.sub(b"", open(path, "rb").read())
    pages = data.split(b"\x0c")
    if pages and not pages[-1].strip(b"\r\n"):
        pages.pop()
    result = []
    for page in pages:
        lines = [line.rstrip(b" ").decode("cp437") for line in page.split(b"\r\n")]
        while lines and not lines[-1]:
            lines.pop()
        result.append(lines)
    return result


def check_text(raw, txt):
    want = "\f".join("".join(line + "\n" for line in page) for page in raw_pages(raw))
    got = open(txt, encoding="utf-8").read()
    if got == want:
        return 0
    got_lines, want_lines = got.split("\n"), want.split("\n")
    for number, (g, w) in enumerate(zip(got_lines, want_lines), 1):
        if g != w:
            print(f"line {number}: got {g!r}, expected {w!r}")
            break
    print(f"{len(got_lines)} lines, expected {len(want_lines)}")
    return 1


def pdftotext(*args):
    return subprocess.run(["pdftotext", *args], check=True, capture_output=True,
                          text=True).stdout


def check_pdf(raw, pdf, cell, title_cell):
    failures = 0
    pages = raw_pages(raw)
    for number, lines in enumerate(pages, 1):
        words = pdftotext("-layout", "-f", str(number), "-l", str(number), pdf, "-").split()
        want = " ".join(lines).split()
        if words != want:
            print(f"page {number}: the words differ")
            failures += 1
    boxes = {}
    tallest = 0.0
    html = pdftotext("-bbox", "-f", "1", "-l", "1", pdf, "-")
    pattern = r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">([^<]*)</word>'
    for x, y, bottom, word in re.findall(pattern, html):
        boxes.setdefault(word, (float(x), float(y)))
        if word.startswith("F0"):
            tallest = max(tallest, float(bottom) - float(y))
    if tallest > 9.0 + 0.05:
        print(f"a body row's glyphs are {tallest:.2f} points high, more than its 9")
        failures += 1

    def near(got, want, what):
        nonlocal failures
        if abs(got - want) > 0.05:
            print(f"{what}: {got:.2f}, expected {want:.2f}")
            failures += 1

    near(boxes["VORN"][0], 18 + title_cell, "the title's left edge")
    first, second = boxes["F001"], boxes["F002"]
    near(second[1] - first[1], 9.0, "body rows apart (8 lines per inch)")
    right = [word for word in boxes if word.startswith("F0") and boxes[word][1] == first[1]]
    far = max(right, key=lambda word: boxes[word][0])
    near(boxes[far][0] - first[0], 44 * cell, "the second column's distance (44 cells)")
    near(first[0], 18.0, "the body's left edge")
    return 1 if failures else 0


def main():
    if sys.argv[1] == "text":
        return check_text(sys.argv[2], sys.argv[3])
    return check_pdf(sys.argv[2], sys.argv[3], float(sys.argv[4]), float(sys.argv[5]))


if __name__ == "__main__":
    sys.exit(main())
