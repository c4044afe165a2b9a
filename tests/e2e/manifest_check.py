#!/usr/bin/env python3
"""Reads VORN's manifests back with Python's own csv and xml modules.

  manifest_check.py image CSV DAT MDIR SUMS DELETED
      the CSV and DAT of a floppy image against mtools: the entries of every
      directory as mdir lists them (MDIR: mdir's output of each directory),
      the sums of each file copied out with mcopy (SUMS: lines of "DIRECTORY
      NAME SHA1 MD5 CRC32", tab-separated) and the deleted entries
      (DELETED: "DIRECTORY NAME SIZE", tab-separated)
  manifest_check.py files MDIR
      prints "DIRECTORY NAME" (tab-separated) for each file mdir lists
  manifest_check.py names CSV DAT TREE
      the long names in the CSV are the host names in TREE, the DAT parses
  manifest_check.py copy DAT TREE GAME
      the DAT's one game (named GAME, no "/" in it) has a rom for each file
      under TREE (a copy of the disk, mcopy -s) and no other, by its path
      there, with its size and sums
  manifest_check.py incomplete CSV
      the CSV parses whole and its last row says it is incomplete
  manifest_check.py report CSV ROW...
      the verify report holds exactly the rows given ("a,b,c" each)
  manifest_check.py counts CSV|DAT
      prints, for a CSV (every row of all its fields), "ROWS RECORD STATE"
      of its last row; for a DAT, "GAMES ROMS-OF-THE-FIRST LAST-GAME'S-NAME"
  manifest_check.py name-bytes CSV DAT
      prints "csv DISK LONG-NAME" for each entry row and "xml DESCRIPTION
      ROM-NAME" for each game's first rom, each text as the hex of its UTF-8

Prints what differs and exits 1, or exits 0.
"""
import csv
import os
import re
import sys
import xml.etree.ElementTree as ET

COLUMNS = ["record", "disk", "image file", "directory", "name", "long name", "size",
           "date", "attributes", "state", "first cluster", "crc32", "md5", "sha1",
           "label", "serial", "oem name", "file system", "format", "free bytes",
           "image sha256", "reason"]

problems = []


def problem(text):
    problems.append(text)


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    if rows[0] != COLUMNS:
        problem(f"{path}: header {rows[0]}")
    for row in rows:
        if len(row) != len(COLUMNS):
            problem(f"{path}: a row of {len(row)} fields: {row}")
    return [dict(zip(COLUMNS, row)) for row in rows[1:]]


def read_mdir(path):
    """{(directory, name): (size or None, 'YYYY-MM-DD', 'H:MM', long name)}"""
    entries = {}
    directory = None
    line_shape = re.compile(
        r"^(.{8}) (.{3}) +(<DIR>|\d+) +(\d{4}-\d\d-\d\d) +(\d+:\d\d)\s?(?: (.*))?$")
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("Directory for ::"):
                directory = "\\" + line[len("Directory for ::/"):].replace("/", "\\")
                continue
            m = line_shape.match(line)
            if not m or m.group(1).strip() in (".", ".."):
                continue
            name = m.group(1).rstrip()
            if m.group(2).strip():
                name += "." + m.group(2).rstrip()
            size = None if m.group(3) == "<DIR>" else int(m.group(3))
            entries[(directory, name)] = (size, m.group(4), m.group(5), (m.group(6) or "").strip())
    return entries


def check_image(csv_path, dat_path, mdir_path, sums_path, deleted_path):
    rows = read_csv(csv_path)
    if rows[-1]["record"] != "end" or rows[-1]["state"] != "complete":
        problem(f"last row {rows[-1]}")
    disks = [r for r in rows if r["record"] == "disk"]
    if len(disks) != 1 or disks[0]["file system"] != "FAT12" or not re.fullmatch(
            "[0-9a-f]{64}", disks[0]["image sha256"]):
        problem(f"disk rows {disks}")
    listed = {(r["directory"], r["name"]): r for r in rows
              if r["record"] == "entry" and r["state"] == "listed"}
    mdir = read_mdir(mdir_path)
    if set(listed) != set(mdir):
        problem(f"entries: manifest {sorted(listed)}, mdir {sorted(mdir)}")
    for key, (size, date, time, long_name) in mdir.items():
        row = listed.get(key)
        if row is None:
            continue
        hour, minute = time.split(":")
        if row["date"][:16] != f"{date}T{int(hour):02}:{minute}":
            problem(f"{key}: date {row['date']}, mdir {date} {time}")
        if size is not None and int(row["size"]) != size:
            problem(f"{key}: size {row['size']}, mdir {size}")
        if (size is None) != ("D" in row["attributes"]):
            problem(f"{key}: attributes {row['attributes']}")
        if (row["long name"] or key[1]) != (long_name or key[1]):
            problem(f"{key}: long name {row['long name']!r}, mdir {long_name!r}")
        if not row["first cluster"].isdigit():
            problem(f"{key}: first cluster {row['first cluster']!r}")
    with open(sums_path, encoding="utf-8") as f:
        sums = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    for directory, name, sha1, md5, crc in sums:
        row = listed.get((directory, name), {})
        got = (row.get("sha1"), row.get("md5"), row.get("crc32"))
        if got != (sha1, md5, crc):
            problem(f"{directory} {name}: sums {got}, tools {(sha1, md5, crc)}")
    files = {k for k, r in listed.items() if "D" not in r["attributes"]}
    if len(sums) != len(files):
        problem(f"{len(sums)} files summed by the tools, {len(files)} in the manifest")
    deleted = {(r["directory"], r["name"]): r for r in rows
               if r["record"] == "entry" and r["state"] == "deleted"}
    with open(deleted_path, encoding="utf-8") as f:
        expected = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    if set(deleted) != {(d, n) for d, n, _ in expected}:
        problem(f"deleted: manifest {sorted(deleted)}, expected {expected}")
    for directory, name, size in expected:
        row = deleted.get((directory, name))
        if row and (row["size"] != size or row["sha1"] or not row["first cluster"].isdigit()):
            problem(f"deleted {name}: {row}")

    games = ET.parse(dat_path).getroot().findall("game")
    if [g.find("description").text for g in games] != [disks[0]["disk"]]:
        problem(f"DAT games {[g.get('name') for g in games]}")
    roms = {r.get("name"): r for g in games for r in g.findall("rom")}
    # Roms are named by the paths of a copy: long names where there are any.
    copied = {"\\": ""}
    for (d, n), row in sorted(listed.items(), key=lambda item: item[0][0].count("\\")):
        if "D" in row["attributes"]:
            copied[(d + "\\" + n).replace("\\\\", "\\")] = (
                copied[d] + "\\" + (row["long name"] or n)).lstrip("\\")
    wanted = {(copied[d] + "\\" + (listed[(d, n)]["long name"] or n)).lstrip("\\"): listed[(d, n)]
              for d, n in files}
    if set(roms) != set(wanted):
        problem(f"DAT roms {sorted(roms)}, files {sorted(wanted)}")
    for name, rom in roms.items():
        row = wanted.get(name)
        if row and (rom.get("size"), rom.get("crc"), rom.get("md5"), rom.get("sha1")) != (
                row["size"], row["crc32"], row["md5"], row["sha1"]):
            problem(f"DAT rom {name}: {rom.attrib}")


