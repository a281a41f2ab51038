#!/bin/bash
# Makes the customer lists under this folder from customers.json, each written by the program
# its name gives, and expected.tsv, the table of what each gives. Run once by hand when the list
# changes; the tests read the files committed, and need none of these programs:
#   LibreOffice with python3-uno (libreoffice-calc, libreoffice-writer), Gnumeric's ssconvert,
#   ImageMagick's convert, iconv, node with the npm packages xlsx and exceljs (pinned in
#   README.md) in the folder NODE_PATH names.
#
#     NODE_PATH=/somewhere/node_modules tests/data/files/make-files.sh
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
: "${NODE_PATH:?NODE_PATH names the node_modules folder holding xlsx and exceljs}"
export NODE_PATH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# LibreOffice: the workbook (.xlsx, .xls, .ods, one with a password, UTF-8 CSV, Unicode text)
# and the document (.docx, .odt, Word 97 .doc).
/usr/bin/python3 "$here/libreoffice.py" "$here/customers.json" "$work"

# Gnumeric, from LibreOffice's .ods: .xlsx, Excel 97 and Excel 5.0/95 (BIFF5), .ods.
ssconvert -T Gnumeric_Excel:xlsx2 "$work/libreoffice.ods" "$work/gnumeric.xlsx"
ssconvert -T Gnumeric_Excel:excel_biff8 "$work/libreoffice.ods" "$work/gnumeric-biff8.xls"
ssconvert -T Gnumeric_Excel:excel_biff7 "$work/libreoffice.ods" "$work/gnumeric-biff5.xls"
ssconvert -T Gnumeric_OpenCalc:openoffice "$work/libreoffice.ods" "$work/gnumeric.ods"

# SheetJS (.xlsx, BIFF8 and BIFF5 .xls, .ods) and exceljs (.xlsx).
node "$here/javascript.js" "$here/customers.json" "$work"

# Unicode text: LibreOffice's is UTF-16 little-endian behind a byte-order mark; the others
# are the same text big-endian (the mark turned with it) and without the mark.
iconv -f UTF-16LE -t UTF-16BE "$work/utf16le-bom.txt" >"$work/utf16be-bom.txt"
tail -c +3 "$work/utf16le-bom.txt" >"$work/utf16le.txt"
tail -c +3 "$work/utf16be-bom.txt" >"$work/utf16be.txt"
iconv -f UTF-8 -t GBK "$work/utf8.csv" >"$work/gbk.csv"

# Refused: a picture, a zip of another kind (the CSV stored in it, its numbers plain in the
# archive's bytes), an Excel 97 workbook cut short.
/usr/bin/convert -size 24x12 xc:white -fill black -draw "rectangle 2,2 21,9" "$work/picture.png"
/usr/bin/python3 - "$work" <<'PY'
import sys, zipfile
folder = sys.argv[1]
with zipfile.ZipFile(folder + "/archive.zip", "w", zipfile.ZIP_STORED) as z:
    z.write(folder + "/utf8.csv", "客户.csv")
PY
head -c 4000 "$work/libreoffice.xls" >"$work/cut.xls"
# and one whose sector allocation table is zeroed, as a disk or a transfer leaves a block:
# every chain then runs back to the first sector for ever.
/usr/bin/python3 - "$work/libreoffice.xls" "$work/zeroed.xls" <<'PY'
import struct, sys
book = bytearray(open(sys.argv[1], "rb").read())
fat = struct.unpack_from("<I", book, 0x4C)[0]  # the header's first sector of the table
book[512 * (fat + 1):512 * (fat + 2)] = bytes(512)
open(sys.argv[2], "wb").write(book)
PY

# What each file gives, in reading order, from the lists of customers.json; or "refused" and
# words of the reason.
/usr/bin/python3 - "$here/customers.json" "$work/expected.tsv" <<'PY'
import json, sys
expected = json.load(open(sys.argv[1], encoding="utf-8"))["expected"]
sheet = " ".join(expected["sheet"])
text = " ".join(expected["text"])
document = " ".join(expected["document"])
not_read = "refused\tnot a text, spreadsheet or document file"
rows = [
    ("libreoffice.xlsx", sheet), ("gnumeric.xlsx", sheet), ("sheetjs.xlsx", sheet), ("exceljs.xlsx", sheet),
    ("libreoffice.xls", sheet), ("gnumeric-biff8.xls", sheet), ("gnumeric-biff5.xls", sheet),
    ("sheetjs-biff8.xls", sheet), ("sheetjs-biff5.xls", sheet),
    ("libreoffice.ods", sheet), ("gnumeric.ods", sheet), ("sheetjs.ods", sheet),
    ("libreoffice.docx", document), ("libreoffice.odt", document),
    ("utf16le-bom.txt", text), ("utf16le.txt", text), ("utf16be-bom.txt", text), ("utf16be.txt", text),
    ("utf8.csv", text), ("gbk.csv", text),
    ("picture.png", not_read), ("archive.zip", not_read), ("word97.doc", not_read),
    ("encrypted.xls", "refused\tpassword"), ("cut.xls", "refused\tdamaged"), ("zeroed.xls", "refused\tdamaged"),
]
with open(sys.argv[2], "w", encoding="utf-8") as out:
    out.write("# file\tthe numbers it gives in reading order, or: refused\twords of the reason\n")
    for name, gives in rows:
        out.write(name + "\t" + gives + "\n")
PY

find "$here" -maxdepth 1 -type f ! -name '*.sh' ! -name '*.py' ! -name '*.js' ! -name '*.json' ! -name '*.md' -delete
cp "$work"/* "$here/"
ls -l "$here"
