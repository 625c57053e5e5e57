#pragma once
// Item types of the device protocol: the byte after the request code in every
// read ("01") and command ("02") frame, and after the reply code in a reply.

// Reply codes: answer to a "01" read, answer to a "02" command.
enum TReplyCode : int { rcRead = 1, rcCommand = 2 };

enum TItemType : int {
  itInfo = 0x00,
  itAfList = 0x01,
  itPs = 0x02,
  itRadioText = 0x03,
  itFlags = 0x04,
  itPreset = 0x09,
  itSetup = 0x0A,
  itMeters = 0x0B,
  itTestRead = 0x0C,
  itPasscode = 0xF0,
};
