"""Hand-typed tables of the region art: coarse land outlines, the world-map
areas, the regions of each area with their ISO 3166-1 numeric codes, and
simple flag designs.  Outlines are (longitude, latitude) corners; they are
coarse on purpose: the map is 200 x 100 pixels, 1.8 degrees a pixel."""

# ---- land --------------------------------------------------------------------------
NORTH_AMERICA = [
    (-168, 66), (-162, 70), (-156, 71), (-140, 70), (-128, 70), (-115, 68), (-95, 72), (-85, 70),
    (-80, 63), (-95, 60), (-93, 57), (-82, 55), (-78, 52), (-79, 62), (-70, 60), (-64, 60),
    (-56, 52), (-60, 47), (-66, 44), (-70, 42), (-76, 38), (-76, 35), (-81, 31), (-80, 26),
    (-82, 27), (-84, 30), (-90, 30), (-97, 27), (-97, 22), (-94, 18), (-90, 21), (-87, 21),
    (-88, 16), (-84, 15), (-83, 10), (-79, 9), (-77, 8), (-80, 7), (-86, 11), (-92, 14),
    (-97, 16), (-105, 20), (-110, 24), (-115, 30), (-117, 33), (-121, 35), (-124, 40),
    (-124, 47), (-125, 50), (-131, 55), (-137, 58), (-147, 61), (-153, 59), (-158, 57),
    (-163, 55), (-158, 59), (-163, 60), (-166, 62), (-165, 65),
]
SOUTH_AMERICA = [
    (-77, 8), (-72, 12), (-63, 11), (-60, 8), (-52, 5), (-50, 0), (-44, -2), (-35, -5), (-35, -9),
    (-39, -14), (-39, -18), (-41, -22), (-48, -26), (-49, -29), (-53, -34), (-58, -35), (-57, -38),
    (-62, -39), (-65, -41), (-64, -43), (-66, -47), (-69, -50), (-68, -53), (-72, -54), (-75, -50),
    (-74, -44), (-73, -37), (-71, -30), (-70, -18), (-76, -14), (-80, -6), (-81, -3), (-80, 1),
    (-78, 3),
]
EURASIA = [
    (-9, 37), (-9, 43), (-1, 44), (-1, 46), (-4.5, 48.5), (2, 51), (8, 54), (8.5, 57.5), (10.5, 57.5),
    (10, 55), (12, 54.5), (20, 54.5), (21, 57), (24, 58.5), (30, 60), (23, 60), (21.5, 61), (21, 64),
    (25, 65.5), (21, 65), (17, 62), (19, 60), (16, 57), (14, 55.5), (11, 58), (9, 58), (5, 58),
    (5, 62), (12, 66), (15, 69), (20, 70), (26, 71), (31, 70), (40, 67), (44, 68), (55, 68.5),
    (60, 69), (70, 73), (80, 73), (90, 75), (100, 77), (110, 76), (120, 73), (130, 71), (140, 72),
    (150, 71), (160, 70), (170, 70), (180, 69), (180, 65), (178, 62), (170, 60), (163, 58),
    (162, 54), (156, 51), (156, 57), (160, 61), (150, 59), (143, 59), (137, 54), (141, 52),
    (140, 48), (135, 43), (130, 42), (129, 36), (126, 35), (126, 38), (125, 40), (121, 39),
    (122, 37), (119, 35), (122, 31), (120, 27), (117, 23), (110, 21), (108, 22), (106, 19),
    (109, 12), (105, 9), (103, 11), (100, 13), (100, 8), (103, 3), (104, 1), (101, 3), (98, 8),
    (98, 15), (94, 17), (92, 22), (87, 21), (80, 16), (80, 10), (77, 8), (73, 16), (72, 21),
    (67, 24), (62, 25), (57, 25), (56, 27), (52, 28), (48, 30), (50, 26), (51, 24), (56, 24),
    (56, 26), (59, 22), (55, 17), (52, 16), (45, 13), (43, 13), (39, 21), (35, 28), (34.5, 31),
    (35, 33), (36, 36), (30, 36.5), (27, 37), (26, 40), (23, 40), (22, 37), (20, 40), (19, 42),
    (13, 45.5), (12, 44), (16, 41), (18, 40), (16, 38), (15.5, 38), (12, 42), (10, 44), (7, 43.5),
    (3, 43), (3, 42), (0, 39), (-1, 37), (-5, 36),
]
AFRICA = [
    (-17, 21), (-16, 28), (-10, 30), (-9, 33), (-6, 36), (-2, 35), (3, 37), (10, 37), (11, 33),
    (20, 31), (21, 33), (29, 31), (32, 31.5), (34, 31), (32, 30), (35, 24), (38, 18), (43, 12),
    (51, 12), (51, 10), (48, 5), (41, -2), (40, -7), (40, -15), (35, -22), (35, -25), (32, -29),
    (27, -34), (20, -35), (18, -32), (15, -27), (12, -18), (13, -12), (12, -5), (9, -1), (9, 4),
    (5, 6), (0, 5), (-5, 5), (-8, 4.5), (-13, 8), (-15, 11), (-17, 14.5), (-16, 19),
]
AUSTRALIA = [
    (114, -22), (114, -26), (115, -34), (118, -35), (124, -34), (131, -31), (135, -35), (138, -35),
    (141, -38), (147, -38), (150, -37), (153, -31), (153, -25), (149, -20), (146, -19), (142, -11),
    (141, -17), (136, -15), (137, -12), (132, -11), (129, -15), (126, -14), (122, -17),
]
GREENLAND = [
    (-73, 78), (-60, 82), (-30, 83), (-18, 80), (-20, 72), (-22, 70), (-32, 68), (-40, 65),
    (-43, 60), (-48, 61), (-53, 66), (-55, 70), (-60, 76),
]
ANTARCTICA = [
    (-180, -90), (-180, -78), (-150, -76), (-120, -73), (-100, -73), (-75, -72), (-60, -64),
    (-57, -63), (-62, -68), (-65, -74), (-40, -78), (-20, -72), (0, -70), (30, -69), (60, -67),
    (90, -66), (120, -66), (150, -68), (165, -72), (170, -77), (180, -78), (180, -90),
]
BRITAIN = [(-5, 50), (1, 51), (2, 52.5), (0, 54), (-2, 56), (-2, 58), (-5, 58.5), (-6, 56), (-3, 55), (-5, 52)]
IRELAND = [(-10, 51.5), (-6, 52), (-6, 55), (-8, 55.3), (-10, 54)]
ICELAND = [(-24, 64), (-14, 64.5), (-13.5, 66.5), (-22, 66.5)]
SVALBARD = [(11, 78), (18, 76.5), (27, 78), (22, 80.5), (12, 79.8)]
JAPAN = [(130, 31), (132, 34), (136, 34), (140, 35), (142, 40), (141, 45), (145, 44), (140, 41),
         (137, 37), (133, 35.5), (130, 33.5)]
