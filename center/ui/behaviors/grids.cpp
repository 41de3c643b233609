/*
 * Gives tables row selection, keyboard movement, sorting and a scrolling window over a larger set
 * of records. Selection lives in the elements' state bits (current, checked, anchor) and not in
 * the handlers, so it is looked up from the table each time. In the plain grid mouse and keys both
 * end in set_current_row, while clicks on the fixed top rows go to on_column_click, which the
 * sortable grid extends. The virtual grid keeps only the first record shown and the total; each
 * move asks a data source through a synchronous event to refill the same rows, then updates the
 * scroll bar.
 */
#include "center/ui/behaviors/grids.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace htmlayout {

namespace {

// The view's visible area and a row's box, both relative to the root.
constexpr unsigned kViewArea = SCROLLABLE_AREA | ROOT_RELATIVE;
constexpr unsigned kRowBox = BORDER_BOX | ROOT_RELATIVE;

bool displayed(const dom::element& row) { return row.get_style_attribute("display") != u"none"; }

// The last child of the table with the state current.
dom::element current_row(const dom::element& table) {
  for (unsigned i = table.children_count(); i-- > 0;) {
    dom::element row = table.child(i);
    if (row.get_state(STATE_CURRENT)) return row;
  }
  return {};
}

// The second argument of set_state holds the bits to clear. The selector goes in through "%s", so
// a percent sign in it is not taken as a format.
void clear_all(const dom::element& table, const char* selector, unsigned bit) {
  for (dom::element& e : table.find_all("%s", selector)) e.set_state(0, bit);
}

// Keeps a single anchor, the row from which a later Shift selection is measured.
void move_anchor(const dom::element& table, const dom::element& row) {
  clear_all(table, "tr:anchor", STATE_ANCHOR);
  row.set_state(STATE_ANCHOR);
}

// Rows are compared by the text of their cells in one column, code unit by code unit; a missing
// row or cell compares equal.
int compare_rows(HELEMENT a, HELEMENT b, void* param) {
  // `param` points to the column number, which the caller must keep alive during the sort. Numbers
  // compare as text, so "10" comes before "9".
  unsigned column = *static_cast<unsigned*>(param);
  dom::element ra = a, rb = b;
  if (!ra.is_valid() || !rb.is_valid()) return 0;
  dom::element ca = ra.child(column), cb = rb.child(column);
  if (!ca.is_valid() || !cb.is_valid()) return 0;
  return ca.text().compare(cb.text());
}

}  // namespace

// --- grid ---

unsigned grid::fixed_rows(const dom::element& table) {
  // The result stays within 0 and the number of rows: -1 gives 0, and 5 on a table of three rows
  // gives 3.
  int n = table.get_attribute_int("fixedrows", 0);
  if (n < 0) return 0;
  return std::min(static_cast<unsigned>(n), table.children_count());
}

void grid::checkall(const dom::element& table, bool on) {
  if (!table.get_attribute("multiple")) return;
  if (on) {
    for (dom::element& row : table.find_all("tr"))
      if (!row.get_state(STATE_CHECKED)) row.set_state(STATE_CHECKED);
  } else {
    clear_all(table, "tr:checked", STATE_CHECKED);
  }
}

void grid::on_column_click(dom::element& table, dom::element& cell) {
  table.post_event(TABLE_HEADER_CLICK, cell.index(), cell);
}

