#!/usr/bin/env python3
# Writes printed_catalogue.expected: the bytes LPT1 receives for the tree that
# printed_catalogue.sh builds, printed with the "IBM Graphics" profile, sorted
# by name, on 7 March 1991 at 9:05, no floppy name.
import os

ON = "\x0f\x1b0"   # SI ESC "0": condensed, 8 lines per inch
OFF = "\x12\x1b2"  # DC2 ESC "2": normal pitch, 6 lines per inch
FF = "\x0c"
CRLF = "\r\n"
GAP = "    "

out = ""

# Directory \ (5 entries, 3 rows): the program's first printed row opens page 1.
out += ON
out += OFF + " VORN 5.0 By QAX/JOV 03/07/91  09:05 Page  1" + CRLF
out += ON + CRLF
out += CRLF
out += CRLF
out += "File Attribute Key:  s = system   h = hidden   r = read-only   a = archive" + CRLF
out += "FileName.Ext    Size Time    Date   Attr    FileName.Ext    Size Time    Date   Attr" + CRLF
out += "--------.---    ---- ----    ----   ----    --------.---    ---- ----    ----   ----" + CRLF
out += "\\" + CRLF
out += "PROFIL~1          10 00:00 01-01-00 .H.A" + GAP + "docs           [dir] 12:00 03-01-91     " + CRLF
out += "README  .TXT    1234 09:05 03-07-91 ...A" + GAP + "games          [dir] 08:30 06-15-92     " + CRLF
out += "VORN    .EXE   45678 23:59 12-31-90 ...A" + GAP + CRLF
out += OFF

# \DOCS (3 entries, 2 rows), PrinterLine 11.
out += ON
out += CRLF
out += "\\docs" + CRLF
out += "LETTER  .DOC    2048 10:10 02-14-91 ...A" + GAP + "old            [dir] 00:00 01-01-91     " + CRLF
out += "NOTES              0 11:11 02-15-91 ...A" + GAP + CRLF
out += OFF

# \DOCS\OLD is empty: visited and counted, nothing printed.

# \GAMES (2 entries, 1 row), PrinterLine 15.
out += ON
out += CRLF
out += "\\games" + CRLF
out += "TETRIS  .COM   23456 06:06 06-06-89 ...A" + GAP + "save           [dir] 08:30 06-15-92     " + CRLF
out += OFF

# \GAMES\SAVE (1 entry, 1 row), PrinterLine 18.
out += ON
out += CRLF
out += "\\games\\save" + CRLF
out += "GAME1   .SAV     512 08:30 06-15-92 ...A" + GAP + CRLF
out += OFF

# Totals at PrinterLine 21: 11 listing lines, 1 hidden, 5 directories.
out += CRLF
out += ON
out += "==================================================" + CRLF
out += "Total Number of Files        =      11" + CRLF
out += "Total Number of Hidden Files =       1" + CRLF
out += "Total Number of Directories  =       5" + CRLF
out += OFF

# Normal end with Print on: the last page is ejected, no line end.
out += FF

path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "printed_catalogue.expected")
with open(path, "wb") as f:
    f.write(out.encode("latin-1"))
