// The data-set classes without a data source. TDataSet is the abstract base of data sets:
// this system has no concrete one, so every data-set operation raises EDatabaseError. The
// classes around it work as plain objects: a field keeps its own value and converts it
// (AsString, AsInteger ...), field and index definitions are collections of named items,
// parameters keep typed values and parse SQL for :name markers, and the lists find their
// items by name.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/core/collection.h"
#include "toolkit/core/component.h"
#include "toolkit/core/exceptions.h"
#include "toolkit/core/stringlist.h"

namespace velmora::toolkit {

class TStream;

// Every field, field definition and parameter starts at ftUnknown. The underlying type is a byte,
// and TBlobField::BlobType and SetBlobType cast to and from that byte. So each enumerator's
// position is its blob-type number, and inserting or reordering enumerators changes what a stored
// byte means.
enum class TFieldType : std::uint8_t {
  ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD, ftDate, ftTime,
  ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftParadoxOle, ftDBaseOle,
  ftTypedBinary, ftCursor, ftFixedChar, ftWideString, ftLargeint, ftADT, ftArray, ftReference, ftDataSet,
  ftOraBlob, ftOraClob, ftVariant, ftInterface, ftIDispatch, ftGuid, ftTimeStamp, ftFMTBcd,
};

// A field only stores this value; nothing in these declarations reads it back to decide anything.
// A new field starts at arNone.
enum class TAutoRefreshFlag : std::uint8_t { arNone, arAutoInc, arDefault };

// It takes over every Exception constructor unchanged. Only ClassName differs, so handlers that
// inspect the class name can tell a data-set error apart from other exceptions.
class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
  std::string_view ClassName() const override { return "EDatabaseError"; }
};

class TField;
class TFields;
class TDataSet;

// ---------------------------------------------------------------------------------------
// Data sets

class TDataSet : public TComponent {
  VELMORA_CLASS(TDataSet)

 public:
  // The owner is optional. A non-null owner goes straight to TComponent, which decides lifetime;
  // the data set adds no state of its own.
  explicit TDataSet(TComponent* owner = nullptr) : TComponent(owner) {}
  // What every data-set operation raises here: there is no data behind a TDataSet.
  [[noreturn]] static void Unsupported(std::string_view member);
};

// ---------------------------------------------------------------------------------------
// Fields

class TLookupList : public TObject {
  VELMORA_CLASS(TLookupList)

 public:
  TLookupList() = default;
  void Add(const TVariant& key, const TVariant& value);
  // Empties every key/value pair at once; afterwards ValueOfKey answers null for any key until Add
  // is called again.
  void Clear() { entries_.clear(); }
  // Null when the key is not in the list.
  TVariant ValueOfKey(const TVariant& key) const;

 private:
  // Pairs of key and value in a plain vector.
  std::vector<std::pair<TVariant, TVariant>> entries_;
};

// Texts of a field that it only keeps.
enum class TFieldText : std::uint8_t {
  // Count must stay the last enumerator: it sizes TField::texts_, so a new text goes before it,
  // and Count itself is never a valid text.
  AttributeSet, CustomConstraint, ConstraintErrorMessage, DefaultExpression, ImportedConstraint, LookupKeyFields,
  LookupResultField, KeyFields, Origin, DisplayFormat, EditFormat, DisplayValues, Count,
};
// Switches of a field that it only keeps.
enum class TFieldFlag : std::uint8_t {
  // As with TFieldText, Count sizes TField::flags_ and must stay last; every flag of a new field
  // starts false.
  Calculated, Lookup, LookupCache, Visible, FixedChar, Transliterate, Currency, Modified, Count,
};

using TFieldNotifyEvent = std::function<void(TField* sender)>;
using TFieldGetTextEvent = std::function<void(TField* sender, std::string& text, bool displayText)>;
using TFieldSetTextEvent = std::function<void(TField* sender, const std::string& text)>;

// A field holds its value in value_ itself rather than reading it from a record. Every SetAs...
// writer funnels into SetValue and every As... reader converts from value_. Subclasses pick a type
// and default size through the protected constructor and reshape incoming values by overriding
// Normalize.
class TField : public TComponent {
  VELMORA_CLASS(TField)

 public:
  explicit TField(TComponent* owner = nullptr);
  ~TField() override;
  // Beyond what TComponent reports, a field also counts as freed by its owner while a TFields list
  // holds it (fields_ is set), because that list frees the fields it holds.
  bool FreedByOwner() const override { return TComponent::FreedByOwner() || fields_ != nullptr; }

