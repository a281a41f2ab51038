// Writes the fixtures of the npm writers from customers.json: SheetJS (xlsx) as .xlsx, .xls
// (BIFF8 and BIFF5) and .ods, exceljs as .xlsx. The packages are found through NODE_PATH.
//
//     node javascript.js customers.json FOLDER
"use strict";

const fs = require("fs");
const path = require("path");
const XLSX = require("xlsx");
const ExcelJS = require("exceljs");

const [source, folder] = process.argv.slice(2);
const data = JSON.parse(fs.readFileSync(source, "utf8"));

function dateOf(text) {
    const [year, month, day] = text.split("-").map(Number);
    return new Date(Date.UTC(year, month - 1, day));
}

function sheetjs() {
    const book = XLSX.utils.book_new();
    for (const sheetData of data.sheets) {
        const sheet = {};
        let lastRow = 0;
        let lastColumn = 0;
        sheetData.rows.forEach((cells, row) => {
            cells.forEach((cell, column) => {
                if (cell === null) {
                    return;
                }
                const address = XLSX.utils.encode_cell({r: row, c: column});
                if ("s" in cell) {
                    sheet[address] = {t: "s", v: cell.s};
                } else if ("n" in cell) {
                    sheet[address] = {t: "n", v: cell.n};
                } else if ("date" in cell) {
                    sheet[address] = {t: "d", v: dateOf(cell.date), z: "yyyy-mm-dd"};
                } else {
                    sheet[address] = {t: "n", v: cell.v, f: cell.f};
                }
                lastRow = Math.max(lastRow, row);
                lastColumn = Math.max(lastColumn, column);
            });
        });
        sheet["!ref"] = XLSX.utils.encode_range({s: {r: 0, c: 0}, e: {r: lastRow, c: lastColumn}});
        XLSX.utils.book_append_sheet(book, sheet, sheetData.name);
    }
    const write = (name, bookType) =>
        XLSX.writeFile(book, path.join(folder, name), {bookType, cellDates: true, compression: true});
    write("sheetjs.xlsx", "xlsx");
    write("sheetjs-biff8.xls", "biff8");
    write("sheetjs-biff5.xls", "biff5");
    write("sheetjs.ods", "ods");
}

async function exceljs() {
    const book = new ExcelJS.Workbook();
    book.creator = "Tarvel fixtures";
    book.created = book.modified = new Date(Date.UTC(2024, 2, 15));
    for (const sheetData of data.sheets) {
        const sheet = book.addWorksheet(sheetData.name);
        sheetData.rows.forEach((cells, row) => {
            cells.forEach((cell, column) => {
                if (cell === null) {
                    return;
                }
                const target = sheet.getCell(row + 1, column + 1);
                if ("s" in cell) {
                    target.value = cell.s;
                } else if ("n" in cell) {
                    target.value = cell.n;
                } else if ("date" in cell) {
                    target.value = dateOf(cell.date);
                    target.numFmt = "yyyy-mm-dd";
                } else {
                    target.value = {formula: cell.f, result: cell.v};
                }
            });
        });
    }
    await book.xlsx.writeFile(path.join(folder, "exceljs.xlsx"));
}

sheetjs();
exceljs().catch((error) => {
    console.error(error);
    process.exit(1);
});
