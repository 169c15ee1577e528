#!/usr/bin/env python3
"""Draws the program's own pictures: its application icon and the walkthrough's small pictures of
its windows (the Icon Panel, the second menu bar, the Browse Icons settings). Plain Python, no
imaging library: run it again after changing a drawing, and commit the PNG files it writes and
../ApplicationImages.cpp, which carries them into the program."""
import math
import os
import subprocess
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
WRITTEN = []


class Canvas:
    def __init__(self, w, h, bg=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [list(bg) for _ in range(w * h)]

    def blend(self, x, y, c, cover=1.0):
        if not (0 <= x < self.w and 0 <= y < self.h) or cover <= 0:
            return
        p = self.px[y * self.w + x]
        a = c[3] / 255 * cover
        out_a = a + p[3] / 255 * (1 - a)
        if out_a <= 0:
            return
        for i in range(3):
            p[i] = round((c[i] * a + p[i] * p[3] / 255 * (1 - a)) / out_a)
        p[3] = round(out_a * 255)

    def rounded(self, x0, y0, x1, y1, r, c):
        """A rounded rectangle, its edges smoothed over a pixel."""
        for y in range(max(0, int(y0)), min(self.h, int(math.ceil(y1)))):
            for x in range(max(0, int(x0)), min(self.w, int(math.ceil(x1)))):
                cx = min(max(x + 0.5, x0 + r), x1 - r)
                cy = min(max(y + 0.5, y0 + r), y1 - r)
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                self.blend(x, y, c, min(1.0, max(0.0, r - d + 0.5)) if r > 0 else 1.0)

    def rect(self, x0, y0, x1, y1, c):
        self.rounded(x0, y0, x1, y1, 0, c)

    def circle(self, cx, cy, r, c):
        self.rounded(cx - r, cy - r, cx + r, cy + r, r, c)

    def gradient(self, x0, y0, x1, y1, r, top, bottom):
        for y in range(int(y0), int(y1)):
            t = (y - y0) / max(1, y1 - y0 - 1)
            c = tuple(round(top[i] + (bottom[i] - top[i]) * t) for i in range(4))
            self.rounded(x0, y, x1, y + 1, 0, c) if r == 0 else None
        if r:
            # Rounded: row by row within the rounded outline.
            for y in range(int(y0), int(y1)):
                t = (y - y0) / max(1, y1 - y0 - 1)
                c = tuple(round(top[i] + (bottom[i] - top[i]) * t) for i in range(4))
                for x in range(int(x0), int(x1)):
                    cx = min(max(x + 0.5, x0 + r), x1 - r)
                    cy = min(max(y + 0.5, y0 + r), y1 - r)
                    d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                    self.blend(x, y, c, min(1.0, max(0.0, r - d + 0.5)))

    def save(self, name):
        raw = b"".join(b"\0" + bytes(v for p in self.px[y * self.w:(y + 1) * self.w] for v in p)
                       for y in range(self.h))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        png = (b"\x89PNG\r\n\x1a\n" +
               chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)) +
               chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
        with open(os.path.join(HERE, name + ".png"), "wb") as f:
            f.write(png)
        WRITTEN.append(name)


WHITE = (255, 255, 255, 255)
INK = (28, 30, 36, 255)
BAR = (246, 246, 248, 255)
ICONS = [(255, 149, 0, 255), (52, 199, 89, 255), (0, 122, 255, 255), (175, 82, 222, 255),
         (255, 59, 48, 255), (90, 200, 250, 255), (255, 204, 0, 255), (142, 142, 147, 255)]


def window(c, x0, y0, x1, y1, dark=True):
    c.rounded(x0 + 4, y0 + 8, x1 + 4, y1 + 10, 14, (0, 0, 0, 60))
    c.rounded(x0, y0, x1, y1, 12, (36, 40, 52, 255) if dark else (236, 236, 238, 255))
    for i, col in enumerate([(255, 95, 87, 255), (255, 189, 46, 255), (40, 200, 64, 255)]):
        c.circle(x0 + 20 + 18 * i, y0 + 18, 6, col)


def menubar(c, w, items):
    c.rect(0, 0, w, 24, BAR)
    x = w - 60
    c.rounded(x, 7, x + 44, 17, 3, (60, 60, 67, 200))  # the clock
    for col in items:
        x -= 24
        c.rounded(x, 6, x + 14, 18, 4, col)


def app_icon():
    c = Canvas(256, 256)
    c.gradient(16, 16, 240, 240, 52, (46, 94, 222, 255), (20, 40, 120, 255))
    # A menu bar across the top, icons on it, and the separator that hides those to its left.
    c.rounded(44, 78, 212, 112, 12, (255, 255, 255, 235))
    for i, col in enumerate(ICONS[:3]):
        c.rounded(60 + 30 * i, 86, 78 + 30 * i, 104, 5, col)
    c.rounded(152, 80, 160, 110, 3, INK)
    c.rounded(176, 86, 194, 104, 5, ICONS[2])
    # Hidden icons, faint, falling below.
    for i, col in enumerate(ICONS[3:6]):
        c.rounded(60 + 30 * i, 140 + 16 * i, 78 + 30 * i, 158 + 16 * i, 5, col[:3] + (120,))
    c.save("AppIcon")


