#!/usr/bin/python3
"""Writes the LibreOffice fixtures from customers.json through a headless LibreOffice (UNO).

    libreoffice.py customers.json FOLDER

The workbook is built cell by cell in Calc and saved as .xlsx, .xls (Excel 97), .ods, a
password-protected .xls, CSV in UTF-8 and Unicode text (UTF-16 with its byte-order mark, tab
separated); the document in Writer (paragraphs, then a table) as .docx, .odt and a Word 97 .doc.
"""

import datetime
import json
import os
import subprocess
import sys
import tempfile
import time

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.connection import NoConnectException
from com.sun.star.text.ControlCharacter import PARAGRAPH_BREAK

PIPE = "tarvel_fixtures"


def props(**values):
    result = []
    for name, value in values.items():
        prop = PropertyValue()
        prop.Name = name
        prop.Value = value
        result.append(prop)
    return tuple(result)


def connect(profile):
    office = subprocess.Popen(["soffice", "--headless", "--invisible", "--norestore", "--nologo",
                               "-env:UserInstallation=" + uno.systemPathToFileUrl(profile),
                               "--accept=pipe,name=%s;urp;" % PIPE])
    resolver = uno.getComponentContext().ServiceManager.createInstanceWithContext(
        "com.sun.star.bridge.UnoUrlResolver", uno.getComponentContext())
    for _ in range(120):
        try:
            context = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % PIPE)
            without_thumbnails(context.ServiceManager)
            return office, context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
        except NoConnectException:
            time.sleep(0.5)
    office.kill()
    sys.exit("LibreOffice did not answer")


def without_thumbnails(context_manager):
    """Documents saved without their thumbnail picture, which would be most of their size."""
    provider = context_manager.createInstance("com.sun.star.configuration.ConfigurationProvider")
    access = provider.createInstanceWithArguments(
        "com.sun.star.configuration.ConfigurationUpdateAccess",
        props(nodepath="/org.openoffice.Office.Common/Save/Document"))
    access.GenerateThumbnail = False
    access.commitChanges()


def date_serial(text):
    return (datetime.date.fromisoformat(text) - datetime.date(1899, 12, 30)).days


def calc(desktop, data):
    doc = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, props(Hidden=True))
    sheets = doc.Sheets
    locale = uno.createUnoStruct("com.sun.star.lang.Locale")
    formats = doc.NumberFormats
    date_format = formats.queryKey("YYYY-MM-DD", locale, False)
    if date_format == -1:
        date_format = formats.addNew("YYYY-MM-DD", locale)
    for index, sheet_data in enumerate(data["sheets"]):
        if index >= sheets.Count:
            sheets.insertNewByName(sheet_data["name"], index)
        sheet = sheets.getByIndex(index)
        sheet.Name = sheet_data["name"]
        for row, cells in enumerate(sheet_data["rows"]):
            for column, cell in enumerate(cells):
                if cell is None:
                    continue
                target = sheet.getCellByPosition(column, row)
                if "s" in cell:
                    target.setString(cell["s"])
                elif "n" in cell:
                    target.setValue(float(cell["n"]))
                elif "date" in cell:
                    target.setValue(float(date_serial(cell["date"])))
                    target.NumberFormat = date_format
                else:
                    target.setFormula("=" + cell["f"])
    while sheets.Count > len(data["sheets"]):
        sheets.removeByName(sheets.getByIndex(sheets.Count - 1).Name)
    doc.calculateAll()
    # The first sheet is the one the text exports write.
    doc.CurrentController.setActiveSheet(sheets.getByIndex(0))
    return doc


def writer(desktop, data):
    doc = desktop.loadComponentFromURL("private:factory/swriter", "_blank", 0, props(Hidden=True))
    text = doc.Text
    cursor = text.createTextCursor()
    for paragraph in data["document"]["paragraphs"]:
        text.insertString(cursor, paragraph, False)
        text.insertControlCharacter(cursor, PARAGRAPH_BREAK, False)
    rows = data["document"]["table"]
    table = doc.createInstance("com.sun.star.text.TextTable")
    table.initialize(len(rows), len(rows[0]))
    text.insertTextContent(cursor, table, False)
    for row, cells in enumerate(rows):
        for column, value in enumerate(cells):
            table.getCellByPosition(column, row).setString(value)
    return doc


def store(doc, path, **options):
    doc.storeToURL(uno.systemPathToFileUrl(os.path.abspath(path)), props(Overwrite=True, **options))


def main():
    source, folder = sys.argv[1], sys.argv[2]
    with open(source, encoding="utf-8") as f:
        data = json.load(f)
    at = lambda name: os.path.join(folder, name)
    with tempfile.TemporaryDirectory() as profile:
        office, desktop = connect(profile)
        try:
            book = calc(desktop, data)
            store(book, at("libreoffice.xlsx"), FilterName="Calc MS Excel 2007 XML")
            store(book, at("libreoffice.xls"), FilterName="MS Excel 97")
            store(book, at("libreoffice.ods"), FilterName="calc8")
            store(book, at("encrypted.xls"), FilterName="MS Excel 97", Password="kehu2024")
            # Comma, double quote, UTF-8 (76), from line 1; cells as shown.
            store(book, at("utf8.csv"), FilterName="Text - txt - csv (StarCalc)",
                  FilterOptions="44,34,76,1,,0,false,true,true")
            # Tab, double quote, Unicode (65535): UTF-16 little-endian behind a byte-order mark.
            store(book, at("utf16le-bom.txt"), FilterName="Text - txt - csv (StarCalc)",
                  FilterOptions="9,34,65535,1,,0,false,true,true")
            book.close(True)
            document = writer(desktop, data)
            store(document, at("libreoffice.docx"), FilterName="MS Word 2007 XML")
            store(document, at("libreoffice.odt"), FilterName="writer8")
            store(document, at("word97.doc"), FilterName="MS Word 97")
            document.close(True)
        finally:
            try:
                desktop.terminate()
            except Exception:
                pass
            try:
                office.wait(60)
            except subprocess.TimeoutExpired:
                office.kill()
                office.wait()


if __name__ == "__main__":
    main()
