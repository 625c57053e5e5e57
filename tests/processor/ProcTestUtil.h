#pragma once
// Helpers shared by the processor tests: device reply lines and golden files.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#include "HexUtils.h"
#include "TestSupport.h"
#include "blk_frame.h"

// An rc-1 reply line as the device sends it: "<01" type index data checksum ">".
inline QByteArray ReplyLine(int type, int index, const std::vector<uint8_t>& data) {
  QByteArray line = "<01";
  const uint8_t head[2] = {static_cast<uint8_t>(type), static_cast<uint8_t>(index)};
  line += BytesToHex(head, 2) + BytesToHex(data.data(), static_cast<int>(data.size()));
  const uint8_t sum = static_cast<uint8_t>(XorChecksum(line));
  return line + BytesToHex(&sum, 1) + ">";
}

// Compares text with a golden file; LUMO_UPDATE_GOLDEN=1 rewrites the file
// instead (then inspect the diff before committing it).
inline void ExpectGolden(const QByteArray& text, const QString& rel) {
  const QString path = TestDataPath(rel);
  if (qEnvironmentVariableIntValue("LUMO_UPDATE_GOLDEN") == 1) {
    ASSERT_TRUE(WriteWholeFile(path, text)) << path.toStdString();
    return;
  }
  EXPECT_EQ(ReadWholeFile(path).toStdString(), text.toStdString()) << rel.toStdString();
}