TAIWAN = [(120, 22), (122, 25), (121.5, 25.3), (120, 23.5)]
SRI_LANKA = [(79.7, 6), (81.8, 6), (81.5, 9.8), (79.8, 9.8)]
PHILIPPINES = [(120, 18.5), (122.5, 18.5), (126.5, 7), (122, 6.5), (119.5, 14)]
BORNEO = [(109, 2), (117, 7), (119, 5), (117, -3.5), (110, -3)]
SUMATRA = [(95, 5.5), (98, 4), (106, -5.5), (102, -4.5)]
JAVA = [(105, -5.8), (114, -6.8), (114.5, -8.8), (106, -7.5)]
SULAWESI = [(119, -5.5), (120.5, 1), (125, 1.5), (121, -1), (122.5, -5)]
NEW_GUINEA = [(131, -1), (141, -2.5), (150, -6), (147, -8.5), (141, -9), (138, -8), (133, -4)]
TASMANIA = [(144.5, -40.5), (148.5, -40.5), (147.5, -43.7), (145, -43.5)]
NEW_ZEALAND = [(172, -34), (175.5, -37), (178.5, -37.7), (175, -41.6), (171, -46.5), (166.5, -46),
               (172, -40.5)]
MADAGASCAR = [(43.5, -25.5), (47.5, -25.5), (50.5, -15.5), (49.3, -12), (44, -16)]
CUBA = [(-85, 21.8), (-80, 23.4), (-74, 20.5), (-77.5, 19.6), (-81, 21.3)]
HISPANIOLA = [(-74.5, 18.3), (-68.3, 18.3), (-69.5, 20), (-73, 20)]
JAMAICA = [(-78.5, 17.8), (-76.2, 17.8), (-76.5, 18.6), (-78.2, 18.6)]
PUERTO_RICO = [(-67.3, 17.9), (-65.5, 17.9), (-65.5, 18.6), (-67.3, 18.6)]
BAFFIN = [(-90, 72), (-80, 73.5), (-68, 70.5), (-61.5, 66.5), (-65, 62.5), (-72, 64), (-78, 65),
          (-75, 68)]
