// The class layer's classes beyond string lists: descriptions and published properties,
// live objects, components, bits, collections, streams, the parser.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/temp_dir.h"
#include "toolkit/core/bits.h"
#include "toolkit/core/collection.h"
#include "toolkit/core/component.h"
#include "toolkit/core/exceptions.h"
#include "toolkit/core/parser.h"
#include "toolkit/core/streams.h"
#include "toolkit/core/stringlist.h"

namespace velmora::toolkit {
namespace {

// ---------------------------------------------------------------------------------------
// Descriptions

TEST(ClassInfo, PublishedPropertiesAreFoundByNameThroughTheAncestry) {
  TComponent component;
  // Property names are matched without regard to case, as the "name", "SORTED" and "CHILD" lookups
  // show.
  const TPropInfo* name = component.ClassInfo().FindProperty("name");
  const TPropInfo* state = TComponent::StaticClassInfo().FindProperty("ComponentState");
  ASSERT_NE(name, nullptr);
  ASSERT_NE(state, nullptr);
  // TStringList is not a component, so the Name property is not found on its class.
  EXPECT_EQ(TStringList::StaticClassInfo().FindProperty("Name"), nullptr);
  EXPECT_EQ(name->Kind, TTypeKind::tkLString);
  name->Set(component, std::string("Main"));
  EXPECT_EQ(component.Name(), "Main");
  EXPECT_EQ(std::get<std::string>(name->Get(component)), "Main");
  EXPECT_EQ(state->Kind, TTypeKind::tkSet);
  // A property without a setter is read-only.
  EXPECT_EQ(state->Set, nullptr);  // read-only

  TStringList list;
  const TPropInfo* sorted = list.ClassInfo().FindProperty("SORTED");
  const TPropInfo* duplicates = list.ClassInfo().FindProperty("Duplicates");
  EXPECT_EQ(sorted->Kind, TTypeKind::tkBool);
  EXPECT_EQ(duplicates->Kind, TTypeKind::tkEnumeration);
  // Booleans and enumerations are set through 64-bit integers. Ordinal 2 of TDuplicates is
  // dupError, as the check below expects.
  sorted->Set(list, std::int64_t{1});
  duplicates->Set(list, std::int64_t{2});
  EXPECT_TRUE(list.Sorted());
  EXPECT_EQ(list.Duplicates(), TDuplicates::dupError);
  // An object of another class is refused rather than misread.
  EXPECT_THROW(name->Get(list), EInvalidCast);
}

TEST(ClassInfo, ClassesAreMadeThroughTheirOwnConstructors) {
  std::unique_ptr<TObject> list(TStringList::StaticClassInfo().Create());
  EXPECT_EQ(list->ClassName(), "TStringList");
  TComponent owner;
  // The typed Create passes the owner to the constructor, and the owner then lists the new
  // component.
  TObject* owned = TComponent::StaticClassInfo().Create<TComponent*>(&owner);
  EXPECT_EQ(owner.ComponentCount(), 1);
  EXPECT_EQ(owner.Components(0), owned);
  EXPECT_THROW(TStrings::StaticClassInfo().Create(), EClassNotConstructible);  // abstract
  // TStringList has no constructor taking an owner, so creating it that way is refused like an
  // abstract class.
  EXPECT_THROW(TStringList::StaticClassInfo().Create<TComponent*>(&owner), EClassNotConstructible);
  EXPECT_TRUE(TStringList::StaticClassInfo().InheritsFrom(TPersistent::StaticClassInfo()));
  EXPECT_TRUE(TStrings::StaticClassInfo().IsInstance(*list));
  EXPECT_FALSE(TComponent::StaticClassInfo().IsInstance(*list));
}

TEST(LiveObjects, AnObjectIsKnownExactlyWhileItLives) {
  auto* list = new TStringList;
  const void* reference = static_cast<TObject*>(list);
  // The serial tells objects apart even when a later object reuses the same address. The last
  // check relies on this.
  const std::uint64_t serial = list->Serial();
  EXPECT_TRUE(TObject::IsLiveObject(reference));
  delete list;
  EXPECT_FALSE(TObject::IsLiveObject(reference));
  EXPECT_FALSE(TObject::IsLiveObject(nullptr));
  TStringList next;
  EXPECT_NE(next.Serial(), serial);
}

// ---------------------------------------------------------------------------------------
// Components

TEST(Component, OwnersFreeWhatTheyOwnAndTellWhoAsked) {
  auto* owner = new TComponent;
  auto* child = new TComponent(owner);
  child->SetName("Child");
  auto* grandchild = new TComponent(child);
  const void* grandchild_ref = static_cast<TObject*>(grandchild);
  struct Watcher : TComponent {
    int removed = 0;
    void Notification(TComponent* component, TOperation operation) override {
      TComponent::Notification(component, operation);
      if (operation == TOperation::opRemove && component != nullptr) ++removed;
    }
  } watcher;
  // Watcher registered here gets exactly one opRemove with a non-null component when the owner
  // frees the child. That is the count checked at the end.
  child->FreeNotification(&watcher);
  EXPECT_TRUE(child->FreedByOwner());
  EXPECT_EQ(owner->FindComponent("CHILD"), child);
  // Deleting the owner frees the child, and through the child the grandchild.
  delete owner;
  EXPECT_FALSE(TObject::IsLiveObject(grandchild_ref));
  EXPECT_EQ(watcher.removed, 1);
}

TEST(Component, NamesAreIdentifiersUniqueAmongTheOwnersComponents) {
  TComponent owner;
  auto* a = new TComponent(&owner);
  auto* b = new TComponent(&owner);
  a->SetName("Button1");
  struct Case {
    const char* name;
    bool accepted;
  };
  // The empty name is allowed. "button1" is refused because it clashes with "Button1" regardless
  // of case. "9lives" and "two words" are not identifiers. b ends the loop named "_x9".
  const Case cases[] = {{"Button2", true}, {"", true}, {"_x9", true}, {"button1", false},
                        {"9lives", false}, {"two words", false}};
  for (const Case& c : cases) {
    if (c.accepted) {
      EXPECT_NO_THROW(b->SetName(c.name)) << c.name;
    } else {
      EXPECT_THROW(b->SetName(c.name), EComponentError) << c.name;
    }
  }
  b->SetComponentIndex(0);
  EXPECT_EQ(owner.Components(0), b);
  // With only two components, index 2 is out of range.
  EXPECT_THROW(owner.Components(2), EListError);
  // Once detached, b has no owner to free it, so the test deletes it by hand.
  b->SetOwner(nullptr);
  EXPECT_EQ(owner.ComponentCount(), 1);
  EXPECT_FALSE(b->FreedByOwner());
  delete b;
}

// ---------------------------------------------------------------------------------------
// Bits

TEST(Bits, GrowWhenSetAndRefuseReadsPastTheEnd) {
  TBits bits;
  EXPECT_EQ(bits.OpenBit(), 0);
  // Setting a bit past the end grows the set, so 70 calls give Size 70.
  for (int i = 0; i < 70; ++i) bits.SetBits(i, true);
  EXPECT_EQ(bits.Size(), 70);
  // OpenBit is the index of the first clear bit: 70 when bits 0 to 69 are set, and 64 after bit 64
  // is cleared.
  EXPECT_EQ(bits.OpenBit(), 70);
  bits.SetBits(64, false);
  EXPECT_EQ(bits.OpenBit(), 64);
  bits.SetSize(3);
  // Shrinking to 3 drops bits 3 and up, and regrowing fills with clear bits.
  bits.SetSize(100);
  EXPECT_FALSE(bits.Bits(5));  // shrinking forgot the old bits
  // Valid indices run from 0 to Size-1, so 100 with Size 100 is refused.
  EXPECT_THROW(bits.Bits(100), EBitsError);
  EXPECT_THROW(bits.Bits(-1), EBitsError);
  EXPECT_THROW(bits.SetBits(-1, true), EBitsError);
}

// ---------------------------------------------------------------------------------------
// Collections

TEST(Collection, ItemsKeepTheirNumbersAndLeaveWhenFreed) {
  TCollection collection;
  TCollectionItem* a = collection.Add();
  TCollectionItem* b = collection.Add();
  // IDs follow creation order (a 0, b 1, c 2), while Insert(1) places c at index 1.
  TCollectionItem* c = collection.Insert(1);
  EXPECT_EQ(c->Index(), 1);
  EXPECT_EQ(c->ID(), 2);
  EXPECT_EQ(collection.FindItemID(1), b);
  // Freeing an item removes it from its collection, and later items shift down: c goes from index
  // 1 to 0.
  delete a;
  EXPECT_EQ(collection.Count(), 2);
  EXPECT_EQ(c->Index(), 0);
  TOwnedCollection other;
  b->SetCollection(&other);
  // Moving b to another collection gives it a fresh ID there.
  EXPECT_EQ(b->ID(), 0);
  EXPECT_EQ(collection.Count(), 1);
  EXPECT_THROW(collection.Items(1), EListError);
  // A collection's item class must be a collection item class.
  EXPECT_THROW(TCollection(TStringList::StaticClassInfo()), EInvalidCast);
}

TEST(Collection, AssignCopiesEveryItem) {
  TCollection from;
  from.Add()->SetDisplayName("one");
  from.Add()->SetDisplayName("two");
  TCollection to;
  to.Add();
  // Assign drops the target's existing item and copies both source items into items owned by the
  // target.
  to.Assign(&from);
  ASSERT_EQ(to.Count(), 2);
  EXPECT_EQ(to.Items(1)->DisplayName(), "two");
  EXPECT_EQ(to.Items(0)->Collection(), &to);
}

// ---------------------------------------------------------------------------------------
// Streams

TEST(Streams, FileStreamsWriteReadAndNameTheFileWhenTheyCannotOpenIt) {
  velmora::testing::TempDir dir;
  const std::string name = dir.File("data.bin");
  {
    TFileStream file(name, fmCreate);
    file.WriteBuffer("hello world", 11);
    EXPECT_EQ(file.Size(), 11);
  }
  TFileStream file(name, fmOpenRead | fmShareDenyNone);
  file.SetPosition(6);
  // Reading from position 6 of "hello world" returns the 5 bytes left. A later read at the end
  // returns nothing.
  EXPECT_EQ(file.ReadText(100), "world");
  EXPECT_EQ(file.ReadText(100), "");
  char buffer[4];
  file.SetPosition(9);
  // From position 9 only 2 of the 4 requested bytes exist, so ReadBuffer throws rather than
  // returning a short read.
  EXPECT_THROW(file.ReadBuffer(buffer, 4), EReadError);
  EXPECT_THROW(file.Seek(-1, soFromBeginning), EStreamError);
  try {
    TFileStream missing(dir.File("missing.bin"), fmOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to open file \"" + dir.File("missing.bin") + "\": No such file or directory");
  }
  EXPECT_THROW(TFileStream(dir.File("no/such/folder.bin"), fmCreate), EFCreateError);
}

TEST(Streams, MemoryAndTextStreamsGrowSeekAndCopy) {
  TMemoryStream memory;
  // Writing after seeking past the end fills the gap with zero bytes.
  memory.Seek(3, soFromBeginning);
  memory.WriteText("ab", 2);
  EXPECT_EQ(memory.Memory(), std::string("\0\0\0ab", 5));
  TStringStream text("0123456789");
  // Seeking 4 from the end of 10 bytes lands on position 6, so the next 2 bytes copied are "67".
  text.Seek(-4, soFromEnd);
  EXPECT_EQ(memory.CopyFrom(&text, 2), 2);
  EXPECT_EQ(memory.Memory(), std::string("\0\0\0ab67", 7));
  // A count of 0 copies the source from its start, whatever its position, and returns the number
  // of bytes copied.
  EXPECT_EQ(memory.CopyFrom(&text, 0), 10);  // the whole source
  memory.SetSize(4);
  // Position was 17 after the copies. Shrinking to 4 bytes pulls it back to the new end.
  EXPECT_EQ(memory.Position(), 4);
  text.Seek(0, soFromBeginning);
  text.WriteText("xy", 5);  // never more than the text holds
  EXPECT_EQ(text.DataString(), "xy23456789");
  TMemoryStream loaded;
  // Loads the whole text from its start even though its position is 2, then rewinds the loaded
  // stream.
  loaded.LoadFromStream(&text);
  EXPECT_EQ(loaded.Position(), 0);
  EXPECT_EQ(loaded.Size(), 10);
}

TEST(Streams, ResourcesAreFoundByNameOrNumberAndAreReadOnly) {
  RegisterResource("RCDATA", "Greeting", "hi");
  RegisterResource("RCDATA", "#7", "seven");
  // Names and types match regardless of case.
  TResourceStream named(0, "GREETING", "rcdata");
  EXPECT_EQ(named.ReadRest(), "hi");
  // A resource registered as "#7" is also found by the number 7.
  TResourceStream numbered(0, 7, "RCDATA");
  EXPECT_EQ(numbered.ReadRest(), "seven");
  EXPECT_THROW(numbered.WriteBuffer("x", 1), EStreamError);
  try {
    TResourceStream missing(0, "Nope", "RCDATA");
    FAIL();
  } catch (const EResNotFound& e) {
    EXPECT_STREQ(e.what(), "Resource Nope not found");
  }
}

TEST(Streams, StringListsLoadFromAndSaveToStreams) {
  TStringStream stream("skip|a\r\nb\nc");
  // Position 5 skips "skip|", so loading begins at the stream's position.
  stream.SetPosition(5);
  TStringList lines;
  // Both CRLF and LF end a line, and a last line without an ending still counts.
  lines.LoadFromStream(stream);
  EXPECT_EQ(lines.CommaText(), "a,b,c");
  TMemoryStream out;
  lines.SaveToStream(out);
  // Saving ends every line with LF, including the last.
  EXPECT_EQ(out.Memory(), "a\nb\nc\n");
}

// ---------------------------------------------------------------------------------------
// Parser

TEST(Parser, SplitsATextIntoTokens) {
  // The string joins 'it''s', #10 and 'x' into one token. A doubled quote is one quote, and #10 is
  // the character with code 10.
  TParser parser("obj.Name = 'it''s'#10'x' $FF -3 2.5e1 { }");
  struct Token {
    char kind;
    const char* text;
  };
  const Token expected[] = {{toSymbol, "obj"}, {'.', "."},        {toSymbol, "Name"}, {'=', "="},
                            {toString, "it's\nx"}, {toInteger, "$FF"}, {toInteger, "-3"}, {toFloat, "2.5e1"},
                            {'{', "{"},          {'}', "}"},        {toEOF, ""}};
  for (const Token& token : expected) {
    EXPECT_EQ(parser.Token(), token.kind) << token.text;
    EXPECT_EQ(parser.TokenString(), token.text);
    if (token.kind == toInteger) {
      // $FF is hexadecimal 255. The minus sign is part of the integer token -3.
      EXPECT_EQ(parser.TokenInt(), std::string(token.text) == "$FF" ? 255 : -3);
    }
    if (token.kind == toFloat) {
      EXPECT_EQ(parser.TokenFloat(), 25);
    }
    parser.NextToken();
  }
}

TEST(Parser, ErrorsNameTheLine) {
  TParser parser("a\nb\n'open");
  parser.NextToken();
  EXPECT_EQ(parser.SourceLine(), 2);
  try {
    parser.CheckToken(toInteger);
    FAIL();
  } catch (const EParserError& e) {
    EXPECT_STREQ(e.what(), "Integer expected on line 2");
  }
  EXPECT_THROW(parser.NextToken(), EParserError);  // the string never ends
  TParser hex("{ 0A ff }");
  TMemoryStream bytes;
  // Reads pairs of hex digits up to the closing brace and leaves that brace as the current token.
  hex.HexToBinary(&bytes);
  EXPECT_EQ(bytes.Memory(), "\x0a\xff");
  EXPECT_EQ(hex.Token(), '}');
  TParser half("{ 0A f }");
  // "f" is a lone hex digit without a partner, so the bytes cannot be formed.
  EXPECT_THROW(half.HexToBinary(&bytes), EParserError);
}

}  // namespace
}  // namespace velmora::toolkit
