#!/usr/bin/env python3
"""Writes the add-in's documents into resources/Docs from the texts below.

Readme_ger.rtf (shown by the first-use dialog), Hints_ger.rtf (hints on connecting the
instrument and on the options) and Manual_ger.pdf (the short user manual); a folder given as the
argument takes them instead. The RTF files keep
every letter outside ASCII as a code page 1252 escape; the PDF uses the standard Helvetica fonts
in WinAnsi encoding, so it needs no embedded font. Written with the standard library only, and
byte for byte the same on every run.
"""
import pathlib
import sys

PRODUCT = "KESTA 6XX - VELTRONA"

# A document is a list of (kind, text): "title", "heading", "text", "item" (a bulleted line),
# "step" (a numbered line; the number is part of the text).
WHAT = [
    ("text", "Das AddIn überträgt die Messungen der Installationstester KESTA 610, KESTA 640 und "
             "VELTRONA in die Prüfsoftware. Es liest über die serielle Schnittstelle die Marker des "
             "Messgeräts, lädt die Messungen der gewählten Marker herunter und zeigt sie mit ihren "
             "Messwerten in der Struktur der Anlage an, wie sie im Messgerät gespeichert ist."),
    ("text", "Die zuletzt übertragenen Messungen bleiben in zwei Dateien im Ordner "
             "Temp\\KESTA_6XX-VELTRONA der Benutzerdaten erhalten. So kann derselbe Import ohne "
             "Messgerät noch einmal ausgeführt werden."),
]

# The replay without the instrument: the data-file selector shows only after F10.
REPLAY = [
    ("step", "1. Wählen Sie den Menüpunkt \u201eKESTA 6XX - VELTRONA - Optionen\u201c und dort die Seite "
             "\u201eKommunikation\u201c."),
    ("step", "2. Drücken Sie die Taste F10. Die Auswahl für die Datendatei erscheint."),
    ("step", "3. Wählen Sie \u201efrom\u201c und bestätigen Sie mit \u201eOK\u201c."),
    ("text", "Jeder folgende Import liest dann die zuletzt übertragenen Messungen statt des Messgeräts. "
             "Mit \u201evia\u201c (der Voreinstellung) überträgt das AddIn wieder vom Messgerät. Dieselbe "
             "Einstellung steht in der Einstellungsdatei des AddIns im Abschnitt [IMPORT]: "
             "\u201eData file mode=from\u201c."),
]

CONNECT = [
    ("step", "1. Schalten Sie das Messgerät mit der ON/OFF-Taste ein."),
    ("step", "2. Verbinden Sie das Messgerät über das optische Kabel oder das USB-Kabel mit dem PC."),
    ("step", "3. Berühren Sie im Hauptmenü des Messgeräts das Symbol für die PC-Verbindung."),
    ("step", "4. Wählen Sie in der Prüfsoftware den Menüpunkt \u201eKESTA 6XX - VELTRONA\u2026\u201c und "
             "bestätigen Sie den Hinweis mit \u201eWeiter\u201c."),
    ("text", "Das AddIn sucht das Messgerät an den Schnittstellen, die in den Optionen eingestellt sind, "
             "und zeigt dabei die gerade geprüfte Schnittstelle an. Die Verbindung läuft mit 115200 Baud, "
             "8 Datenbits, ohne Parität und mit einem Stoppbit."),
]

OPTIONS = [
    ("item", "Schnittstelle: \u201eAutomatische Suche\u201c prüft nacheinander alle vorhandenen "
             "Schnittstellen von COM 1 bis COM 20 (oder nur die Schnittstellen der genannten Art); ein "
             "Eintrag \u201eCOM n\u201c verwendet nur diese eine Schnittstelle. Ist die gewählte "
             "Schnittstelle nicht mehr vorhanden (etwa weil der USB-Adapter abgezogen ist), sucht das "
             "AddIn ohne Meldung an allen vorhandenen Schnittstellen und stellt die Einstellung auf "
             "\u201eAutomatische Suche\u201c zurück. Nur wenn in der Einstellungsdatei im Abschnitt "
             "[COMMUNICATION] \u201eUse invalid ports=1\u201c steht, versucht das AddIn die gewählte "
             "Schnittstelle trotzdem und meldet, dass sie nicht vorhanden ist."),
    ("item", "Tätigkeitsart: die Tätigkeit, mit der neue Prüfprotokolle in der Prüfsoftware angelegt "
             "werden."),
    ("item", "Allgemeine Prüfpunkte in neue Prüfberichte einfügen: legt in jedem neuen Prüfprotokoll "
             "die allgemeinen Prüfpunkte mit an."),
    ("text", "Mit \u201eOK\u201c werden die Einstellungen gespeichert, \u201eAbbrechen\u201c oder die "
             "Esc-Taste verwirft die Änderungen."),
]