ELLESMERE = [(-92, 77), (-75, 76.5), (-62, 82), (-80, 83.2), (-95, 80.5)]
VICTORIA_ISLAND = [(-119, 70.5), (-105, 68.8), (-100, 72.5), (-110, 73.5), (-118, 72.8)]
NOVAYA_ZEMLYA = [(52, 71), (56, 70.5), (69, 76.5), (64, 77), (54, 73.5)]

LAND = {
    "north_america": NORTH_AMERICA, "south_america": SOUTH_AMERICA, "eurasia": EURASIA,
    "africa": AFRICA, "australia": AUSTRALIA, "greenland": GREENLAND, "antarctica": ANTARCTICA,
    "britain": BRITAIN, "ireland": IRELAND, "iceland": ICELAND, "svalbard": SVALBARD, "japan": JAPAN,
    "taiwan": TAIWAN, "sri_lanka": SRI_LANKA, "philippines": PHILIPPINES, "borneo": BORNEO,
    "sumatra": SUMATRA, "java": JAVA, "sulawesi": SULAWESI, "new_guinea": NEW_GUINEA,
    "tasmania": TASMANIA, "new_zealand": NEW_ZEALAND, "madagascar": MADAGASCAR, "cuba": CUBA,
    "hispaniola": HISPANIOLA, "jamaica": JAMAICA, "puerto_rico": PUERTO_RICO, "baffin": BAFFIN,
    "ellesmere": ELLESMERE, "victoria_island": VICTORIA_ISLAND, "novaya_zemlya": NOVAYA_ZEMLYA,
}

# ---- areas ------------------------------------------------------------------------------
# Each land pixel goes to the first area whose rule takes it: rule(land, lon, lat).
OCEANIA_LAND = {"australia", "tasmania", "new_zealand", "new_guinea", "borneo", "sumatra", "java", "sulawesi"}
CARIBBEAN_LAND = {"cuba", "hispaniola", "jamaica", "puerto_rico"}
EUROPE_ISLANDS = {"britain", "ireland", "iceland"}
CANADA_ISLANDS = {"baffin", "ellesmere", "victoria_island"}
ASIA_ISLANDS = {"japan", "taiwan", "sri_lanka", "philippines"}

