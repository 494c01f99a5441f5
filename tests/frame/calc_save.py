"""A stand-in for opening a workbook in LibreOffice Calc and saving it
unchanged: Calc keeps 15 significant digits of every number cell and writes
a whole number without an exponent (0.8910000000000001 becomes 0.891,
9007199254740992 becomes 9007199254740990, 1e16 becomes 10000000000000000);
text cells keep their text; a truth-value cell becomes the formula TRUE()
or FALSE() holding its value. Checked by hand against Calc 7.4's own save."""
import re
import zipfile

_CELL = re.compile(r'<c\b([^>]*?)(/>|>(.*?)</c>)', re.S)
_VALUE = re.compile(r'<v>([^<]*)</v>')
_KIND = re.compile(r'\bt="([^"]*)"')


def _fifteen_digits(text):
    number = float("%.15g" % float(text))
    if number.is_integer() and abs(number) < 1e17:
        return str(int(number))
    return "%.15G" % number


def _cut(match):
    attributes, body = match.group(1), match.group(3)
    kind = _KIND.search(attributes)
    if body is not None and kind and kind.group(1) == "b":
        value = _VALUE.search(body)
        if value and "<f" not in body:
            return '<c%s><f aca="false">%s()</f>%s</c>' % (
                attributes, "TRUE" if value.group(1) == "1" else "FALSE", value.group(0))
    if body is None or (kind and kind.group(1) != "n"):
        return match.group(0)
    return "<c%s>%s</c>" % (attributes, _VALUE.sub(lambda v: "<v>%s</v>" % _fifteen_digits(v.group(1)), body))


def calc_save(source, target):
    """Writes to `target` the workbook `source` as Calc would save it."""
    with zipfile.ZipFile(source) as zin, zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as zout:
        for item in zin.infolist():
            data = zin.read(item.filename)
            if item.filename.startswith("xl/worksheets/sheet"):
                data = _CELL.sub(_cut, data.decode("utf-8")).encode("utf-8")
            zout.writestr(item, data)
    return str(target)