IMPORT = [
    ("text", "Nach der Verbindung zeigt das AddIn die Marker des Messgeräts mit der Zahl ihrer Messungen. "
             "Haken Sie die Marker an, deren Messungen übertragen werden sollen, oder wählen Sie "
             "\u201eAlles auswählen\u201c, und klicken Sie auf \u201eWeiter >\u201c."),
    ("text", "Im Datenimport sehen Sie je Marker die Anlagenstruktur, jede Messung und ihre Messwerte. "
             "Ordnen Sie den Strukturstufen die Typen der Prüfsoftware zu (Verteiler, RCD/FI, "
             "Stromkreis, Betriebsmittel) und übernehmen Sie die Messungen."),
    ("text", "Kann eine Messung nicht vollständig gelesen werden (keine Antwort, Prüfsummenfehler oder "
             "abgebrochene Übertragung), überspringt das AddIn sie und überträgt die übrigen. Nach der "
             "Übertragung zeigt es eine Warnung, die die ausgelassenen Messungen mit Marker und Nummer "
             "nennt (die ersten 20), und das Protokoll der Schnittstelle nennt jede mit dem Grund. "
             "Übertragen Sie diese Marker dann noch einmal."),
]

TROUBLE = [
    ("item", "\u201eEs wurde kein Messgerät gefunden\u201c: Ist das Messgerät eingeschaltet, im "
             "PC-Verbindungsmodus und mit dem PC verbunden? Ist die richtige Schnittstelle in den "
             "Optionen gewählt?"),
    ("item", "Die Schnittstelle wird von einem anderen Programm verwendet: Schließen Sie das andere "
             "Programm oder wählen Sie eine andere Schnittstelle."),
    ("item", "Für Rückfragen erstellt das Info-Fenster eine Supportdatei mit den Einstellungen, dem "
             "Protokoll der Schnittstelle und den zuletzt übertragenen Daten (Umschalt + rechte "
             "Maustaste im Info-Fenster, \u201eE-Mail - Support file\u201c)."),
]

FILES = [
    ("item", "Einstellungen: die Datei des AddIns mit der Endung .ini im Ordner Ini der Benutzerdaten "
             "der Prüfsoftware."),
    ("item", "Protokoll der Schnittstelle: die Datei des AddIns mit der Endung .log im Ordner Log der "
             "Benutzerdaten."),
    ("item", "Letzte Übertragung: der Ordner Temp\\KESTA_6XX-VELTRONA der Benutzerdaten."),
]

README = [
    ("title", f"{PRODUCT} - AddIn"),
    ("heading", "Was das AddIn tut"),
    *WHAT,
    ("heading", "Import ohne Messgerät"),
    *REPLAY,
    ("heading", "Messgerät anschließen"),
    *CONNECT,
    ("heading", "Dateien des AddIns"),
    *FILES,
    ("text", "Weitere Hinweise finden Sie im Handbuch: Menüpunkt \u201eHandbuch\u201c unter "
             "\u201eKESTA 6XX - VELTRONA\u201c."),
]

HINTS = [
    ("title", f"Hinweise zum {PRODUCT} - AddIn"),
    ("heading", "Verbindung zum Messgerät"),
    *CONNECT,
    ("heading", "Optionen"),
    *OPTIONS,
    ("heading", "Wenn etwas nicht klappt"),
    *TROUBLE,
]

MANUAL = [
    ("title", f"{PRODUCT} - AddIn"),
    ("text", "Handbuch"),
    ("heading", "1. Überblick"),
    *WHAT,
    ("heading", "2. Messgerät anschließen"),
    *CONNECT,
    ("heading", "3. Messungen importieren"),
    *IMPORT,
    ("heading", "4. Import ohne Messgerät"),
    *REPLAY,
    ("heading", "5. Optionen"),
    *OPTIONS,
    ("heading", "6. Wenn etwas nicht klappt"),
    *TROUBLE,
    ("heading", "7. Dateien"),
    *FILES,
]


# ---- RTF ----

def rtf_escape(text):
    out = []
    for ch in text:
        if ch in "\\{}":
            out.append("\\" + ch)
        elif ord(ch) < 128:
            out.append(ch)
        else:
            out.append("\\'%02x" % ch.encode("cp1252")[0])
    return "".join(out)


def rtf(document):
    lines = [r"{\rtf1\ansi\ansicpg1252\deff0",
             r"{\fonttbl{\f0\fswiss\fcharset0 Tahoma;}}",
             r"{\colortbl;\red0\green0\blue0;\red20\green90\blue200;}",
             r"\viewkind4\uc1\pard\f0\fs18"]
    for kind, text in document:
        body = rtf_escape(text)
        if kind == "title":
            lines.append(r"{\b\fs26\cf2 " + body + r"}\par")
        elif kind == "heading":
            lines.append(r"\par{\b\fs20 " + body + r"}\par")
        elif kind == "item":
            lines.append(r"{\pntext\bullet\tab}" + body + r"\par")
        else:
            lines.append(body + r"\par")
    lines.append("}")
    return ("\r\n".join(lines) + "\r\n").encode("ascii")


