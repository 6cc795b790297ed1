#!/usr/bin/env python3
"""Prints, as JSON, what a saved file holds as other programs read it, for the tests to compare.

    read_document.py odt FILE    {"mimetype": ..., "lines": [one paragraph's text a line],
                                  "fonts": [the font families the text's styles name, sorted]}
    read_document.py xlsx FILE   {"sheets": [names in order], "<name>": {"freeze": "A2",
                                  "widths": {"A": 12.5, ...}, "cells": {"A1": [type, value]},
                                  "formats": {"B2": "0.000"}}}  (a number cell's format)

An ODT is read from its content.xml as the standard defines its text: a run of white space in the
XML is one blank, and none at a paragraph's start or end; a run of blanks is <text:s text:c="n"/>,
a tab <text:tab/>. An xlsx through openpyxl, which keeps a cell's type:
"n" a number, "s" a text, "f" a formula, "b" a truth value.
"""
import json
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

TEXT = "urn:oasis:names:tc:opendocument:xmlns:text:1.0"
OFFICE = "urn:oasis:names:tc:opendocument:xmlns:office:1.0"
STYLE = "urn:oasis:names:tc:opendocument:xmlns:style:1.0"
FO = "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"


def character_data(text):
    return re.sub("[ \t\n\r]+", " ", text or "")


def pieces(element):
    """The paragraph's content: (True, text) for character data, (False, text) for an element's."""
    yield True, character_data(element.text)
    for child in element:
        tag = child.tag.rpartition("}")[2]
        if tag == "s":
            yield False, " " * int(child.get("{%s}c" % TEXT, "1"))
        elif tag == "tab":
            yield False, "\t"
        elif tag == "line-break":
            yield False, "\n"
        else:
            yield from pieces(child)
        yield True, character_data(child.tail)


def paragraph_text(element):
    parts = [list(piece) for piece in pieces(element) if piece[1]]
    if parts and parts[0][0]:
        parts[0][1] = parts[0][1].lstrip(" ")
    if parts and parts[-1][0]:
        parts[-1][1] = parts[-1][1].rstrip(" ")
    return "".join(text for _, text in parts)


def odt(path):
    with zipfile.ZipFile(path) as archive:
        mimetype = archive.read("mimetype").decode("ascii")
        root = ET.fromstring(archive.read("content.xml"))
    text = root.find("{%s}body/{%s}text" % (OFFICE, OFFICE))
    lines = [paragraph_text(p) for p in text if p.tag in ("{%s}p" % TEXT, "{%s}h" % TEXT)]
    # The family each style names, and the styles the text's paragraphs and spans use.
    families = {}
    for style in root.iter("{%s}style" % STYLE):
        for properties in style.iter("{%s}text-properties" % STYLE):
            family = properties.get("{%s}font-family" % FO)
            if family is not None:
                families[style.get("{%s}name" % STYLE)] = family
    used = {element.get("{%s}style-name" % TEXT) for element in text.iter()}
    fonts = sorted({families[name] for name in used if name in families})
    return {"mimetype": mimetype, "lines": lines, "fonts": fonts}


def xlsx(path):
    import openpyxl

    book = openpyxl.load_workbook(path)
    result = {"sheets": book.sheetnames}
    for sheet in book.worksheets:
        cells = {}
        formats = {}
        for row in sheet.iter_rows():
            for cell in row:
                if cell.value is not None:
                    cells[cell.coordinate] = [cell.data_type, cell.value]
                    if cell.data_type == "n":
                        formats[cell.coordinate] = cell.number_format
        widths = {letter: dimension.width
                  for letter, dimension in sheet.column_dimensions.items() if dimension.width}
        result[sheet.title] = {"freeze": sheet.freeze_panes, "widths": widths, "cells": cells,
                               "formats": formats}
    return result


if __name__ == "__main__":
    kind, path = sys.argv[1], sys.argv[2]
    json.dump(odt(path) if kind == "odt" else xlsx(path), sys.stdout, default=str)
