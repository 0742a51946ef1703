// Class import, both sides: what the compiler makes of class uses (the generated host
// procedures and their import texts, the messages), the registration rules of class
// descriptions, and the run-time importer with a host class of the test's own.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/component/host_registrar.h"
#include "engine/component/script_component.h"
#include "engine/executor/classimport.h"
#include "engine/imports/classes_import.h"
#include "engine/imports/object_refs.h"
#include "tests/compiler_codegen/harness.h"

namespace velmora::engine {
namespace {

using compiler::TPSCompileTimeClass;
using compiler::TPSPropertyAccess;

// A component with the classes plug-in and WriteLn.
class ClassScript : public testing::ScriptHarness {
 public:
  // The plug-in object is also kept in `classes`, so a test can change its switches after
  // construction; they take effect at the first compile.
  explicit ClassScript(const std::string& text) : ScriptHarness(text) { component.Plugins.Add(classes); }

  // The import texts of the generated class and interface procedures, in procedure order.
  std::vector<std::string> ImportTexts() {
    // Each call compiles again, so ImportTexts and FirstMessage can be called in either order on a
    // fresh script.
    component.Compile();
    std::vector<std::string> texts;
    for (const auto& procedure : component.Compiler().Procedures()) {
      const auto* external = procedure->External();
      // Only imported procedures have an external registration; script-declared procedures return
      // null here and are skipped.
      if (external == nullptr) continue;
      const std::string& text = external->RegProc->ImportText;
      // rfind with position 0 is a starts-with test. The filter drops other imports such as
      // WriteLn and IntToStr, so the counts in the tests cover only class members.
      if (text.rfind("class:", 0) == 0 || text.rfind("intf:", 0) == 0) texts.push_back(text);
    }
    return texts;
  }

  // The first message that is not a hint about an unused name, "" when there is none.
  std::string FirstMessage() {
    component.Compile();
    for (std::size_t i = 0; i < component.MessageCount(); ++i) {
      // Hints are skipped because the shared variable lists leave unused names in most scripts.
      // Any warning or error is returned as its short text.
      if (component.MessageAt(i).KindText() != "Hint") return component.MessageAt(i).ShortText();
    }
    return {};
  }