  // ---- The value, and its conversions (EConvertError when the value has no such form).
  const TVariant& Value() const { return value_; }
  // Each typed setter below ends up here, so anything done on a write applies to all of them
  // alike.
  void SetValue(const TVariant& value);
  virtual std::string AsString() const;
  // The view is copied into a std::string first, so the caller's buffer need not outlive the call.
  void SetAsString(std::string_view value) { SetValue(std::string(value)); }
  std::int32_t AsInteger() const;
  // The 32-bit argument is widened to int64 before storing, so integers always sit in the variant
  // as 64-bit values; e.g. SetAsInteger(5) stores int64 5, and AsInteger narrows it back.
  void SetAsInteger(std::int32_t value) { SetValue(std::int64_t{value}); }
  std::int64_t AsLargeInt() const;
  void SetAsLargeInt(std::int64_t value) { SetValue(value); }
  double AsFloat() const;
  void SetAsFloat(double value) { SetValue(value); }
  // Currency has no type of its own here: it is read and written as a double through the float
  // path.
  double AsCurrency() const { return AsFloat(); }
  void SetAsCurrency(double value) { SetValue(value); }
  bool AsBoolean() const;
  void SetAsBoolean(bool value) { SetValue(value); }
  // Date-times are plain doubles, read and written through AsFloat and SetValue like any floating
  // value.
  double AsDateTime() const { return AsFloat(); }
  void SetAsDateTime(double value) { SetValue(value); }
  bool IsNull() const;
  // Clearing is just a write of the null variant through SetValue, so it takes the same route as
  // any other assignment.
  void Clear() { SetValue(TVarNull{}); }
  // Text for editing and for display; OnGetText may replace either, OnSetText handles
  // a written text.
  std::string Text() const;
  void SetText(std::string_view text);
  std::string DisplayText() const;

  // ---- Description
  TFieldType DataType() const { return data_type_; }
  // Only the recorded type changes; the field's class, size and current value stay as they were.
  void SetFieldType(TFieldType type) { data_type_ = type; }
  std::int32_t DataSize() const;
  const std::string& FieldName() const { return field_name_; }
  void SetFieldName(std::string_view name) { field_name_ = std::string(name); }
  // The same as FieldName, because ParentField is always null here and there is no parent name to
  // prefix.
  std::string FullName() const { return field_name_; }
  // Falls back to the field name when no label is set; e.g. a field named "Qty" with no label
  // shows "Qty". The returned reference points at whichever member was chosen, so it is only valid
  // while the field lives and that member is unchanged.
  const std::string& DisplayLabel() const { return display_label_.empty() ? field_name_ : display_label_; }
  void SetDisplayLabel(std::string_view label) { display_label_ = std::string(label); }
  std::string DisplayName() const { return DisplayLabel(); }
  std::int32_t Size() const { return size_; }
  void SetSize(std::int32_t size) { size_ = size; }
  // A positive explicit width wins. Otherwise the size is used, but never less than 10: a string
  // field (size 20) gives 20, an integer field (size 4) gives 10. A set width of 0 or less falls
  // back to this rule.
  std::int32_t DisplayWidth() const { return display_width_ > 0 ? display_width_ : std::max(size_, 10); }
  void SetDisplayWidth(std::int32_t width) { display_width_ = width; }
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool value) { read_only_ = value; }
  bool Required() const { return required_; }
  void SetRequired(bool value) { required_ = value; }
  // Depends on the read-only switch alone; Required and the data set play no part.
  bool CanModify() const { return !read_only_; }
  bool HasConstraints() const;
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment alignment) { alignment_ = alignment; }
  TAutoRefreshFlag AutoGenerateValue() const { return auto_generate_; }
  void SetAutoGenerateValue(TAutoRefreshFlag flag) { auto_generate_ = flag; }
  // A raw byte the field only keeps; its bits are not interpreted by anything declared here.
  std::uint8_t ProviderFlags() const { return provider_flags_; }
  void SetProviderFlags(std::uint8_t flags) { provider_flags_ = flags; }
  // Without a data set a field has no number, no place and no index.
  std::int32_t FieldNo() const { return 0; }
  std::int32_t Offset() const { return 0; }
  std::int32_t Index() const;
  // The argument is ignored, so a field's position cannot be changed through this setter.
  void SetIndex(std::int32_t) {}
  // Always false here, whatever index definitions exist.
  bool IsIndexField() const { return false; }
  TDataSet* DataSet() const { return data_set_; }
  void SetDataSet(TDataSet* dataSet) { data_set_ = dataSet; }
  TDataSet* LookupDataSet() const { return lookup_data_set_; }
  void SetLookupDataSet(TDataSet* dataSet) { lookup_data_set_ = dataSet; }
  // Hands out a non-const pointer from a const method; this works because lookup_list_ is mutable.
  TLookupList* LookupList() const { return &lookup_list_; }
  TField* ParentField() const { return nullptr; }
  // Accepts any char whose unsigned value is at least that of a space (32). Control characters
  // such as tab (9) or newline (10) are refused, and bytes 128 to 255 are accepted.
  bool IsValidChar(char c) const { return static_cast<unsigned char>(c) >= ' '; }
  // Both are no-ops here: there is no control to focus and no lookup data set to reload from.
  void FocusControl() {}
  void RefreshLookupList() {}

  // The enumerator is turned into a compile-time index into texts_. T must be below
  // TFieldText::Count: std::array's operator[] does no range check.
  template <TFieldText T>
  const std::string& TextOf() const {
    return texts_[static_cast<std::size_t>(T)];
  }
  template <TFieldText T>
  void SetTextOf(std::string_view text) {
    texts_[static_cast<std::size_t>(T)] = std::string(text);
  }
  // Same scheme as TextOf, over flags_; F must be below TFieldFlag::Count.
  template <TFieldFlag F>
  bool FlagOf() const {
    return flags_[static_cast<std::size_t>(F)];
  }
  template <TFieldFlag F>
  void SetFlagOf(bool value) {
    flags_[static_cast<std::size_t>(F)] = value;
  }

  // Handlers are kept as std::function and stay empty until set. Setters move the handler in,
  // getters return a const reference to the stored one.
  const TFieldNotifyEvent& OnChange() const { return on_change_; }
  void SetOnChange(TFieldNotifyEvent handler) { on_change_ = std::move(handler); }
  const TFieldNotifyEvent& OnValidate() const { return on_validate_; }
  void SetOnValidate(TFieldNotifyEvent handler) { on_validate_ = std::move(handler); }
  const TFieldGetTextEvent& OnGetText() const { return on_get_text_; }
  void SetOnGetText(TFieldGetTextEvent handler) { on_get_text_ = std::move(handler); }
  const TFieldSetTextEvent& OnSetText() const { return on_set_text_; }
  void SetOnSetText(TFieldSetTextEvent handler) { on_set_text_ = std::move(handler); }

 protected:
  // Subclasses use this to fix their data type and default size; size 0 is the default when a kind
  // gives none.
  TField(TComponent* owner, TFieldType type, std::int32_t size = 0);
  // The value in the form this kind of field keeps it (EConvertError when impossible).
  virtual TVariant Normalize(const TVariant& value) const { return value; }

 private:
  // The friendship lets the list set fields_, which FreedByOwner reads.
  friend class TFields;
  TVariant value_;
  TFieldType data_type_ = TFieldType::ftUnknown;
  std::string field_name_;
  std::string display_label_;
  std::int32_t size_ = 0;
  std::int32_t display_width_ = 0;
  bool read_only_ = false;
  bool required_ = false;
  TAlignment alignment_ = TAlignment::taLeftJustify;
  TAutoRefreshFlag auto_generate_ = TAutoRefreshFlag::arNone;
  std::uint8_t provider_flags_ = 0;
  TDataSet* data_set_ = nullptr;
  TDataSet* lookup_data_set_ = nullptr;
  TFields* fields_ = nullptr;  // the list that holds (and frees) this field
  // Mutable so that the const LookupList accessor can return a pointer callers may modify.
  mutable TLookupList lookup_list_;
  // One text per TFieldText enumerator, indexed by its position; all start empty.
  std::array<std::string, static_cast<std::size_t>(TFieldText::Count)> texts_;
  // Value-initialised, so every switch starts false until SetFlagOf sets it.
  std::array<bool, static_cast<std::size_t>(TFieldFlag::Count)> flags_{};
  TFieldNotifyEvent on_change_;
  TFieldNotifyEvent on_validate_;
  TFieldGetTextEvent on_get_text_;
  TFieldSetTextEvent on_set_text_;
};

