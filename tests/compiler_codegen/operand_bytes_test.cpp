// The operand buffer: bytes kept whole and in order whether they stay inline or spill.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/compiler/codegen.h"

namespace velmora::engine::compiler {
namespace {

TEST(OperandBytes, KeepsBytesAcrossTheSpill) {
  // Sizes around the inline room: one byte short of it, exactly it, one past, far past.
  for (const std::size_t text : {17u, 18u, 19u, 200u}) {
    SCOPED_TRACE(text);
    OperandBytes bytes;
    bytes.Byte(0x07);
    bytes.Word(0x11223344u);
    const std::string body(text, 'x');
    bytes.Append(body);
    bytes.Put<std::uint16_t>(0xBEEF);
    std::string want("\x07\x44\x33\x22\x11", 5);
    want += body;
    want += std::string("\xEF\xBE", 2);
    EXPECT_EQ(bytes.View(), want);
  }
}

TEST(OperandBytes, ClearAfterSpillStartsOverInline) {
  OperandBytes bytes;
  bytes.Append(std::string(64, 'a'));
  bytes.Clear();
  EXPECT_TRUE(bytes.View().empty());
  bytes.Word(0x01020304u);
  EXPECT_EQ(bytes.View(), std::string("\x04\x03\x02\x01", 4));
}

}  // namespace
}  // namespace velmora::engine::compiler