  std::shared_ptr<imports::TPSImport_Classes> classes = std::make_shared<imports::TPSImport_Classes>();
};

// Builds a string from small integers, one char each. This lets expected import texts contain zero
// bytes, which a string literal passed as const char* would cut off.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

// Each case compiles one statement and expects exactly one class import text: "class:", the
// upper-cased class that declares the member, the member name, then a byte string. A "@" marks a
// property write. Count is named on TStrings and Find on TStringList, although both are used
// through a TStringList variable. Casts give "class:+" and assigning nil gives "class:-".
TEST(ClassImportCompile, EachMemberUseNamesItsDeclaringClassAndShape) {
  struct Case {
    const char* statement;
    std::string text;
  };
  const Case cases[] = {
      // The constructor declared on TObject, whatever class is named.
      {"s := TStringList.Create;", "class:TOBJECT|CREATE|" + Bytes({0, 1})},
      {"WriteLn(IntToStr(s.Count));", "class:TSTRINGS|COUNT|" + Bytes({1, 0, 0, 0})},
      {"WriteLn(s[0]);", "class:TSTRINGS|STRINGS|" + Bytes({2, 0, 0, 0})},
      {"s[0] := 'x';", "class:TSTRINGS|STRINGS@|" + Bytes({2, 0, 0, 0})},
      {"s.Values['a'] := 'b';", "class:TSTRINGS|VALUES@|" + Bytes({2, 0, 0, 0})},
      {"s.Insert(0, 'x');", "class:TSTRINGS|INSERT|" + Bytes({0, 0, 0, 0})},
      {"if s.Find('x', i) then;", "class:TSTRINGLIST|FIND|" + Bytes({0, 1, 0, 1})},
      {"o := TObject(s);", "class:+"},
      {"s := nil;", "class:-"},
  };
  for (const Case& c : cases) {
    // Every script declares the same three variables, so only the statement differs from case to
    // case.
    ClassScript script(std::string("var s: TStringList; o: TObject; i: Integer; begin ") + c.statement + " end.");
    const std::vector<std::string> texts = script.ImportTexts();
    // If compilation fails there are no texts, so the first message is printed to show why.
    ASSERT_EQ(texts.size(), 1u) << c.statement << "\n" << script.FirstMessage();
    EXPECT_EQ(texts[0], c.text) << c.statement;
  }
}

TEST(ClassImportCompile, ProceduresAreMadeOncePerMemberAndOnlyForUses) {
  // Count and Add are each used twice but still give one procedure each, because procedures are
  // made per member, not per use.
  ClassScript reads("var s: TStringList; begin s := TStringList.Create; s.Add(IntToStr(s.Count)); "
                    "s.Add(IntToStr(s.Count)); end.");
  EXPECT_EQ(reads.ImportTexts().size(), 3u);  // Create, Add, Count
  ClassScript none("var i: Integer; begin i := 1; WriteLn(IntToStr(i)); end.");
  EXPECT_TRUE(none.ImportTexts().empty());
  // Casts from one class share its cast procedure.
  ClassScript casts("var s: TStringList; o: TObject; p: TPersistent; begin o := TObject(s); p := TPersistent(s); end.");
  EXPECT_EQ(casts.ImportTexts().size(), 1u);
}

TEST(ClassImportCompile, MisusesOfClassesAreMessages) {
  struct Case {
    const char* body;
    const char* message;
  };
  const Case cases[] = {
      {"s := TStringList.Create;", ""},
      {"t := TStrings.Create;", "Abstract Class Construction"},
      {"s.Count := 1;", "Read-only property"},
      {"if b[0] then;", "period ('.') expected"},
      {"o := TObject('x');", "Type mismatch"},
      {"s.Nothing;", "Unknown identifier 'Nothing'"},
      {"s := TStringList.Nothing;", "Unknown identifier 'Nothing'"},
      {"s := TRect.Create;", "Class type expected"},
      {"s := s.;", "Identifier expected"},
      {"o := s; if o is TStrings then s := o as TStringList;", ""},
      {"with s do Add(Text);", ""},
  };
  for (const Case& c : cases) {
    // The variables the body does not use only produce hints, which FirstMessage ignores.
    ClassScript script(std::string("var s: TStringList; t: TStrings; b: TBits; o: TObject; i: Integer; begin ") +
                       c.body + " end.");
    EXPECT_EQ(script.FirstMessage(), c.message) << c.body;
  }
}

TEST(ClassImportCompile, TheClassesPlugInsSwitchesLeaveTheirTablesOut) {
  struct Case {
    bool classes;
    bool streams;
    const char* declarations;
    const char* message;
  };
  // With streams off, TStream disappears and so does TStringList.LoadFromFile, while TStringList
  // itself stays. With classes off, TComponent stays and TStringList goes.
  const Case cases[] = {
      {true, true, "var s: TStream; l: TStringList; begin l.LoadFromStream(s); end.", ""},
      {true, false, "var l: TStringList; begin l.Add('x'); end.", ""},
      {true, false, "var s: TStream; begin end.", "Unknown type 'TStream'"},
      {true, false, "var l: TStringList; begin l.LoadFromFile('x'); end.", "Unknown identifier 'LoadFromFile'"},
      {false, true, "var c: TComponent; begin c := TComponent.Create(nil); end.", ""},
      {false, true, "var l: TStringList; begin end.", "Unknown type 'TStringList'"},
  };
  for (const Case& c : cases) {
    ClassScript script(c.declarations);
    // Both switches are set before FirstMessage compiles, which is when the plug-in registers its
    // tables.
    script.classes->EnableClasses = c.classes;
    script.classes->EnableStreams = c.streams;
    EXPECT_EQ(script.FirstMessage(), c.message) << c.declarations;
  }
}

// Keep records five objects of different kinds: an owner, its owned child also held in a list, the
// list, a collection, and an item whose constructor result the script discards. All five must be
// live during the run and dead once the script is destroyed. The last statement frees its own
// list, which the run must not free a second time.
TEST(ClassImportRun, ObjectsAScriptLeavesAreFreedWithTheRunOnceEach) {
  std::vector<const void*> kept;
  {
    ClassScript script(
        "var owner, child: TComponent; l: TStringList; c: TCollection;\n"
        "begin owner := TComponent.Create(nil); child := TComponent.Create(owner); l := TStringList.Create;\n"
        "  l.AddObject('x', child); c := TCollection.Create; TCollectionItem.Create(c);\n"
        "  Keep(owner); Keep(child); Keep(l); Keep(c); Keep(c.Items[0]);\n"
        "  TStringList.Create.Free; end.");
    // The harness's handler is copied into the lambda before it is replaced, so WriteLn is still
    // registered along with Keep.
    script.component.OnCompile = [&kept, registerWriteLn = script.component.OnCompile](ScriptComponent& sender) {
      registerWriteLn(sender);
      // The pointer is stored as const void* so that liveness can be checked after destruction
      // without dereferencing it.
      HostRegistrar(sender).AddCallable<void(toolkit::TObject*)>(
          "procedure Keep(o: TObject);", [&kept](toolkit::TObject* o) { kept.push_back(o); });
    };
    // An empty outcome means the script wrote nothing and raised no error.
    EXPECT_EQ(script.Run(), "");
    ASSERT_EQ(kept.size(), 5u);
    for (const void* object : kept) EXPECT_TRUE(toolkit::TObject::IsLiveObject(object));
  }
  for (const void* object : kept) EXPECT_FALSE(toolkit::TObject::IsLiveObject(object));
}

// ---------------------------------------------------------------------------------------
// Registration rules

// Runs `registration` while a compilation registers, and says what it raised.
std::string Register(const std::function<void(compiler::TPSPascalCompiler&)>& registration) {
  // A fresh component per call gives each registration its own compiler and class table.
  ScriptComponent component;
  component.Script = {"begin end."};
  std::string raised = "none";
  component.OnCompImport = [&](ScriptComponent&, compiler::TPSPascalCompiler& c) {
    // Only compiler exceptions are caught and turned into text; "none" is returned when nothing is
    // raised.
    try {
      registration(c);
    } catch (const compiler::EPSCompilerException& e) {
      raised = e.what();
    }
  };
  component.Compile();
  return raised;
}

TEST(ClassRegistration, DefaultArrayPropertiesMustBeOwnArrayProperties) {
  // Declares one method, one plain property and one array property. This covers each reason
  // SetDefaultArrayProperty can refuse a name.
  const auto define = [](compiler::TPSPascalCompiler& c) {
    TPSCompileTimeClass* cls = c.AddClass(nullptr, "TThing");
    cls->DeclareMethod("procedure Run;");
    cls->DeclareProperty("Size", "Integer", TPSPropertyAccess::AccessReadWrite);
    cls->DeclareProperty("Items", "String Integer", TPSPropertyAccess::AccessReadWrite);
    return cls;
  };
  struct Case {
    const char* name;
    const char* raised;
  };
  // Names match regardless of case. A method and a non-array property are refused with different
  // messages.
  const Case cases[] = {{"Items", "none"}, {"ITEMS", "none"}, {"Missing", "Unknown Property"},
                        {"Run", "Not a property"}, {"Size", "Not an array property"}};
  for (const Case& c : cases) {
    EXPECT_EQ(Register([&](compiler::TPSPascalCompiler& compiler) { define(compiler)->SetDefaultArrayProperty(c.name); }),
              c.raised)
        << c.name;
  }
}

TEST(ClassRegistration, UnknownTypesDropMembersAndParentsQuietly) {
  Register([](compiler::TPSPascalCompiler& c) {
    // The parent's name is not yet registered, so the class is created without a parent.
    TPSCompileTimeClass* orphan = c.AddClassByName("TNotYetDeclared", "TOrphan");
    EXPECT_EQ(orphan->Parent, nullptr);
    // A method whose result type is unknown is refused with false. Properties with unknown value
    // or index types are dropped without raising, which leaves only the constructor.
    EXPECT_FALSE(orphan->DeclareMethod("function Make: TUnknown;"));
    EXPECT_TRUE(orphan->DeclareMethod("constructor Create(Size: Integer);"));
    orphan->DeclareProperty("Later", "TUnknown", TPSPropertyAccess::AccessReadWrite);
    orphan->DeclareProperty("Index", "Integer TUnknown", TPSPropertyAccess::AccessReadWrite);
    ASSERT_EQ(orphan->Members.size(), 1u);
    EXPECT_NE(orphan->FindConstructor("CREATE"), nullptr);
    // A later registration with a parent gives it one.
    TPSCompileTimeClass* parent = c.AddClass(nullptr, "TNotYetDeclared");
    // Registering the same name again returns the existing class object and fills in the parent
    // that is now known.
    EXPECT_EQ(c.AddClassByName("TNotYetDeclared", "TOrphan"), orphan);
    EXPECT_EQ(orphan->Parent, parent);
    EXPECT_TRUE(orphan->ClassType->ExportName);
  });
}

TEST(ClassRegistration, LaterDeclarationsHideEarlierOnesAndAncestorsAnswerLast) {
  Register([](compiler::TPSPascalCompiler& c) {
    TPSCompileTimeClass* base = c.AddClass(nullptr, "TBase");
    base->DeclareMethod("function Get: Integer;");
    base->DeclareProperty("Items", "String Integer", TPSPropertyAccess::AccessReadOnly);
    base->SetDefaultArrayProperty("Items");
    TPSCompileTimeClass* derived = c.AddClass(base, "TDerived");
    derived->DeclareMethod("function Get: String;");
    // The later of two declarations with the same name hides the earlier one, so Get reports
    // Boolean.
    derived->DeclareMethod("function Get: Boolean;");
    EXPECT_EQ(derived->FindMethod("GET")->Decl.Result, c.FindType("Boolean"));
    EXPECT_EQ(base->FindMethod("GET")->Owner, base);
    // Derived has no default property of its own, so its ancestor's answers.
    EXPECT_EQ(derived->FindDefaultProperty(), base->FindProperty("ITEMS"));
    // Get is a function, not a constructor, so a constructor lookup does not find it.
    EXPECT_EQ(derived->FindConstructor("GET"), nullptr);
    EXPECT_TRUE(derived->IsCompatibleWith(base));
    EXPECT_FALSE(base->IsCompatibleWith(derived));
  });
}

TEST(ClassRegistration, ADuplicateClassWithAParentIsRefusedWhenChecking) {
  EXPECT_EQ(Register([](compiler::TPSPascalCompiler& c) {
              TPSCompileTimeClass* base = c.AddClass(nullptr, "TBase");
              c.AddClass(base, "TOne");
              // The first duplicate goes through because the check is off until this line.
              c.DuplicateCheck = true;
              c.AddClass(base, "TOne");
            }),
            "Duplicate identifier 'TOne'");
  EXPECT_EQ(Register([](compiler::TPSPascalCompiler& c) {
              TPSCompileTimeClass* one = c.AddClass(nullptr, "TOne");
              c.AddClass(one, "TTwo");
              // DuplicateCheck stays off here. The refusal comes from TOne becoming a descendant
              // of itself.
              c.AddClass(c.FindClass("TTwo"), "TOne");  // its own descendant as parent
            }),
            "Invalid Type");
}

// ---------------------------------------------------------------------------------------
// The run-time importer with a host class of the test's own

struct Thing {
  // A plain host object. value is reached through the published property; on_ask is reached
  // through the accessor pair that the event helpers take as template arguments.
  int value = 0;
  std::function<int(int)> on_ask;
  const std::function<int(int)>& OnAsk() const { return on_ask; }
  void SetOnAsk(std::function<int(int)> handler) { on_ask = std::move(handler); }
};

// Every Thing made by MakeThing is inserted here and FreeThing erases it. IsInstance consults this
// set, and tests use it to check that nothing is left over.
std::set<void*>& LiveThings() {
  static std::set<void*> things;
  return things;
}

class ThingClass final : public TPSHostClass {
 public:
  std::string_view ClassName() const override { return "TThing"; }
  bool IsInstance(void* object) const override { return LiveThings().contains(object); }
  const TPSPublishedProperty* FindPublishedProperty(std::string_view upper) const override {
    // The lookup receives the upper-cased name. Only VALUE is published, so OnAsk has to be bound
    // explicitly.
    return upper == "VALUE" ? &value_ : nullptr;
  }