AREA_RULES = [
    (20, lambda land, lon, lat: lat > 73.8 and land != "antarctica"),
    (12, lambda land, lon, lat: land == "greenland"),
    (11, lambda land, lon, lat: land == "antarctica" and lon < 10),
    (16, lambda land, lon, lat: land == "antarctica"),
    (3, lambda land, lon, lat: land in OCEANIA_LAND),
    (1, lambda land, lon, lat: land in ("africa", "madagascar")),
    (5, lambda land, lon, lat: land in CARIBBEAN_LAND or
        (land == "north_america" and (lat < 25.5 or (lat < 32 and lon < -104.5)))),
    (10, lambda land, lon, lat: land == "north_america" and (lat <= 49 or (lon < -141 and lat > 54))),
    (4, lambda land, lon, lat: land == "north_america" or land in CANADA_ISLANDS),
    (8, lambda land, lon, lat: land == "south_america"),
    (7, lambda land, lon, lat: land == "eurasia" and 26 <= lon <= 63 and 12 <= lat <= 42),
    (6, lambda land, lon, lat: land in EUROPE_ISLANDS or (land == "eurasia" and lon < 50 and lat > 36)),
    (9, lambda land, lon, lat: land in ("eurasia", "novaya_zemlya") and lat >= 50),
    (2, lambda land, lon, lat: land == "eurasia" or land in ASIA_ISLANDS),
]

# The world map's markers (the browser draws them at these map points).
MARKERS = {1: (106, 38), 2: (148, 22), 3: (170, 51), 4: (34, 7), 5: (47, 29), 6: (108, 9), 7: (120, 23),
           8: (60, 51), 9: (150, 4), 10: (41, 18), 11: (94, 85), 12: (75, 1), 16: (102, 84), 20: (70, 0)}

# Area number, name, then its content: ("group", name, [content]) or a region
# (iso numeric, name, alpha-2 for the flag table).
AREAS = [
    (1, "Africa", [
        ("group", "North Africa", [(12, "Algeria"), (818, "Egypt"), (504, "Morocco"), (788, "Tunisia")]),
        ("group", "West Africa", [(288, "Ghana"), (566, "Nigeria"), (686, "Senegal")]),
        (24, "Angola"), (72, "Botswana"), (120, "Cameroon"), (231, "Ethiopia"), (404, "Kenya"),
        (450, "Madagascar"), (710, "South Africa"), (834, "Tanzania"), (800, "Uganda"), (894, "Zambia"),
        (716, "Zimbabwe"),
    ]),
    (2, "Asia", [
        ("group", "East Asia", [(156, "China"), (344, "Hong Kong"), (392, "Japan"), (496, "Mongolia"),
                                (410, "South Korea"), (158, "Taiwan")]),
        ("group", "South-East Asia", [(458, "Malaysia"), (608, "Philippines"), (702, "Singapore"),
                                      (764, "Thailand"), (704, "Viet Nam")]),
        ("group", "South Asia", [(50, "Bangladesh"), (356, "India"), (586, "Pakistan"), (144, "Sri Lanka")]),
        (398, "Kazakhstan"),
    ]),
    (3, "Oceania", [(36, "Australia"), (242, "Fiji"), (360, "Indonesia"), (554, "New Zealand"),
                    (598, "Papua New Guinea")]),
    (4, "Canada", [(124, "Canada")]),
    (5, "Central America and the Caribbean", [
        ("group", "Caribbean", [(192, "Cuba"), (214, "Dominican Republic"), (388, "Jamaica"),
                                (630, "Puerto Rico")]),
        (188, "Costa Rica"), (320, "Guatemala"), (484, "Mexico"), (591, "Panama"),
    ]),
    (6, "Europe", [
        ("group", "Western Europe", [(40, "Austria"), (56, "Belgium"), (250, "France"), (276, "Germany"),
                                     (372, "Ireland"), (442, "Luxembourg"), (528, "Netherlands"),
                                     (756, "Switzerland"), (826, "United Kingdom")]),
        ("group", "Nordic Countries", [(208, "Denmark"), (246, "Finland"), (352, "Iceland"), (578, "Norway"),
                                       (752, "Sweden")]),
        ("group", "Southern Europe", [(300, "Greece"), (380, "Italy"), (470, "Malta"), (620, "Portugal"),
                                      (724, "Spain")]),
        ("group", "Central and Eastern Europe", [
            ("group", "Baltic States", [(233, "Estonia"), (428, "Latvia"), (440, "Lithuania")]),
            (112, "Belarus"), (100, "Bulgaria"), (191, "Croatia"), (203, "Czechia"), (348, "Hungary"),
            (616, "Poland"), (642, "Romania"), (688, "Serbia"), (703, "Slovakia"), (705, "Slovenia"),
            (804, "Ukraine"),
        ]),
    ]),
    (7, "Middle East", [(196, "Cyprus"), (364, "Iran"), (368, "Iraq"), (376, "Israel"), (400, "Jordan"),
                        (414, "Kuwait"), (422, "Lebanon"), (634, "Qatar"), (682, "Saudi Arabia"),
                        (792, "Turkey"), (784, "United Arab Emirates")]),
    (8, "South America", [(32, "Argentina"), (68, "Bolivia"), (76, "Brazil"), (152, "Chile"),
                          (170, "Colombia"), (218, "Ecuador"), (600, "Paraguay"), (604, "Peru"),
                          (858, "Uruguay"), (862, "Venezuela")]),
    (9, "Russia", [(643, "Russian Federation")]),
    (10, "United States", [(840, "United States")]),
    (11, "West Antarctica", [(10, "Antarctica"), (74, "Bouvet Island"), (239, "South Georgia")]),
    (12, "Greenland", [(304, "Greenland")]),
    (16, "East Antarctica", [(260, "French Southern Territories"), (334, "Heard and McDonald Islands")]),
    (20, "Arctic", [(744, "Svalbard and Jan Mayen")]),
]