// A plain string field starts with size 20 and the ftString type.
class TStringField : public TField {
  VELMORA_CLASS(TStringField)

 public:
  explicit TStringField(TComponent* owner = nullptr) : TField(owner, TFieldType::ftString, 20) {}
  // Only a spelling of AsString; no separate conversion.
  std::string StringValue() const { return AsString(); }

 protected:
  // Lets a subclass pick its own string type while keeping the same default size of 20.
  TStringField(TComponent* owner, TFieldType type) : TField(owner, type, 20) {}
  TVariant Normalize(const TVariant& value) const override;
};

// Differs from TStringField only in its type tag. It inherits Normalize, so wide strings are
// handled like ordinary ones.
class TWideStringField : public TStringField {
  VELMORA_CLASS(TWideStringField)

 public:
  explicit TWideStringField(TComponent* owner = nullptr) : TStringField(owner, TFieldType::ftWideString) {}
};

// Has only a protected constructor, so it is never made directly. Every numeric kind becomes
// right-justified at construction; a later SetAlignment can still change that.
class TNumericField : public TField {
  VELMORA_CLASS(TNumericField)

 protected:
  TNumericField(TComponent* owner, TFieldType type, std::int32_t size) : TField(owner, type, size) {
    SetAlignment(TAlignment::taRightJustify);
  }
};

// Integer fields refuse values outside their type's range and outside MinValue..MaxValue
// (when either is set).
class TIntegerField : public TNumericField {
  VELMORA_CLASS(TIntegerField)

 public:
  // Delegates to the protected constructor with ftInteger, giving size 4.
  explicit TIntegerField(TComponent* owner = nullptr) : TIntegerField(owner, TFieldType::ftInteger) {}
  std::int32_t IntegerValue() const { return AsInteger(); }
  // Both bounds start at 0.
  std::int32_t MaxValue() const { return max_; }
  void SetMaxValue(std::int32_t value) { max_ = value; }
  std::int32_t MinValue() const { return min_; }
  void SetMinValue(std::int32_t value) { min_ = value; }

