#!/usr/bin/env python3
"""Writes the workbooks and CSV files the import tests read into the folder given.

The workbooks are made by openpyxl (Debian's python3-openpyxl), which writes its texts as inline
strings; where a test needs what openpyxl never writes (a number in exponent form, sheets whose
parts are not in the workbook's order, a hostile part), its output is rewritten here entry by
entry. Every number a test expects is listed in expected.txt, one per line, in reading order.

    make_workbooks.py FOLDER [--bomb] [--large]

--bomb also writes the two workbooks whose sheet unpacks past 64 MiB (about 130 KB each) and
one whose shared strings do;
--large a workbook of 20,000 rows of 5 cells, one number in each row (large.xlsx).
"""

import os
import struct
import sys
import zipfile

import openpyxl

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"


def openpyxl_book(path):
    """Three sheets: numbers as texts, as whole numbers and in written forms; cells that must
    not run together; a number that is not whole."""
    wb = openpyxl.Workbook()
    first = wb.active
    first.title = "客户"
    first.append(["张三", "13800138000", 13912345678])
    first.append(["138 0013 8000", "+86 139-1234-5678", 13700000001])
    # "1380013" and "8000" are two cells: no number between them.
    first.append(["1380013", "8000", 13912345678.5])
    first.append(["手机：15912345678；备用 0086-186-0797-2307", None, 18600000000.0])
    second = wb.create_sheet("第二")
    second.append(["15000000001"])
    third = wb.create_sheet("第三")
    third.append([15000000002])
    wb.save(path)


def rewrite(source, target, changes):
    """Copies the archive source to target with the entries in changes replaced: name to bytes,
    or to a function of the entry's bytes."""
    with zipfile.ZipFile(source) as zin, zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as zout:
        for info in zin.infolist():
            data = zin.read(info.filename)
            change = changes.get(info.filename)
            if callable(change):
                data = change(data)
            elif change is not None:
                data = change
            zout.writestr(info.filename, data)


def swap_sheet_targets(rels):
    """The workbook's second sheet reads sheet3.xml and its third sheet2.xml."""
    rels = rels.replace(b"worksheets/sheet2.xml", b"worksheets/SWAP.xml")
    rels = rels.replace(b"worksheets/sheet3.xml", b"worksheets/sheet2.xml")
    return rels.replace(b"worksheets/SWAP.xml", b"worksheets/sheet3.xml")


def exponent_form(sheet):
    """13700000001 stored as Java and many other writers store a double."""
    assert b"<v>13700000001</v>" in sheet
    return sheet.replace(b"<v>13700000001</v>", b"<v>1.3700000001E10</v>")


def sheet_xml(body):
    return ('<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="%s"><sheetData>%s</sheetData></worksheet>'
            % (MAIN, body)).encode()


def shared_strings_book(path, strings=None):
    """Two sheets whose cells name shared strings between inline strings and numbers, written
    part by part as Excel lays them out: a string of two runs with a phonetic guide, one named
    twice, and an index no string has."""
    rels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
    if strings is None:
        strings = ('<?xml version="1.0" encoding="UTF-8"?><sst xmlns="%s" count="5" uniqueCount="4">'
                   '<si><t>13800138000</t></si>'
                   '<si><r><t>张</t></r><r><rPr><b/></rPr><t>三</t></r><rPh sb="0" eb="2"><t>zhang</t></rPh></si>'
                   '<si><t xml:space="preserve">+86 139-1234-5678 </t></si>'
                   '<si><t>备注</t></si></sst>' % MAIN).encode()
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("xl/workbook.xml",
                   '<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="%s" xmlns:r="%s"><sheets>'
                   '<sheet name="一" sheetId="1" r:id="rId1"/><sheet name="二" sheetId="2" r:id="rId2"/>'
                   '</sheets></workbook>' % (MAIN, rels))
        z.writestr("xl/_rels/workbook.xml.rels",
                   '<?xml version="1.0" encoding="UTF-8"?>'
                   '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>'
                   '<Relationship Id="rId2" Type="%s/worksheet" Target="worksheets/sheet2.xml"/>'
                   '<Relationship Id="rId3" Type="%s/sharedStrings" Target="sharedStrings.xml"/>'
                   '</Relationships>' % (rels, rels, rels))
        z.writestr("xl/worksheets/sheet1.xml", sheet_xml(
            '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="inlineStr"><is><t>1380013</t></is></c>'
            '<c r="C1" t="s"><v>1</v></c><c r="D1"><v>15000000001</v></c><c r="E1" t="s"><v>99</v></c>'
            '<c r="F1" t="s"><v>2</v></c></row>'
            '<row r="2"><c r="A2" t="s"><v>0</v></c></row>'))
        z.writestr("xl/worksheets/sheet2.xml", sheet_xml(
            '<row r="1"><c r="A1" t="s"><v>3</v></c><c r="B1" t="str"><f>A1</f><v>13600000000</v></c></row>'))
        z.writestr("xl/sharedStrings.xml", strings)


