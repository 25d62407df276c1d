"""What the font fixtures of this folder share: writing a small PDF, and reading a converted one
with qpdf (its objects as JSON, streams decoded): the first page, its font /F1, the font's
descendant and the widths of the descendant."""
import base64
import json
import subprocess


def write_pdf(out, bodies):
    """A PDF of the object bodies given (object 1 the catalog), with a cross-reference table."""
    pdf = b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n"
    offsets = []
    for i, body in enumerate(bodies):
        offsets.append(len(pdf))
        pdf += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
    xref = len(pdf)
    pdf += b"xref\n0 %d\n0000000000 65535 f\r\n" % (len(bodies) + 1)
    for o in offsets:
        pdf += b"%010d 00000 n\r\n" % o
    pdf += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(bodies) + 1, xref)
    with open(out, "wb") as f:
        f.write(pdf)


class ReadPdf:
    def __init__(self, path):
        text = subprocess.run(["qpdf", "--json=2", "--json-stream-data=inline", "--decode-level=generalized", path],
                              capture_output=True, check=False).stdout
        self.objects = json.loads(text)["qpdf"][1]
        root = self.value(self.objects["trailer"]["value"]["/Root"])
        page = self.value(root["/Pages"])
        while "/Kids" in page:
            page = self.value(self.value(page["/Kids"])[0])
        self.page = page
        self.font = self.value(self.value(self.value(page["/Resources"])["/Font"])["/F1"])
        self.descendant = self.value(self.value(self.font["/DescendantFonts"])[0])

    def value(self, v):
        """The value of an object, references followed (a stream's value is its dictionary)."""
        while isinstance(v, str) and v.endswith(" R"):
            entry = self.objects["obj:" + v]
            v = entry.get("value", entry.get("stream", {}).get("dict"))
        return v

    def stream_data(self, ref):
        return base64.b64decode(self.objects["obj:" + ref]["stream"]["data"])

    def widths(self):
        """The descendant's widths by CID (/W), and its /DW."""
        widths = {}
        w = self.value(self.descendant.get("/W", []))
        i = 0
        while i < len(w):
            first = self.value(w[i])
            if isinstance(self.value(w[i + 1]), list):
                for k, v in enumerate(self.value(w[i + 1])):
                    widths[first + k] = float(self.value(v))
                i += 2
            else:
                for c in range(first, self.value(w[i + 1]) + 1):
                    widths[c] = float(self.value(w[i + 2]))
                i += 3
        return widths, float(self.value(self.descendant.get("/DW", 1000)))
