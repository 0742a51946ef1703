/*
 * Builds the import table for the data-set classes and hands it to the script engine through the
 * TPSImport_DB plug-in. DataSetsTable first declares a few classes with provisional parents so
 * that later entries can name them. It then fills the table in a fixed order: types and constants,
 * definition classes, field classes, parameter classes, and last TDataSet. Every TDataSet member
 * is bound to DataSetMember, which raises through TDataSet::Unsupported. The plug-in's exec stage
 * stores the runtime importer in importer_, and the compile stage passes that pointer, Wanted and
 * the DataSetsTable factory to DeclareWantedTable.
 */
#include "engine/imports/db_import.h"

#include "engine/component/script_component.h"
#include "toolkit/core/db.h"
#include "toolkit/core/streams.h"

namespace velmora::engine::imports {

namespace {

using namespace toolkit;

// Every member of TDataSet: there is no concrete data set, so each raises, whatever its
// arguments. The code's data word is the member's declaration, a literal.
bool DataSetMember(const TPSMemberCall&, const void* data) {
  // The data word is the const char* handed to Unsupported below, so the cast only recovers that
  // literal: a full method declaration or a bare property or event name.
  const char* text = static_cast<const char*>(data);
  // When DeclaredName finds no name in the text, the fallback on the next line passes the whole
  // text on, so the error still names something.
  const std::string name = DeclaredName(text);
  // Raises for every call; the arguments in the TPSMemberCall are never read.
  TDataSet::Unsupported(name.empty() ? std::string_view(text) : std::string_view(name));
}

// Pairs the raising handler with the member's text. Every caller passes a string literal from the
// constant tables here, so the pointer stays valid for as long as the binding exists.
TPSMemberCode Unsupported(const char* member) { return {&DataSetMember, member}; }

// Each entry is a complete script declaration. DataSetClass uses the same text twice: once as the
// method's declaration and once as its data word, so the error for, say, "procedure Post;" is
// built from that very string.
constexpr const char* kDataSetMethods[] = {
    "function ActiveBuffer: PChar;",
    "procedure Append;",
    "procedure AppendRecord(const Values: array of const);",
    "procedure Cancel;",
    "procedure CheckBrowseMode;",
    "procedure ClearFields;",
    "procedure Close;",
    "function ControlsDisabled: Boolean;",
    "function CreateBlobStream(Field: TField; Mode: TBlobStreamMode): TStream;",
    "procedure CursorPosChanged;",
    "procedure Delete;",
    "procedure DisableControls;",
    "procedure Edit;",
    "procedure EnableControls;",
    "function FieldByName(const FieldName: String): TField;",
    "function FindField(const FieldName: String): TField;",
    "function FindFirst: Boolean;",
    "function FindLast: Boolean;",
    "function FindNext: Boolean;",
    "function FindPrior: Boolean;",
    "procedure First;",
    "function GetCurrentRecord(Buffer: PChar): Boolean;",
    "procedure GetFieldNames(List: TStrings);",
    "procedure Insert;",
    "procedure InsertRecord(const Values: array of const);",
    "function IsEmpty: Boolean;",
    "function IsLinkedTo(DataSource: TDataSource): Boolean;",
    "function IsSequenced: Boolean;",
    "procedure Last;",
    "function Locate(const KeyFields: String; const KeyValues: Variant; Options: TLocateOptions): Boolean;",
    "function Lookup(const KeyFields: String; const KeyValues: Variant; const ResultFields: String): Variant;",
    "function MoveBy(Distance: Integer): Integer;",
    "procedure Next;",
    "procedure Open;",
    "procedure Post;",
    "procedure Prior;",
    "procedure Refresh;",
    "procedure SetFields(const Values: array of const);",
    "function Translate(Src, Dest: PChar; ToOem: Boolean): Integer;",
    "procedure UpdateCursorPos;",
    "procedure UpdateRecord;",
    "function UpdateStatus: TUpdateStatus;",
};

// One property row: the script-visible name, the type text and the access. The type text is passed
// on unchanged. Its first word is the property's type; further words, as in "Variant String" for
// FieldValues, go along in the same text.
struct PropertyRow {
  const char* name;
  const char* types;
  TPSPropertyAccess access;
};

// DataSetClass reads this table. It declares a row as an event when its type text contains
// "Event", as TDataSetNotifyEvent does, and as a property otherwise. FieldValues also becomes the
// class's default property.
constexpr PropertyRow kDataSetProperties[] = {
    {"AggFields", "TFields", ReadOnly},
    {"Bof", "Boolean", ReadOnly},
    {"CanModify", "Boolean", ReadOnly},
    {"DataSetField", "TDataSetField", ReadWrite},
    {"DataSource", "TDataSource", ReadOnly},
    {"DefaultFields", "Boolean", ReadOnly},
    {"Designer", "TDataSetDesigner", ReadOnly},
    {"Eof", "Boolean", ReadOnly},
    {"BlockReadSize", "Integer", ReadWrite},
    {"FieldCount", "Integer", ReadOnly},
    {"FieldDefs", "TFieldDefs", ReadWrite},
    {"FieldDefList", "TFieldDefList", ReadOnly},
    {"Fields", "TFields", ReadOnly},
    {"FieldList", "TFieldList", ReadOnly},
    {"FieldValues", "Variant String", ReadWrite},
    {"Found", "Boolean", ReadOnly},
    {"IsUnidirectional", "Boolean", ReadOnly},
    {"Modified", "Boolean", ReadOnly},
    {"ObjectView", "Boolean", ReadWrite},
    {"RecordCount", "Integer", ReadOnly},
    {"RecNo", "Integer", ReadWrite},
    {"RecordSize", "Word", ReadOnly},
    {"SparseArrays", "Boolean", ReadWrite},
    {"State", "TDataSetState", ReadOnly},
    {"Filter", "String", ReadWrite},
    {"Filtered", "Boolean", ReadWrite},
    {"FilterOptions", "TFilterOptions", ReadWrite},
    {"Active", "Boolean", ReadWrite},
    {"AutoCalcFields", "Boolean", ReadWrite},
    {"BeforeOpen", "TDataSetNotifyEvent", ReadWrite},
    {"AfterOpen", "TDataSetNotifyEvent", ReadWrite},
    {"BeforeClose", "TDataSetNotifyEvent", ReadWrite},
    {"AfterClose", "TDataSetNotifyEvent", ReadWrite},
    {"BeforeInsert", "TDataSetNotifyEvent", ReadWrite},
    {"AfterInsert", "TDataSetNotifyEvent", ReadWrite},
    {"BeforeEdit", "TDataSetNotifyEvent", ReadWrite},
    {"AfterEdit", "TDataSetNotifyEvent", ReadWrite},
    {"BeforePost", "TDataSetNotifyEvent", ReadWrite},
    {"AfterPost", "TDataSetNotifyEvent", ReadWrite},
    {"BeforeCancel", "TDataSetNotifyEvent", ReadWrite},
    {"AfterCancel", "TDataSetNotifyEvent", ReadWrite},
    {"BeforeDelete", "TDataSetNotifyEvent", ReadWrite},
    {"AfterDelete", "TDataSetNotifyEvent", ReadWrite},
    {"BeforeScroll", "TDataSetNotifyEvent", ReadWrite},
    {"AfterScroll", "TDataSetNotifyEvent", ReadWrite},
    {"BeforeRefresh", "TDataSetNotifyEvent", ReadWrite},
    {"AfterRefresh", "TDataSetNotifyEvent", ReadWrite},
    {"OnCalcFields", "TDataSetNotifyEvent", ReadWrite},
    {"OnDeleteError", "TDataSetErrorEvent", ReadWrite},
    {"OnEditError", "TDataSetErrorEvent", ReadWrite},
    {"OnFilterRecord", "TFilterRecordEvent", ReadWrite},
    {"OnNewRecord", "TDataSetNotifyEvent", ReadWrite},
    {"OnPostError", "TDataSetErrorEvent", ReadWrite},
};

// Properties served by the classes' published ones: declared only.
ClassImport& Properties(ClassImport& cls, std::initializer_list<PropertyRow> rows) {
  // Each row is declared with its access only, with no getter or setter code.
  for (const PropertyRow& row : rows) cls.Property(row.name, row.types, row.access);
  // Returning the class lets a caller wrap a chained Class(...).Method(...) expression and
  // continue the chain afterwards, as TFIELDDEFS does with ITEMS and Default.
  return cls;
}

// Declares the enumerations, sets, aliases and procedure types that the class members use, then
// the flag constants.
void DataSetTypes(ImportTable& table) {
  // Order matters within this list: TLocateOptions names TLocateOption and TUpdateStatusSet names
  // TUpdateStatus, so each set follows its base. The event procedure types name TFIELD and
  // TDATASET, which already exist because DataSetsTable declares them before calling this
  // function.
  table.Types({
      {"TFieldType",
       "(ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD, ftDate, "
       "ftTime, ftDateTime,ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftParadoxOle, "
       "ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString,ftLargeint, ftADT, ftArray, ftReference, "
       "ftDataSet, ftOraBlob, ftOraClob, ftVariant, ftInterface, ftIDispatch, ftGuid, ftTimeStamp, ftFMTBcd)"},
      {"TDataSetState",
       "(dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsNewValue, dsOldValue, "
       "dsCurValue, dsBlockRead, dsInternalCalc, dsOpening)"},
      {"TLocateOption", "(loCaseInsensitive, loPartialKey)"},
      {"TLocateOptions", "set of TLocateOption"},
      {"TUpdateStatus", "(usUnmodified, usModified, usInserted, usDeleted)"},
      {"TUpdateStatusSet", "set of TUpdateStatus"},
      {"TPARAMTYPE", "BYTE"},
      {"TDEFUPDATEMETHOD", "Procedure"},
      {"TFIELDATTRIBUTES", "BYTE"},
      {"TINDEXOPTIONS", "BYTE"},
      {"TFIELDKINDS", "BYTE"},
      {"TPROVIDERFLAGS", "BYTE"},
      {"TFIELDNOTIFYEVENT", "Procedure ( SENDER : TFIELD)"},
      {"TFIELDGETTEXTEVENT", "Procedure ( SENDER : TFIELD; var TEXT : STRING; DISPLAYTEXT : BOOLEAN)"},
      {"TFIELDSETTEXTEVENT", "Procedure ( SENDER : TFIELD; const TEXT : String)"},
      {"TAUTOREFRESHFLAG", "( ARNONE, ARAUTOINC, ARDEFAULT )"},
      {"LARGEINT", "INT64"},
      {"TBLOBTYPE", "BYTE"},
      {"TBLOBDATA", "STRING"},
      {"TDATAACTION", "( DAFAIL, DAABORT, DARETRY )"},
      {"TBLOBSTREAMMODE", "( BMREAD, BMWRITE, BMREADWRITE )"},
      {"TDATAOPERATION", "Procedure"},
      {"TDATASETNOTIFYEVENT", "Procedure ( DATASET : TDATASET)"},
      {"TDATASETERROREVENT", "Procedure ( DATASET : TDATASET; E : TObject; var ACTION : TDATAACTION)"},
      {"TFILTERRECORDEVENT", "Procedure ( DATASET : TDATASET; var ACCEPT : BOOLEAN)"},
  });

  // Within each prefix group (FA, IX, FK, PF, PT) the values start at 1 and double, so flags
  // combine by addition or bitwise OR. For example, FAREADONLY + FAREQUIRED = 6. The largest group
  // sums to 1+2+4+8+16+32 = 63, which still fits the BYTE aliases such as TFIELDATTRIBUTES.
  constexpr std::pair<const char*, std::int64_t> kConstants[] = {
      {"FAHIDDENCOL", 1}, {"FAREADONLY", 2}, {"FAREQUIRED", 4}, {"FALINK", 8}, {"FAUNNAMED", 16}, {"FAFIXED", 32},
      {"IXPRIMARY", 1}, {"IXUNIQUE", 2}, {"IXDESCENDING", 4}, {"IXCASEINSENSITIVE", 8}, {"IXEXPRESSION", 16},
      {"IXNONMAINTAINED", 32}, {"FKDATA", 1}, {"FKCALCULATED", 2}, {"FKLOOKUP", 4}, {"FKINTERNALCALC", 8},
      {"FKAGGREGATE", 16}, {"PFINUPDATE", 1}, {"PFINWHERE", 2}, {"PFINKEY", 4}, {"PFHIDDEN", 8}, {"PTUNKNOWN", 1},
      {"PTINPUT", 2}, {"PTOUTPUT", 4}, {"PTINPUTOUTPUT", 8}, {"PTRESULT", 16},
  };
  // Every constant is declared with the type LONGINT, whatever group it belongs to.
  for (const auto& [name, value] : kConstants) table.Constant(name, "LONGINT", value);
}

// Declares the field and index definition classes and their collections. Classes given a template
// argument are tied to the toolkit type, and their members carry MethodCode. Classes named only by
// string, such as TDEFCOLLECTION and TFLATLIST, get declarations without code.
void DefinitionClasses(ImportTable& table) {
  // Ties TNamedItem to the script class and declares NAME with no access or code arguments.
  table.Class<TNamedItem>("TNAMEDITEM", "TCOLLECTIONITEM").Property("NAME", "String");
  // TDEFCOLLECTION has no native type argument, so its methods and properties are declarations
  // only. TFIELDDEFS and TINDEXDEFS later name it as their parent.
  table.Class("TDEFCOLLECTION", "TOWNEDCOLLECTION")
      .Method("function FIND(const AName: String): TNamedItem;")
      .Method("procedure GETITEMNAMES(List: TStrings);")
      .Method("function INDEXOF(const AName: String): Integer;")
      .Property("DATASET", "TDataSet", ReadOnly)
      .Property("UPDATED", "Boolean");
  // Properties receives the class after its methods are chained on, so the rows are added to the
  // same class.
  Properties(table.Class<TFieldDef>("TFIELDDEF", "TNAMEDITEM")
                 .Method("function ADDCHILD: TFieldDef;", MethodCode<&TFieldDef::AddChild>())
                 .Method("function CREATEFIELD(Owner: TComponent): TField;", MethodCode<&TFieldDef::CreateField>())
                 .Method("function HASCHILDDEFS: Boolean;", MethodCode<&TFieldDef::HasChildDefs>()),
             {{"FIELDCLASS", "TFieldClass", ReadOnly}, {"FIELDNO", "Integer", ReadWrite},
              {"INTERNALCALCFIELD", "Boolean", ReadWrite}, {"PARENTDEF", "TFieldDef", ReadOnly},
              {"REQUIRED", "Boolean", ReadWrite}, {"ATTRIBUTES", "TFieldAttributes", ReadWrite},
              {"CHILDDEFS", "TFieldDefs", ReadWrite}, {"DATATYPE", "TFieldType", ReadWrite},
              {"PRECISION", "Integer", ReadWrite}, {"SIZE", "Integer", ReadWrite}});
  // The Properties call returns the class, so ITEMS can follow. ITEMS is the one member here with
  // both read and write code. Default marks it as the class's default property. PARENTDEF is
  // declared after that, with no code.
  Properties(table.Class<TFieldDefs>("TFIELDDEFS", "TDEFCOLLECTION")
                 .Method("constructor CREATE(AOwner: TPersistent);", ConstructorCode<TPersistent*>())
                 .Method("function ADDFIELDDEF: TFieldDef;", MethodCode<&TFieldDefs::AddFieldDef>())
                 .Method("function FIND(const Name: String): TFieldDef;", MethodCode<&TFieldDefs::Find>())
                 .Method("procedure UPDATE;", MethodCode<&TFieldDefs::Update>())
                 .Method("procedure ADD(const Name: String; DataType: TFieldType; Size: Integer; Required: Boolean);",
                         MethodCode<&TFieldDefs::Add>()),
             {{"HIDDENFIELDS", "Boolean", ReadWrite}})
      .Property("ITEMS", "TFieldDef Integer", ReadWrite, MethodCode<&TFieldDefs::Items>(),
                MethodCode<&TFieldDefs::SetItems>())
      .Default("ITEMS")
      .Property("PARENTDEF", "TFieldDef", ReadOnly);
  // The constructor's template arguments follow its declaration: the owner pointer, two strings
  // for Name and Fields, and std::uint8_t for Options. The byte type matches TINDEXOPTIONS, which
  // DataSetTypes declares as BYTE.
  Properties(table.Class<TIndexDef>("TINDEXDEF", "TNAMEDITEM")
                 .Method("constructor CREATE(Owner: TIndexDefs; const Name, Fields: String; Options: TIndexOptions);",
                         ConstructorCode<TIndexDefs*, std::string, std::string, std::uint8_t>()),
             {{"FIELDEXPRESSION", "String", ReadOnly}, {"CASEINSFIELDS", "String", ReadWrite},
              {"DESCFIELDS", "String", ReadWrite}, {"EXPRESSION", "String", ReadWrite},
              {"FIELDS", "String", ReadWrite}, {"OPTIONS", "TIndexOptions", ReadWrite},
              {"SOURCE", "String", ReadWrite}, {"GROUPINGLEVEL", "Integer", ReadWrite}});
  // TIndexDefs is fully bound. Every method carries MethodCode, and ITEMS has a getter and setter
  // and is the default property, as in TFieldDefs.
  table.Class<TIndexDefs>("TINDEXDEFS", "TDEFCOLLECTION")
      .Method("constructor CREATE(ADataSet: TDataSet);", ConstructorCode<TDataSet*>())
      .Method("function ADDINDEXDEF: TIndexDef;", MethodCode<&TIndexDefs::AddIndexDef>())
      .Method("function FIND(const Name: String): TIndexDef;", MethodCode<&TIndexDefs::Find>())
      .Method("procedure UPDATE;", MethodCode<&TIndexDefs::Update>())
      .Method("function FINDINDEXFORFIELDS(const Fields: String): TIndexDef;",
              MethodCode<&TIndexDefs::FindIndexForFields>())
      .Method("function GETINDEXFORFIELDS(const Fields: String; CaseInsensitive: Boolean): TIndexDef;",
              MethodCode<&TIndexDefs::GetIndexForFields>())
      .Method("procedure ADD(const Name, Fields: String; Options: TIndexOptions);", MethodCode<&TIndexDefs::Add>())
      .Property("ITEMS", "TIndexDef Integer", ReadWrite, MethodCode<&TIndexDefs::Items>(),
                MethodCode<&TIndexDefs::SetItems>())
      .Default("ITEMS");
  // The flat-list classes carry no native type argument, so their constructor, methods and
  // properties are declared without code. TFIELDLIST makes FIELDS its default property;
  // TFIELDDEFLIST leaves FIELDDEFS as an ordinary property.
  table.Class("TFLATLIST", "TSTRINGLIST")
      .Method("constructor CREATE(ADataSet: TDataSet);")
      .Method("procedure UPDATE;")
      .Property("DATASET", "TDataSet", ReadOnly);
  table.Class("TFIELDDEFLIST", "TFLATLIST")
      .Method("function FIELDBYNAME(const Name: String): TFieldDef;")
      .Method("function FIND(const Name: String): TFieldDef;")
      .Property("FIELDDEFS", "TFieldDef Integer", ReadOnly);
  table.Class("TFIELDLIST", "TFLATLIST")
      .Method("function FIELDBYNAME(const Name: String): TField;")
      .Method("function FIND(const Name: String): TField;")
      .Property("FIELDS", "TField Integer", ReadOnly)
      .Default("FIELDS");
  // TFields binds every member. Read-only COUNT and DATASET get only a getter; FIELDS gets a
  // getter and a setter and is the default property.
  table.Class<TFields>("TFIELDS", "TOBJECT")
      .Method("constructor CREATE(ADataSet: TDataSet);", ConstructorCode<TDataSet*>())
      .Method("procedure ADD(Field: TField);", MethodCode<&TFields::Add>())
      .Method("procedure CHECKFIELDNAME(const FieldName: String);", MethodCode<&TFields::CheckFieldName>())
      .Method("procedure CHECKFIELDNAMES(const FieldNames: String);", MethodCode<&TFields::CheckFieldNames>())
      .Method("procedure CLEAR;", MethodCode<&TFields::Clear>())
      .Method("function FINDFIELD(const FieldName: String): TField;", MethodCode<&TFields::FindField>())
      .Method("function FIELDBYNAME(const FieldName: String): TField;", MethodCode<&TFields::FieldByName>())
      .Method("function FIELDBYNUMBER(FieldNo: Integer): TField;", MethodCode<&TFields::FieldByNumber>())
      .Method("procedure GETFIELDNAMES(List: TStrings);", MethodCode<&TFields::GetFieldNames>())
      .Method("function INDEXOF(Field: TField): Integer;", MethodCode<&TFields::IndexOf>())
      .Method("procedure REMOVE(Field: TField);", MethodCode<&TFields::Remove>())
      .Property("COUNT", "Integer", ReadOnly, MethodCode<&TFields::Count>())
      .Property("DATASET", "TDataSet", ReadOnly, MethodCode<&TFields::DataSet>())
      .Property("FIELDS", "TField Integer", ReadWrite, MethodCode<&TFields::Fields>(), MethodCode<&TFields::SetFields>())
      .Default("FIELDS");
  // ConstructorCode<> with no arguments matches the parameterless "constructor CREATE;".
  table.Class<TLookupList>("TLOOKUPLIST", "TOBJECT")
      .Method("constructor CREATE;", ConstructorCode<>())
      .Method("procedure ADD(const AKey, AValue: Variant);", MethodCode<&TLookupList::Add>())
      .Method("procedure CLEAR;", MethodCode<&TLookupList::Clear>())
      .Method("function VALUEOFKEY(const AKey: Variant): Variant;", MethodCode<&TLookupList::ValueOfKey>());
}

// Declares TField and its descendants. Each class follows its parent in this function, for
// instance TNUMERICFIELD before TINTEGERFIELD and TDATASETFIELD before TREFERENCEFIELD.
void FieldClasses(ImportTable& table) {
  // The reference is kept so that Properties and the Event calls below attach to the same TField
  // entry.
  ClassImport& field = table.Class<TField>("TFIELD", "TCOMPONENT")
                           .Method("procedure CLEAR;", MethodCode<&TField::Clear>())
                           .Method("procedure FOCUSCONTROL;", MethodCode<&TField::FocusControl>())
                           .Method("function ISVALIDCHAR(InputChar: Char): Boolean;", MethodCode<&TField::IsValidChar>())
                           .Method("procedure REFRESHLOOKUPLIST;", MethodCode<&TField::RefreshLookupList>())
                           .Method("procedure SETFIELDTYPE(Value: TFieldType);", MethodCode<&TField::SetFieldType>());
  // Apart from the chained methods, only the four events carry code on TField. The property rows
  // are declared with their access alone.
  Properties(field,
             {{"ASBCD", "TBcd", ReadWrite}, {"ASBOOLEAN", "Boolean", ReadWrite}, {"ASCURRENCY", "Currency", ReadWrite},
              {"ASDATETIME", "TDateTime", ReadWrite}, {"ASFLOAT", "Double", ReadWrite},
              {"ASINTEGER", "Longint", ReadWrite}, {"ASSTRING", "String", ReadWrite},
              {"ASVARIANT", "Variant", ReadWrite}, {"ATTRIBUTESET", "String", ReadWrite},
              {"CALCULATED", "Boolean", ReadWrite}, {"CANMODIFY", "Boolean", ReadOnly},
              {"CURVALUE", "Variant", ReadOnly}, {"DATASET", "TDataSet", ReadWrite},
              {"DATASIZE", "Integer", ReadOnly}, {"DATATYPE", "TFieldType", ReadOnly},
              {"DISPLAYNAME", "String", ReadOnly}, {"DISPLAYTEXT", "String", ReadOnly},
              {"EDITMASK", "TEditMask", ReadWrite}, {"EDITMASKPTR", "TEditMask", ReadOnly},
              {"EDITMASK", "TEditMask", ReadWrite}, {"EDITMASKPTR", "TEditMask", ReadOnly},
              {"FIELDNO", "Integer", ReadOnly}, {"FULLNAME", "String", ReadOnly},
              {"ISINDEXFIELD", "Boolean", ReadOnly}, {"ISNULL", "Boolean", ReadOnly}, {"LOOKUP", "Boolean", ReadWrite},
              {"LOOKUPLIST", "TLookupList", ReadOnly}, {"NEWVALUE", "Variant", ReadWrite},
              {"OFFSET", "Integer", ReadOnly}, {"OLDVALUE", "Variant", ReadOnly},
              {"PARENTFIELD", "TObjectField", ReadWrite}, {"SIZE", "Integer", ReadWrite},
              {"TEXT", "String", ReadWrite}, {"VALIDCHARS", "TFieldChars", ReadWrite},
              {"VALUE", "Variant", ReadWrite}, {"ALIGNMENT", "TAlignment", ReadWrite},
              {"AUTOGENERATEVALUE", "TAutoRefreshFlag", ReadWrite}, {"CUSTOMCONSTRAINT", "String", ReadWrite},
              {"CONSTRAINTERRORMESSAGE", "String", ReadWrite}, {"DEFAULTEXPRESSION", "String", ReadWrite},
              {"DISPLAYLABEL", "String", ReadWrite}, {"DISPLAYWIDTH", "Integer", ReadWrite},
              {"FIELDKIND", "TFieldKind", ReadWrite}, {"FIELDNAME", "String", ReadWrite},
              {"HASCONSTRAINTS", "Boolean", ReadOnly}, {"INDEX", "Integer", ReadWrite},
              {"IMPORTEDCONSTRAINT", "String", ReadWrite}, {"LOOKUPDATASET", "TDataSet", ReadWrite},
              {"LOOKUPKEYFIELDS", "String", ReadWrite}, {"LOOKUPRESULTFIELD", "String", ReadWrite},
              {"KEYFIELDS", "String", ReadWrite}, {"LOOKUPCACHE", "Boolean", ReadWrite},
              {"ORIGIN", "String", ReadWrite}, {"PROVIDERFLAGS", "TProviderFlags", ReadWrite},
              {"READONLY", "Boolean", ReadWrite}, {"REQUIRED", "Boolean", ReadWrite},
              {"VISIBLE", "Boolean", ReadWrite}})
      .Event("ONCHANGE", "TFieldNotifyEvent", EventReadCode<&TField::OnChange>(), EventWriteCode<&TField::SetOnChange>())
      .Event("ONGETTEXT", "TFieldGetTextEvent", EventReadCode<&TField::OnGetText>(),
             EventWriteCode<&TField::SetOnGetText>())
      .Event("ONSETTEXT", "TFieldSetTextEvent", EventReadCode<&TField::OnSetText>(),
             EventWriteCode<&TField::SetOnSetText>())
      .Event("ONVALIDATE", "TFieldNotifyEvent", EventReadCode<&TField::OnValidate>(),
             EventWriteCode<&TField::SetOnValidate>());

  // TObjectField was declared in DataSetsTable with the parent TComponent; here it is declared
  // with TFIELD as its parent.
  Properties(table.Class("TObjectField", "TFIELD"),
             {{"FIELDCOUNT", "Integer", ReadOnly}, {"FIELDS", "TFields", ReadOnly},
              {"FIELDVALUES", "Variant Integer", ReadWrite}, {"UNNAMED", "Boolean", ReadOnly},
              {"OBJECTTYPE", "String", ReadWrite}});
  // The descendants redeclare VALUE with a narrower type: String here, WideString for
  // TWIDESTRINGFIELD, Longint for TINTEGERFIELD, and so on.
  Properties(table.Class<TStringField>("TSTRINGFIELD", "TFIELD"),
             {{"VALUE", "String", ReadWrite}, {"FIXEDCHAR", "Boolean", ReadWrite},
              {"TRANSLITERATE", "Boolean", ReadWrite}});
  Properties(table.Class<TWideStringField>("TWIDESTRINGFIELD", "TSTRINGFIELD"), {{"VALUE", "WideString", ReadWrite}});
  Properties(table.Class<TNumericField>("TNUMERICFIELD", "TFIELD"),
             {{"DISPLAYFORMAT", "String", ReadWrite}, {"EDITFORMAT", "String", ReadWrite}});
  Properties(table.Class<TIntegerField>("TINTEGERFIELD", "TNUMERICFIELD"),
             {{"VALUE", "Longint", ReadWrite}, {"MAXVALUE", "Longint", ReadWrite}, {"MINVALUE", "Longint", ReadWrite}});
  // Classes declared without rows add no members of their own beyond what their parent declares.
  table.Class<TSmallintField>("TSMALLINTFIELD", "TINTEGERFIELD");
  Properties(table.Class<TLargeintField>("TLARGEINTFIELD", "TNUMERICFIELD"),
             {{"ASLARGEINT", "LargeInt", ReadWrite}, {"VALUE", "LargeInt", ReadWrite},
              {"MAXVALUE", "LargeInt", ReadWrite}, {"MINVALUE", "LargeInt", ReadWrite}});
  table.Class<TWordField>("TWORDFIELD", "TINTEGERFIELD");
  table.Class<TAutoIncField>("TAUTOINCFIELD", "TINTEGERFIELD");
  Properties(table.Class<TFloatField>("TFLOATFIELD", "TNUMERICFIELD"),
             {{"VALUE", "Double", ReadWrite}, {"CURRENCY", "Boolean", ReadWrite}, {"MAXVALUE", "Double", ReadWrite},
              {"MINVALUE", "Double", ReadWrite}, {"PRECISION", "Integer", ReadWrite}});
  table.Class<TCurrencyField>("TCURRENCYFIELD", "TFLOATFIELD");
  Properties(table.Class<TBooleanField>("TBOOLEANFIELD", "TFIELD"),
             {{"VALUE", "Boolean", ReadWrite}, {"DISPLAYVALUES", "String", ReadWrite}});
  Properties(table.Class<TDateTimeField>("TDATETIMEFIELD", "TFIELD"),
             {{"VALUE", "TDateTime", ReadWrite}, {"DISPLAYFORMAT", "String", ReadWrite}});
  table.Class<TDateField>("TDATEFIELD", "TDATETIMEFIELD");
  table.Class<TTimeField>("TTIMEFIELD", "TDATETIMEFIELD");
  table.Class<TBinaryField>("TBINARYFIELD", "TFIELD");
  table.Class<TBytesField>("TBYTESFIELD", "TBINARYFIELD");
  table.Class<TVarBytesField>("TVARBYTESFIELD", "TBYTESFIELD");
  // TBCDFIELD and TFMTBCDFIELD, like the object-field family below, have no native type argument,
  // so their rows are declarations without code.
  Properties(table.Class("TBCDFIELD", "TNUMERICFIELD"),
             {{"VALUE", "Currency", ReadWrite}, {"CURRENCY", "Boolean", ReadWrite}, {"MAXVALUE", "Currency", ReadWrite},
              {"MINVALUE", "Currency", ReadWrite}, {"PRECISION", "Integer", ReadWrite}});
  Properties(table.Class("TFMTBCDFIELD", "TNUMERICFIELD"),
             {{"VALUE", "TBcd", ReadWrite}, {"CURRENCY", "Boolean", ReadWrite}, {"MAXVALUE", "String", ReadWrite},
              {"MINVALUE", "String", ReadWrite}, {"PRECISION", "Integer", ReadWrite}});
  // The four blob methods are bound; the property rows are declared without code.
  Properties(table.Class<TBlobField>("TBLOBFIELD", "TFIELD")
                 .Method("procedure LOADFROMFILE(const FileName: String);", MethodCode<&TBlobField::LoadFromFile>())
                 .Method("procedure LOADFROMSTREAM(Stream: TStream);", MethodCode<&TBlobField::LoadFromStream>())
                 .Method("procedure SAVETOFILE(const FileName: String);", MethodCode<&TBlobField::SaveToFile>())
                 .Method("procedure SAVETOSTREAM(Stream: TStream);", MethodCode<&TBlobField::SaveToStream>()),
             {{"BLOBSIZE", "Integer", ReadOnly}, {"MODIFIED", "Boolean", ReadWrite}, {"VALUE", "TBlobData", ReadWrite},
              {"TRANSLITERATE", "Boolean", ReadWrite}, {"BLOBTYPE", "TBlobType", ReadWrite},
              {"GRAPHICHEADER", "Boolean", ReadWrite}});
  table.Class<TMemoField>("TMEMOFIELD", "TBLOBFIELD");
  table.Class<TGraphicField>("TGRAPHICFIELD", "TBLOBFIELD");
  table.Class("TADTFIELD", "TOBJECTFIELD");
  table.Class("TARRAYFIELD", "TOBJECTFIELD");
  Properties(table.Class("TDATASETFIELD", "TOBJECTFIELD"),
             {{"NESTEDDATASET", "TDataSet", ReadOnly}, {"INCLUDEOBJECTFIELD", "Boolean", ReadWrite}});
  Properties(table.Class("TREFERENCEFIELD", "TDATASETFIELD"), {{"REFERENCETABLENAME", "String", ReadWrite}});
  table.Class("TVARIANTFIELD", "TFIELD");
  table.Class("TGUIDFIELD", "TFIELD");
}

// Declares TParam and TPARAMS. DataSetsTable first declared them with the parents TComponent and
// TObject; here they are declared under TCOLLECTIONITEM and TCOLLECTION.
void ParameterClasses(ImportTable& table) {
  Properties(table.Class<TParam>("TParam", "TCOLLECTIONITEM")
                 .Method("procedure ASSIGNFIELD(Field: TField);", MethodCode<&TParam::AssignField>())
                 .Method("procedure ASSIGNFIELDVALUE(Field: TField; const Value: Variant);",
                         MethodCode<&TParam::AssignFieldValue>())
                 .Method("procedure CLEAR;", MethodCode<&TParam::Clear>())
                 .Method("function GETDATASIZE: Integer;", MethodCode<&TParam::GetDataSize>())
                 .Method("procedure LOADFROMFILE(const FileName: String; BlobType: TBlobType);",
                         MethodCode<&TParam::LoadFromFile>())
                 .Method("procedure LOADFROMSTREAM(Stream: TStream; BlobType: TBlobType);",
                         MethodCode<&TParam::LoadFromStream>()),
             {{"ASBCD", "Currency", ReadWrite}, {"ASFMTBCD", "TBcd", ReadWrite}, {"ASBLOB", "TBlobData", ReadWrite},
              {"ASBOOLEAN", "Boolean", ReadWrite}, {"ASCURRENCY", "Currency", ReadWrite},
              {"ASDATE", "TDateTime", ReadWrite}, {"ASDATETIME", "TDateTime", ReadWrite},
              {"ASFLOAT", "Double", ReadWrite}, {"ASINTEGER", "Longint", ReadWrite},
              {"ASSMALLINT", "Longint", ReadWrite}, {"ASMEMO", "String", ReadWrite}, {"ASSTRING", "String", ReadWrite},
              {"ASTIME", "TDateTime", ReadWrite}, {"ASWORD", "Longint", ReadWrite}, {"BOUND", "Boolean", ReadWrite},
              {"ISNULL", "Boolean", ReadOnly}, {"NATIVESTR", "String", ReadWrite}, {"TEXT", "String", ReadWrite},
              {"DATATYPE", "TFieldType", ReadWrite}, {"PRECISION", "Integer", ReadWrite},
              {"NUMERICSCALE", "Integer", ReadWrite}, {"SIZE", "Integer", ReadWrite}, {"NAME", "String", ReadWrite},
              {"PARAMTYPE", "TParamType", ReadWrite}, {"VALUE", "Variant", ReadWrite}});
  // Every TParams method is bound. ITEMS and PARAMVALUES each get a getter and a setter, and
  // neither is marked as default.
  table.Class<TParams>("TPARAMS", "TCOLLECTION")
      .Method("procedure ASSIGNVALUES(Value: TParams);", MethodCode<&TParams::AssignValues>())
      .Method("procedure ADDPARAM(Value: TParam);", MethodCode<&TParams::AddParam>())
      .Method("procedure REMOVEPARAM(Value: TParam);", MethodCode<&TParams::RemoveParam>())
      .Method("function CREATEPARAM(FldType: TFieldType; const ParamName: String; ParamType: TParamType): TParam;",
              MethodCode<&TParams::CreateParam>())
      .Method("function ISEQUAL(Value: TParams): Boolean;", MethodCode<&TParams::IsEqual>())
      .Method("function PARSESQL(SQL: String; DoCreate: Boolean): String;", MethodCode<&TParams::ParseSQL>())
      .Method("function PARAMBYNAME(const Value: String): TParam;", MethodCode<&TParams::ParamByName>())
      .Method("function FINDPARAM(const Value: String): TParam;", MethodCode<&TParams::FindParam>())
      .Property("ITEMS", "TParam Integer", ReadWrite, MethodCode<&TParams::Items>(), MethodCode<&TParams::SetItems>())
      .Property("PARAMVALUES", "Variant String", ReadWrite, MethodCode<&TParams::ParamValues>(),
                MethodCode<&TParams::SetParamValues>());
}

// TDataSet is marked Abstract, and each of its members is bound to the raising handler.
void DataSetClass(ImportTable& table) {
  ClassImport& dataSet = table.Class<TDataSet>("TDATASET", "TCOMPONENT").Abstract();
  // The declaration text doubles as the data word that DataSetMember reads.
  for (const char* method : kDataSetMethods) dataSet.Method(method, Unsupported(method));
  for (const PropertyRow& row : kDataSetProperties) {
    // The test is a plain substring search for "Event" in the type text.
    const bool event = std::string_view(row.types).find("Event") != std::string_view::npos;
    if (event) {
      // Events get the raising code for both reading and writing, whatever the row's access says.
      dataSet.Event(row.name, row.types, Unsupported(row.name), Unsupported(row.name));
    } else {
      // Read-only rows get an empty TPSMemberCode as the setter, so only read-write rows get
      // raising write code.
      dataSet.Property(row.name, row.types, row.access, Unsupported(row.name),
                       row.access == ReadOnly ? TPSMemberCode{} : Unsupported(row.name));
    }
    // The name comparison is exact and case-sensitive, so it matches only the row spelled
    // "FieldValues".
    if (std::string_view(row.name) == "FieldValues") dataSet.Default("FieldValues");
  }
}

}  // namespace

// Every call builds a new table. PluginExecImport1 calls it again rather than reusing the compile
// stage's table.
ImportTable DataSetsTable() {
  ImportTable table;
  // Declared ahead, so that the types and members can name them; most get their real
  // parents below.
  for (const char* name : {"TDATASET", "TFIELD", "TFIELDDEFS", "TINDEXDEFS", "TObjectField", "TDataLink",
                           "TDataSource", "TParam"}) {
    // Each of these names, TPARAMS excepted, is declared with the parent TComponent. The helpers
    // below redeclare several of them, and the event types in DataSetTypes can already name TFIELD
    // and TDATASET.
    table.Class(name, "TComponent");
  }
  // TPARAMS is declared separately because its provisional parent is TObject rather than
  // TComponent.
  table.Class("TPARAMS", "TObject");
  // Types come before the classes, and DataSetClass comes last.
  DataSetTypes(table);
  DefinitionClasses(table);
  FieldClasses(table);
  // TDataLink and TDataSource are declared again with the same TComponent parent they received
  // above.
  table.Class("TDataLink", "TComponent");
  table.Class("TDataSource", "TComponent");
  ParameterClasses(table);
  DataSetClass(table);
  return table;
}

// Hands over the DataSetsTable function itself rather than a built table, together with Wanted and
// the importer pointer that the exec stage stored in importer_.
void TPSImport_DB::PluginCompImport1(ScriptComponent& sender) {
  DeclareWantedTable(Wanted, sender, DataSetsTable, importer_);
}

void TPSImport_DB::PluginExecImport1(ScriptComponent&, TPSExec& exec, TPSRuntimeClassImporter& importer) {
  // The importer is stored before the Wanted test, so importer_ is set on both paths.
  importer_ = &importer;
  // When Wanted tests true, this stage binds nothing itself.
  if (Wanted) return;
  // Otherwise a freshly built table is bound to the executer with the runtime class importer.
  DataSetsTable().Bind(exec, &importer);
}

}  // namespace velmora::engine::imports
