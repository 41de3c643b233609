#include "converters/doc/word_reader.h"

#include <algorithm>
#include <cstring>

#include "converters/rtf/rtf_reader.h"
#include "platform/text.h"

namespace conv {

namespace {

constexpr uint32_t kPieceCompressed = 0x40000000;
constexpr char16_t kNotSupported[] = u"This version is not supported!\n";
// Size of one FTXBXS record after the character positions of the text-box PLC.
constexpr uint32_t kTextBoxRecordSize = 22;

}  // namespace

void FibInfo::parse(const uint8_t* f) {
  flags = ReadLe16(f + 10);
  ccpText = ReadLe32(f + 76);
  ccpFtn = ReadLe32(f + 80);
  ccpHdr = ReadLe32(f + 84);
  ccpMcr = ReadLe32(f + 88);
  ccpAtn = ReadLe32(f + 92);
  ccpEdn = ReadLe32(f + 96);
  ccpTxbx = ReadLe32(f + 100);
  fcClx = ReadLe32(f + 418);
  lcbClx = ReadLe32(f + 422);
  fcPlcftxbxTxt = ReadLe32(f + 602);
  lcbPlcftxbxTxt = ReadLe32(f + 606);
  textBoxStoryStart = uint64_t{ccpText} + ccpFtn + ccpHdr + ccpMcr + ccpAtn + ccpEdn;
}

WordDocReader::WordDocReader(ByteInput& input) : input_(input) { kind_ = detectKind(); }

DocFileKind WordDocReader::detectKind() {
  input_.ClearEof();
  input_.Seek(0);
  uint8_t head[8] = {};
  size_t got = input_.Read(head, 8);
  if (got >= 2 && head[0] == 0x31 && head[1] == 0xBE) return DocFileKind::Write;
  if (got >= 2 && head[0] == 0xDB && head[1] == 0xA5) return DocFileKind::Word2;
  if (got >= 5 && std::memcmp(head, "{\\rtf", 5) == 0) return DocFileKind::Rtf;
  if (got == 8 && std::memcmp(head, kCompoundSignature, 8) == 0)
    return openStreams() ? DocFileKind::WordBinary : DocFileKind::OtherCompound;
  if (got >= kCompoundPrefixBytes && std::memcmp(head, kCompoundSignature, got) == 0)
    return DocFileKind::OtherCompound;
  if (input_.Bad()) {
    readError_ = true;
    return DocFileKind::Unknown;
  }
  return sampleLooksLikeText() ? DocFileKind::Unknown : DocFileKind::Binary;
}

bool WordDocReader::sampleLooksLikeText() {
  input_.ClearEof();
  input_.Seek(0);
  // Told as the host tells text from other bytes.
  char sample[plat::kTextSampleBytes];
  const size_t got = input_.Read(sample, sizeof sample);
  if (input_.Bad()) readError_ = true;
  return plat::LooksLikeText(std::string_view(sample, got));
}

bool WordDocReader::openStreams() {
  storage_ = std::make_unique<CompoundStorage>(input_);
  storage_->open();  // a failed open leaves every stream failed
  wordDocument_ = CompoundStream(*storage_, "WordDocument");
  table0_ = CompoundStream(*storage_, "0Table");
  table1_ = CompoundStream(*storage_, "1Table");
  return !wordDocument_.fail();
}

int WordDocReader::convert(Utf16Output& out) {
  switch (kind_) {
    case DocFileKind::WordBinary: {
      int r = convertWord(out);
      if (readError_) return READER_ERR_READ;
      if (writeError_) return READER_ERR_WRITE;
      if (r < 0) {
        out.Write(kNotSupported, sizeof kNotSupported / sizeof kNotSupported[0] - 1);
        out.Flush();
      }
      return r;
    }
    case DocFileKind::Rtf: {
      input_.ClearEof();
      input_.Seek(0);
      RtfReader rtf(input_);
      return rtf.convert(out);
    }
    case DocFileKind::OtherCompound:
    case DocFileKind::Binary:
      return kDocNotReadable;
    default:
      return readError_ ? READER_ERR_READ : -1;
  }
}

int WordDocReader::convertWord(Utf16Output& out) {
  uint8_t fib[kFibSize];
  wordDocument_.seek(0);
  size_t got = wordDocument_.read(fib, sizeof fib);
  // Fields beyond a short stream read as 0: no piece table, no text boxes.
  std::memset(fib + got, 0, sizeof fib - got);
  fib_.parse(fib);
  // Text that needs a key, and a document without a piece table to find its
  // text by, cannot be read: what the file holds is no text either.
  if (fib_.flags & (kFibEncrypted | kFibObfuscated)) return kDocNotReadable;
  readPieceTable();
  if (input_.Bad()) {
    readError_ = true;
    return kDocNotReadable;
  }
  pieceIndex_ = 0;
  posInPiece_ = 0;
  chunkPiece_ = SIZE_MAX;
  if (fib_.pieces.empty()) return kDocNotReadable;
  // 8-bit pieces hold code page 1252 text whatever machine wrote or reads
  // them: decoding them in the local ANSI code page would turn a French
  // "\u00e8" into "\u010d" on a machine set to 1250.
  compressedTable_ = &plat::SingleByteTable(kCompressedCodePage);
  uint64_t n = textPass(out, fib_.ccpText);
  return static_cast<int>(std::min<uint64_t>(n, INT32_MAX));
}

int WordDocReader::readPieceTable() {
  CompoundStream& table = (fib_.flags & kFibWhichTable) ? table1_ : table0_;
  if (table.fail()) return -1;
  const uint64_t tableSize = table.size();
  // The Clx cannot be longer than what remains of its stream.
  const uint64_t lcb = tableSize > fib_.fcClx ? std::min<uint64_t>(fib_.lcbClx, tableSize - fib_.fcClx) : 0;
  table.seek(fib_.fcClx);
  uint64_t consumed = 0;
  uint8_t type = 0;
  while (consumed < lcb) {
    if (table.read(&type, 1) != 1) return -1;
    ++consumed;
    if (type != 1) break;
    uint8_t sz[2];
    if (table.read(sz, 2) != 2) return -1;
    consumed += 2 + ReadLe16(sz);
    table.seek(table.tell() + ReadLe16(sz));
  }
  if (type != 2 || consumed >= lcb) return -1;
  uint8_t lb[4];
  if (table.read(lb, 4) != 4) return -1;
  consumed += 4;
  const uint64_t length = ReadLe32(lb);
  if (length < 4 || consumed + length > lcb) return -1;
  const uint64_t n = (length - 4) / 12;

  std::vector<uint8_t> bytes(static_cast<size_t>(4 * (n + 1) + 8 * n));
  if (table.read(bytes.data(), bytes.size()) != bytes.size()) return -1;
  const uint8_t* cps = bytes.data();
  const uint8_t* pcds = bytes.data() + 4 * (n + 1);
  const uint64_t streamSize = wordDocument_.size();
  std::vector<Piece> pieces;
  pieces.reserve(static_cast<size_t>(n));
  uint64_t firstCp = 0;
  for (uint64_t i = 0; i < n; ++i) {
    uint32_t from = ReadLe32(cps + 4 * i), to = ReadLe32(cps + 4 * (i + 1));
    // Positions never fall; a table where they do is not a piece table.
    if (to < from) return -1;
    const uint8_t* d = pcds + 8 * i;
    Piece p;
    p.flags = ReadLe16(d);
    uint32_t fc = ReadLe32(d + 2);
    p.prm = ReadLe16(d + 6);
    p.unicode = (fc & kPieceCompressed) == 0;
    p.start = p.unicode ? fc : (fc & ~kPieceCompressed) / 2;
    // A piece cannot hold more characters than its stream has bytes for.
    uint64_t bytesPerChar = p.unicode ? 2 : 1;
    uint64_t room = streamSize > p.start ? (streamSize - p.start) / bytesPerChar : 0;
    p.length = static_cast<uint32_t>(std::min<uint64_t>(to - from, room));
    p.firstCp = firstCp;
    firstCp += p.length;
    pieces.push_back(p);
  }
  fib_.pieces = std::move(pieces);
  readTextBoxes(table);
  return 0;
}

void WordDocReader::readTextBoxes(CompoundStream& table) {
  // The text-box PLC holds n + 1 character positions, then n records.
  const uint64_t tableSize = table.size();
  if (fib_.lcbPlcftxbxTxt < 4 + 4 + kTextBoxRecordSize || fib_.fcPlcftxbxTxt >= tableSize) return;
  uint64_t lcb = std::min<uint64_t>(fib_.lcbPlcftxbxTxt, tableSize - fib_.fcPlcftxbxTxt);
  uint64_t n = (lcb - 4) / (4 + kTextBoxRecordSize);
  if (n == 0) return;
  std::vector<uint8_t> cps(static_cast<size_t>(4 * (n + 1)));
  table.seek(fib_.fcPlcftxbxTxt);
  if (table.read(cps.data(), cps.size()) != cps.size()) return;
  for (uint64_t k = 0; k < n; ++k) {
    TextBoxRange r;
    r.start = ReadLe32(&cps[4 * k]);
    r.end = ReadLe32(&cps[4 * (k + 1)]);
    fib_.textBoxes.push_back(r);
  }
}

int WordDocReader::seekToCp(uint64_t cp) {
  // Pieces are in character order: the last one starting at or before cp is
  // the only one that can hold it (a binary search, since a hostile table
  // can hold many pieces and many text boxes).
  const std::vector<Piece>& pieces = fib_.pieces;
  auto after = std::upper_bound(pieces.begin(), pieces.end(), cp,
                                [](uint64_t value, const Piece& p) { return value < p.firstCp; });
  if (after == pieces.begin()) return -1;
  const Piece& p = *(after - 1);
  if (cp >= p.firstCp + p.length) return -1;
  input_.ClearEof();
  pieceIndex_ = static_cast<size_t>(after - 1 - pieces.begin());
  posInPiece_ = static_cast<uint32_t>(cp - p.firstCp);
  return 0;
}

bool WordDocReader::loadChunk() {
  const Piece& p = fib_.pieces[pieceIndex_];
  uint32_t n = std::min<uint32_t>(256, p.length - posInPiece_);
  uint8_t raw[512];
  uint64_t bytesPerChar = p.unicode ? 2 : 1;
  wordDocument_.seek(p.start + uint64_t{posInPiece_} * bytesPerChar);
  size_t got = wordDocument_.read(raw, n * bytesPerChar);
  std::memset(raw + got, 0, sizeof raw - got);
  if (p.unicode) {
    for (uint32_t i = 0; i < n; ++i) chunk_[i] = static_cast<char16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
  } else {
    for (uint32_t i = 0; i < n; ++i) chunk_[i] = (*compressedTable_)[raw[i]];
  }
  chunkPiece_ = pieceIndex_;
  chunkStart_ = posInPiece_;
  chunkLength_ = n;
  return n > 0;
}

int WordDocReader::nextChar() {
  while (pieceIndex_ < fib_.pieces.size()) {
    const Piece& p = fib_.pieces[pieceIndex_];
    if (posInPiece_ >= p.length) {
      ++pieceIndex_;
      posInPiece_ = 0;
      continue;
    }
    if (chunkPiece_ != pieceIndex_ || posInPiece_ < chunkStart_ || posInPiece_ >= chunkStart_ + chunkLength_)
      loadChunk();
    return chunk_[posInPiece_++ - chunkStart_];
  }
  return -2;
}

uint64_t WordDocReader::textPass(Utf16Output& out, uint64_t limit) {
  char16_t line[kLineUnits + 1];
  size_t len = 0;
  int field = 0;
  uint64_t read = 0;
  int c;
  do {
    c = nextChar();
    ++read;
    if (field != 0 && (c == 20 || c == 21)) {
      field = c == 21 ? 0 : (field == 1 ? 2 : 1);
    } else if (field == 1) {
      // Field code: dropped.
    } else {
      switch (c) {
        case 0:
        case 1:
        case 2:
        case 5:
        case 0xFEFF:
          break;
        case 7:
        case 11:
        case 12:
          line[len++] = u'\n';
          break;
        case 19:
          field = 1;
          [[fallthrough]];
        case 8:
        case 13:
          line[len++] = u'\n';
          writeLine(out, line, len);
          len = 0;
          if (c == 8 && !inTextBox_) writeNextTextBox(out);
          break;
        case 9:
          line[len++] = u'\t';
          break;
        case 30:
          line[len++] = u'-';
          break;
        case 31:
          line[len++] = 0x00AD;
          break;
        case 0xA0:
          line[len++] = u' ';
          break;
        case -2:
          break;  // the end of the pieces: the line is written below
        default:
          if (c >= 32)
            line[len++] = static_cast<char16_t>(c);
          else
            len = 0;  // 3, 4, 6, 10, 14-18, 20-29
          break;
      }
    }
    if (len == kLineUnits) {
      writeLine(out, line, len);
      len = 0;
    }
  } while (read < limit && c != -2 && !input_.Bad() && !out.Failed());
  // Text not yet ended by a paragraph mark (a story that ends in a section
  // mark, a cell mark or no mark at all) is text all the same.
  if (len > 0 && !out.Failed()) writeLine(out, line, len);
  if (input_.Bad()) readError_ = true;
  if (out.Failed()) writeError_ = true;
  return read;
}

int WordDocReader::writeNextTextBox(Utf16Output& out) {
  for (TextBoxRange& r : fib_.textBoxes) {
    if (r.end < r.start) return 0;
    if (r.written) continue;
    // Marked before its pass: a box is written once, whatever it holds.
    r.written = true;
    const size_t savedPiece = pieceIndex_;
    const uint32_t savedPos = posInPiece_;
    // A box lies inside the text-box story; one that claims more would make
    // every box re-read the rest of the document.
    if (r.start >= fib_.ccpTxbx) return -1;
    const uint32_t end = std::min(r.end, fib_.ccpTxbx);
    if (seekToCp(fib_.textBoxStoryStart + r.start) != 0) return -1;
    inTextBox_ = true;
    textPass(out, end - r.start);
    inTextBox_ = false;
    pieceIndex_ = savedPiece;
    posInPiece_ = savedPos;
    return 0;
  }
  return 0;
}

void WordDocReader::writeLine(Utf16Output& out, const char16_t* line, size_t length) {
  out.Write(line, length);
}

}  // namespace conv