 protected:
  TIntegerField(TComponent* owner, TFieldType type) : TNumericField(owner, type, 4) {}
  TVariant Normalize(const TVariant& value) const override;
  // The type bounds are 64-bit so that every subclass range fits: TWordField's upper bound, 65535,
  // and INT32_MIN..INT32_MAX both compare without overflow against int64 values.
  virtual std::int64_t TypeLow() const { return INT32_MIN; }
  virtual std::int64_t TypeHigh() const { return INT32_MAX; }

 private:
  std::int32_t max_ = 0;
  std::int32_t min_ = 0;
};

class TSmallintField : public TIntegerField {
  VELMORA_CLASS(TSmallintField)

 public:
  explicit TSmallintField(TComponent* owner = nullptr) : TIntegerField(owner, TFieldType::ftSmallint) {}

 protected:
  // Narrows the accepted range to -32768..32767 while keeping the int32 accessors and size 4.
  std::int64_t TypeLow() const override { return INT16_MIN; }
  std::int64_t TypeHigh() const override { return INT16_MAX; }
};

class TWordField : public TIntegerField {
  VELMORA_CLASS(TWordField)

 public:
  explicit TWordField(TComponent* owner = nullptr) : TIntegerField(owner, TFieldType::ftWord) {}

 protected:
  // Narrows the range to 0..65535; negative values fall outside it even though the accessors are
  // signed.
  std::int64_t TypeLow() const override { return 0; }
  std::int64_t TypeHigh() const override { return UINT16_MAX; }
};

// Same range, size and behaviour as TIntegerField; only the type tag ftAutoInc differs.
class TAutoIncField : public TIntegerField {
  VELMORA_CLASS(TAutoIncField)

 public:
  explicit TAutoIncField(TComponent* owner = nullptr) : TIntegerField(owner, TFieldType::ftAutoInc) {}
};

// Not derived from TIntegerField: it keeps its own 64-bit MinValue/MaxValue, has size 8 and its
// own Normalize.
class TLargeintField : public TNumericField {
  VELMORA_CLASS(TLargeintField)

 public:
  explicit TLargeintField(TComponent* owner = nullptr) : TNumericField(owner, TFieldType::ftLargeint, 8) {}
  std::int64_t MaxValue() const { return max_; }
  void SetMaxValue(std::int64_t value) { max_ = value; }
  std::int64_t MinValue() const { return min_; }
  void SetMinValue(std::int64_t value) { min_ = value; }

 protected:
  TVariant Normalize(const TVariant& value) const override;

 private:
  std::int64_t max_ = 0;
  std::int64_t min_ = 0;
};

class TFloatField : public TNumericField {
  VELMORA_CLASS(TFloatField)

 public:
  // Size is 8, and Precision starts at 15.
  explicit TFloatField(TComponent* owner = nullptr) : TFloatField(owner, TFieldType::ftFloat) {}
  double MaxValue() const { return max_; }
  void SetMaxValue(double value) { max_ = value; }
  double MinValue() const { return min_; }
  void SetMinValue(double value) { min_ = value; }
  std::int32_t Precision() const { return precision_; }
  void SetPrecision(std::int32_t value) { precision_ = value; }

 protected:
  TFloatField(TComponent* owner, TFieldType type) : TNumericField(owner, type, 8) {}
  TVariant Normalize(const TVariant& value) const override;

 private:
  double max_ = 0;
  double min_ = 0;
  std::int32_t precision_ = 15;
};

class TCurrencyField : public TFloatField {
  VELMORA_CLASS(TCurrencyField)

 public:
  // Same storage as a float field (a double); the only difference is the Currency flag, switched
  // on here.
  explicit TCurrencyField(TComponent* owner = nullptr) : TFloatField(owner, TFieldType::ftCurrency) {
    SetFlagOf<TFieldFlag::Currency>(true);
  }
};

class TBooleanField : public TField {
  VELMORA_CLASS(TBooleanField)

 public:
  // Size 2. DisplayValues starts as "True;False": the part before the ";" is the text for true,
  // the part after it the text for false.
  explicit TBooleanField(TComponent* owner = nullptr) : TField(owner, TFieldType::ftBoolean, 2) {
    SetTextOf<TFieldText::DisplayValues>("True;False");
  }
  // The first or second part of DisplayValues.
  std::string AsString() const override;

 protected:
  TVariant Normalize(const TVariant& value) const override;
};

class TDateTimeField : public TField {
  VELMORA_CLASS(TDateTimeField)

 public:
  explicit TDateTimeField(TComponent* owner = nullptr) : TDateTimeField(owner, TFieldType::ftDateTime) {}
  // In the locale's formats (DisplayFormat for DisplayText, when set).
  std::string AsString() const override;

 protected:
  // All date-time kinds share size 8 and one Normalize; TDateField and TTimeField differ only in
  // their type tag.
  TDateTimeField(TComponent* owner, TFieldType type) : TField(owner, type, 8) {}
  TVariant Normalize(const TVariant& value) const override;
};

class TDateField : public TDateTimeField {
  VELMORA_CLASS(TDateField)

