#!/usr/bin/env python3
"""Writes the files the import tests read, the way other programs write them.

office_gbk.csv  as Excel on a Chinese Windows saves "CSV (comma delimited)": GBK, no byte-order
                mark, CRLF, quotes only where needed, dates as 1985/3/7, empty trailing cells.
office.xlsx     by openpyxl: date cells, amounts stored as text, numbers as number cells.
office.ods, office.xls   LibreOffice's conversions of office.xlsx (only with --office).
bad.csv         UTF-8 with a byte-order mark; rows with faults of every kind.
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

if "--office" in sys.argv:
    for fmt in ("ods", "xls"):
        subprocess.run(
            ["soffice", "--headless", "-env:UserInstallation=file://" + os.path.join(out, "lo-profile"),
             "--convert-to", fmt, "--outdir", out, os.path.join(out, "office.xlsx")],
            check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=180)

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
