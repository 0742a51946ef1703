// The debug-information string: the writer's records read back, and damaged strings; the
// compiler's compact records give the same string and read the same.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/common/container_writer.h"
#include "engine/common/debug_records.h"
#include "engine/executor/debuginfo.h"

namespace velmora::engine {
namespace {

// Builds one debug string with names for two procedures and two variables, parameter and local
// names for procedure 1, and two line records for procedure 1 at code positions 0 and 17. The
// read-back test and the damage test both start from it.
std::string Sample() {
  DebugInfoWriter w;
  w.ProcNames({"", "Fib"});
  w.VarNames({"Total", "I"});
  w.ParamNames(1, {"Result", "N"});
  w.LocalNames(1, {"T"});
  // Arguments run file, procedure, code position, source position, row, column, so this record
  // ties code position 0 of procedure 1 to row 7, column 3.
  w.Line("main.Velmora", 1, 0, 120, 7, 3);
  w.Line("main.Velmora", 1, 17, 140, 8, 5);
  return w.Take();
}

TEST(DebugInfo, ReadsWhatTheWriterWrote) {
  // The second argument is the procedure count; with 2, procedure 1 lies inside the table, so its
  // records are kept.
  const DebugInfo info = ReadDebugInfo(Sample(), 2);
  EXPECT_EQ(info.procNames, (std::vector<std::string>{"", "Fib"}));
  EXPECT_EQ(info.varNames, (std::vector<std::string>{"Total", "I"}));
  const DebugProcInfo& fib = info.procs.at(1);
  EXPECT_EQ(fib.paramNames, (std::vector<std::string>{"Result", "N"}));
  EXPECT_EQ(fib.localNames, (std::vector<std::string>{"T"}));
  ASSERT_EQ(fib.positions.size(), 2u);
  // Find matches the procedure and the code position exactly, so a position between two records
  // finds nothing rather than the earlier record.
  const DebugPosition* line = info.Find(1, 17);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->fileName, "main.Velmora");
  EXPECT_EQ(line->row, 8u);
  EXPECT_EQ(line->column, 5u);
  EXPECT_EQ(info.Find(1, 5), nullptr);  // between two records
}

TEST(DebugInfo, DamagedStrings) {
  const std::string good = Sample();
  // Cut short: what was read stays.
  const DebugInfo cut = ReadDebugInfo(good.substr(0, good.size() - 3), 2);
  EXPECT_EQ(cut.varNames.size(), 2u);
  EXPECT_EQ(cut.procs.at(1).positions.size(), 1u);
  // A procedure outside the table ends the reading.
  const DebugInfo outside = ReadDebugInfo(good, 1);
  EXPECT_EQ(outside.varNames.size(), 2u);
  EXPECT_TRUE(outside.procs.empty());
  // An unknown kind discards everything.
  EXPECT_TRUE(ReadDebugInfo(good + "\x07", 2).Empty());
}

// The same records written both ways.
class BothWriters {
 public:
  // Sends one name list to the matching method of both writers, chosen by record kind; any kind
  // other than the first three falls to LocalNames. Returns itself so that calls chain.
  BothWriters& Names(std::uint8_t kind, std::uint32_t proc, const std::vector<std::string>& names) {
    switch (kind) {
      case container::kDebugProcNames: text.ProcNames(names); records.ProcNames(names); break;
      case container::kDebugVarNames: text.VarNames(names); records.VarNames(names); break;
      case container::kDebugParamNames: text.ParamNames(proc, names); records.ParamNames(proc, names); break;
      default: text.LocalNames(proc, names); records.LocalNames(proc, names); break;
    }
    return *this;
  }
  BothWriters& Line(std::string_view file, std::uint32_t proc, std::uint32_t code, std::uint32_t source,
                    std::uint32_t row, std::uint32_t col) {
    text.Line(file, proc, code, source, row, col);
    records.Line(file, proc, code, source, row, col);
    return *this;
  }
  // The string writer whose Take result the compact records must reproduce byte for byte.
  DebugInfoWriter text;
  DebugRecords records;
};

struct RecordsCase {
  const char* name;
  std::uint32_t procCount;
  std::function<void(BothWriters&)> write;
};

TEST(DebugRecords, GiveTheWritersStringAndReadTheSame) {
  // Largest 32-bit value, used both as a far position and as the last procedure index.
  constexpr std::uint32_t kMax = 0xFFFFFFFF;
  const RecordsCase cases[] = {
      {"nothing", 3, [](BothWriters&) {}},
      {"names only", 3,
       [](BothWriters& w) {
         w.Names(container::kDebugProcNames, 0, {"", "A"}).Names(container::kDebugVarNames, 0, {});
         w.Names(container::kDebugProcNames, 0, {"more", ""});  // a second list adds to the first
         w.Names(container::kDebugParamNames, 2, {"Result"}).Names(container::kDebugLocalNames, 2, {"", "x"});
       }},
      {"a body's lines", 2,
       [](BothWriters& w) {
         w.Names(container::kDebugParamNames, 1, {"N"}).Names(container::kDebugLocalNames, 1, {"T"});
         w.Line("main.Velmora", 1, 0, 120, 7, 3).Line("main.Velmora", 1, 17, 140, 8, 5);
         w.Line("main.Velmora", 1, 17, 141, 8, 6);  // two records at one code position
         w.Names(container::kDebugProcNames, 0, {"", "Fib"});
       }},
      {"positions going back and far", 4,
       [kMax](BothWriters& w) {
         w.Line("f", 3, kMax, kMax, kMax, kMax).Line("f", 3, 0, 0, 0, 0);
         w.Line("f", 3, 0x80000000, 0x7FFFFFFF, 1, 0x80000000).Line("f", 3, 5, 0x80000001, kMax - 1, 1);
       }},
      {"files changing", 3,
       [](BothWriters& w) {
         w.Line("", 0, 1, 2, 3, 4).Line("a.inc", 0, 5, 6, 7, 8).Line("b Ã©.inc", 0, 9, 10, 11, 12);
         w.Line("a.inc", 0, 13, 14, 15, 16).Line("", 0, 17, 18, 19, 20).Line("b Ã©.inc", 2, 1, 1, 1, 1);
       }},
      {"procedures interleaved", 3,
       [](BothWriters& w) {
         w.Line("m", 2, 4, 40, 4, 1).Line("m", 1, 2, 20, 2, 1).Line("m", 2, 9, 90, 9, 1);
         w.Line("m", 0, 3, 30, 3, 1).Line("u", 0, 4, 3, 1, 1);
       }},
      {"a procedure past the table stops the reading", 2,
       [](BothWriters& w) {
         w.Line("m", 1, 4, 40, 4, 1).Line("m", 2, 0, 0, 1, 1).Line("m", 1, 8, 80, 8, 1);
         w.Names(container::kDebugProcNames, 0, {"", "A"});
       }},
      {"the last index stops the reading first", 2,
       [kMax](BothWriters& w) {
         w.Line("m", kMax, 0, 0, 1, 1).Line("m", 1, 4, 40, 4, 1);
         w.Names(container::kDebugLocalNames, kMax, {"x"});
       }},
  };
  // Each case feeds identical calls to a fresh pair of writers. The compact records must yield the
  // same text and the same emptiness, and reading them must give a DebugInfo equal to reading that
  // text with the case's procedure count.
  for (const RecordsCase& c : cases) {
    BothWriters w;
    c.write(w);
    const std::string text = w.text.Take();
    EXPECT_EQ(w.records.Text(), text) << c.name;
    EXPECT_EQ(w.records.Empty(), text.empty()) << c.name;
    EXPECT_TRUE(ReadDebugInfo(w.records, c.procCount) == ReadDebugInfo(text, c.procCount)) << c.name;
  }
}

TEST(DebugRecords, ALineRecordIsAFewBytes) {
  DebugRecords records;
  const std::string file = "a long file name of a script.Velmora";
  records.Line(file, 1, 0, 0, 1, 1);
  const std::size_t first = records.Size();
  records.Line(file, 1, 12, 30, 2, 3);
  // The second record shares the file and moves each field by a small step, so it may cost at most
  // six bytes; storing the 36-character name again would exceed that.
  EXPECT_LE(records.Size() - first, 6u);
}

}  // namespace
}  // namespace velmora::engine