 public:
  explicit TDateField(TComponent* owner = nullptr) : TDateTimeField(owner, TFieldType::ftDate) {}
};

class TTimeField : public TDateTimeField {
  VELMORA_CLASS(TTimeField)

 public:
  explicit TTimeField(TComponent* owner = nullptr) : TDateTimeField(owner, TFieldType::ftTime) {}
};

class TBinaryField : public TField {
  VELMORA_CLASS(TBinaryField)

 protected:
  // Size 16 is the default for every fixed-binary kind; the protected constructor keeps this class
  // abstract in practice.
  TBinaryField(TComponent* owner, TFieldType type) : TField(owner, type, 16) {}
};

class TBytesField : public TBinaryField {
  VELMORA_CLASS(TBytesField)

 public:
  // Delegates with ftBytes; TVarBytesField reuses the protected constructor with ftVarBytes.
  explicit TBytesField(TComponent* owner = nullptr) : TBytesField(owner, TFieldType::ftBytes) {}

 protected:
  TBytesField(TComponent* owner, TFieldType type) : TBinaryField(owner, type) {}
};

class TVarBytesField : public TBytesField {
  VELMORA_CLASS(TVarBytesField)

 public:
  explicit TVarBytesField(TComponent* owner = nullptr) : TBytesField(owner, TFieldType::ftVarBytes) {}
};

// A field of bytes (a text holds them) of any length.
class TBlobField : public TField {
  VELMORA_CLASS(TBlobField)

 public:
  explicit TBlobField(TComponent* owner = nullptr) : TBlobField(owner, TFieldType::ftBlob) {}
  // Counts the bytes of the text form, building a full string copy on every call; e.g. a value of
  // "abc" gives 3. The length is cast down to int32.
  std::int32_t BlobSize() const { return static_cast<std::int32_t>(AsString().size()); }
  // The byte is the TFieldType position, e.g. ftBlob gives 15 and ftMemo 16. SetBlobType changes
  // the field's data type itself, not a separate setting.
  std::uint8_t BlobType() const { return static_cast<std::uint8_t>(DataType()); }
  void SetBlobType(std::uint8_t type) { SetFieldType(static_cast<TFieldType>(type)); }
  bool GraphicHeader() const { return graphic_header_; }
  void SetGraphicHeader(bool value) { graphic_header_ = value; }
  void LoadFromFile(const std::string& fileName);
  void LoadFromStream(TStream* stream);
  void SaveToFile(const std::string& fileName) const;
  void SaveToStream(TStream* stream) const;

 protected:
  // Size 0, since a blob has no fixed length.
  TBlobField(TComponent* owner, TFieldType type) : TField(owner, type, 0) {}
  TVariant Normalize(const TVariant& value) const override;

 private:
  // Starts true; the field only stores this switch.
  bool graphic_header_ = true;
};

class TMemoField : public TBlobField {
  VELMORA_CLASS(TMemoField)

 public:
  explicit TMemoField(TComponent* owner = nullptr) : TBlobField(owner, TFieldType::ftMemo) {}
};

class TGraphicField : public TBlobField {
  VELMORA_CLASS(TGraphicField)

 public:
  explicit TGraphicField(TComponent* owner = nullptr) : TBlobField(owner, TFieldType::ftGraphic) {}
};

// The fields of a data set, or of none: the list frees the fields it holds.
class TFields : public TObject {
  VELMORA_CLASS(TFields)

 public:
  // The data set may be null; the list only keeps the pointer for DataSet().
  explicit TFields(TDataSet* dataSet = nullptr) : data_set_(dataSet) {}
  ~TFields() override;
  // Copying is forbidden because the list frees the fields it holds: two copies would free the
  // same pointers twice.
  TFields(const TFields&) = delete;
  TFields& operator=(const TFields&) = delete;

  void Add(TField* field);
  // EDatabaseError for an empty name or one a field of the list has.
  void CheckFieldName(std::string_view name) const;
  // EDatabaseError for a name (of a ";"-separated list) no field of the list has.
  void CheckFieldNames(std::string_view names) const;
  void Clear();
  TField* FindField(std::string_view name) const;
  TField* FieldByName(std::string_view name) const;
  TField* FieldByNumber(std::int32_t number) const;  // from 1
  void GetFieldNames(TStrings* list) const;
  std::int32_t IndexOf(TField* field) const;
  // Takes the field out of the list without freeing it.
  void Remove(TField* field);
  std::int32_t Count() const { return static_cast<std::int32_t>(fields_.size()); }
  TDataSet* DataSet() const { return data_set_; }
  TField* Fields(std::int32_t index) const;
  void SetFields(std::int32_t index, TField* field);

 private:
  TDataSet* data_set_;
  // Raw pointers in list order; while a field is in here its fields_ member points back at this
  // list.
  std::vector<TField*> fields_;
};

// ---------------------------------------------------------------------------------------
// Definitions

// A collection item with a name unique in its collection (case ignored).
class TNamedItem : public TCollectionItem {
  VELMORA_CLASS(TNamedItem)