void grid::set_current_row(const dom::element& table, const dom::element& row, unsigned alt, bool dbl_click,
                           bool smooth) {
  // Found before any state changes; once `row` is current too, the old row could no longer be told
  // apart.
  dom::element previous = current_row(table);
  // These are the bits for a table without `multiple`, where current and checked move together.
  // With `multiple`, the old row loses only the current bit and its check is settled by the
  // branches below.
  unsigned to_clear = STATE_CURRENT | STATE_CHECKED;
  unsigned to_set = STATE_CURRENT | STATE_CHECKED;
  if (table.get_attribute("multiple")) {
    to_clear = STATE_CURRENT;
    if (alt & SHIFT_KEY_PRESSED) {
      clear_all(table, "tr:checked", STATE_CHECKED);
      dom::element anchor = table.find_first("tr:anchor");
      // With the anchor at 2, a click on 5 and one fixed row, rows 2 to 5 are checked. Without an
      // anchor the range starts at 0 and is raised to the first row that is not fixed. The anchor
      // stays put, so another Shift click measures from the same row.
      unsigned from = anchor.is_valid() ? anchor.index() : 0, to = row.index();
      unsigned low = std::max(std::min(from, to), fixed_rows(table)), high = std::max(from, to);
      // Testing before the decrement lets the unsigned index reach row 0 without wrapping.
      for (unsigned i = high + 1; i-- > low;) {
        dom::element r = table.child(i);
        if (r.is_valid() && r.visible()) r.set_state(STATE_CHECKED);
      }
    } else if (alt & CONTROL_KEY_PRESSED) {
      if (row.get_state(STATE_CHECKED))
        row.set_state(0, STATE_CHECKED);
      else
        row.set_state(STATE_CHECKED);
      // The toggle has already decided the check; setting STATE_CHECKED again below would undo an
      // uncheck.
      to_set = STATE_CURRENT;
      move_anchor(table, row);
    } else {
      clear_all(table, "tr:checked", STATE_CHECKED);
      move_anchor(table, row);
    }
  }
  // When the current row is chosen again its bits must not be cleared.
  if (previous.is_valid() && previous != row) previous.set_state(0, to_clear);
  row.set_state(to_set);
  row.scroll_to_view(smooth ? unsigned{SCROLL_SMOOTH} : 0u);
  table.post_event(dbl_click ? TABLE_ROW_DBL_CLICK : TABLE_ROW_CLICK, row.index(), row);
}

int grid::on_mouse(HELEMENT he, HELEMENT target, unsigned cmd, int, int, unsigned buttons, unsigned alt) {
  if (!is_click(cmd)) return 0;
  dom::element table = he;
  dom::element row = dom::element::child_containing(table, target);
  if (!row.is_valid()) return 0;
  // The fixed rows act as headers: a click there goes to the column and leaves the selection
  // alone.
  if (row.index() < fixed_rows(table)) {
    dom::element cell = dom::element::child_containing(row, target);
    if (cell.is_valid()) on_column_click(table, cell);
  } else {
    set_current_row(table, row, alt, cmd == MOUSE_DCLICK);
  }
  // A click with another button selects the row too but is reported as not handled.
  return buttons == MAIN_MOUSE_BUTTON;
}

int grid::on_key(HELEMENT he, HELEMENT, unsigned cmd, unsigned code, unsigned alt) {
  if (cmd != KEY_DOWN) return 0;
  dom::element table = he;
  const unsigned fixed = fixed_rows(table), count = table.children_count();
  dom::element chosen;
  bool smooth = true;
  // The first visible row scanning from `from` by `step` while within fixed..count-1.
  auto first_visible = [&](long from, long step) {
    for (long i = from; i >= static_cast<long>(fixed) && i < static_cast<long>(count); i += step) {
      dom::element r = table.child(static_cast<unsigned>(i));
      if (r.visible()) return r;
    }
    return dom::element();
  };
  switch (code) {
    case kPageUp:
    case kPageDown: {
      HL_RECT view = table.get_location(kViewArea);
      const int height = view.bottom - view.top;
      const bool up = code == kPageUp;
      // The target lies one view height beyond the visible edge: with a view from 100 to 300, Page
      // Down looks as far as 500 and Page Up as far as -100.
      const int limit = up ? view.top - height : view.bottom + height;
      // Page Down scans from the first row that is not fixed, Page Up from the last, so `chosen`
      // ends as the farthest row still inside the limit.
      long i = up ? static_cast<long>(count) - 1 : fixed, step = up ? -1 : 1;
      for (; i >= static_cast<long>(fixed) && i < static_cast<long>(count); i += step) {
        dom::element r = table.child(static_cast<unsigned>(i));
        if (!displayed(r)) continue;
        HL_RECT box = r.get_location(kRowBox);
        if (up ? box.top < limit : box.bottom > limit) {
          // If even the first row scanned lies beyond the limit it is taken, so the key still has
          // a row to go to.
          if (!chosen.is_valid()) chosen = r;
          break;
        }
        chosen = r;
      }
      break;
    }
    case kEnd:
      chosen = first_visible(static_cast<long>(count) - 1, -1);
      break;
    case kHome:
      chosen = first_visible(fixed, 1);
      break;
    case kUp:
    case kDown: {
      smooth = false;
      // With no current row Up starts at the last row and Down at the first that is not fixed;
      // otherwise the scan begins beside the current one and skips hidden rows.
      dom::element current = current_row(table);
      if (code == kUp)
        chosen = first_visible(
            current.is_valid() ? static_cast<long>(current.index()) - 1 : static_cast<long>(count) - 1, -1);
      else
        chosen = first_visible(current.is_valid() ? static_cast<long>(current.index()) + 1 : fixed, 1);
      break;
    }
    case kA:
      if ((alt & CONTROL_KEY_PRESSED) && table.get_attribute("multiple")) {
        checkall(table, true);
        return 1;
      }
      return 0;
    default:
      return 0;
  }
  // `alt` is passed on, so Shift with a movement key extends a multiple selection as a Shift click
  // does.
  if (chosen.is_valid()) set_current_row(table, chosen, alt, false, smooth);
  return 1;
}