 private:
  struct ValueProperty final : TPSPublishedProperty {
    void Read(TPSExec&, void* object, ValueRef result) const override {
      const std::int32_t v = static_cast<Thing*>(object)->value;
      // The value is copied into a 32-bit signed integer to match the tcS32 type tag passed
      // alongside it.
      bridge::AssignNative(result, BaseType::tcS32, &v);
    }
    void Write(TPSExec&, void* object, ValueRef value) const override {
      static_cast<Thing*>(object)->value = ReadInt(value);
    }
  } value_;
};

bool MakeThing(const TPSMemberCall& call, const void*) {
  // Declines any call whose target is not a ThingClass, so the binding only constructs Things.
  if (dynamic_cast<const ThingClass*>(call.target) == nullptr) return false;
  return classimport::CallOn<Thing, Thing*>(call, [] {
    auto* thing = new Thing;
    LiveThings().insert(thing);
    return thing;
  });
}

void FreeThing(Thing* thing) {
  // The pointer is erased before delete, so the set never holds a freed address.
  LiveThings().erase(thing);
  delete thing;
}

int Twice(Thing* thing) { return thing->value * 2; }
// Thrice is bound first and then replaced by Twice. The output 42 from a value of 21 shows which
// binding is kept.
int Thrice(Thing* thing) { return thing->value * 3; }

class ThingScript : public testing::ScriptHarness {
 public:
  explicit ThingScript(const std::string& text) : ScriptHarness(text) {
    component.OnCompImport = [](ScriptComponent&, compiler::TPSPascalCompiler& c) {
      c.AddTypeFromText("TAskEvent", "function(N: Integer): Integer");
      TPSCompileTimeClass* cls = c.AddClass(nullptr, "TThing");
      cls->DeclareMethod("constructor Create;");
      cls->DeclareMethod("procedure Free;");
      cls->DeclareMethod("function Twice: Integer;");
      // Missing is declared at compile time, but no binding is made for it below.
      cls->DeclareMethod("function Missing: Integer;");
      cls->DeclareProperty("Value", "Integer", TPSPropertyAccess::AccessReadWrite);
      cls->DeclareProperty("OnAsk", "TAskEvent", TPSPropertyAccess::AccessReadWrite);
    };
    component.OnExecImport = [this](ScriptComponent&, TPSExec&, TPSRuntimeClassImporter& importer) {
      TPSRuntimeClass& cls = importer.BindClass(thing_class);
      // Binding the same host class twice yields the same runtime class. The lookup by lower-case
      // name shows that class names match regardless of case.
      EXPECT_EQ(&importer.BindClass(thing_class), &cls);
      EXPECT_EQ(importer.FindRuntimeClass("tthing"), &cls);
      cls.BindConstructor({&MakeThing, nullptr}, "Create");
      cls.BindMethod(HelperCode(&FreeThing), "Free");
      cls.BindMethod(HelperCode(&Thrice), "Twice");
      cls.BindMethod(HelperCode(&Twice), "Twice");  // the later one wins
      cls.BindEventPropertyHelper(EventReadCode<&Thing::OnAsk>(), EventWriteCode<&Thing::SetOnAsk>(), "OnAsk");
    };
    component.OnCompile = [registerWriteLn = component.OnCompile](ScriptComponent& sender) {
      registerWriteLn(sender);
      // The host variable is declared at compile time and given the address of `host` at execution
      // time, under its upper-cased name.
      sender.DeclareHostVariable("Host", "TThing");
    };
    component.OnExecute = [this](ScriptComponent& sender) { sender.BindHostVariable("HOST", &host); };
  }