 public:
  explicit TNamedItem(TCollection* collection = nullptr) : TCollectionItem(collection) {}
  const std::string& Name() const { return name_; }
  void SetName(std::string_view name);
  // Returns the name as is, even when empty; TParam instead falls back to the collection's default
  // name.
  std::string DisplayName() const override { return name_; }

 private:
  std::string name_;
};

class TDefCollection : public TOwnedCollection {
  VELMORA_CLASS(TDefCollection)

 public:
  // Leaves data_set_ null and Updated false.
  TDefCollection() = default;
  // itemClass is handed to TOwnedCollection, which uses it for the items it makes; dataSet is only
  // stored.
  TDefCollection(TPersistent* owner, TDataSet* dataSet, const TClassInfo& itemClass)
      : TOwnedCollection(owner, itemClass), data_set_(dataSet) {}
  TNamedItem* Find(std::string_view name) const;
  void GetItemNames(TStrings* list) const;
  std::int32_t IndexOf(std::string_view name) const;
  TDataSet* DataSet() const { return data_set_; }
  // A switch the collection only stores; Update here does nothing to it.
  bool Updated() const { return updated_; }
  void SetUpdated(bool value) { updated_ = value; }

 private:
  TDataSet* data_set_ = nullptr;
  bool updated_ = false;
};

class TFieldDef;

class TFieldDefs : public TDefCollection {
  VELMORA_CLASS(TFieldDefs)

 public:
  explicit TFieldDefs(TPersistent* owner = nullptr);
  TFieldDef* AddFieldDef();
  // EDatabaseError "Field 'x' not found" when missing.
  TFieldDef* Find(std::string_view name) const;
  // A no-op, since there is no data set to read definitions from.
  void Update() {}
  void Add(std::string_view name, TFieldType dataType, std::int32_t size, bool required);
  bool HiddenFields() const { return hidden_fields_; }
  void SetHiddenFields(bool value) { hidden_fields_ = value; }
  TFieldDef* Items(std::int32_t index) const;
  void SetItems(std::int32_t index, TFieldDef* value);
  TFieldDef* ParentDef() const;

 private:
  bool hidden_fields_ = false;
};

class TFieldDef : public TNamedItem {
  VELMORA_CLASS(TFieldDef)

 public:
  explicit TFieldDef(TCollection* collection = nullptr) : TNamedItem(collection) {}
  ~TFieldDef() override;
  // Calling this makes the child collection on first use through ChildDefs, then appends a new
  // definition to it.
  TFieldDef* AddChild() { return ChildDefs()->AddFieldDef(); }
  // A new field of the class the data type asks for, named and sized as defined.
  TField* CreateField(TComponent* owner) const;
  // Tests the pointer before Count, so asking never creates the child collection; a definition
  // whose ChildDefs was never touched answers false without allocating.
  bool HasChildDefs() const { return child_defs_ != nullptr && child_defs_->Count() > 0; }
  // A positive explicit number wins; otherwise it is the position in the collection plus one, e.g.
  // the third definition (Index 2) gives 3. Setting 0 or a negative value returns to the
  // positional number.
  std::int32_t FieldNo() const { return field_no_ > 0 ? field_no_ : Index() + 1; }
  void SetFieldNo(std::int32_t value) { field_no_ = value; }
  bool InternalCalcField() const { return internal_calc_; }
  void SetInternalCalcField(bool value) { internal_calc_ = value; }
  TFieldDef* ParentDef() const;
  bool Required() const { return required_; }
  void SetRequired(bool value) { required_ = value; }
  std::uint8_t Attributes() const { return attributes_; }
  void SetAttributes(std::uint8_t value) { attributes_ = value; }
  // Const, yet it may create the collection: that is why child_defs_ is mutable.
  TFieldDefs* ChildDefs() const;
  void SetChildDefs(TFieldDefs* value);
  TFieldType DataType() const { return data_type_; }
  void SetDataType(TFieldType value) { data_type_ = value; }
  std::int32_t Precision() const { return precision_; }
  void SetPrecision(std::int32_t value) { precision_ = value; }
  std::int32_t Size() const { return size_; }
  void SetSize(std::int32_t value) { size_ = value; }
  void Assign(const TPersistent* source) override;

 private:
  std::int32_t field_no_ = 0;
  bool internal_calc_ = false;
  bool required_ = false;
  std::uint8_t attributes_ = 0;
  mutable TFieldDefs* child_defs_ = nullptr;  // made on first use, owned
  TFieldType data_type_ = TFieldType::ftUnknown;
  std::int32_t precision_ = 0;
  std::int32_t size_ = 0;
};

class TIndexDefs;

class TIndexDef : public TNamedItem {
  VELMORA_CLASS(TIndexDef)

