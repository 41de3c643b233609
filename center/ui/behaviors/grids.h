// Behaviours that make an HTML table a list control: row selection (single or multiple), sorting by
// a clicked header cell, and a window of rows over a data set of any size filled by a data source.
// Rows are the element's children; the first `fixedrows` of them are header rows.
#pragma once

#include "center/ui/behaviors/behavior.h"
#include "center/ui/behaviors/dom.h"

namespace htmlayout {

// What a virtual grid asks its data source for (the reason of ROWS_DATA_REQUEST): the source sets
// the number of records and fills rows first_row..last_row of the table, the first with record
// `first_record`.
struct DATA_ROWS_PARAMS {
  int total_records;
  int first_record;
  int first_row;
  int last_row;
};

// The values a virtual grid gives its scroll bar (method SET_SCROLL_BAR_VALUES).
using SCROLLBAR_VALUE_PARAMS = ::SCROLLBAR_VALUE_PARAMS;

// "grid": a table whose data rows are chosen with the mouse and the keyboard. The state current
// marks the current row, checked the selected rows, anchor the start of a range (with `multiple`).
class grid : public behavior {
 public:
  grid() : grid("grid") {}
  int on_mouse(HELEMENT he, HELEMENT target, unsigned cmd, int x, int y, unsigned buttons,
               unsigned alt) override;
  int on_key(HELEMENT he, HELEMENT target, unsigned cmd, unsigned code, unsigned alt) override;
  // A click on a header cell: posts TABLE_HEADER_CLICK to the table.
  virtual void on_column_click(dom::element& table, dom::element& cell);
  // Selects (true) or clears every row of a grid with `multiple`; nothing on other grids.
  static void checkall(const dom::element& table, bool on);
  // The number of header rows: the attribute `fixedrows`, within 0..the number of children.
  static unsigned fixed_rows(const dom::element& table);

 protected:
  explicit grid(const char* name) : behavior(HANDLE_MOUSE | HANDLE_KEY | HANDLE_FOCUS, name) {}
  static void set_current_row(const dom::element& table, const dom::element& row, unsigned alt,
                              bool dbl_click = false, bool smooth = false);
};

// "sortable-grid": a grid whose rows are sorted (ascending, by the cells' text) on the column of a
// clicked header cell; the header cell of the sort column is checked.
class sortable_grid : public grid {
 public:
  sortable_grid() : grid("sortable-grid") {}
  void on_column_click(dom::element& table, dom::element& cell) override;
};

// One "virtual-grid" element: a "table" child showing records first_record.. of the data set and a
// "widget[type='vscrollbar']" that scrolls it. Rows are filled by whoever answers
// ROWS_DATA_REQUEST (a data source behaviour on the element or above it).
class virtual_grid : public event_handler {
 public:
  virtual_grid()
      : event_handler(HANDLE_MOUSE | HANDLE_KEY | HANDLE_FOCUS | HANDLE_SCROLL | HANDLE_BEHAVIOR_EVENT) {}
  void attached(HELEMENT he) override;
  void detached(HELEMENT) override { delete this; }
  int on_event(HELEMENT he, HELEMENT target, unsigned code, uintptr_t reason) override;
  int on_scroll(HELEMENT he, HELEMENT target, unsigned cmd, int pos, int vertical) override;
  int on_mouse(HELEMENT he, HELEMENT target, unsigned cmd, int x, int y, unsigned buttons,
               unsigned alt) override;
  virtual void fill_rows(const dom::element& self, const dom::element& table);
  virtual void on_column_click(dom::element& table, dom::element& cell);

  int first_record() const { return first_record_; }
  int total_records() const { return total_records_; }

 private:
  void set_scroll_bar(const dom::element& self, const dom::element& table);
  int first_record_ = 0;
  int total_records_ = 0;
};

// Registers "virtual-grid": one virtual_grid per element.
class virtual_grid_factory : public behavior {
 public:
  virtual_grid_factory() : behavior(HANDLE_BEHAVIOR_EVENT, "virtual-grid") {}
  event_handler* instance(HELEMENT) override { return new virtual_grid(); }
};

// "sample-data-source": a data set of 300 records whose cells read "row R, col C".
class sample_data_source : public behavior {
 public:
  static constexpr int kRecords = 300;
  sample_data_source() : behavior(HANDLE_BEHAVIOR_EVENT, "sample-data-source") {}
  int handle_event(HELEMENT he, BEHAVIOR_EVENT_PARAMS& p) override {
    return on_event(he, p.he, p.cmd, p.reason);
  }
  int on_event(HELEMENT he, HELEMENT source, unsigned code, uintptr_t reason) override;
  virtual void fill(const dom::element& table, DATA_ROWS_PARAMS& request);
};

}  // namespace htmlayout