def lie_about_sizes(path, name, size):
    """Patches the local and central headers of entry name to claim size unpacked bytes."""
    with zipfile.ZipFile(path) as z:
        offset = z.getinfo(name).header_offset
    data = bytearray(open(path, "rb").read())
    assert data[offset:offset + 4] == b"PK\x03\x04"
    struct.pack_into("<I", data, offset + 22, size)
    central = data.find(b"PK\x01\x02" , 0)
    while central >= 0:
        name_length = struct.unpack_from("<H", data, central + 28)[0]
        if data[central + 46:central + 46 + name_length] == name.encode():
            struct.pack_into("<I", data, central + 24, size)
        central = data.find(b"PK\x01\x02", central + 46)
    open(path, "wb").write(bytes(data))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    at = lambda name: os.path.join(folder, name)

    openpyxl_book(at("openpyxl.xlsx"))
    book = open(at("openpyxl.xlsx"), "rb").read()
    rewrite(at("openpyxl.xlsx"), at("book.xlsx"), {
        "xl/_rels/workbook.xml.rels": swap_sheet_targets,
        "xl/worksheets/sheet1.xml": exponent_form,
    })
    os.remove(at("openpyxl.xlsx"))
    book = open(at("book.xlsx"), "rb").read()
    # The same workbook under a text file's name.
    open(at("book.txt"), "wb").write(book)
    with open(at("expected.txt"), "w") as expected:
        expected.write("\n".join([
            "13800138000", "13912345678",
            "13800138000", "13912345678", "13700000001",
            "15912345678", "18607972307", "18600000000",
            "15000000002", "15000000001"]) + "\n")

    # Refused: an archive cut in half, a zip's signature before text, parts with a DTD.
    open(at("truncated.xlsx"), "wb").write(book[:len(book) // 2])
    open(at("not-a-zip.xlsx"), "wb").write(b"PK\x03\x04 13800138000 is no archive\n")
    rewrite(at("book.xlsx"), at("external-entity.xlsx"), {"xl/worksheets/sheet1.xml": (
        b'<?xml version="1.0"?><!DOCTYPE worksheet [<!ENTITY xxe SYSTEM "file:///etc/passwd">]>'
        b'<worksheet xmlns="' + MAIN.encode() + b'"><sheetData><row><c t="inlineStr"><is><t>&xxe;</t></is></c>'
        b'</row></sheetData></worksheet>')})
    rewrite(at("book.xlsx"), at("entity-expansion.xlsx"), {"xl/workbook.xml": (
        b'<?xml version="1.0"?><!DOCTYPE workbook [<!ENTITY a "13800138000"><!ENTITY b "&a;&a;&a;&a;">]>'
        b'<workbook xmlns="' + MAIN.encode() + b'"><sheets>&b;</sheets></workbook>')})
    shared_strings_book(at("shared.xlsx"))
    shared_strings_book(at("strings-entity.xlsx"), (
        b'<?xml version="1.0"?><!DOCTYPE sst [<!ENTITY xxe SYSTEM "file:///etc/passwd">]>'
        b'<sst xmlns="' + MAIN.encode() + b'"><si><t>&xxe;</t></si></sst>'))
    # Not a workbook: a zip without xl/workbook.xml, and text under a workbook's name.
    with zipfile.ZipFile(at("stored.zip"), "w", zipfile.ZIP_STORED) as z:
        z.writestr("numbers.txt", "13600000000\n")
    open(at("text.xlsx"), "wb").write("号码 13500000000\n".encode())

    # CSV files as spreadsheets save them, in UTF-8 (with a byte-order mark) and GBK.
    csv = "姓名,电话,备注\r\n张三,13800138000,\r\n李四,\"+86 139-1234-5678\",\"138 0013 8000\"\r\n"
    open(at("utf8.csv"), "wb").write(b"\xef\xbb\xbf" + csv.encode("utf-8"))
    open(at("gbk.csv"), "wb").write(csv.encode("gbk"))

    if "--bomb" in sys.argv:
        # A sheet of 65 MiB of blanks between its elements: well-formed, about 65 KB packed.
        bomb = sheet_xml('<row><c t="inlineStr"><is><t>13800138000</t></is></c></row>' + " " * (65 << 20))
        rewrite(at("book.xlsx"), at("bomb.xlsx"), {"xl/worksheets/sheet2.xml": bomb})
        rewrite(at("book.xlsx"), at("bomb-lying.xlsx"), {"xl/worksheets/sheet2.xml": bomb})
        lie_about_sizes(at("bomb-lying.xlsx"), "xl/worksheets/sheet2.xml", 4096)
        shared_strings_book(at("strings-bomb.xlsx"), (
            '<sst xmlns="%s"><si><t>13800138000</t></si>%s</sst>' % (MAIN, " " * (65 << 20))).encode())

    if "--large" in sys.argv:
        wb = openpyxl.Workbook(write_only=True)
        sheet = wb.create_sheet("客户")
        for row in range(20000):
            sheet.append(["客户%d" % row, str(13000000000 + 7 * row), "北京市", row, "备注"])
        wb.save(at("large.xlsx"))


if __name__ == "__main__":
    main()