def check_names(csv_path, dat_path, tree):
    rows = read_csv(csv_path)
    got = sorted((r["long name"] or r["name"]) for r in rows
                 if r["record"] == "entry" and r["directory"] == "\\")
    # Bytes that are not UTF-8 come out as U+FFFD, one for each.
    names = [os.fsencode(n).decode("utf-8", "replace") for n in os.listdir(tree)]
    if got != sorted(names):
        problem(f"long names {got!r}, host names {sorted(names)!r}")
    roms = [r for g in ET.parse(dat_path).getroot().iter("game") for r in g.findall("rom")]
    if len(roms) != len(names):
        problem(f"{len(roms)} roms for {len(names)} files")


def check_copy(dat_path, tree, game_name):
    import hashlib
    import zlib
    games = ET.parse(dat_path).getroot().findall("game")
    if [g.get("name") for g in games] != [game_name]:
        problem(f"DAT games {[g.get('name') for g in games]}, not [{game_name!r}]")
    # Rom managers take "\\" in a rom's name as a folder of the set.
    roms = {r.get("name").replace("\\", "/"): r for g in games for r in g.findall("rom")}
    copied = {}
    for folder, _, files in os.walk(tree):
        for name in files:
            path = os.path.join(folder, name)
            copied[os.path.relpath(path, tree)] = open(path, "rb").read()
    if set(roms) != set(copied):
        problem(f"DAT roms {sorted(roms)}, copy {sorted(copied)}")
    for path, data in copied.items():
        rom = roms.get(path)
        if rom is None:
            continue
        want = (str(len(data)), f"{zlib.crc32(data):08x}", hashlib.md5(data).hexdigest(),
                hashlib.sha1(data).hexdigest())
        if (rom.get("size"), rom.get("crc"), rom.get("md5"), rom.get("sha1")) != want:
            problem(f"DAT rom {path}: {rom.attrib}, copy {want}")


def list_files(mdir_path):
    for (directory, name), (size, _, _, _) in sorted(read_mdir(mdir_path).items()):
        if size is not None:
            print(f"{directory}\t{name}")


def check_incomplete(csv_path):
    rows = read_csv(csv_path)
    last = rows[-1]
    if last["record"] != "end" or last["state"] != "incomplete" or not last["reason"]:
        problem(f"last row {last}")


def check_report(csv_path, wanted):
    with open(csv_path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    if rows[0] != ["difference", "disk", "directory", "name", "field", "manifest", "now"]:
        problem(f"report header {rows[0]}")
    got = sorted(",".join(r) for r in rows[1:])
    if got != sorted(wanted):
        problem(f"report rows {got}, expected {sorted(wanted)}")


def print_counts(path):
    if path.endswith(".csv"):
        with open(path, newline="", encoding="utf-8") as f:
            rows = list(csv.reader(f))
        for row in rows:
            if len(row) != len(COLUMNS):
                problem(f"{path}: a row of {len(row)} fields: {row}")
        print(len(rows), rows[-1][0], rows[-1][9])
    else:
        games = ET.parse(path).getroot().findall("game")
        print(len(games), len(games[0].findall("rom")), games[-1].get("name"))


def print_name_bytes(csv_path, dat_path):
    with open(csv_path, newline="", encoding="utf-8") as f:
        for row in csv.reader(f):
            if row[0] == "entry":
                print("csv", row[1].encode().hex(), row[5].encode().hex())
    for game in ET.parse(dat_path).getroot().findall("game"):
        print("xml", game.find("description").text.encode().hex(),
              game.find("rom").get("name").encode().hex())


def main():
    kind, args = sys.argv[1], sys.argv[2:]
    {"image": check_image, "names": check_names, "files": list_files, "incomplete": check_incomplete,
     "copy": check_copy, "counts": print_counts, "name-bytes": print_name_bytes,
     "report": lambda path, *rows: check_report(path, list(rows))}[kind](*args)
    for text in problems:
        print(text)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