def icon_panel():
    c = Canvas(640, 400, (24, 28, 40, 255))
    menubar(c, 640, ICONS[:4])
    window(c, 90, 48, 550, 380)
    c.rounded(110, 76, 530, 104, 8, (255, 255, 255, 30))  # the search field
    for i, w in enumerate([70, 80, 110]):  # the tabs
        c.rounded(110 + sum([70, 80, 110][:i]) + 10 * i, 116, 110 + sum([70, 80, 110][:i]) + 10 * i + w,
                  138, 11, (90, 140, 255, 255) if i == 0 else (255, 255, 255, 40))
    for row in range(3):
        for col in range(6):
            x = 112 + col * 70
            y = 156 + row * 72
            c.rounded(x, y, x + 60, y + 60, 12, (255, 255, 255, 26))
            c.rounded(x + 18, y + 12, x + 42, y + 36, 7, ICONS[(row * 6 + col) % len(ICONS)])
            c.rounded(x + 10, y + 44, x + 50, y + 49, 2, (255, 255, 255, 110))
    c.save("OnboardingIconPanel")


def second_menu_bar():
    c = Canvas(640, 400, (24, 28, 40, 255))
    menubar(c, 640, ICONS[:3])
    window(c, 70, 56, 570, 250)
    for i, (label, items) in enumerate([("Visible", ICONS[:4]), ("Hidden", ICONS[4:7]),
                                        ("Always Hidden", ICONS[7:] + ICONS[:1])]):
        y = 90 + i * 52
        c.rounded(90, y, 550, y + 40, 10, (255, 255, 255, 22))
        c.rounded(104, y + 16, 104 + 9 * len(label), y + 24, 3, (255, 255, 255, 150))
        for j, col in enumerate(items):
            x = 250 + j * 40
            c.rounded(x, y + 8, x + 24, y + 32, 6, col)
    c.save("OnboardingSecondMenuBar")


def browse_settings():
    c = Canvas(560, 284, (24, 28, 40, 255))
    window(c, 30, 20, 530, 270)
    c.rounded(50, 46, 150, 250, 10, (255, 255, 255, 16))  # the sidebar
    for i in range(5):
        c.rounded(62, 60 + 34 * i, 138, 80 + 34 * i, 6, (90, 140, 255, 255) if i == 0 else (255, 255, 255, 40))
    c.rounded(166, 46, 510, 250, 12, (255, 255, 255, 20))  # the Browse Icons card
    for i in range(4):
        y = 66 + 44 * i
        c.rounded(184, y + 8, 184 + 110 + 20 * (i % 2), y + 18, 4, (255, 255, 255, 150))
        if i == 0:
            c.rounded(400, y + 2, 490, y + 24, 6, (255, 255, 255, 50))  # a picker
        else:
            c.rounded(452, y + 3, 490, y + 23, 10, (52, 199, 89, 255) if i != 2 else (255, 255, 255, 60))
            c.circle(480 if i != 2 else 462, y + 13, 8, WHITE)
    c.save("OnboardingBrowseSettings")


def write_source():
    """The PNG files as byte arrays, added to the asset catalogue by name."""
    out = ["// Generated by src/onboarding/assets/make_images.py from the PNG files beside it.",
           '#include "onboarding/ApplicationImages.h"', "",
           "#include <memory>", "#include <string_view>", "",
           '#include "platform/appkit/AssetCatalog.h"', "",
           "namespace tovelin {", "", "namespace {", ""]
    for name in WRITTEN:
        data = open(os.path.join(HERE, name + ".png"), "rb").read()
        out.append(f"constexpr unsigned char k{name}[] = {{")
        for i in range(0, len(data), 16):
            out.append("    " + ", ".join(f"0x{b:02x}" for b in data[i:i + 16]) + ",")
        out.append("};")
        out.append("")
    out += ["}  // namespace", "", "void addApplicationImages() {",
            "    auto add = [](const char* name, const unsigned char* bytes, std::size_t size) {",
            "        auto image = platform::Image::fromPNG(",
            "            std::string_view(reinterpret_cast<const char*>(bytes), size));",
            "        if (image)",
            "            platform::appkit::AssetCatalog::add(",
            "                name, std::make_shared<const platform::Image>(std::move(*image)));",
            "    };"]
    for name in WRITTEN:
        out.append(f'    add("{name}", k{name}, sizeof k{name});')
    out += ["}", "", "}  // namespace tovelin", ""]
    source = os.path.join(HERE, "..", "ApplicationImages.cpp")
    with open(source, "w") as f:
        f.write("\n".join(out))
    subprocess.run(["clang-format", "-i", source], check=False)


if __name__ == "__main__":
    app_icon()
    icon_panel()
    second_menu_bar()
    browse_settings()
    write_source()