  std::string Outcome() {
    const std::string outcome = Run();
    // For compile failures, Run's text is replaced with the last message, which names the import
    // that failed.
    if (outcome.rfind("compile: ", 0) != 0) return outcome;
    return "compile: " + component.MessageAt(component.MessageCount() - 1).ShortText();
  }

  ThingClass thing_class;
  Thing host;
};

TEST(ClassImportRun, MembersBindByNameAndPropertiesFallBackToPublishedOnes) {
  ThingScript script(
      "var t: TThing; begin t := TThing.Create; t.Value := 21; WriteLn(IntToStr(t.Twice) + ' ' + "
      "IntToStr(t.Value)); if t is TThing then WriteLn('is'); t.Free; end.");
  // Output lines are joined with "|". "is" succeeds because MakeThing put the object in
  // LiveThings, and Free leaves the set empty.
  EXPECT_EQ(script.Outcome(), "42 21|is");
  EXPECT_TRUE(LiveThings().empty());
}

TEST(ClassImportRun, AMemberNobodyBindsFailsTheLoadWithItsName) {
  ThingScript script("var t: TThing; begin t := TThing.Create; WriteLn(IntToStr(t.Missing)); end.");
  EXPECT_EQ(script.Outcome(), "compile: Cannot Import class:TTHING|MISSING|");
}

TEST(ClassImportRun, NilObjectsAndFailedChecks) {
  struct Case {
    const char* body;
    const char* result;
  };
  const Case cases[] = {
      {"WriteLn(IntToStr(t.Twice));", "error: Null Pointer Exception"},
      {"t.OnAsk := nil;", "error: Null Pointer Exception"},
      {"if t is TThing then WriteLn('yes') else WriteLn('no');", "no"},
      {"t := t as TThing; WriteLn('passed');", "error: Type Mismatch"},
      {"t := TThing(o); WriteLn('nil passes');", "nil passes"},
      {"t := Host; t := nil; if (t = nil) and (Host <> nil) then WriteLn('variable emptied');", "variable emptied"},
  };
  for (const Case& c : cases) {
    ThingScript script(std::string("var t: TThing; o: TObject; begin ") + c.body + " end.");
    // ThingScript does not declare TObject, so it is registered first for the o variable. The
    // previous handler is kept and run afterwards.
    script.component.OnCompImport = [previous = script.component.OnCompImport](
                                        ScriptComponent& sender, compiler::TPSPascalCompiler& compiler) {
      compiler.AddClass(nullptr, "TObject");
      previous(sender, compiler);
    };
    EXPECT_EQ(script.Outcome(), c.result) << c.body;
  }
}

TEST(ClassImportRun, EventHandlersReadBackAsTheyWereWhetherScriptOrHost) {
  ThingScript script(
      "var t: TThing; h: TAskEvent;\n"
      "function Ask(N: Integer): Integer; begin Result := N + 1; end;\n"
      "begin\n"
      "  t := TThing.Create; t.OnAsk := @Ask; if t.OnAsk = @Ask then WriteLn('same');\n"
      "  h := Host.OnAsk; WriteLn(IntToStr(h(4)));\n"      // a host handler, called through the variable
      "  t.OnAsk := h; Host.OnAsk := @Ask; t.Free;\n"
      "end.");
  // Set before the run, so Host.OnAsk reads back a host handler rather than a script one.
  script.host.on_ask = [](int n) { return n * 10; };
  EXPECT_EQ(script.Outcome(), "same|40");
  ASSERT_TRUE(script.host.on_ask);
  EXPECT_EQ(script.host.on_ask(4), 5);  // the script's procedure, called by the host
}

}  // namespace
}  // namespace velmora::engine