# ---- flags ------------------------------------------------------------------------------
COLOURS = {
    "red": (206, 17, 38), "white": (255, 255, 255), "blue": (0, 56, 168), "sky": (92, 155, 213),
    "green": (0, 122, 61), "yellow": (252, 209, 22), "black": (0, 0, 0), "orange": (255, 130, 0),
    "maroon": (128, 20, 40), "navy": (0, 33, 71), "grey": (128, 128, 128),
}
# iso: design.  ("h"|"v", colours...) equal bands; ("nordic", field, cross[, inner]);
# ("cross", field, cross) a centred cross; ("disc", field, disc); ("badge", field, letters, text colour).
FLAGS = {
    276: ("h", "black", "red", "yellow"), 250: ("v", "blue", "white", "red"), 380: ("v", "green", "white", "red"),
    372: ("v", "green", "white", "orange"), 56: ("v", "black", "yellow", "red"), 528: ("h", "red", "white", "blue"),
    442: ("h", "red", "white", "sky"), 40: ("h", "red", "white", "red"), 643: ("h", "white", "blue", "red"),
    804: ("h", "blue", "yellow"), 616: ("h", "white", "red"), 360: ("h", "red", "white"),
    348: ("h", "red", "white", "green"), 100: ("h", "white", "green", "red"), 642: ("v", "blue", "yellow", "red"),
    233: ("h", "blue", "black", "white"), 428: ("h", "maroon", "white", "maroon"),
    440: ("h", "yellow", "green", "red"), 752: ("nordic", "blue", "yellow"), 578: ("nordic", "red", "white", "navy"),
    208: ("nordic", "red", "white"), 246: ("nordic", "white", "blue"), 352: ("nordic", "blue", "white", "red"),
    756: ("cross", "red", "white"), 392: ("disc", "white", "red"), 50: ("disc", "green", "red"),
    300: ("h", "blue", "white", "blue", "white", "blue"), 724: ("h", "red", "yellow", "yellow", "red"),
    620: ("v", "green", "red", "red"), 566: ("v", "green", "white", "green"), 288: ("h", "red", "yellow", "green"),
    686: ("v", "green", "yellow", "red"), 231: ("h", "green", "yellow", "red"), 894: ("badge", "green", "ZM", "orange"),
    120: ("v", "green", "red", "yellow"), 68: ("h", "red", "yellow", "green"), 152: ("h", "white", "red"),
    170: ("h", "yellow", "yellow", "blue", "red"), 218: ("h", "yellow", "yellow", "blue", "red"),
    604: ("v", "red", "white", "red"), 862: ("h", "yellow", "blue", "red"), 32: ("h", "sky", "white", "sky"),
    858: ("badge", "white", "UY", "sky"), 600: ("h", "red", "white", "blue"), 484: ("v", "green", "white", "red"),
    320: ("v", "sky", "white", "sky"), 188: ("h", "blue", "white", "red", "white", "blue"),
    591: ("badge", "white", "PA", "red"), 364: ("h", "green", "white", "red"), 368: ("h", "red", "white", "black"),
    400: ("h", "black", "white", "green"), 414: ("h", "green", "white", "red"), 422: ("h", "red", "white", "red"),
    784: ("h", "green", "white", "black"), 792: ("disc", "red", "white"), 376: ("h", "white", "blue", "white"),
    764: ("h", "red", "white", "blue", "white", "red"), 704: ("disc", "red", "yellow"), 458: ("badge", "navy", "MY", "yellow"),
    702: ("h", "red", "white"), 410: ("disc", "white", "red"), 158: ("badge", "red", "TW", "white"),
    156: ("badge", "red", "CN", "yellow"), 344: ("badge", "red", "HK", "white"), 496: ("v", "red", "blue", "red"),
    356: ("h", "orange", "white", "green"), 586: ("badge", "green", "PK", "white"), 144: ("badge", "maroon", "LK", "yellow"),
    398: ("badge", "sky", "KZ", "yellow"), 608: ("badge", "blue", "PH", "yellow"),
    36: ("badge", "navy", "AU", "white"), 554: ("badge", "navy", "NZ", "red"), 242: ("badge", "sky", "FJ", "white"),
    598: ("badge", "red", "PG", "yellow"), 124: ("v", "red", "white", "red"), 840: ("badge", "navy", "US", "white"),
    826: ("badge", "navy", "GB", "red"), 12: ("v", "green", "white"), 818: ("h", "red", "white", "black"),
    504: ("badge", "red", "MA", "green"), 788: ("disc", "red", "white"), 24: ("h", "red", "black"),
    72: ("h", "sky", "black", "sky"), 404: ("h", "black", "red", "green"), 450: ("badge", "white", "MG", "red"),
    710: ("badge", "green", "ZA", "yellow"), 834: ("badge", "green", "TZ", "sky"), 800: ("h", "black", "yellow", "red"),
    716: ("badge", "green", "ZW", "yellow"), 192: ("badge", "blue", "CU", "white"), 214: ("badge", "blue", "DO", "white"),
    388: ("badge", "green", "JM", "yellow"), 630: ("badge", "red", "PR", "white"), 470: ("v", "white", "red"),
    112: ("h", "red", "red", "green"), 191: ("h", "red", "white", "blue"), 203: ("badge", "blue", "CZ", "white"),
    688: ("h", "red", "blue", "white"), 703: ("h", "white", "blue", "red"), 705: ("h", "white", "blue", "red"),
    196: ("badge", "white", "CY", "orange"), 634: ("v", "white", "maroon", "maroon"), 682: ("badge", "green", "SA", "white"),
    76: ("badge", "green", "BR", "yellow"), 10: ("badge", "sky", "AQ", "white"), 74: ("nordic", "red", "white", "navy"),
    239: ("badge", "navy", "GS", "white"), 304: ("badge", "white", "GL", "red"), 260: ("badge", "navy", "TF", "white"),
    334: ("badge", "navy", "HM", "white"), 744: ("nordic", "red", "white", "navy"),
}