# ---- PDF ----

# Advance widths of Helvetica (per 1000 units of the font size) for the printable ASCII
# characters; letters beyond ASCII take the width of their base letter.
HELVETICA = dict(zip(
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~",
    [278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,
     556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,
     1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,
     667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,
     333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,
     556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584]))
BASE = {"ä": "a", "ö": "o", "ü": "u", "Ä": "A", "Ö": "O", "Ü": "U", "ß": "B",
        "\u201e": ",", "\u201c": "\"", "\u2026": "m", "\u2022": "o"}

PAGE_W, PAGE_H, MARGIN = 595, 842, 60
STYLES = {  # font, size, space before, line height
    "title": ("F2", 18, 0, 24),
    "heading": ("F2", 13, 14, 18),
    "text": ("F1", 10.5, 6, 14),
    "item": ("F1", 10.5, 4, 14),
    "step": ("F1", 10.5, 4, 14),
}


def width(text, size, bold):
    units = sum(HELVETICA.get(BASE.get(ch, ch), 556) for ch in text)
    return units * size / 1000 * (1.06 if bold else 1.0)


def wrap(text, size, bold, room):
    lines, line = [], ""
    for word in text.split(" "):
        candidate = word if not line else line + " " + word
        if line and width(candidate, size, bold) > room:
            lines.append(line)
            line = word
        else:
            line = candidate
    lines.append(line)
    return lines


def pdf_string(text):
    raw = text.encode("cp1252")
    return b"(" + raw.replace(b"\\", b"\\\\").replace(b"(", b"\\(").replace(b")", b"\\)") + b")"


def layout(document):
    """Pages as lists of (font, size, x, y, text)."""
    pages, page, y = [], [], PAGE_H - MARGIN
    for kind, text in document:
        font, size, before, leading = STYLES[kind]
        indent = 14 if kind in ("item", "step") else 0
        lines = wrap(text, size, font == "F2", PAGE_W - 2 * MARGIN - indent)
        if page and y - before - leading * min(len(lines), 2) < MARGIN + 30:
            pages.append(page)
            page, y = [], PAGE_H - MARGIN
        y -= before if page else 0
        for n, line in enumerate(lines):
            if y - leading < MARGIN + 30:
                pages.append(page)
                page, y = [], PAGE_H - MARGIN
            y -= leading
            if kind == "item" and n == 0:
                page.append((font, size, MARGIN, y, "\u2022"))
            page.append((font, size, MARGIN + indent, y, line))
    pages.append(page)
    return pages


def pdf(document, title):
    pages = layout(document)
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        None,  # the page tree, once the pages are numbered
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>",
        b"<< /Title " + pdf_string(title) + b" /Producer (make_documents.py) >>",
    ]
    kids = []
    for number, page in enumerate(pages, 1):
        ops = [b"BT"]
        for font, size, x, y, text in page:
            ops.append(b"/%s %g Tf 1 0 0 1 %g %g Tm %s Tj" % (font.encode(), size, x, y, pdf_string(text)))
        footer = f"Seite {number} von {len(pages)}"
        ops.append(b"/F1 9 Tf 1 0 0 1 %g %d Tm %s Tj" % (PAGE_W - MARGIN - width(footer, 9, False), MARGIN - 20,
                                                         pdf_string(footer)))
        ops.append(b"ET")
        stream = b"\n".join(ops)
        objects.append(b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream")
        content = len(objects)
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources << /Font << /F1 3 0 R "
                       b"/F2 4 0 R >> >> /Contents %d 0 R >>" % (PAGE_W, PAGE_H, content))
        kids.append(b"%d 0 R" % len(objects))
    objects[1] = b"<< /Type /Pages /Kids [" + b" ".join(kids) + b"] /Count %d >>" % len(kids)

    out = bytearray(b"%PDF-1.4\n%\xe4\xf6\xfc\xdf\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R /Info 5 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def main():
    # The folder to write into: resources/Docs unless named.
    docs = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent / "Docs"
    docs.mkdir(exist_ok=True)
    (docs / "Readme_ger.rtf").write_bytes(rtf(README))
    (docs / "Hints_ger.rtf").write_bytes(rtf(HINTS))
    (docs / "Manual_ger.pdf").write_bytes(pdf(MANUAL, f"{PRODUCT} - AddIn: Handbuch"))


if __name__ == "__main__":
    main()
