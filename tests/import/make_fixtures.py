#!/usr/bin/env python3
"""Writes the files the import tests read, the way other programs write them.

office_gbk.csv  as Excel on a Chinese Windows saves "CSV (comma delimited)": GBK, no byte-order
                mark, CRLF, quotes only where needed, dates as 1985/3/7, empty trailing cells.
office.xlsx     by openpyxl: date cells, amounts stored as text, numbers as number cells.
office.ods, office.xls   LibreOffice's conversions of office.xlsx (only with --office).
bad.csv         UTF-8 with a byte-order mark; rows with faults of every kind.
large.xlsx      by openpyxl: LARGE_ROWS rows, every name a shared string of its own, so that the
                sheet and the shared strings are far larger than a piece the import reads at once.
large_stored.xlsx    the same package with its parts stored without compression.
large_prefixed.xlsx  the same with the sheet's elements written with a prefix (<x:row>), as the
                Open XML SDK writes them.
large_lo.xlsx   LibreOffice's conversion of large.xlsx: its texts in a large shared-strings part
                (only with --office).
"""
import datetime
import os
import subprocess
import sys

out = sys.argv[1]
os.makedirs(out, exist_ok=True)

HEAD = ["编号", "姓名", "出生日期", "身份证号", "核定面积", "原审核金额", "家庭住址", "备注", "不认识的列"]
# 110105198503070019 has the right check digit; 110105199012310018 a wrong one (a warning).
ROWS = [
    ["A001", "张三", (1985, 3, 7), "110105198503070019", "75.3", "1234.50", "北京市朝阳区1号", "", "x"],
    ["A002", "李四", (1990, 12, 31), "110105199012310018", "88.1234", "0.05", "上海市\n浦东新区", '他说"好"，可以', ""],
    ["A003", "王五", None, "", "", "99999999.99", "广州市,天河区", "", ""],
]


def csv_field(s):
    if any(c in s for c in ',"\r\n'):
        return '"' + s.replace('"', '""') + '"'
    return s


def date_text(d):
    return "" if d is None else "%d/%d/%d" % d


lines = [",".join(HEAD)]
for r in ROWS:
    cells = [r[0], r[1], date_text(r[2])] + r[3:]
    lines.append(",".join(csv_field(c.replace("\n", "\r\n")) for c in cells))
lines.append(",,,,,,,,")  # Excel keeps a row a cell was once typed in
with open(os.path.join(out, "office_gbk.csv"), "wb") as f:
    f.write(("\r\n".join(lines) + "\r\n").encode("gbk"))

import openpyxl  # noqa: E402

wb = openpyxl.Workbook()
ws = wb.active
ws.title = "职工"
ws.append(HEAD)
for r in ROWS:
    d = None if r[2] is None else datetime.datetime(*r[2])
    area = float(r[4]) if r[4] else None
    ws.append([r[0], r[1], d, r[3], area, r[5], r[6], r[7] or None, r[8] or None])
for row in ws.iter_rows(min_row=2, min_col=3, max_col=3):
    for c in row:
        c.number_format = "yyyy-mm-dd"
other = wb.create_sheet("说明")
other.append(["这一页不是记录"])
wb.save(os.path.join(out, "office.xlsx"))

LARGE_ROWS = 20000


def large_row(i):
    return ["L%05d" % i, "名字%d" % (i * 7919 % 100003), datetime.datetime(1950 + i % 50, i % 12 + 1, i % 28 + 1),
            i % 1000 + 0.25]


wb = openpyxl.Workbook()
ws = wb.active
ws.append(["编号", "姓名", "出生日期", "核定面积"])
for i in range(LARGE_ROWS):
    ws.append(large_row(i))
for row in ws.iter_rows(min_row=2, min_col=3, max_col=3):
    for c in row:
        c.number_format = "yyyy-mm-dd"
large = os.path.join(out, "large.xlsx")
wb.save(large)

import re  # noqa: E402
import zipfile  # noqa: E402


def repack(name, compression, change=None):
    with zipfile.ZipFile(large) as src, zipfile.ZipFile(os.path.join(out, name), "w", compression) as dst:
        for item in src.infolist():
            data = src.read(item.filename)
            if change and item.filename.startswith("xl/worksheets/"):
                data = change(data.decode("utf-8")).encode("utf-8")
            dst.writestr(item.filename, data)


def prefixed(xml):
    xml = re.sub(r"<(/?)(worksheet|sheetData|row|c|v|is|t|dimension|sheetViews|sheetView|selection|"
                 r"sheetFormatPr|pageMargins)\b", r"<\1x:\2", xml)
    return xml.replace("<x:worksheet xmlns=", "<x:worksheet xmlns:x=", 1)


repack("large_stored.xlsx", zipfile.ZIP_STORED)
repack("large_prefixed.xlsx", zipfile.ZIP_DEFLATED, prefixed)

if "--office" in sys.argv:
    for fmt in ("ods", "xls"):
        subprocess.run(
            ["soffice", "--headless", "-env:UserInstallation=file://" + os.path.join(out, "lo-profile"),
             "--convert-to", fmt, "--outdir", out, os.path.join(out, "office.xlsx")],
            check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=180)
    subprocess.run(
        ["soffice", "--headless", "-env:UserInstallation=file://" + os.path.join(out, "lo-profile"),
         "--convert-to", "xlsx:Calc MS Excel 2007 XML", "--outdir", os.path.join(out, "lo"), large],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=180)
    os.replace(os.path.join(out, "lo", "large.xlsx"), os.path.join(out, "large_lo.xlsx"))

BAD = [
    ["编号", "姓名", "出生日期", "核定面积", "一次性领取额", "性别"],
    ["B001", "赵一", "1985-02-30", "70", "100", "男"],      # line 2: no such day
    ["B002", "钱二", "1985-2-3", "70.12345", "100", "女"],  # line 3: too many places
    ["B003", "孙三", "1985-2-3", "70", "1e3", "男女男"],    # line 4: no number; too long
    ["B001", "李四", "1985-2-3", "70", "100", "男"],        # line 5: 编号 repeated
    ["B005", "", "1985-2-3", "70", "100", "男"],            # line 6: no name
    ["B006", "周六", "1986年7月8日", "70.5", "100.25", "女"],  # line 7: good
]
with open(os.path.join(out, "bad.csv"), "wb") as f:
    f.write(b"\xef\xbb\xbf" + ("\n".join(",".join(r) for r in BAD) + "\n").encode("utf-8"))
