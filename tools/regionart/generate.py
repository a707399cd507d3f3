#!/usr/bin/env python3
"""Generates the region art and data into an install-folder tree:

  Data/region-filters.xml                 the areas, groups and regions
  Graphics/Regions/fullmap.pcx            the 200 x 100 world map
  Graphics/Regions/%d.ico, %d-hot.ico     each area's shape at 200 x 200 (the hit masks)
  Graphics/Region Flags/%d.ico            16 x 16 flags by ISO 3166-1 numeric code
  Graphics/Icons/Application/%d.ico       the icons the regions and their browser use
  Graphics/Icons/Glyphs/%d.ico            the region list's check glyphs (486, 487, 780)
  Configuration Files/Default/Events.xml  the default event sounds, and Sounds/*.wav

Everything comes from tables.py and is the same on every run.

Usage: generate.py OUTPUT_FOLDER"""
import math
import os
import struct
import sys

import tables

MAP_W, MAP_H = 200, 100
ICON = 200
ICON_TOP = 50  # the map's top row inside an area icon


# ---- geometry ----------------------------------------------------------------------------
def inside(polygon, lon, lat):
    result = False
    j = len(polygon) - 1
    for i, (xi, yi) in enumerate(polygon):
        xj, yj = polygon[j]
        if (yi > lat) != (yj > lat) and lon < (xj - xi) * (lat - yi) / (yj - yi) + xi:
            result = not result
        j = i
    return result


def pixel_lonlat(x, y):
    """The centre of map pixel (x, y): x = (lon + 180) / 1.8, y = (90 - lat) / 1.8."""
    return (x + 0.5) * 1.8 - 180, 90 - (y + 0.5) * 1.8


def land_at(lon, lat):
    for name, polygon in tables.LAND.items():
        if inside(polygon, lon, lat):
            return name
    return None


def area_of(land, lon, lat):
    for area, rule in tables.AREA_RULES:
        if rule(land, lon, lat):
            return area
    return None


def rasterise():
    """Per map pixel: (land name or None, area number or None)."""
    grid = []
    for y in range(MAP_H):
        row = []
        for x in range(MAP_W):
            lon, lat = pixel_lonlat(x, y)
            land = land_at(lon, lat)
            row.append((land, area_of(land, lon, lat) if land else None))
        grid.append(row)
    return grid


# ---- file formats ------------------------------------------------------------------------
def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def pcx(width, height, pixels, palette):
    """8-bit PCX with run-length rows and a 256-colour palette at the end."""
    header = struct.pack("<BBBBHHHHHH", 10, 5, 1, 8, 0, 0, width - 1, height - 1, 72, 72)
    header += bytes(48) + struct.pack("<BBHHHH", 0, 1, width + (width & 1), 1, 0, 0) + bytes(54)
    body = bytearray()
    for y in range(height):
        row = pixels[y * width:(y + 1) * width] + ([0] if width & 1 else [])
        i = 0
        while i < len(row):
            run = 1
            while i + run < len(row) and row[i + run] == row[i] and run < 63:
                run += 1
            if run > 1 or row[i] >= 0xC0:
                body += bytes([0xC0 | run, row[i]])
            else:
                body.append(row[i])
            i += run
    pal = bytearray()
    for r, g, b in palette + [(0, 0, 0)] * (256 - len(palette)):
        pal += bytes([r, g, b])
    return header + bytes(body) + b"\x0c" + bytes(pal)


def ico(width, height, argb):
    """One 32-bit image, bottom-up rows, with its AND mask from the alpha."""
    xor = bytearray()
    for y in reversed(range(height)):
        for x in range(width):
            a, r, g, b = argb[y * width + x]
            xor += bytes([b, g, r, a])
    mask_row = ((width + 31) // 32) * 4
    mask = bytearray()
    for y in reversed(range(height)):
        bits = bytearray(mask_row)
        for x in range(width):
            if argb[y * width + x][0] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    info = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = info + bytes(xor) + bytes(mask)
    entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(image), 6 + 16)
    return struct.pack("<HHH", 0, 1, 1) + entry + image


