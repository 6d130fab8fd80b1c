// The text encodings of the PiPL and their limits, on their own.
#include <stdexcept>
#include <string>

#include "resources/pipl/pipl.h"
#include "tests/resources/pipl_expect.h"

namespace {

using pipl_test::Hex;

TEST(PiplFormat, TextEncodingsPadToFourAndCountThePadding) {
  struct Case {
    const char* text;
    const char* lengthByte;  // one count byte, characters, counted zeros
    const char* terminated;  // characters, 0, counted zeros
  };
  const Case cases[] = {
      {"", "00 00 00 00", "00 00 00 00"},
      {"abc", "03 61 62 63", "61 62 63 00"},
      {"abcd", "04 61 62 63 64 00 00 00", "61 62 63 64 00 00 00 00"},
      {"abcdefghijk", "0B 61 62 63 64 65 66 67 68 69 6A 6B",  // 11 characters: no zeros
       "61 62 63 64 65 66 67 68 69 6A 6B 00"},
      {"abcdefghijklm", "0D 61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 00 00",  // 13: two zeros
       "61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 00 00 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("text \"") + c.text + "\"");
    EXPECT_TRUE(pipl_test::SameBytes(Hex(c.lengthByte), pipl::LengthByteText(c.text)));
    EXPECT_TRUE(pipl_test::SameBytes(Hex(c.terminated), pipl::TerminatedText(c.text)));
  }
}

// A property whose data is not a multiple of 4 long is padded after the data;
// the padding is not counted, and the next property starts after it.
TEST(PiplFormat, PaddingAfterShortDataIsNotCounted) {
  pipl::Bytes out;
  pipl::PutProperty(out, "eINF", pipl::Bytes{0xAB, 0xCD});
  pipl::PutProperty(out, "kind", pipl::Bytes{1, 2, 3, 4, 5});
  EXPECT_TRUE(pipl_test::SameBytes(
      Hex("4D 49 42 38  46 4E 49 65  00 00 00 00  02 00 00 00  AB CD 00 00"
          "4D 49 42 38  64 6E 69 6B  00 00 00 00  05 00 00 00  01 02 03 04 05 00 00 00"),
      out));
}

// The count is one byte: a longer text must be refused, not wrapped around.
TEST(PiplFormat, LengthByteTextLongerThan255IsRefused) {
  const std::string longest(255, 'x');
  const pipl::Bytes data = pipl::LengthByteText(longest.c_str());
  ASSERT_EQ(data.size(), 256u);
  EXPECT_EQ(data[0], 255);

  const std::string tooLong(256, 'x');
  EXPECT_THROW(pipl::LengthByteText(tooLong.c_str()), std::length_error);
  pipl::Identity id{tooLong.c_str(), "c", "m", 0, 0, 0};
  EXPECT_THROW(pipl::Build(id), std::length_error);
}

}  // namespace
