/*
 * Builds the script declarations for the base classes and the classes unit as import tables, and
 * hands them to the plugin's compile and execution hooks. BaseClassesTable registers TObject,
 * TPersistent and TComponent. ClassesTable(streams) adds string lists, bits, the parser and
 * collections; when streams is true it also adds the stream classes and the TStrings members that
 * take a stream or file name. The helpers in the anonymous namespace adapt members whose script
 * signature differs from the C++ one: a nil list or stream raises a script error, and a short read
 * or write throws. At compile time the base table is declared on the compiler and the classes
 * table goes through DeclareWantedTable; at execution the base table is bound, the importer is
 * kept in importer_, and the classes table is bound directly only when Wanted is false.
 */
#include "engine/imports/classes_import.h"

#include <algorithm>

#include "engine/component/script_component.h"
#include "toolkit/core/bits.h"
#include "toolkit/core/collection.h"
#include "toolkit/core/component.h"
#include "toolkit/core/parser.h"
#include "toolkit/core/streams.h"
#include "toolkit/core/stringlist.h"

namespace velmora::engine::imports {

namespace {

using namespace toolkit;

// ---- Members that need a word of adaptation between the script's form and the class's.

void Free(TObject* self) { delete self; }

// The native AddStrings takes a reference, so a nil Strings argument from the script becomes
// erNullPointerException instead of a dereference.
void AddStrings(TStrings* self, TStrings* source) {
  if (source == nullptr) ThrowCode(erNullPointerException);
  self->AddStrings(*source);
}

// Unlike the other wrappers, a nil argument is not an error here: comparing with nil yields False
// without calling the native Equals.
bool Equals(TStrings* self, TStrings* other) { return other != nullptr && self->Equals(*other); }

// Same nil guard as AddStrings, because LoadFromStream needs a stream reference.
void LoadStringsFromStream(TStrings* self, TStream* stream) {
  if (stream == nullptr) ThrowCode(erNullPointerException);
  self->LoadFromStream(*stream);
}

// Mirrors LoadStringsFromStream: a nil stream raises erNullPointerException before SaveToStream is
// reached.
void SaveStringsToStream(TStrings* self, TStream* stream) {
  if (stream == nullptr) ThrowCode(erNullPointerException);
  self->SaveToStream(*stream);
}

// The script's var String receives whatever ReadText returned, and the result is that string's
// length rather than count. A short read therefore shows as a smaller result; for example, asking
// for 10 and getting 4 characters returns 4.
std::int32_t StreamRead(TStream* self, std::string& buffer, std::int32_t count) {
  buffer = self->ReadText(count);
  return static_cast<std::int32_t>(buffer.size());
}

// Count goes to WriteText unchanged, and the script gets back the count WriteText reports,
// narrowed to a 32-bit Longint.
std::int32_t StreamWrite(TStream* self, std::string_view buffer, std::int32_t count) {
  return static_cast<std::int32_t>(self->WriteText(buffer, count));
}

// Origin arrives as a script Word and is meant to be one of the soFromBeginning, soFromCurrent or
// soFromEnd constants declared in ClassesTable. The new position is narrowed to Longint.
std::int32_t StreamSeek(TStream* self, std::int32_t offset, std::uint16_t origin) {
  return static_cast<std::int32_t>(self->Seek(offset, origin));
}

// Unlike Read, this demands exactly count characters, with a negative count treated as 0. For
// example, count 8 with only 5 read throws EReadError, and count -3 succeeds only on an empty
// read. The script's buffer is assigned only after the check passes, so on failure it keeps its
// old value.
void StreamReadBuffer(TStream* self, std::string& buffer, std::int32_t count) {
  std::string read = self->ReadText(count);
  if (static_cast<std::int32_t>(read.size()) != std::max(count, 0)) throw EReadError("Stream read error");
  buffer = std::move(read);
}

// The length check runs first and short-circuits, so WriteText is never called when count exceeds
// the string. For example, "abc" with count 5 throws without writing. Otherwise the write must
// report exactly max(count, 0) characters.
void StreamWriteBuffer(TStream* self, std::string_view buffer, std::int32_t count) {
  if (count > static_cast<std::int32_t>(buffer.size()) || self->WriteText(buffer, count) != std::max(count, 0)) {
    throw EWriteError("Stream write error");
  }
}

}  // namespace

// A new table is built on each call. Types come before the members that use them, and each class
// is registered after the ancestor it names: TObject, then TPersistent, then TComponent.
ImportTable BaseClassesTable() {
  ImportTable table;
  table.Type("TComponentStateE",
             "(csLoading, csReading, csWriting, csDestroying, csDesigning, csAncestor, csUpdating, csFixups, "
             "csFreeNotification, csInline, csDesignInstance)");
  // The set type is built over the enum registered just above, so that enum has to be declared
  // first.
  table.Type("TComponentState", "set of TComponentStateE");
  table.Type("TRect", "record Left, Top, Right, Bottom: Integer; end;");

  // Create binds a constructor with no arguments; Free goes through the helper, which deletes the
  // native object.
  table.Class<TObject>("TObject", "")
      .Method("constructor Create;", ConstructorCode<>())
      .Method("procedure Free;", HelperCode(&Free));
  table.Class<TPersistent>("TPersistent", "TObject")
      .Method("procedure Assign(Source: TPersistent);", MethodCode<&TPersistent::Assign>());
  // The constructor takes the owner as a TComponent pointer, matching the Create(AOwner)
  // declaration.
  table.Class<TComponent>("TComponent", "TPersistent")
      .Method("function FindComponent(AName: String): TComponent;", MethodCode<&TComponent::FindComponent>())
      .Method("constructor Create(AOwner: TComponent);", ConstructorCode<TComponent*>())
      .Method("procedure DestroyComponents;", MethodCode<&TComponent::DestroyComponents>())
      .Method("procedure Destroying;", MethodCode<&TComponent::Destroying>())
      .Method("procedure FreeNotification(AComponent: TComponent);", MethodCode<&TComponent::FreeNotification>())
      .Method("procedure InsertComponent(AComponent: TComponent);", MethodCode<&TComponent::InsertComponent>())
      .Method("procedure RemoveComponent(AComponent: TComponent);", MethodCode<&TComponent::RemoveComponent>())
      .Property("Owner", "TComponent", ReadWrite, MethodCode<&TComponent::Owner>(), MethodCode<&TComponent::SetOwner>())
      .Property("Components", "TComponent Integer", ReadOnly, MethodCode<&TComponent::Components>())
      .Property("ComponentCount", "Integer", ReadOnly, MethodCode<&TComponent::ComponentCount>())
      .Property("ComponentIndex", "Integer", ReadWrite, MethodCode<&TComponent::ComponentIndex>(),
                MethodCode<&TComponent::SetComponentIndex>())
      .Property("ComponentState", "TComponentState", ReadOnly)
      .Property("DesignInfo", "Longint", ReadWrite, MethodCode<&TComponent::DesignInfo>(),
                MethodCode<&TComponent::SetDesignInfo>())
      .Property("Name", "String")
      .Property("Tag", "Longint");
  return table;
}

// The streams flag gates the stream classes and the TStrings stream and file members. The rest is
// always registered, in the same order.
ImportTable ClassesTable(bool streams) {
  ImportTable table;
  table.Type("TAlignment", "(taLeftJustify, taRightJustify, taCenter)");
  table.Type("THelpEvent", "function (Command: Word; Data: Longint; var CallHelp: Boolean): Boolean");
  table.Type("TGetStrProc", "procedure(const S: string)");
  table.Type("TDuplicates", "(dupIgnore, dupAccept, dupError)");
  table.Type("TOperation", "(opInsert, opRemove)");
  table.Type("THANDLE", "Longint");
  table.Type("TNotifyEvent", "procedure (Sender: TObject)");

  // The seek origins and file-mode values come straight from the toolkit's constants, so script
  // and native code share the same numbers.
  table.Constant("soFromBeginning", "Longint", soFromBeginning);
  table.Constant("soFromCurrent", "Longint", soFromCurrent);
  table.Constant("soFromEnd", "Longint", soFromEnd);
  // Each token constant is a single char exposed to the script as a one-character string view over
  // the toolkit's char. NextToken and Token return Char, so scripts can compare against these.
  table.Constant("toEOF", "Char", std::string_view(&toEOF, 1));
  table.Constant("toSymbol", "Char", std::string_view(&toSymbol, 1));
  table.Constant("toString", "Char", std::string_view(&toString, 1));
  table.Constant("toInteger", "Char", std::string_view(&toInteger, 1));
  table.Constant("toFloat", "Char", std::string_view(&toFloat, 1));
  table.Constant("fmCreate", "Longint", fmCreate);
  table.Constant("fmOpenRead", "Longint", fmOpenRead);
  table.Constant("fmOpenWrite", "Longint", fmOpenWrite);
  table.Constant("fmOpenReadWrite", "Longint", fmOpenReadWrite);
  table.Constant("fmShareCompat", "Longint", fmShareCompat);
  table.Constant("fmShareExclusive", "Longint", fmShareExclusive);
  table.Constant("fmShareDenyWrite", "Longint", fmShareDenyWrite);
  table.Constant("fmShareDenyRead", "Longint", fmShareDenyRead);
  table.Constant("fmShareDenyNone", "Longint", fmShareDenyNone);
  // 86400 is 24 × 60 × 60 seconds, and MSecPerDay is that times 1000, giving 86400000.
  table.Constant("SecsPerDay", "Longint", 86400);
  table.Constant("MSecPerDay", "Longint", 86400000);
  table.Constant("DateDelta", "Longint", 693594);

  if (streams) {
    // Read, Write, Seek, ReadBuffer and WriteBuffer go through the helpers above because the
    // script passes its buffer as a String. CopyFrom and the two properties bind the native
    // members directly.
    table.Class<TStream>("TStream", "TOBJECT")
        .Abstract()
        .Method("function Read(var Buffer: String; Count: Longint): Longint;", HelperCode(&StreamRead))
        .Method("function Write(const Buffer: String; Count: Longint): Longint;", HelperCode(&StreamWrite))
        .Method("function Seek(Offset: Longint; Origin: Word): Longint;", HelperCode(&StreamSeek))
        .Method("procedure ReadBuffer(var Buffer: String; Count: Longint);", HelperCode(&StreamReadBuffer))
        .Method("procedure WriteBuffer(const Buffer: String; Count: Longint);", HelperCode(&StreamWriteBuffer))
        .Method("function CopyFrom(Source: TStream; Count: Longint): Longint;", MethodCode<&TStream::CopyFrom>())
        .Property("Position", "Longint", ReadWrite, MethodCode<&TStream::Position>(),
                  MethodCode<&TStream::SetPosition>())
        .Property("Size", "Longint", ReadWrite, MethodCode<&TStream::Size>(), MethodCode<&TStream::SetSize>());
  }

  // The reference is kept so members can be added in several runs, with the stream-only ones
  // slotted in under the flag while the declaration order stays the same.
  ClassImport& strings = table.Class<TStrings>("TStrings", "TPersistent").Abstract();
  strings.Method("function Add(S: String): Integer;", MethodCode<&TStrings::Add>())
      .Method("procedure Append(S: String);", MethodCode<&TStrings::Append>())
      .Method("procedure AddStrings(Strings: TStrings);", HelperCode(&AddStrings))
      .Method("procedure Clear;", MethodCode<&TStrings::Clear>())
      .Method("procedure Delete(Index: Integer);", MethodCode<&TStrings::Delete>())
      .Method("function IndexOf(const S: String): Integer;", MethodCode<&TStrings::IndexOf>())
      .Method("procedure Insert(Index: Integer; S: String);", MethodCode<&TStrings::Insert>());
  // File loading and saving is declared only alongside the streams, under the same flag.
  if (streams) {
    strings.Method("procedure LoadFromFile(FileName: String);", MethodCode<&TStrings::LoadFromFile>())
        .Method("procedure SaveToFile(FileName: String);", MethodCode<&TStrings::SaveToFile>());
  }
  strings.Method("procedure BeginUpdate;", MethodCode<&TStrings::BeginUpdate>())
      .Method("procedure EndUpdate;", MethodCode<&TStrings::EndUpdate>())
      .Method("function Equals(Strings: TStrings): Boolean;", HelperCode(&Equals))
      .Method("procedure Exchange(Index1, Index2: Integer);", MethodCode<&TStrings::Exchange>())
      .Method("function IndexOfName(Name: String): Integer;", MethodCode<&TStrings::IndexOfName>());
  // Both stream members use the nil-checking helpers rather than the native reference-taking
  // methods.
  if (streams) strings.Method("procedure LoadFromStream(Stream: TStream);", HelperCode(&LoadStringsFromStream));
  strings.Method("procedure Move(CurIndex, NewIndex: Integer);", MethodCode<&TStrings::Move>());
  if (streams) strings.Method("procedure SaveToStream(Stream: TStream);", HelperCode(&SaveStringsToStream));
  strings.Method("procedure SetText(Text: String);", MethodCode<&TStrings::SetText>())
      .Method("function AddObject(S: String; AObject: TObject): Integer;", MethodCode<&TStrings::AddObject>())
      .Method("function GetText: String;", MethodCode<&TStrings::GetText>())
      .Method("function IndexOfObject(AObject: TObject): Integer;", MethodCode<&TStrings::IndexOfObject>())
      .Method("procedure InsertObject(Index: Integer; S: String; AObject: TObject);",
              MethodCode<&TStrings::InsertObject>())
      .Property("Count", "Integer", ReadOnly, MethodCode<&TStrings::Count>())
      .Property("Text", "String", ReadWrite, MethodCode<&TStrings::Text>(), MethodCode<&TStrings::SetText>())
      .Property("CommaText", "String", ReadWrite, MethodCode<&TStrings::CommaText>(),
                MethodCode<&TStrings::SetCommaText>())
      .Property("Strings", "String Integer", ReadWrite, MethodCode<&TStrings::Strings>(),
                MethodCode<&TStrings::SetStrings>())
      .Default("Strings")
      .Property("Objects", "TObject Integer", ReadWrite, MethodCode<&TStrings::Objects>(),
                MethodCode<&TStrings::SetObjects>())
      .Property("Names", "String Integer", ReadOnly, MethodCode<&TStrings::Names>())
      .Property("Values", "String String", ReadWrite, MethodCode<&TStrings::Values>(),
                MethodCode<&TStrings::SetValues>())
      .Property("ValueFromIndex", "String Integer", ReadWrite, MethodCode<&TStrings::ValueFromIndex>(),
                MethodCode<&TStrings::SetValueFromIndex>());

  // Duplicates and Sorted are given only a name and a type. The two events are typed with
  // TNotifyEvent, declared at the top of this table, and use event read/write code rather than
  // MethodCode.
  table.Class<TStringList>("TStringList", "TStrings")
      .Method("function Find(S: String; var Index: Integer): Boolean;", MethodCode<&TStringList::Find>())
      .Method("procedure Sort;", MethodCode<&TStringList::Sort>())
      .Property("Duplicates", "TDuplicates")
      .Property("Sorted", "Boolean")
      .Event("OnChange", "TNotifyEvent", EventReadCode<&TStringList::OnChange>(),
             EventWriteCode<&TStringList::SetOnChange>())
      .Event("OnChanging", "TNotifyEvent", EventReadCode<&TStringList::OnChanging>(),
             EventWriteCode<&TStringList::SetOnChanging>());

  // Bits is indexed by Integer and yields Boolean. OpenBit is bound directly to the native member.
  table.Class<TBits>("TBits", "TObject")
      .Method("function OpenBit: Integer;", MethodCode<&TBits::OpenBit>())
      .Property("Bits", "Boolean Integer", ReadWrite, MethodCode<&TBits::Bits>(), MethodCode<&TBits::SetBits>())
      .Property("Size", "Integer", ReadWrite, MethodCode<&TBits::Size>(), MethodCode<&TBits::SetSize>());

  if (streams) {
    // The handle is passed to the native constructor as a plain int.
    table.Class<THandleStream>("THandleStream", "TSTREAM")
        .Method("constructor Create(AHandle: Integer);", ConstructorCode<int>())
        .Property("Handle", "Integer", ReadOnly, MethodCode<&THandleStream::Handle>());
    // Mode is a Word, meant to be built from the fmXxx constants declared above.
    table.Class<TFileStream>("TFileStream", "THandleStream")
        .Method("constructor Create(FileName: String; Mode: Word);", ConstructorCode<std::string, std::uint16_t>());
    // The string stream is constructed from a copy of the script string, passed as std::string.
    table.Class<TStringStream>("TSTRINGSTREAM", "TSTREAM")
        .Method("constructor CREATE(AString: String);", ConstructorCode<std::string>());
    // Declared abstract, like TStream, and only saving is exposed here; loading is added on
    // TMemoryStream below.
    table.Class<TCustomMemoryStream>("TCustomMemoryStream", "TSTREAM")
        .Abstract()
        .Method("procedure SaveToStream(Stream: TStream);", MethodCode<&TCustomMemoryStream::SaveToStream>())
        .Method("procedure SaveToFile(FileName: String);", MethodCode<&TCustomMemoryStream::SaveToFile>());
    table.Class<TMemoryStream>("TMemoryStream", "TCUSTOMMEMORYSTREAM")
        .Method("procedure Clear;", MethodCode<&TMemoryStream::Clear>())
        .Method("procedure LoadFromStream(Stream: TStream);", MethodCode<&TMemoryStream::LoadFromStream>())
        .Method("procedure LoadFromFile(FileName: String);", MethodCode<&TMemoryStream::LoadFromFile>())
        .Method("procedure SetSize(NewSize: Longint);", MethodCode<&TMemoryStream::SetSize>());
    // THandle is declared above as Longint and reaches both constructors as an int. The two
    // overloads differ only in resource name versus numeric ID.
    table.Class<TResourceStream>("TResourceStream", "TCUSTOMMEMORYSTREAM")
        .Method("constructor Create(Instance: THandle; ResName: String; ResType: String);",
                ConstructorCode<int, std::string, std::string>())
        .Method("constructor CreateFromID(Instance: THandle; ResID: Integer; ResType: String);",
                ConstructorCode<int, int, std::string>());
  }

  // The token methods return Char, which scripts compare with the toEOF, toSymbol, toString,
  // toInteger and toFloat constants declared earlier.
  table.Class<TParser>("TParser", "TOBJECT")
      .Method("constructor Create(Stream: TStream);", ConstructorCode<TStream*>())
      .Method("procedure CheckToken(T: Char);", MethodCode<&TParser::CheckToken>())
      .Method("procedure CheckTokenSymbol(S: String);", MethodCode<&TParser::CheckTokenSymbol>())
      .Method("procedure Error(Ident: String);", MethodCode<&TParser::Error>())
      .Method("procedure ErrorStr(Message: String);", MethodCode<&TParser::ErrorStr>())
      .Method("procedure HexToBinary(Stream: TStream);", MethodCode<&TParser::HexToBinary>())
      .Method("function NextToken: Char;", MethodCode<&TParser::NextToken>())
      .Method("function SourcePos: Longint;", MethodCode<&TParser::SourcePos>())
      .Method("function TokenComponentIdent: String;", MethodCode<&TParser::TokenComponentIdent>())
      .Method("function TokenFloat: Extended;", MethodCode<&TParser::TokenFloat>())
      .Method("function TokenInt: Longint;", MethodCode<&TParser::TokenInt>())
      .Method("function TokenString: String;", MethodCode<&TParser::TokenString>())
      .Method("function TokenSymbolIs(S: String): Boolean;", MethodCode<&TParser::TokenSymbolIs>())
      .Property("SourceLine", "Integer", ReadOnly, MethodCode<&TParser::SourceLine>())
      .Property("Token", "Char", ReadOnly, MethodCode<&TParser::Token>());

  // The item class is declared ahead, so that the collection's members can name it.
  table.Class("TCollectionItem", "TPERSISTENT");
  // Add, Insert and FindItemID return TCollectionItem, which resolves through the forward entry
  // just above.
  table.Class<TCollection>("TCollection", "TPERSISTENT")
      .Method("function Owner: TPersistent;", MethodCode<&TCollection::Owner>())
      .Method("function Add: TCollectionItem;", MethodCode<&TCollection::Add>())
      .Method("procedure BeginUpdate;", MethodCode<&TCollection::BeginUpdate>())
      .Method("procedure Clear;", MethodCode<&TCollection::Clear>())
      .Method("procedure EndUpdate;", MethodCode<&TCollection::EndUpdate>())
      .Method("function FindItemID(ID: Integer): TCollectionItem;", MethodCode<&TCollection::FindItemID>())
      .Method("function Insert(Index: Integer): TCollectionItem;", MethodCode<&TCollection::Insert>())
      .Property("Count", "Integer", ReadOnly, MethodCode<&TCollection::Count>())
      .Property("ItemClass", "TCollectionItemClass", ReadOnly)
      .Property("Items", "TCollectionItem Integer", ReadWrite, MethodCode<&TCollection::Items>(),
                MethodCode<&TCollection::SetItems>());
  // This second registration of TCollectionItem attaches the C++ type and the members. It comes
  // after TCollection, so the constructor and the Collection property can name it.
  table.Class<TCollectionItem>("TCollectionItem", "TPERSISTENT")
      .Method("constructor Create(Collection: TCollection);", ConstructorCode<TCollection*>())
      .Property("Collection", "TCollection", ReadWrite, MethodCode<&TCollectionItem::Collection>(),
                MethodCode<&TCollectionItem::SetCollection>())
      .Property("Id", "Integer", ReadOnly, MethodCode<&TCollectionItem::ID>())
      .Property("Index", "Integer", ReadWrite, MethodCode<&TCollectionItem::Index>(),
                MethodCode<&TCollectionItem::SetIndex>())
      .Property("DisplayName", "String");
  // Registered with its parent only, so its members are all inherited.
  table.Class<TOwnedCollection>("TOwnedCollection", "TCOLLECTION");
  return table;
}

// The base table is always declared. The classes table is built inside the lambda, so it uses
// EnableStreams as it stands whenever DeclareWantedTable calls it, together with the importer held
// in importer_.
void TPSImport_Classes::PluginCompImport1(ScriptComponent& sender) {
  BaseClassesTable().Declare(sender.Compiler());
  if (EnableClasses) DeclareWantedTable(Wanted, sender, [this] { return ClassesTable(EnableStreams); }, importer_);
}

// The importer is stored before anything else from the classes table is bound. When Wanted is set,
// the classes table is not bound here; importer_ is what the compile hook hands to
// DeclareWantedTable.
void TPSImport_Classes::PluginExecImport1(ScriptComponent&, TPSExec& exec, TPSRuntimeClassImporter& importer) {
  BaseClassesTable().Bind(exec, &importer);
  importer_ = &importer;
  if (EnableClasses && !Wanted) ClassesTable(EnableStreams).Bind(exec, &importer);
}

}  // namespace velmora::engine::imports
