#include "u_heximage.h"

#include <QIODevice>
#include <algorithm>
#include <utility>

#include "HexUtils.h"

void TSegmentList::AddSegment(uint32_t Address) {
  auto s = std::make_unique<TSegment>();
  s->Address = Address;
  FItems.push_back(std::move(s));
  FCurrentSegment = Count() - 1;
}

void TSegmentList::AddDataToCurrentSegment(const uint8_t* data, int datalen) {
  if (FCurrentSegment < 0 || FCurrentSegment >= Count() || datalen <= 0) return;
  TSegment& s = *FItems[FCurrentSegment];
  s.DataBuf.append(reinterpret_cast<const char*>(data), datalen);
  s.Len = static_cast<uint32_t>(s.DataBuf.size());
}

void TSegmentList::Clear() {
  FItems.clear();
  // An index into the emptied list would point at nothing.
  FCurrentSegment = -1;
}

uint32_t TSegmentList::ByteSize() const {
  uint32_t n = 0;
  for (const auto& s : FItems) n += s->Len;
  return n;
}

bool TSegmentList::FirstOverlap(uint32_t& address) const {
  // Sorted by start, the first segment that begins before the furthest end
  // seen so far begins the lowest doubly written address.
  std::vector<std::pair<uint64_t, uint64_t>> spans;
  for (const auto& s : FItems)
    if (s->Len > 0) spans.emplace_back(s->Address, uint64_t(s->Address) + s->Len);
  std::sort(spans.begin(), spans.end());
  uint64_t reach = 0;
  for (size_t i = 0; i < spans.size(); ++i) {
    if (i > 0 && spans[i].first < reach) {
      address = static_cast<uint32_t>(spans[i].first);
      return true;
    }
    reach = std::max(reach, spans[i].second);
  }
  return false;
}

bool TSegmentList::FirstAddressFrom(uint64_t limit, uint32_t& address) const {
  bool found = false;
  uint64_t lowest = 0;
  for (const auto& s : FItems) {
    if (s->Len == 0 || uint64_t(s->Address) + s->Len <= limit) continue;
    const uint64_t first = std::max<uint64_t>(s->Address, limit);
    if (!found || first < lowest) lowest = first;
    found = true;
  }
  if (found) address = static_cast<uint32_t>(lowest);
  return found;
}

int ParseHexText(QIODevice& src, TSegmentList& list, uint8_t* hexbuf, uint32_t* overlapAt) {
  list.Clear();
  int result = phNoEof;
  uint32_t expected = 0, segBase = 0, linBase = 0;
  while (result == phNoEof && !src.atEnd()) {
    QByteArray line = src.readLine();
    if (line.endsWith('\n')) line.chop(1);
    if (line.endsWith('\r')) line.chop(1);
    if (line.isEmpty() || line[0] != ':') {
      result = phNoColon;
      break;
    }
    // Fields by 1-based character position; a missing or non-hex field ends the parse.
    const int count = HexPairAt(line, 2);
    const int ahi = HexPairAt(line, 4);
    const int alo = HexPairAt(line, 6);
    const int type = HexPairAt(line, 8);
    if (count < 0 || ahi < 0 || alo < 0 || type < 0) return phBadField;
    const uint32_t address = static_cast<uint32_t>(ahi * 256 + alo);
    uint8_t sum = static_cast<uint8_t>(count + ahi + alo + type);

    auto readData = [&](int n) {
      for (int k = 0; k < n; ++k) {
        int v = HexPairAt(line, 10 + 2 * k);
        if (v < 0) return false;
        hexbuf[k] = static_cast<uint8_t>(v);
        sum = static_cast<uint8_t>(sum + v);
      }
      return true;
    };
    int check = -1;
    if (type == 0) {
      const uint32_t a = address + segBase + linBase;
      if (a != expected || list.Count() == 0) list.AddSegment(a);
      if (!readData(count)) return phBadField;
      check = HexPairAt(line, 10 + 2 * count);
      if (check < 0) return phBadField;
      list.AddDataToCurrentSegment(hexbuf, count);
      expected = a + static_cast<uint32_t>(count);
    } else if (type == 1) {
      check = HexPairAt(line, 10);
      result = phComplete;
    } else if (type >= 2 && type <= 4) {
      // Base records of the wrong shape are checked but not applied.
      if (!readData(count)) return phBadField;
      check = HexPairAt(line, 10 + 2 * count);
      if (type != 3 && address == 0 && count == 2) {
        const uint32_t v = hexbuf[0] * 256u + hexbuf[1];
        if (type == 2)
          segBase = v * 16;
        else
          linBase = v * 65536;
      }
    } else {
      // Summed like any record, so a well-formed one is refused as a type, not a checksum.
      if (!readData(count)) return phBadField;
      result = phBadType;
      check = HexPairAt(line, 10 + 2 * count);
    }
    if (check < 0) return phBadField;
    if (static_cast<uint8_t>(sum + check) != 0) result = phBadChecksum;
  }
  uint32_t at = 0;
  if (result == phComplete && list.FirstOverlap(at)) {
    if (overlapAt) *overlapAt = at;
    result = phOverlap;
  }
  return result;
}
