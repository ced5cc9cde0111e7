#!/usr/bin/env python3
"""Prints what a test needs of an XLSX file as JSON: each cell's type and
value, the frozen pane, the filter range, the links and the column widths."""
import json
import sys
import zipfile
import xml.etree.ElementTree as ET

NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
      "r": "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
      "p": "http://schemas.openxmlformats.org/package/2006/relationships"}
R_ID = "{%s}id" % NS["r"]


def text_of(node):
    return "".join(t.text or "" for t in node.iter("{%s}t" % NS["m"]))


def main(path):
    z = zipfile.ZipFile(path)
    shared = []
    if "xl/sharedStrings.xml" in z.namelist():
        root = ET.fromstring(z.read("xl/sharedStrings.xml"))
        shared = [text_of(si) for si in root.findall("m:si", NS)]
    sheet = ET.fromstring(z.read("xl/worksheets/sheet1.xml"))
    cells = {}
    for c in sheet.iter("{%s}c" % NS["m"]):
        kind = c.get("t", "n")
        v = c.find("m:v", NS)
        if kind == "s":
            cells[c.get("r")] = {"t": "s", "v": shared[int(v.text)]}
        elif kind == "inlineStr":
            cells[c.get("r")] = {"t": "s", "v": text_of(c)}
        elif kind == "n" and v is not None:
            cells[c.get("r")] = {"t": "n", "v": float(v.text)}
    pane = sheet.find("m:sheetViews/m:sheetView/m:pane", NS)
    auto = sheet.find("m:autoFilter", NS)
    rels = {}
    rels_name = "xl/worksheets/_rels/sheet1.xml.rels"
    if rels_name in z.namelist():
        for rel in ET.fromstring(z.read(rels_name)).findall("p:Relationship", NS):
            rels[rel.get("Id")] = rel.get("Target")
    links = {h.get("ref"): rels.get(h.get(R_ID), "") for h in sheet.iter("{%s}hyperlink" % NS["m"])}
    cols = [{"min": int(c.get("min")), "max": int(c.get("max")), "width": float(c.get("width"))}
            for c in sheet.iter("{%s}col" % NS["m"])]
    print(json.dumps({
        "cells": cells,
        "pane": dict(pane.attrib) if pane is not None else None,
        "autofilter": auto.get("ref") if auto is not None else None,
        "links": links,
        "cols": cols,
    }))


if __name__ == "__main__":
    main(sys.argv[1])