def wav(rate, samples):
    data = b"".join(struct.pack("<h", s) for s in samples)
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate * 2, 2, 16)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def xml_text(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


# ---- the map and the areas -------------------------------------------------------------------
OCEAN, LAND, COAST = (18, 38, 74), (96, 128, 84), (70, 98, 62)
AREA_HUES = [(224, 170, 60), (86, 176, 222), (214, 96, 96), (140, 196, 92), (190, 130, 210)]


def world_map(grid):
    palette = [OCEAN, LAND, COAST]
    pixels = []
    for y in range(MAP_H):
        for x in range(MAP_W):
            land = grid[y][x][0]
            if not land:
                pixels.append(0)
                continue
            edge = any(not (0 <= x + dx < MAP_W and 0 <= y + dy < MAP_H) or not grid[y + dy][x + dx][0]
                       for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
            pixels.append(2 if edge else 1)
    return pcx(MAP_W, MAP_H, pixels, palette)


def area_icon(grid, area, colour):
    """The area's land in its colour, everything else transparent (and so black
    in the colour bitmap).  No shape pixel is pure black or white: the browser's
    hit test reads them as "not this area"."""
    assert colour not in ((0, 0, 0), (255, 255, 255))
    argb = [(0, 0, 0, 0)] * (ICON * ICON)
    for y in range(MAP_H):
        for x in range(MAP_W):
            if grid[y][x][1] == area:
                argb[(y + ICON_TOP) * ICON + x] = (160,) + colour
    return ico(ICON, ICON, argb)


def check_markers(grid):
    for area, (mx, my) in tables.MARKERS.items():
        if grid[my + 8][mx + 8][1] != area:
            sys.exit("marker of area %d at (%d, %d) falls outside its area" % (area, mx + 8, my + 8))


# ---- small icons ------------------------------------------------------------------------------
FONT = {  # 3 x 5 capitals, one text row per line, top to bottom
    "A": "010101111101101", "B": "110101110101110", "C": "011100100100011", "D": "110101101101110",
    "E": "111100110100111", "F": "111100110100100", "G": "011100101101011", "H": "101101111101101",
    "I": "111010010010111", "J": "001001001101010", "K": "101101110101101", "L": "100100100100111",
    "M": "101111111101101", "N": "110101101101101", "O": "010101101101010", "P": "110101110100100",
    "Q": "010101101110011", "R": "110101110101101", "S": "011100010001110", "T": "111010010010010",
    "U": "101101101101111", "V": "101101101101010", "W": "101101111111101", "X": "101101010101101",
    "Y": "101101010010010", "Z": "111001010100111",
}


def canvas(size, colour=(0, 0, 0), alpha=0):
    return [[(alpha,) + tuple(colour) for _ in range(size)] for _ in range(size)]


def flatten(rows):
    return [p for row in rows for p in row]


def fill(rows, x0, y0, x1, y1, colour):
    for y in range(max(y0, 0), min(y1, len(rows))):
        for x in range(max(x0, 0), min(x1, len(rows))):
            rows[y][x] = (255,) + tuple(colour)


def text(rows, x, y, letters, colour, scale=1):
    for letter in letters:
        bits = FONT[letter]
        for i, bit in enumerate(bits):
            if bit == "1":
                fill(rows, x + (i % 3) * scale, y + (i // 3) * scale, x + (i % 3 + 1) * scale,
                     y + (i // 3 + 1) * scale, colour)
        x += 4 * scale


def disc(rows, cx, cy, radius, colour):
    for y in range(len(rows)):
        for x in range(len(rows)):
            if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= radius * radius:
                rows[y][x] = (255,) + tuple(colour)


def flag(design):
    c = tables.COLOURS
    rows = canvas(16)
    kind, rest = design[0], design[1:]
    top, bottom = 3, 14  # a 16 x 11 flag, centred
    if kind in ("h", "v"):
        n = len(rest)
        for i, name in enumerate(rest):
            if kind == "h":
                fill(rows, 0, top + (bottom - top) * i // n, 16, top + (bottom - top) * (i + 1) // n, c[name])
            else:
                fill(rows, 16 * i // n, top, 16 * (i + 1) // n, bottom, c[name])
    elif kind == "nordic":
        fill(rows, 0, top, 16, bottom, c[rest[0]])
        fill(rows, 0, 7, 16, 10, c[rest[1]])
        fill(rows, 4, top, 7, bottom, c[rest[1]])
        if len(rest) > 2:
            fill(rows, 0, 8, 16, 9, c[rest[2]])
            fill(rows, 5, top, 6, bottom, c[rest[2]])
    elif kind == "cross":
        fill(rows, 2, top, 14, bottom, c[rest[0]])
        fill(rows, 7, top + 2, 9, bottom - 2, c[rest[1]])
        fill(rows, 4, 7, 12, 9, c[rest[1]])
    elif kind == "disc":
        fill(rows, 0, top, 16, bottom, c[rest[0]])
        disc(rows, 8, 8.5, 3.2, c[rest[1]])
    elif kind == "badge":
        fill(rows, 0, top, 16, bottom, c[rest[0]])
        text(rows, 1, 6, rest[1], c[rest[2]])
    return ico(16, 16, flatten(rows))


def app_icons():
    """Icons the region model and browser use: 39 unidentified, 40 LAN, 94
    searching, 86 the map marker, 24 and 7 the region list's images."""
    icons = {}
    rows = canvas(16)
    disc(rows, 8, 8, 7, (150, 150, 160))
    fill(rows, 6, 4, 10, 5, (40, 40, 60)); fill(rows, 9, 5, 10, 8, (40, 40, 60))
    fill(rows, 7, 8, 9, 9, (40, 40, 60)); fill(rows, 7, 11, 9, 12, (40, 40, 60))
    icons[39] = rows
    rows = canvas(16)
    for x0 in (1, 10):
        fill(rows, x0, 2, x0 + 5, 7, (60, 90, 160)); fill(rows, x0 + 1, 3, x0 + 4, 6, (170, 210, 250))
    fill(rows, 3, 7, 4, 11, (70, 70, 70)); fill(rows, 12, 7, 13, 11, (70, 70, 70))
    fill(rows, 3, 10, 13, 11, (70, 70, 70)); fill(rows, 5, 11, 11, 15, (60, 90, 160))
    icons[40] = rows
    rows = canvas(16)
    disc(rows, 6.5, 6.5, 5, (60, 60, 80)); disc(rows, 6.5, 6.5, 3.5, (200, 225, 250))
    for i in range(5):
        fill(rows, 10 + i, 10 + i, 12 + i, 12 + i, (120, 80, 40))
    icons[94] = rows
    rows = canvas(16)
    disc(rows, 8, 8, 5, (120, 0, 0)); disc(rows, 8, 8, 4, (236, 40, 40)); disc(rows, 7, 7, 1.5, (255, 190, 190))
    icons[86] = rows
    rows = canvas(16)
    disc(rows, 8, 8, 7, (40, 100, 190)); fill(rows, 4, 4, 8, 8, (90, 160, 80)); fill(rows, 9, 9, 12, 13, (90, 160, 80))
    icons[24] = rows
    rows = canvas(16)
    fill(rows, 1, 3, 7, 5, (200, 160, 60)); fill(rows, 1, 5, 15, 14, (230, 190, 80))
    icons[7] = rows
    return {number: ico(16, 16, flatten(r)) for number, r in icons.items()}


def glyphs():
    """The region list's check glyphs: 487 off, 486 on, 780 partly on."""
    def box():
        rows = canvas(16)
        fill(rows, 2, 2, 15, 15, (90, 100, 120)); fill(rows, 3, 3, 14, 14, (250, 250, 250))
        return rows
    off = box()
    on = box()
    for i in range(4):
        fill(on, 4 + i, 7 + i, 6 + i, 9 + i, (30, 120, 40))
    for i in range(5):
        fill(on, 8 + i, 9 - 2 * i, 10 + i, 11 - 2 * i, (30, 120, 40))
    part = box()
    fill(part, 5, 5, 12, 12, (30, 120, 40))
    return {487: ico(16, 16, flatten(off)), 486: ico(16, 16, flatten(on)), 780: ico(16, 16, flatten(part))}


# ---- data ----------------------------------------------------------------------------------
def region_xml():
    out = ['<?xml version="1.0"?>', "<!DOCTYPE sorvenix-data>", "<sorvenix-data>", "\t<region-filters>",
           "\t\t<region_index>"]
    for area, name, _ in tables.AREAS:
        out.append("\t\t\t<region_parent><index_id>%d</index_id><description>%s</description></region_parent>"
                   % (area, xml_text(name)))
    out.append("\t\t</region_index>")

    def content(items, depth):
        pad = "\t" * depth
        for item in items:
            if item[0] == "group":
                out.append(pad + "<region_group>")
                out.append(pad + "\t<description>%s</description>" % xml_text(item[1]))
                content(item[2], depth + 1)
                out.append(pad + "</region_group>")
            else:
                iso, name = item
                assert 3 <= iso <= 999, iso
                icon = "<icon_id>%d</icon_id>" % iso if iso in tables.FLAGS else ""
                out.append(pad + "<region><id>%d</id><description>%s</description>%s</region>"
                           % (iso, xml_text(name), icon))

    for area, name, items in tables.AREAS:
        out.append("\t\t<region_parent>")
        out.append("\t\t\t<index_id>%d</index_id>" % area)
        content(items, 3)
        out.append("\t\t</region_parent>")
    out += ["\t</region-filters>", "</sorvenix-data>", ""]
    return "\r\n".join(out).encode("utf-8")


def regions_of(items):
    for item in items:
        if item[0] == "group":
            yield from regions_of(item[2])
        else:
            yield item


TONES = {  # file: (trigger, description, notes in Hz)
    "startup.wav": ("APPLICATION_STARTUP", "Sorvenix started", (523.25, 659.25, 783.99)),
    "friend-logon.wav": ("FRIEND_LOGON", "A friend came online", (659.25, 880.0)),
    "friend-logoff.wav": ("FRIEND_LOGOFF", "A friend went offline", (880.0, 659.25)),
    "server-ready.wav": ("SERVER_CRITERIA_NOLONGERFULL", "A watched server has room", (783.99, 783.99, 1046.5)),
}


def tone(notes, rate=22050, note_seconds=0.12):
    samples = []
    for frequency in notes:
        count = int(rate * note_seconds)
        for i in range(count):
            envelope = min(1.0, i / 200.0, (count - i) / 400.0)
            samples.append(int(round(9000 * envelope * math.sin(2 * math.pi * frequency * i / rate))))
    return wav(rate, samples)


def events_xml():
    lines = ['<?xml version="1.0"?>', "<!DOCTYPE sorvenix-data>", "<sorvenix-data>", "\t<events>"]
    for name, (trigger, description, _) in TONES.items():
        lines += ['\t\t<event trigger="%s">' % trigger, "\t\t\t<description>%s</description>" % description,
                  "\t\t\t<actions>", "\t\t\t\t<action>", "\t\t\t\t\t<type>PLAY_SOUND</type>",
                  "\t\t\t\t\t<data>[$application_startin]\\Sounds\\%s</data>" % name, "\t\t\t\t</action>",
                  "\t\t\t</actions>", "\t\t</event>"]
    lines += ["\t</events>", "</sorvenix-data>", ""]
    return "\r\n".join(lines).encode("utf-8")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    grid = rasterise()
    check_markers(grid)
    write(os.path.join(out, "Graphics", "Regions", "fullmap.pcx"), world_map(grid))
    for i, (area, _, _) in enumerate(tables.AREAS):
        colour = AREA_HUES[i % len(AREA_HUES)]
        hot = tuple(min(254, v + 40) for v in colour)
        write(os.path.join(out, "Graphics", "Regions", "%d.ico" % area), area_icon(grid, area, colour))
        write(os.path.join(out, "Graphics", "Regions", "%d-hot.ico" % area), area_icon(grid, area, hot))
    for area, _, items in tables.AREAS:
        for iso, _ in regions_of(items):
            if iso in tables.FLAGS:
                write(os.path.join(out, "Graphics", "Region Flags", "%d.ico" % iso), flag(tables.FLAGS[iso]))
    for number, data in app_icons().items():
        write(os.path.join(out, "Graphics", "Icons", "Application", "%d.ico" % number), data)
    for number, data in glyphs().items():
        write(os.path.join(out, "Graphics", "Icons", "Glyphs", "%d.ico" % number), data)
    write(os.path.join(out, "Data", "region-filters.xml"), region_xml())
    write(os.path.join(out, "Configuration Files", "Default", "Events.xml"), events_xml())
    for name, (_, _, notes) in TONES.items():
        write(os.path.join(out, "Sounds", name), tone(notes))


if __name__ == "__main__":
    main()