// --- sortable grid ---

void sortable_grid::on_column_click(dom::element& table, dom::element& cell) {
  grid::on_column_click(table, cell);
  // The checked header cell records the sorted column. A second click on it still posts the header
  // event but doesn't sort again.
  dom::element sorted_by = table.find_first("th:checked");
  if (sorted_by == cell) return;
  if (sorted_by.is_valid()) sorted_by.set_state(0, STATE_CHECKED);
  cell.set_state(STATE_CHECKED);
  dom::element current = current_row(table);
  unsigned column = cell.index();
  // The range starts after the fixed rows, so headers stay on top.
  HTMLayoutSortElements(table, fixed_rows(table), table.children_count(), &compare_rows, &column);
  // The current state belongs to the row element and moves with it, so the view follows the row to
  // its new place.
  if (current.is_valid()) current.scroll_to_view();
}

// --- virtual grid ---

void virtual_grid::attached(HELEMENT he) {
  first_record_ = 0;
  total_records_ = 0;
  // Posted, not sent, so the first fill happens in on_event after attaching is over.
  dom::element(he).post_event(INIT_DATA_VIEW);
}

void virtual_grid::fill_rows(const dom::element& self, const dom::element& table) {
  // Asks for the table rows below the fixed ones: 11 rows with one fixed make rows 1 to 10.
  DATA_ROWS_PARAMS request{total_records_, first_record_, static_cast<int>(grid::fixed_rows(table)),
                           static_cast<int>(table.children_count()) - 1};
  // The event is sent synchronously, because `request` lives on this stack frame and the answer is
  // read from it right away. The source may change both the first record and the total.
  self.send_event(ROWS_DATA_REQUEST, reinterpret_cast<uintptr_t>(&request), table);
  first_record_ = request.first_record;
  total_records_ = std::max(request.total_records, 0);
}

void virtual_grid::set_scroll_bar(const dom::element& self, const dom::element& table) {
  dom::element bar = self.find_first("widget[type='vscrollbar']");
  SCROLLBAR_VALUE_PARAMS values;
  values.methodID = SET_SCROLL_BAR_VALUES;
  values.value = first_record_;
  values.min_value = 0;
  values.max_value = total_records_;
  // The page is the number of rows that show records, the same count on_scroll uses for its
  // limits.
  values.page_value = static_cast<int>(table.children_count() - grid::fixed_rows(table));
  values.step_value = 1;
  bar.call_behavior_method(&values);
}

int virtual_grid::on_event(HELEMENT he, HELEMENT target, unsigned code, uintptr_t) {
  // Ignores the same event coming from an element inside this one.
  if (code != INIT_DATA_VIEW || target != he) return 0;
  dom::element self = he;
  dom::element table = self.find_first("table");
  first_record_ = 0;
  fill_rows(self, table);
  // Follows the fill, which is what makes the total known.
  set_scroll_bar(self, table);
  return 1;
}