 public:
  explicit TIndexDef(TCollection* collection = nullptr) : TNamedItem(collection) {}
  // Builds a definition directly into owner with name, fields and option bits in one call.
  TIndexDef(TIndexDefs* owner, const std::string& name, const std::string& fields, std::uint8_t options);
  std::string FieldExpression() const;
  const std::string& CaseInsFields() const { return case_ins_fields_; }
  void SetCaseInsFields(std::string_view value) { case_ins_fields_ = std::string(value); }
  const std::string& DescFields() const { return desc_fields_; }
  void SetDescFields(std::string_view value) { desc_fields_ = std::string(value); }
  const std::string& Expression() const { return expression_; }
  void SetExpression(std::string_view value) { expression_ = std::string(value); }
  const std::string& Fields() const { return fields_; }
  void SetFields(std::string_view value) { fields_ = std::string(value); }
  std::uint8_t Options() const { return options_; }
  // Takes a combination of the ix bits declared below; e.g. ixPrimary | ixUnique is 3.
  void SetOptions(std::uint8_t value) { options_ = value; }
  const std::string& Source() const { return source_; }
  void SetSource(std::string_view value) { source_ = std::string(value); }
  std::int32_t GroupingLevel() const { return grouping_level_; }
  void SetGroupingLevel(std::int32_t value) { grouping_level_ = value; }
  void Assign(const TPersistent* source) override;

 private:
  // Field lists and expression kept as plain strings.
  std::string case_ins_fields_, desc_fields_, expression_, fields_, source_;
  std::uint8_t options_ = 0;
  std::int32_t grouping_level_ = 0;
};

// Index option bits.
inline constexpr std::uint8_t ixPrimary = 1, ixUnique = 2, ixDescending = 4, ixCaseInsensitive = 8,
                              ixExpression = 16, ixNonMaintained = 32;

class TIndexDefs : public TDefCollection {
  VELMORA_CLASS(TIndexDefs)

 public:
  explicit TIndexDefs(TDataSet* dataSet = nullptr);
  TIndexDef* AddIndexDef();
  // EDatabaseError "Index 'x' not found" when missing.
  TIndexDef* Find(std::string_view name) const;
  // A no-op; definitions change only through Add, AddIndexDef and the item setters.
  void Update() {}
  // The index on exactly these fields (case ignored); EDatabaseError when none.
  TIndexDef* FindIndexForFields(std::string_view fields) const;
  // The index whose fields begin with these, case-insensitive when asked; nullptr when none.
  TIndexDef* GetIndexForFields(std::string_view fields, bool caseInsensitive) const;
  void Add(std::string_view name, std::string_view fields, std::uint8_t options);
  TIndexDef* Items(std::int32_t index) const;
  void SetItems(std::int32_t index, TIndexDef* value);
};

// String lists whose objects are a data set's field definitions or fields, by name.
class TFlatList : public TStringList {
  VELMORA_CLASS(TFlatList)

 public:
  // The data set is only recorded for DataSet(); it may stay null.
  explicit TFlatList(TDataSet* dataSet = nullptr) : data_set_(dataSet) {}
  void Update() {}
  TDataSet* DataSet() const { return data_set_; }

 protected:
  // Shared by both subclasses, which cast the found object to their own item type. FindObject is
  // the lookup; ObjectByName is the form that also takes what it is looking for, for use in its
  // report.
  TObject* FindObject(std::string_view name) const;
  TObject* ObjectByName(std::string_view name, std::string_view what) const;

 private:
  TDataSet* data_set_;
};

class TFieldDefList : public TFlatList {
  VELMORA_CLASS(TFieldDefList)

 public:
  explicit TFieldDefList(TDataSet* dataSet = nullptr) : TFlatList(dataSet) {}
  // Typed wrappers over TFlatList's object lookups; TFieldList does the same for TField.
  TFieldDef* FieldByName(std::string_view name) const;
  TFieldDef* Find(std::string_view name) const;
  TFieldDef* FieldDefs(std::int32_t index) const;
};

class TFieldList : public TFlatList {
  VELMORA_CLASS(TFieldList)

 public:
  explicit TFieldList(TDataSet* dataSet = nullptr) : TFlatList(dataSet) {}
  TField* FieldByName(std::string_view name) const;
  TField* Find(std::string_view name) const;
  TField* Fields(std::int32_t index) const;
};

// ---------------------------------------------------------------------------------------
// Parameters

class TParam : public TCollectionItem {
  VELMORA_CLASS(TParam)

 public:
  explicit TParam(TCollection* collection = nullptr) : TCollectionItem(collection) {}

  void AssignField(TField* field);
  void AssignFieldValue(TField* field, const TVariant& value);
  // Only the value becomes null; the data type stays as it was, unlike the SetAs... setters.
  void Clear() { value_ = TVarNull{}; }
  std::int32_t GetDataSize() const;
  void LoadFromFile(const std::string& fileName, std::uint8_t blobType);
  void LoadFromStream(TStream* stream, std::uint8_t blobType);

