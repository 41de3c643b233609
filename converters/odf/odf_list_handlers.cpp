// The list handlers of OdfTextReader: list styles, list starts and ends,
// list items, and the indentation and number written at the start of every
// paragraph inside a list.
#include <climits>

#include "converters/odf/odf_reader.h"

namespace conv {

namespace {

// The elements readListLevel() accepts; it keeps an image level as a bullet level.
bool IsLevelElement(const std::string& name) {
  return name == "text:list-level-style-number" || name == "text:list-level-style-bullet" ||
         name == "text:list-level-style-image";
}

// Stays at INT_MAX, because signed overflow is undefined and counters start from values in the
// document.
int Increment(int v) { return v == INT_MAX ? v : v + 1; }

// Writers use a character or two around a number; more is only a way to make
// every numbered paragraph, and every stored style, large.
constexpr size_t kMaxAffix = 32;
// Styles kept per document; further ones are read and dropped, so that a
// hostile member cannot turn each few bytes into a kept style.
constexpr size_t kMaxListStyles = 1024;

}  // namespace

// Reads the style's attributes, then its content up to the end tag, handing each level element to
// readListLevel(). Negative results from the reading calls are passed up unchanged.
int OdfTextReader::onListStyle(int state) {
  if (state == 1) return 0;  // no attributes: no name, so nothing to collect
  if (state == 2) {
    int r = skipToTagEnd();
    return r < 0 ? r : 0;
  }
  auto style = std::make_unique<ListStyle>();
  bool named = false;
  int end = readAttributes([&](const std::string& name, const std::u16string& value) {
    if (name == "style:name") {
      style->name = value;
      named = true;
    } else if (name == "text:consecutive-numbering") {
      style->consecutive = value == u"true";
    }
  });
  if (end < 0) return end;
  if (end == 2 || !named) return 0;
  // The reference stays good after the move below, since only the pointer changes hands. Once the
  // limit is reached the style stays local: its content is still parsed, then dropped on return.
  ListStyle& s = *style;
  if (lists_.styles.size() < kMaxListStyles) {
    // A repeated name now finds the newer style; the older one stays owned by the list, so a
    // current pointer to it remains usable.
    lists_.byName[s.name] = &s;
    lists_.styles.insert(lists_.styles.begin(), std::move(style));
  }

  std::string name;
  for (;;) {
    int c = readByte();
    if (c < 0) return c;
    if (c != '<') continue;
    int st = readTagName(name);
    if (st < 0) return st;
    if (st != 3 && IsLevelElement(name)) {
      int r = readListLevel(name, st, s);
      if (r < 0) return r;
      continue;
    }
    // In state 1 the tag has already ended, and another skip would run into the markup that
    // follows.
    if (st != 1) {
      int r = skipToTagEnd();
      if (r < 0) return r;
    }
    if (st != 3 && name == "/text:list-style") return 0;
  }
}

// Fills a local level and stores it in one step after the attributes are read, so a failed read
// leaves the style's level untouched.
int OdfTextReader::readListLevel(const std::string& element, int state, ListStyle& style) {
  ListLevel level;
  level.kind = element == "text:list-level-style-number" ? ListLevelKind::Number : ListLevelKind::Bullet;
  // A level element without a text:level attribute lands on the deepest level.
  int number = kListLevels;
  // 1 means that content and an end tag follow, 2 that the element is empty; readAttributes()
  // answers in the same terms.
  int end = state == 1 ? 1 : 2;
  if (state == 2) {
    int r = skipToTagEnd();
    if (r < 0) return r;
  } else if (state == 0) {
    end = readAttributes([&](const std::string& name, const std::u16string& value) {
      if (name == "text:level") {
        number = ParseAttributeNumber(value);
        number = number < 1 ? 1 : (number > kListLevels ? kListLevels : number);
      } else if (name == "style:num-format") {
        if (value.empty()) {
          // Such a level still counts its items, but its paragraphs get only the tabs.
          level.kind = ListLevelKind::None;
        } else {
          switch (value[0]) {
            case u'a':
              level.format = NumberFormat::LowerAlpha;
              break;
            case u'A':
              level.format = NumberFormat::UpperAlpha;
              break;
            case u'i':
              level.format = NumberFormat::LowerRoman;
              break;
            case u'I':
              level.format = NumberFormat::UpperRoman;
              break;
            default:
              level.format = NumberFormat::Decimal;
              break;
          }
        }
      } else if (name == "text:display-levels") {
        int v = ParseAttributeNumber(value);
        level.displayLevels = v < 1 ? 1 : v;
      } else if (name == "text:start-value") {
        int v = ParseAttributeNumber(value);
        level.startValue = v < 0 ? 0 : v;
      } else if (name == "text:bullet-char") {
        level.bullet = (value.empty() || value[0] <= 0x20) ? char16_t{0x2022} : value[0];
      } else if (name == "style:num-prefix" && level.kind == ListLevelKind::Number) {
        level.prefix = value.substr(0, kMaxAffix);
      } else if (name == "style:num-suffix" && level.kind == ListLevelKind::Number) {
        level.suffix = value.substr(0, kMaxAffix);
      } else if (name == "style:num-format-prefix" && level.kind == ListLevelKind::Bullet) {
        level.prefix = value.substr(0, kMaxAffix);
      } else if (name == "style:num-format-suffix" && level.kind == ListLevelKind::Bullet) {
        level.suffix = value.substr(0, kMaxAffix);
      } else if (name == "style:num-letter-sync") {
        level.letterSync = value == u"true";
      }
    });
    if (end < 0) return end;
  }
  // Decided after all attributes are read, as style:num-letter-sync may come before
  // style:num-format.
  if (level.letterSync && level.format == NumberFormat::LowerAlpha)
    level.format = NumberFormat::LowerLetterSync;
  if (level.letterSync && level.format == NumberFormat::UpperAlpha)
    level.format = NumberFormat::UpperLetterSync;
  // Also waits for the whole tag, because text:level may come last. Level 2 asking for 5 display
  // levels gets 2.
  if (level.displayLevels > number) level.displayLevels = number;
  style.levels[number - 1] = level;
  if (end == 2) return 0;
  // The level element has content: skip to its end tag.
  const std::string endName = "/" + element;
  std::string name;
  for (;;) {
    int c = readByte();
    if (c < 0) return c;
    if (c != '<') continue;
    int st = readTagName(name);
    if (st < 0) return st;
    if (st != 1) {
      int r = skipToTagEnd();
      if (r < 0) return r;
    }
    if (st != 3 && name == endName) return 0;
  }
}

// Opens one list level and prepares its counter. An empty list element returns early without
// raising the depth, as no end tag will come to lower it.
int OdfTextReader::onListStart(int state) {
  lists_.continueNumbering = false;
  if (state == 2) {
    int r = skipToTagEnd();
    return r < 0 ? r : 0;
  }
  std::u16string styleName;
  bool named = false;
  if (state == 0) {
    int r = readAttributes([&](const std::string& name, const std::u16string& value) {
      if (name == "text:style-name") {
        styleName = value;
        named = true;
      } else if (name == "text:continue-numbering") {
        lists_.continueNumbering = value == u"true";
      }
    });
    if (r < 0) return r;
  }
  // A list with no name, or an unknown one, goes on with the current style.
  if (named) {
    auto it = lists_.byName.find(styleName);
    if (it != lists_.byName.end()) lists_.current = it->second;
  }
  // Lists nested too deep are only counted, so that onListEnd() can pair each end with its start;
  // their paragraphs are written at the deepest level.
  if (lists_.depth == kListLevels) {
    ++lists_.overflowDepth;
    return 0;
  }
  int d = ++lists_.depth;
  ListLevel& L = lists_.level(d);
  // The counter holds the last number used: a start value of 3 stores 2, and the first item raises
  // it to 3.
  if (!lists_.continueNumbering) L.counter = L.startValue - 1;
  // Consecutive styles run one count through all levels. With the outer list at 2, nested items
  // become 3 and 4, onListEnd() hands 4 back, and the next outer item is 5.
  if (d > 1 && lists_.current->consecutive) L.counter = lists_.level(d - 1).counter;
  return 0;
}

int OdfTextReader::onListItem(int state) {
  if (state == 2) {
    int r = skipToTagEnd();
    return r < 0 ? r : 0;
  }
  if (state == 0) {
    int start = 0;
    bool restart = false;
    int r = readAttributes([&](const std::string& name, const std::u16string& value) {
      if (name == "text:start-value") {
        start = ParseAttributeNumber(value);
        if (start < 0) start = 0;
      } else if (name == "text:restart-numbering" && variant_ == OdfVariant::StarOffice) {
        restart = value == u"true";
      }
    });
    if (r < 0) return r;
    if (lists_.depth > 0) {
      ListLevel& L = lists_.level(lists_.depth);
      if (restart) L.counter = L.startValue - 1;
      // Applied after a restart, so an explicit start value wins. 7 stores 6 for writeNumber() to
      // raise; 0 counts as not given.
      if (start > 0) L.counter = start - 1;
    }
  }
  // The number is written by the item's first paragraph, not here.
  lists_.itemNumbered = false;
  return 0;
}

// Advances the counters for a paragraph at depth d; onParagraphStart() then formats them. It must
// run before lastDepth is updated, since it compares d with the depth of the style's previous
// paragraph.
void OdfTextReader::writeNumber(ListStyle& s, int d) {
  ListLevel& L = s.levels[d - 1];
  if (!s.consecutive) {
    // A continued list keeps the counts down to lastDepth, but deeper levels begin again at their
    // start values.
    if (lists_.continueNumbering)
      for (int i = s.lastDepth + 1; i <= kListLevels; ++i)
        s.levels[i - 1].counter = s.levels[i - 1].startValue - 1;
    // Levels jumped over are counted as if they had an item. Going from depth 1 to 3 with start
    // values of 1 raises level 2 from 0 to 1, giving 1.1.1 and not 1.0.1.
    for (int i = s.lastDepth + 1; i <= d - 1; ++i)
      s.levels[i - 1].counter = Increment(s.levels[i - 1].counter);
  }
  lists_.continueNumbering = false;
  L.counter = Increment(L.counter);
  // Decimal numbers may start at 0; letters and Roman numerals have no zero, so they start at 1.
  if (L.format == NumberFormat::Decimal) {
    if (L.counter < 0) L.counter = 0;
  } else if (L.counter < 1) {
    L.counter = 1;
  }
}

int OdfTextReader::onParagraphStart(int state) {
  bool empty = false;
  if (state == 2) {
    int r = skipToTagEnd();
    if (r < 0) return r;
    empty = true;
  } else if (state == 0) {
    int r = skipToTagEnd(&empty);
    if (r < 0) return r;
  }
  const int d = lists_.depth;
  if (d > 0) {
    ListStyle& s = *lists_.current;
    std::u16string lead(static_cast<size_t>(d - 1), u'\t');
    if (lists_.itemNumbered) {
      // Further paragraphs of an item get two spaces in place of a number.
      lead += u"  ";
    } else {
      writeNumber(s, d);
      const ListLevel& L = s.levels[d - 1];
      if (L.kind != ListLevelKind::None) {
        lead += L.prefix;
        if (!s.consecutive) {
          // At depth 3 with 2 display levels only level 2 is added: counters 4, 2, 5 give "2.5". A
          // parent that is not numbered adds just its dot.
          for (int i = d - L.displayLevels + 1; i <= d - 1; ++i) {
            if (i < 1) continue;
            const ListLevel& P = s.levels[i - 1];
            if (P.kind == ListLevelKind::Number) lead += FormatNumber(P.counter, P.format);
            lead += u'.';
          }
        }
        if (L.kind == ListLevelKind::Number)
          lead += FormatNumber(L.counter, L.format);
        else
          lead += L.bullet;
        lead += L.suffix;
        lead += u' ';
      }
      lists_.itemNumbered = true;
    }
    s.lastDepth = d;
    if (int r = emit(lead)) return r;
  }
  // An empty paragraph has no end tag to close it, so its line ends here and paragraphDepth_ is
  // not raised.
  if (empty) return emit(u'\n');
  ++paragraphDepth_;
  return 0;
}

int OdfTextReader::onListEnd(int state) {
  if (state != 1) {
    int r = skipToTagEnd();
    if (r < 0) return r;
  }
  // Uncounted lists are the innermost, so they close first. An end tag with no open list changes
  // nothing.
  if (lists_.overflowDepth > 0) {
    --lists_.overflowDepth;
  } else if (lists_.depth > 0) {
    int closed = lists_.depth--;
    if (lists_.current->consecutive && lists_.depth > 0)
      lists_.level(lists_.depth).counter = lists_.level(closed).counter;
  }
  return 0;
}

}  // namespace conv