int virtual_grid::on_scroll(HELEMENT he, HELEMENT, unsigned cmd, int pos, int vertical) {
  if (!vertical || (cmd & (SINKING | HANDLED))) return 0;
  dom::element self = he;
  dom::element table = self.find_first("table");
  const int rows = static_cast<int>(table.children_count() - grid::fixed_rows(table));
  // The last view ends with the last record: its first record is total - rows (0 when every
  // record fits), so no row ever shows a record past the data.
  const int last_first = std::max(total_records_ - rows, 0);
  int first = first_record_;
  switch (cmd) {
    case SCROLL_HOME:
      first = 0;
      break;
    case SCROLL_END:
      first = last_first;
      break;
    case SCROLL_STEP_PLUS:
      first = first_record_ + 1;
      break;
    case SCROLL_STEP_MINUS:
      first = first_record_ - 1;
      break;
    case SCROLL_PAGE_PLUS:
      first = first_record_ + rows;
      break;
    case SCROLL_PAGE_MINUS:
      first = first_record_ - rows;
      break;
    case SCROLL_POS:
      first = pos;
      break;
    default:
      break;
  }
  // With 100 records and 10 rows the last start is 90, so a page down from 85 gives 95 and is held
  // at 90. A move that changes nothing asks for no data.
  first = std::clamp(first, 0, last_first);
  if (first != first_record_) {
    first_record_ = first;
    table.update();
    fill_rows(self, table);
    // A data set that shrank meanwhile ends sooner: the view moves back to its last records.
    if (const int now_last = std::max(total_records_ - rows, 0); first_record_ > now_last) {
      first_record_ = now_last;
      fill_rows(self, table);
    }
    set_scroll_bar(self, table);
    table.update();
  }
  return 1;
}

// Only reports the click: the table holds just the records in view, so sorting its rows would not
// sort the data.
void virtual_grid::on_column_click(dom::element& table, dom::element& cell) {
  table.post_event(TABLE_HEADER_CLICK, cell.index(), cell);
}

int virtual_grid::on_mouse(HELEMENT he, HELEMENT target, unsigned cmd, int, int, unsigned buttons, unsigned) {
  if (cmd == MOUSE_WHEEL) {
    // For a wheel event `buttons` carries the signed turn, hence the cast. Each event moves one
    // record whatever its size, backwards for zero or more.
    int step = static_cast<int>(buttons);
    return on_scroll(he, target, step >= 0 ? SCROLL_STEP_MINUS : SCROLL_STEP_PLUS, 0, 1);
  }
  if (!is_click(cmd) || buttons != MAIN_MOUSE_BUTTON) return 0;
  dom::element self = he;
  dom::element table = self.find_first("table");
  dom::element row = dom::element::child_containing(table, target);
  if (!row.is_valid()) return 0;
  if (row.index() < grid::fixed_rows(table)) {
    dom::element cell = dom::element::child_containing(row, target);
    if (cell.is_valid()) on_column_click(table, cell);
    return 1;
  }
  dom::element previous = current_row(table);
  if (previous.is_valid() && previous != row) previous.set_state(0, STATE_CURRENT);
  row.set_state(STATE_CURRENT);
  row.scroll_to_view();
  // The index posted is the row's place in the table, fixed rows included, not its record number.
  table.post_event(cmd == MOUSE_DCLICK ? TABLE_ROW_DBL_CLICK : TABLE_ROW_CLICK, row.index(), row);
  return 1;
}

// --- sample data source ---

int sample_data_source::on_event(HELEMENT, HELEMENT source, unsigned code, uintptr_t reason) {
  if (code != ROWS_DATA_REQUEST || !reason) return 0;
  fill(source, *reinterpret_cast<DATA_ROWS_PARAMS*>(reason));
  return 1;
}

void sample_data_source::fill(const dom::element& table, DATA_ROWS_PARAMS& request) {
  request.total_records = kRecords;
  // Starting at 0 at the lowest keeps the conversion to unsigned valid; the loop also ends early
  // where the table has no such row.
  for (int i = std::max(request.first_row, 0); i <= request.last_row; ++i) {
    dom::element row = table.child(static_cast<unsigned>(i));
    if (!row.is_valid()) break;
    // Table rows map to records by their distance from first_row: with first_record 20 and
    // first_row 1, table row 3 shows record 22.
    const int record = request.first_record + (i - request.first_row);
    for (unsigned c = 0, n = row.children_count(); c < n; ++c) {
      // The longest label takes 4 + 11 + 6 + 10 characters and the terminator, 32 in all, so it
      // fits.
      char label[48];
      std::snprintf(label, sizeof label, "row %d, col %u", record, c);
      row.child(c).set_text(utils::utf8_to_utf16(label));
    }
  }
}

}  // namespace htmlayout