  const TVariant& Value() const { return value_; }
  // Changes the value without touching data_type_; e.g. after SetAsInteger(5) then SetValue("x"),
  // DataType still reports ftInteger.
  void SetValue(const TVariant& value) { value_ = value; }
  bool IsNull() const;
  // Each setter gives the parameter the data type of its form.
  std::string AsString() const;
  void SetAsString(std::string_view value) { Set(std::string(value), TFieldType::ftString); }
  std::string AsMemo() const { return AsString(); }
  void SetAsMemo(std::string_view value) { Set(std::string(value), TFieldType::ftMemo); }
  std::string AsBlob() const { return AsString(); }
  void SetAsBlob(std::string_view value) { Set(std::string(value), TFieldType::ftBlob); }
  std::int32_t AsInteger() const;
  // SmallInt and Word setters store the same int64 as this one and differ only in the type they
  // record. Nothing in these inline setters checks the range.
  void SetAsInteger(std::int32_t value) { Set(std::int64_t{value}, TFieldType::ftInteger); }
  // The narrower readers share AsInteger's conversion and add no range check of their own.
  std::int32_t AsSmallInt() const { return AsInteger(); }
  void SetAsSmallInt(std::int32_t value) { Set(std::int64_t{value}, TFieldType::ftSmallint); }
  std::int32_t AsWord() const { return AsInteger(); }
  void SetAsWord(std::int32_t value) { Set(std::int64_t{value}, TFieldType::ftWord); }
  double AsFloat() const;
  void SetAsFloat(double value) { Set(value, TFieldType::ftFloat); }
  double AsCurrency() const { return AsFloat(); }
  void SetAsCurrency(double value) { Set(value, TFieldType::ftCurrency); }
  // BCD values are kept and read back as plain doubles, like currency.
  double AsBCD() const { return AsFloat(); }
  void SetAsBCD(double value) { Set(value, TFieldType::ftBCD); }
  bool AsBoolean() const;
  void SetAsBoolean(bool value) { Set(value, TFieldType::ftBoolean); }
  double AsDate() const { return AsFloat(); }
  void SetAsDate(double value) { Set(value, TFieldType::ftDate); }
  double AsTime() const { return AsFloat(); }
  void SetAsTime(double value) { Set(value, TFieldType::ftTime); }
  double AsDateTime() const { return AsFloat(); }
  void SetAsDateTime(double value) { Set(value, TFieldType::ftDateTime); }

  bool Bound() const { return bound_; }
  void SetBound(bool value) { bound_ = value; }
  TFieldType DataType() const { return data_type_; }
  void SetDataType(TFieldType value) { data_type_ = value; }
  std::int32_t Precision() const { return precision_; }
  void SetPrecision(std::int32_t value) { precision_ = value; }
  std::int32_t NumericScale() const { return numeric_scale_; }
  void SetNumericScale(std::int32_t value) { numeric_scale_ = value; }
  std::int32_t Size() const { return size_; }
  void SetSize(std::int32_t value) { size_ = value; }
  const std::string& Name() const { return name_; }
  void SetName(std::string_view name) { name_ = std::string(name); }
  // An empty name falls back to the collection item's default display name.
  std::string DisplayName() const override { return name_.empty() ? TCollectionItem::DisplayName() : name_; }
  // A raw byte the parameter only stores.
  std::uint8_t ParamType() const { return param_type_; }
  void SetParamType(std::uint8_t value) { param_type_ = value; }
  void Assign(const TPersistent* source) override;

 private:
  // Value and type are always replaced together, so every SetAs... setter leaves the parameter's
  // DataType matching the form just written.
  void Set(TVariant value, TFieldType type) {
    value_ = std::move(value);
    data_type_ = type;
  }

  TVariant value_;
  bool bound_ = false;
  TFieldType data_type_ = TFieldType::ftUnknown;
  std::int32_t precision_ = 0;
  std::int32_t numeric_scale_ = 0;
  std::int32_t size_ = 0;
  std::string name_;
  std::uint8_t param_type_ = 0;
};

class TParams : public TCollection {
  VELMORA_CLASS(TParams)

 public:
  TParams();
  // The values of parameters of the same names in value.
  void AssignValues(TParams* value);
  // AddParam and RemoveParam take existing TParam objects, whereas CreateParam makes a new one
  // with the given type, name and kind.
  void AddParam(TParam* value);
  void RemoveParam(TParam* value);
  TParam* CreateParam(TFieldType type, std::string_view name, std::uint8_t paramType);
  // The same parameters (names, types, values) in the same order.
  bool IsEqual(TParams* value) const;
  // The SQL with each :name marker outside quotes replaced by "?"; with doCreate a
  // parameter is made for each name not there yet.
  std::string ParseSQL(std::string_view sql, bool doCreate);
  // EDatabaseError "Parameter 'x' not found" when missing.
  TParam* ParamByName(std::string_view name) const;
  // FindParam is the lookup form.
  TParam* FindParam(std::string_view name) const;
  TParam* Items(std::int32_t index) const;
  void SetItems(std::int32_t index, TParam* value);
  // Both read and write through ParamByName, so an unknown name raises its EDatabaseError instead
  // of yielding a null parameter. The getter returns a copy of the value.
  TVariant ParamValues(std::string_view name) const { return ParamByName(name)->Value(); }
  void SetParamValues(std::string_view name, const TVariant& value) { ParamByName(name)->SetValue(value); }
};

// Text forms of variant values as fields and parameters give them.
std::string VariantToText(const TVariant& value);

}  // namespace velmora::toolkit
