"""The application-parameter directory: a tree of named settings that test
scripts read at run time.

Format: a directory holding one JSON file per group, `<group>.json`, each
one JSON object. Nested objects are sub-groups; other values (text,
numbers, true/false, null, lists) are parameters. Other files are ignored.

    app_config/station.json   {"line": "L3", "scanner": {"port": "/dev/ttyUSB0", "baud": 9600}}

    cfg = ParameterDirectory.load("app_config")
    cfg.station.scanner.baud          # attribute access
    cfg["station"]["scanner"]["baud"] # item access
    cfg.get("station.scanner.baud", 115200)
"""
import json
import os

__all__ = ["ParameterDirectory", "ParameterGroup", "GROUP_SUFFIX"]

GROUP_SUFFIX = ".json"


class ParameterGroup:
    """Named parameters and sub-groups, read by attribute or by item."""

    def __init__(self, name, data):
        object.__setattr__(self, "_name", name)
        object.__setattr__(self, "_items", {})
        for key, value in data.items():
            self._items[key] = ParameterGroup(key, value) if isinstance(value, dict) else value

    @property
    def name(self):
        return self._name

    def __getattr__(self, key):
        try:
            return self._items[key]
        except KeyError:
            raise AttributeError("Parameter group %r has no parameter %r" % (self._name, key)) from None

    def __setattr__(self, key, value):
        raise AttributeError("Parameters are read-only; edit them with the parameter editor")

    def __getitem__(self, key):
        return self._items[key]

    def __contains__(self, key):
        return key in self._items

    def __iter__(self):
        return iter(self._items)

    def __len__(self):
        return len(self._items)

    def keys(self):
        return self._items.keys()

    def items(self):
        return self._items.items()

    def get(self, key, default=None):
        """A parameter by name or by dotted path ("scanner.baud"), else default."""
        node = self
        for part in str(key).split("."):
            if not isinstance(node, ParameterGroup) or part not in node._items:
                return default
            node = node._items[part]
        return node

    def to_dict(self):
        return {k: v.to_dict() if isinstance(v, ParameterGroup) else v for k, v in self._items.items()}

    def __repr__(self):
        return "<%s %r: %s>" % (type(self).__name__, self._name, ", ".join(self._items))


class ParameterDirectory(ParameterGroup):
    """The whole directory: one sub-group per group file."""

    def __init__(self, path, groups):
        super().__init__(os.path.basename(os.path.normpath(path)), groups)
        object.__setattr__(self, "_path", os.path.abspath(path))

    @property
    def path(self):
        return self._path

    @staticmethod
    def read_groups(path):
        """The raw groups of the directory at `path`: {group name: dict}.
        Raises FileNotFoundError / NotADirectoryError / PermissionError when
        the directory cannot be read and ValueError for a bad group file."""
        groups = {}
        for entry in sorted(os.listdir(path)):
            full = os.path.join(path, entry)
            if not entry.endswith(GROUP_SUFFIX) or not os.path.isfile(full):
                continue
            try:
                with open(full, encoding="utf-8") as f:
                    data = json.load(f)
            except (ValueError, UnicodeDecodeError) as e:
                raise ValueError("Parameter file %r is not valid JSON: %s" % (full, e)) from e
            if not isinstance(data, dict):
                raise ValueError("Parameter file %r must hold one JSON object, not %s"
                                 % (full, type(data).__name__))
            groups[entry[:-len(GROUP_SUFFIX)]] = data
        return groups

    @classmethod
    def load(cls, path):
        """Read the directory at `path` into one object."""
        path = os.fspath(path)
        if not os.path.isdir(path):
            if os.path.exists(path):
                raise NotADirectoryError("Parameter directory %r is not a directory" % path)
            raise FileNotFoundError("Parameter directory %r does not exist" % path)
        return cls(path, cls.read_groups(path))

    @staticmethod
    def write_group(path, group, data):
        """Write one group file atomically (a reader never sees half a file)."""
        if not group or os.sep in group or (os.altsep and os.altsep in group) or group.startswith("."):
            raise ValueError("Bad parameter group name %r" % group)
        full = os.path.join(path, group + GROUP_SUFFIX)
        tmp = full + ".tmp"
        with open(tmp, "w", encoding="utf-8") as f:
            json.dump(data, f, ensure_ascii=False, indent=2)
            f.write("\n")
        os.replace(tmp, full)
        return full
