"""Driving the viewer as its cell filter does, shared by the benchmarks."""


class FilterEvent:
    def __init__(self, item):
        self.item = item

    def GetString(self):
        return self.item


def choose(panel, item):
    panel.ui_cell_filter.SetStringSelection(item)
    panel.on_cell_filter_changed(FilterEvent(item))
