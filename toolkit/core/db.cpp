#include "toolkit/core/db.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "toolkit/core/datetime.h"
#include "toolkit/core/list_places.h"
#include "toolkit/core/streams.h"
#include "toolkit/core/text.h"

namespace velmora::toolkit {

namespace {

std::string FloatText(double value) {
  char buffer[32];
  // %.15g writes up to 15 significant digits in the shorter of fixed and exponent form: 0.1 gives
  // "0.1", 3.0 gives "3" and 1e20 gives "1e+20".
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  return buffer;
}

std::string Quoted(std::string_view text) { return std::string(1, '\'').append(text).append(1, '\''); }

// Marked noreturn so that callers can continue after it as if the text had been valid. The message
// reads, for example, 'abc' is not a valid integer value.
[[noreturn]] void NotValid(std::string_view text, std::string_view what) {
  throw EConvertError(Quoted(text) + " is not a valid " + std::string(what) + " value");
}

bool IsNullValue(const TVariant& value) {
  // Both the empty alternative and TVarNull count as null, and every converter below maps them to
  // 0, an empty string or false.
  return std::holds_alternative<std::monostate>(value) || std::holds_alternative<TVarNull>(value);
}

std::int64_t ToInt64(const TVariant& value) {
  if (IsNullValue(value)) return 0;
  if (const auto* b = std::get_if<bool>(&value)) return *b ? 1 : 0;
  if (const auto* i = std::get_if<std::int64_t>(&value)) return *i;
  // llround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
  if (const auto* d = std::get_if<double>(&value)) return std::llround(*d);
  // Any value that is not null, bool, int64 or double is taken to be a string.
  const std::string& text = std::get<std::string>(value);
  // Text is parsed into a 32-bit result, so a text value can carry only 32-bit numbers even though
  // the return type is 64-bit.
  std::int32_t result = 0;
  if (!TryStrToInt(text, result)) NotValid(text, "integer");
  return result;
}

double ToDouble(const TVariant& value) {
  if (IsNullValue(value)) return 0;
  if (const auto* b = std::get_if<bool>(&value)) return *b ? 1 : 0;
  if (const auto* i = std::get_if<std::int64_t>(&value)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&value)) return *d;
  const std::string& text = std::get<std::string>(value);
  char* end = nullptr;
  const double result = std::strtod(text.c_str(), &end);
  // strtod must consume the whole text: "12.5" passes and "12.5x" fails. The empty check is needed
  // because for "" strtod stops at the start, which is also the end, and the end test alone would
  // accept it.
  if (text.empty() || end != text.c_str() + text.size()) NotValid(text, "floating point");
  return result;
}

bool ToBool(const TVariant& value) {
  if (const auto* text = std::get_if<std::string>(&value)) {
    // Only the first character matters: "Yes", "true" and "T" are true, and "1", "no" and "" are
    // false.
    return !text->empty() && (std::string_view("TtYy").find(text->front()) != std::string_view::npos);
  }
  // Numbers are true when nonzero after ToInt64, so a double of 0.4 rounds to 0 and is false.
  return ToInt64(value) != 0;
}

[[noreturn]] void RangeError(std::string_view value, std::string_view field, std::string_view low,
                             std::string_view high) {
  throw EDatabaseError(std::string(value) + " is not a valid value for field " + Quoted(field) +
                       ". The allowed range is " + std::string(low) + " to " + std::string(high));
}

// The parts of a ";"-separated list.
std::vector<std::string> SplitNames(std::string_view names) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The <= bound lets the part after the last ';' be read. Empty parts are dropped, so "a; b;;c "
  // gives a, b and c, and "" gives no names.
  while (start <= names.size()) {
    const std::size_t end = std::min(names.find(';', start), names.size());
    std::string_view part = names.substr(start, end - start);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    if (!part.empty()) out.emplace_back(part);
    start = end + 1;
  }
  return out;
}

}  // namespace

std::string VariantToText(const TVariant& value) {
  // Null values become the empty string.
  if (IsNullValue(value)) return {};
  // Writes "True" and "False", which ToBool reads back correctly through their first letters.
  if (const auto* b = std::get_if<bool>(&value)) return *b ? "True" : "False";
  if (const auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&value)) return FloatText(*d);
  return std::get<std::string>(value);
}

// ---------------------------------------------------------------------------------------
// Class descriptions: the published properties are the fields' and parameters' own.

VELMORA_DEFINE_CLASS(TDataSet, TComponent, {}, {Factory<TDataSet, TComponent*>()})
VELMORA_DEFINE_CLASS(TLookupList, TObject, {}, {Factory<TLookupList>()})
VELMORA_DEFINE_CLASS(
    TField, TComponent,
    {Published<&TField::Value, &TField::SetValue>("Value"),
     Published<&TField::Value, &TField::SetValue>("AsVariant"),
     Published<&TField::AsString, &TField::SetAsString>("AsString"),
     Published<&TField::AsInteger, &TField::SetAsInteger>("AsInteger"),
     Published<&TField::AsFloat, &TField::SetAsFloat>("AsFloat"),
     Published<&TField::AsCurrency, &TField::SetAsCurrency>("AsCurrency"),
     Published<&TField::AsBoolean, &TField::SetAsBoolean>("AsBoolean"),
     Published<&TField::AsDateTime, &TField::SetAsDateTime>("AsDateTime"),
     Published<&TField::Value>("CurValue"), Published<&TField::Value, &TField::SetValue>("NewValue"),
     Published<&TField::Value>("OldValue"), Published<&TField::IsNull>("IsNull"),
     Published<&TField::Text, &TField::SetText>("Text"), Published<&TField::DisplayText>("DisplayText"),
     Published<&TField::DataType>("DataType"), Published<&TField::DataSize>("DataSize"),
     Published<&TField::FieldName, &TField::SetFieldName>("FieldName"),
     Published<&TField::FullName>("FullName"),
     Published<&TField::DisplayLabel, &TField::SetDisplayLabel>("DisplayLabel"),
     Published<&TField::DisplayName>("DisplayName"), Published<&TField::Size, &TField::SetSize>("Size"),
     Published<&TField::DisplayWidth, &TField::SetDisplayWidth>("DisplayWidth"),
     Published<&TField::ReadOnly, &TField::SetReadOnly>("ReadOnly"),
     Published<&TField::Required, &TField::SetRequired>("Required"),
     Published<&TField::CanModify>("CanModify"), Published<&TField::HasConstraints>("HasConstraints"),
     Published<&TField::Alignment, &TField::SetAlignment>("Alignment"),
     Published<&TField::AutoGenerateValue, &TField::SetAutoGenerateValue>("AutoGenerateValue"),
     Published<&TField::ProviderFlags, &TField::SetProviderFlags>("ProviderFlags"),
     Published<&TField::FieldNo>("FieldNo"), Published<&TField::Offset>("Offset"),
     Published<&TField::Index, &TField::SetIndex>("Index"), Published<&TField::IsIndexField>("IsIndexField"),
     Published<&TField::DataSet, &TField::SetDataSet>("DataSet"),
     Published<&TField::LookupDataSet, &TField::SetLookupDataSet>("LookupDataSet"),
     Published<&TField::LookupList>("LookupList"), Published<&TField::ParentField>("ParentField"),
     Published<&TField::TextOf<TFieldText::AttributeSet>, &TField::SetTextOf<TFieldText::AttributeSet>>(
         "AttributeSet"),
     Published<&TField::TextOf<TFieldText::CustomConstraint>, &TField::SetTextOf<TFieldText::CustomConstraint>>(
         "CustomConstraint"),
     Published<&TField::TextOf<TFieldText::ConstraintErrorMessage>,
               &TField::SetTextOf<TFieldText::ConstraintErrorMessage>>("ConstraintErrorMessage"),
     Published<&TField::TextOf<TFieldText::DefaultExpression>, &TField::SetTextOf<TFieldText::DefaultExpression>>(
         "DefaultExpression"),
     Published<&TField::TextOf<TFieldText::ImportedConstraint>,
               &TField::SetTextOf<TFieldText::ImportedConstraint>>("ImportedConstraint"),
     Published<&TField::TextOf<TFieldText::LookupKeyFields>, &TField::SetTextOf<TFieldText::LookupKeyFields>>(
         "LookupKeyFields"),
     Published<&TField::TextOf<TFieldText::LookupResultField>, &TField::SetTextOf<TFieldText::LookupResultField>>(
         "LookupResultField"),
     Published<&TField::TextOf<TFieldText::KeyFields>, &TField::SetTextOf<TFieldText::KeyFields>>("KeyFields"),
     Published<&TField::TextOf<TFieldText::Origin>, &TField::SetTextOf<TFieldText::Origin>>("Origin"),
     Published<&TField::FlagOf<TFieldFlag::Calculated>, &TField::SetFlagOf<TFieldFlag::Calculated>>("Calculated"),
     Published<&TField::FlagOf<TFieldFlag::Lookup>, &TField::SetFlagOf<TFieldFlag::Lookup>>("Lookup"),
     Published<&TField::FlagOf<TFieldFlag::LookupCache>, &TField::SetFlagOf<TFieldFlag::LookupCache>>(
         "LookupCache"),
     Published<&TField::FlagOf<TFieldFlag::Visible>, &TField::SetFlagOf<TFieldFlag::Visible>>("Visible")},
    {Factory<TField, TComponent*>()})
VELMORA_DEFINE_CLASS(TStringField, TField,
                     {Published<&TStringField::StringValue, &TStringField::SetAsString>("Value"),
                      Published<&TField::FlagOf<TFieldFlag::FixedChar>, &TField::SetFlagOf<TFieldFlag::FixedChar>>(
                          "FixedChar"),
                      Published<&TField::FlagOf<TFieldFlag::Transliterate>,
                                &TField::SetFlagOf<TFieldFlag::Transliterate>>("Transliterate")},
                     {Factory<TStringField, TComponent*>()})
VELMORA_DEFINE_CLASS(TWideStringField, TStringField, {}, {Factory<TWideStringField, TComponent*>()})
VELMORA_DEFINE_CLASS(TNumericField, TField,
                     {Published<&TField::TextOf<TFieldText::DisplayFormat>,
                                &TField::SetTextOf<TFieldText::DisplayFormat>>("DisplayFormat"),
                      Published<&TField::TextOf<TFieldText::EditFormat>, &TField::SetTextOf<TFieldText::EditFormat>>(
                          "EditFormat")},
                     {})
VELMORA_DEFINE_CLASS(TIntegerField, TNumericField,
                     {Published<&TIntegerField::IntegerValue, &TIntegerField::SetAsInteger>("Value"),
                      Published<&TIntegerField::MaxValue, &TIntegerField::SetMaxValue>("MaxValue"),
                      Published<&TIntegerField::MinValue, &TIntegerField::SetMinValue>("MinValue")},
                     {Factory<TIntegerField, TComponent*>()})
VELMORA_DEFINE_CLASS(TSmallintField, TIntegerField, {}, {Factory<TSmallintField, TComponent*>()})
VELMORA_DEFINE_CLASS(TWordField, TIntegerField, {}, {Factory<TWordField, TComponent*>()})
VELMORA_DEFINE_CLASS(TAutoIncField, TIntegerField, {}, {Factory<TAutoIncField, TComponent*>()})
VELMORA_DEFINE_CLASS(TLargeintField, TNumericField,
                     {Published<&TField::AsLargeInt, &TField::SetAsLargeInt>("Value"),
                      Published<&TField::AsLargeInt, &TField::SetAsLargeInt>("AsLargeInt"),
                      Published<&TLargeintField::MaxValue, &TLargeintField::SetMaxValue>("MaxValue"),
                      Published<&TLargeintField::MinValue, &TLargeintField::SetMinValue>("MinValue")},
                     {Factory<TLargeintField, TComponent*>()})
VELMORA_DEFINE_CLASS(TFloatField, TNumericField,
                     {Published<&TField::AsFloat, &TField::SetAsFloat>("Value"),
                      Published<&TField::FlagOf<TFieldFlag::Currency>, &TField::SetFlagOf<TFieldFlag::Currency>>(
                          "Currency"),
                      Published<&TFloatField::MaxValue, &TFloatField::SetMaxValue>("MaxValue"),
                      Published<&TFloatField::MinValue, &TFloatField::SetMinValue>("MinValue"),
                      Published<&TFloatField::Precision, &TFloatField::SetPrecision>("Precision")},
                     {Factory<TFloatField, TComponent*>()})
VELMORA_DEFINE_CLASS(TCurrencyField, TFloatField, {}, {Factory<TCurrencyField, TComponent*>()})
VELMORA_DEFINE_CLASS(TBooleanField, TField,
                     {Published<&TField::AsBoolean, &TField::SetAsBoolean>("Value"),
                      Published<&TField::TextOf<TFieldText::DisplayValues>,
                                &TField::SetTextOf<TFieldText::DisplayValues>>("DisplayValues")},
                     {Factory<TBooleanField, TComponent*>()})
VELMORA_DEFINE_CLASS(TDateTimeField, TField,
                     {Published<&TField::AsDateTime, &TField::SetAsDateTime>("Value"),
                      Published<&TField::TextOf<TFieldText::DisplayFormat>,
                                &TField::SetTextOf<TFieldText::DisplayFormat>>("DisplayFormat")},
                     {Factory<TDateTimeField, TComponent*>()})
VELMORA_DEFINE_CLASS(TDateField, TDateTimeField, {}, {Factory<TDateField, TComponent*>()})
VELMORA_DEFINE_CLASS(TTimeField, TDateTimeField, {}, {Factory<TTimeField, TComponent*>()})
VELMORA_DEFINE_CLASS(TBinaryField, TField, {}, {})
VELMORA_DEFINE_CLASS(TBytesField, TBinaryField, {}, {Factory<TBytesField, TComponent*>()})
VELMORA_DEFINE_CLASS(TVarBytesField, TBytesField, {}, {Factory<TVarBytesField, TComponent*>()})
VELMORA_DEFINE_CLASS(TBlobField, TField,
                     {Published<&TField::AsString, &TField::SetAsString>("Value"),
                      Published<&TBlobField::BlobSize>("BlobSize"),
                      Published<&TField::FlagOf<TFieldFlag::Modified>, &TField::SetFlagOf<TFieldFlag::Modified>>(
                          "Modified"),
                      Published<&TField::FlagOf<TFieldFlag::Transliterate>,
                                &TField::SetFlagOf<TFieldFlag::Transliterate>>("Transliterate"),
                      Published<&TBlobField::BlobType, &TBlobField::SetBlobType>("BlobType"),
                      Published<&TBlobField::GraphicHeader, &TBlobField::SetGraphicHeader>("GraphicHeader")},
                     {Factory<TBlobField, TComponent*>()})
VELMORA_DEFINE_CLASS(TMemoField, TBlobField, {}, {Factory<TMemoField, TComponent*>()})
VELMORA_DEFINE_CLASS(TGraphicField, TBlobField, {}, {Factory<TGraphicField, TComponent*>()})
VELMORA_DEFINE_CLASS(TFields, TObject, {}, {Factory<TFields>(), Factory<TFields, TDataSet*>()})
VELMORA_DEFINE_CLASS(TNamedItem, TCollectionItem, {Published<&TNamedItem::Name, &TNamedItem::SetName>("Name")},
                     {Factory<TNamedItem, TCollection*>()})
VELMORA_DEFINE_CLASS(TDefCollection, TOwnedCollection,
                     {Published<&TDefCollection::DataSet>("DataSet"),
                      Published<&TDefCollection::Updated, &TDefCollection::SetUpdated>("Updated")},
                     {})
VELMORA_DEFINE_CLASS(TFieldDefs, TDefCollection,
                     {Published<&TFieldDefs::HiddenFields, &TFieldDefs::SetHiddenFields>("HiddenFields"),
                      Published<&TFieldDefs::ParentDef>("ParentDef")},
                     {Factory<TFieldDefs>(), Factory<TFieldDefs, TPersistent*>()})
VELMORA_DEFINE_CLASS(TFieldDef, TNamedItem,
                     {Published<&TFieldDef::FieldNo, &TFieldDef::SetFieldNo>("FieldNo"),
                      Published<&TFieldDef::InternalCalcField, &TFieldDef::SetInternalCalcField>("InternalCalcField"),
                      Published<&TFieldDef::ParentDef>("ParentDef"),
                      Published<&TFieldDef::Required, &TFieldDef::SetRequired>("Required"),
                      Published<&TFieldDef::Attributes, &TFieldDef::SetAttributes>("Attributes"),
                      Published<&TFieldDef::ChildDefs, &TFieldDef::SetChildDefs>("ChildDefs"),
                      Published<&TFieldDef::DataType, &TFieldDef::SetDataType>("DataType"),
                      Published<&TFieldDef::Precision, &TFieldDef::SetPrecision>("Precision"),
                      Published<&TFieldDef::Size, &TFieldDef::SetSize>("Size")},
                     {Factory<TFieldDef, TCollection*>()})
VELMORA_DEFINE_CLASS(TIndexDef, TNamedItem,
                     {Published<&TIndexDef::FieldExpression>("FieldExpression"),
                      Published<&TIndexDef::CaseInsFields, &TIndexDef::SetCaseInsFields>("CaseInsFields"),
                      Published<&TIndexDef::DescFields, &TIndexDef::SetDescFields>("DescFields"),
                      Published<&TIndexDef::Expression, &TIndexDef::SetExpression>("Expression"),
                      Published<&TIndexDef::Fields, &TIndexDef::SetFields>("Fields"),
                      Published<&TIndexDef::Options, &TIndexDef::SetOptions>("Options"),
                      Published<&TIndexDef::Source, &TIndexDef::SetSource>("Source"),
                      Published<&TIndexDef::GroupingLevel, &TIndexDef::SetGroupingLevel>("GroupingLevel")},
                     {Factory<TIndexDef, TCollection*>(),
                      Factory<TIndexDef, TIndexDefs*, std::string, std::string, std::uint8_t>()})
VELMORA_DEFINE_CLASS(TIndexDefs, TDefCollection, {}, {Factory<TIndexDefs>(), Factory<TIndexDefs, TDataSet*>()})
VELMORA_DEFINE_CLASS(TFlatList, TStringList, {Published<&TFlatList::DataSet>("DataSet")},
                     {Factory<TFlatList>(), Factory<TFlatList, TDataSet*>()})
VELMORA_DEFINE_CLASS(TFieldDefList, TFlatList, {}, {Factory<TFieldDefList>(), Factory<TFieldDefList, TDataSet*>()})
VELMORA_DEFINE_CLASS(TFieldList, TFlatList, {}, {Factory<TFieldList>(), Factory<TFieldList, TDataSet*>()})
VELMORA_DEFINE_CLASS(
    TParam, TCollectionItem,
    {Published<&TParam::AsBCD, &TParam::SetAsBCD>("AsBCD"), Published<&TParam::AsBlob, &TParam::SetAsBlob>("AsBlob"),
     Published<&TParam::AsBoolean, &TParam::SetAsBoolean>("AsBoolean"),
     Published<&TParam::AsCurrency, &TParam::SetAsCurrency>("AsCurrency"),
     Published<&TParam::AsDate, &TParam::SetAsDate>("AsDate"),
     Published<&TParam::AsDateTime, &TParam::SetAsDateTime>("AsDateTime"),
     Published<&TParam::AsFloat, &TParam::SetAsFloat>("AsFloat"),
     Published<&TParam::AsInteger, &TParam::SetAsInteger>("AsInteger"),
     Published<&TParam::AsSmallInt, &TParam::SetAsSmallInt>("AsSmallInt"),
     Published<&TParam::AsMemo, &TParam::SetAsMemo>("AsMemo"),
     Published<&TParam::AsString, &TParam::SetAsString>("AsString"),
     Published<&TParam::AsTime, &TParam::SetAsTime>("AsTime"), Published<&TParam::AsWord, &TParam::SetAsWord>("AsWord"),
     Published<&TParam::Bound, &TParam::SetBound>("Bound"), Published<&TParam::IsNull>("IsNull"),
     Published<&TParam::AsString, &TParam::SetAsString>("NativeStr"),
     Published<&TParam::AsString, &TParam::SetAsString>("Text"),
     Published<&TParam::DataType, &TParam::SetDataType>("DataType"),
     Published<&TParam::Precision, &TParam::SetPrecision>("Precision"),
     Published<&TParam::NumericScale, &TParam::SetNumericScale>("NumericScale"),
     Published<&TParam::Size, &TParam::SetSize>("Size"), Published<&TParam::Name, &TParam::SetName>("Name"),
     Published<&TParam::ParamType, &TParam::SetParamType>("ParamType"),
     Published<&TParam::Value, &TParam::SetValue>("Value")},
    {Factory<TParam, TCollection*>()})
VELMORA_DEFINE_CLASS(TParams, TCollection, {}, {Factory<TParams>()})

// ---------------------------------------------------------------------------------------
// Data sets

void TDataSet::Unsupported(std::string_view member) {
  // Always throws. Data set members that need a data source are expected to route here.
  throw EDatabaseError("TDataSet." + std::string(member) +
                       ": a data set needs a concrete data source, and scripts have none");
}

// ---------------------------------------------------------------------------------------
// Fields

void TLookupList::Add(const TVariant& key, const TVariant& value) { entries_.emplace_back(key, value); }

TVariant TLookupList::ValueOfKey(const TVariant& key) const {
  // Linear scan where the first equal key wins. TVariant equality also compares the alternative,
  // so an int64 key does not match a double of the same value.
  for (const auto& [k, v] : entries_) {
    if (k == key) return v;
  }
  // A missing key yields TVarNull rather than an exception.
  return TVarNull{};
}

// Every field starts out visible.
TField::TField(TComponent* owner) : TComponent(owner) { SetFlagOf<TFieldFlag::Visible>(true); }

// Delegates to the one-argument constructor first, so the visible flag is set before the type and
// size are stored.
TField::TField(TComponent* owner, TFieldType type, std::int32_t size) : TField(owner) {
  data_type_ = type;
  size_ = size;
}

TField::~TField() {
  // Unlinks itself so that the list never keeps a pointer to a destroyed field. TFields::Clear
  // relies on this to shrink its list.
  if (fields_ != nullptr) fields_->Remove(this);
}

void TField::SetValue(const TVariant& value) {
  // A read-only field rejects every assignment, including null.
  if (read_only_) throw EDatabaseError("Field " + Quoted(DisplayName()) + " cannot be modified");
  // Null skips Normalize, so type conversion and range checks never see it. Normalize may throw
  // before value_ changes.
  TVariant normalized = IsNullValue(value) ? value : Normalize(value);
  TVariant old = std::move(value_);
  // The new value goes in before the validate handler runs, so the handler reads it through the
  // field itself.
  value_ = std::move(normalized);
  if (on_validate_) {
    try {
      on_validate_(this);
    } catch (...) {
      // If validation throws, the previous value comes back and the exception propagates; the
      // change handler is then not called.
      value_ = std::move(old);
      throw;
    }
  }
  // Runs only after validation has passed. An exception from here leaves the new value in place.
  if (on_change_) on_change_(this);
}

std::string TField::AsString() const { return VariantToText(value_); }
// The 64-bit conversion is narrowed to 32 bits by a plain cast.
std::int32_t TField::AsInteger() const { return static_cast<std::int32_t>(ToInt64(value_)); }
std::int64_t TField::AsLargeInt() const { return ToInt64(value_); }
double TField::AsFloat() const { return ToDouble(value_); }
bool TField::AsBoolean() const { return ToBool(value_); }
bool TField::IsNull() const { return IsNullValue(value_); }

std::string TField::Text() const {
  std::string text = AsString();
  // Text and DisplayText differ only in the last flag: false here for editing, true for display.
  // The handler may rewrite the text in place. const_cast is needed because the handler takes a
  // non-const field.
  if (on_get_text_) on_get_text_(const_cast<TField*>(this), text, false);
  return text;
}

std::string TField::DisplayText() const {
  std::string text = AsString();
  if (on_get_text_) on_get_text_(const_cast<TField*>(this), text, true);
  return text;
}

void TField::SetText(std::string_view text) {
  // With a set-text handler installed, the handler alone decides what happens to the text;
  // SetAsString is not called.
  if (on_set_text_) {
    on_set_text_(this, std::string(text));
  } else {
    SetAsString(text);
  }
}

std::int32_t TField::DataSize() const {
  switch (data_type_) {
    // Returns Size plus one for strings and twice Size plus one for wide strings: Size 20 gives 21
    // and 42. Types not listed give 0.
    case TFieldType::ftString: case TFieldType::ftFixedChar: return size_ + 1;
    case TFieldType::ftWideString: return (size_ + 1) * 2;
    case TFieldType::ftSmallint: case TFieldType::ftWord: case TFieldType::ftBoolean: return 2;
    case TFieldType::ftInteger: case TFieldType::ftAutoInc: case TFieldType::ftDate: case TFieldType::ftTime: return 4;
    case TFieldType::ftFloat: case TFieldType::ftCurrency: case TFieldType::ftDateTime: case TFieldType::ftLargeint:
      return 8;
    case TFieldType::ftBytes: case TFieldType::ftVarBytes: return size_;
    default: return 0;
  }
}

bool TField::HasConstraints() const {
  return !TextOf<TFieldText::CustomConstraint>().empty() || !TextOf<TFieldText::ImportedConstraint>().empty();
}

// -1 when the field is in no TFields list.
std::int32_t TField::Index() const { return fields_ != nullptr ? fields_->IndexOf(const_cast<TField*>(this)) : -1; }

TVariant TStringField::Normalize(const TVariant& value) const {
  std::string text = VariantToText(value);
  // Truncates to Size bytes only when Size is positive: Size 5 turns "abcdefg" into "abcde". Size
  // 0 means no limit.
  if (Size() > 0 && text.size() > static_cast<std::size_t>(Size())) text.resize(static_cast<std::size_t>(Size()));
  return text;
}

TVariant TIntegerField::Normalize(const TVariant& value) const {
  const std::int64_t number = ToInt64(value);
  // When min_ and max_ are both 0 no limit is set and the type's own bounds from TypeLow and
  // TypeHigh apply. Otherwise [min_, max_] replaces them entirely.
  const bool limited = max_ != 0 || min_ != 0;
  const std::int64_t low = limited ? min_ : TypeLow();
  const std::int64_t high = limited ? max_ : TypeHigh();
  if (number < low || number > high) {
    // With min 1 and max 10, storing 11 raises "11 is not a valid value for field 'X'. The allowed
    // range is 1 to 10", using the field's display name.
    RangeError(std::to_string(number), DisplayName(), std::to_string(low), std::to_string(high));
  }
  return number;
}

TVariant TLargeintField::Normalize(const TVariant& value) const {
  const std::int64_t number = ToInt64(value);
  // Without limits set, any 64-bit value is accepted.
  if ((max_ != 0 || min_ != 0) && (number < min_ || number > max_)) {
    RangeError(std::to_string(number), DisplayName(), std::to_string(min_), std::to_string(max_));
  }
  return number;
}

TVariant TFloatField::Normalize(const TVariant& value) const {
  const double number = ToDouble(value);
  // Same rule as the integer fields, with the bounds written through FloatText in the message.
  if ((max_ != 0 || min_ != 0) && (number < min_ || number > max_)) {
    RangeError(FloatText(number), DisplayName(), FloatText(min_), FloatText(max_));
  }
  return number;
}

std::string TBooleanField::AsString() const {
  if (IsNull()) return {};
  // DisplayValues holds "true text;false text", for example "Yes;No". Without a ';' the whole
  // string is the true text and false shows as "".
  const std::string& values = TextOf<TFieldText::DisplayValues>();
  const std::size_t separator = values.find(';');
  const std::string truth = values.substr(0, separator);
  const std::string falsehood = separator == std::string::npos ? std::string() : values.substr(separator + 1);
  return AsBoolean() ? truth : falsehood;
}

TVariant TBooleanField::Normalize(const TVariant& value) const {
  if (const auto* text = std::get_if<std::string>(&value)) {
    const std::string& values = TextOf<TFieldText::DisplayValues>();
    const std::size_t separator = values.find(';');
    // Text is first matched against the DisplayValues pair with SameText, then read by its first
    // letter (t or y for true, f or n for false). With "Ja;Nein", "nein" gives false.
    if (SameText(*text, values.substr(0, separator))) return true;
    if (separator != std::string::npos && SameText(*text, values.substr(separator + 1))) return false;
    // An empty string that does not match a display value stores null.
    if (text->empty()) return TVarNull{};
    const char first = static_cast<char>(text->front() | 0x20);
    if (first == 't' || first == 'y') return true;
    if (first == 'f' || first == 'n') return false;
    NotValid(*text, "boolean");
  }
  // Non-text values take the generic conversion: nonzero is true.
  return ToBool(value);
}

std::string TDateTimeField::AsString() const {
  if (IsNull()) return {};
  // A non-empty DisplayFormat takes priority over the data type.
  const std::string& format = TextOf<TFieldText::DisplayFormat>();
  if (!format.empty()) return FormatDateTime(format, AsDateTime());
  switch (DataType()) {
    case TFieldType::ftDate: return DateToStr(AsDateTime());
    // Time fields use the locale's long time and date fields its short date. Others use "c", which
    // adds the time only when it is not midnight.
    case TFieldType::ftTime: return FormatDateTime("tt", AsDateTime());
    default: return FormatDateTime("c", AsDateTime());
  }
}

TVariant TDateTimeField::Normalize(const TVariant& value) const {
  // String values go through StrToDate, which reads dates only. Numbers are kept as day counts.
  if (const auto* text = std::get_if<std::string>(&value)) return StrToDate(*text);
  return ToDouble(value);
}

// Blob content is held as a string of bytes, whatever the source type.
TVariant TBlobField::Normalize(const TVariant& value) const { return VariantToText(value); }

void TBlobField::LoadFromFile(const std::string& fileName) {
  TFileStream file(fileName, fmOpenRead);
  LoadFromStream(&file);
}

void TBlobField::LoadFromStream(TStream* stream) {
  if (stream == nullptr) throw EStreamError("No stream to load from");
  // Rewinds first, so the whole stream is loaded whatever its current position.
  stream->SetPosition(0);
  SetAsString(stream->ReadRest());
}

void TBlobField::SaveToFile(const std::string& fileName) const {
  TFileStream file(fileName, fmCreate);
  SaveToStream(&file);
}

void TBlobField::SaveToStream(TStream* stream) const {
  if (stream == nullptr) throw EStreamError("No stream to save to");
  const std::string bytes = AsString();
  // Writes the bytes of AsString at the stream's current position without rewinding.
  stream->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

// ---------------------------------------------------------------------------------------
// TFields

TFields::~TFields() { Clear(); }

void TFields::Add(TField* field) {
  if (field == nullptr) return;
  // A field belongs to at most one list. Adding it again to this same list removes it first, so it
  // moves to the end instead of appearing twice.
  if (field->fields_ != nullptr) field->fields_->Remove(field);
  fields_.push_back(field);
  field->fields_ = this;
}

void TFields::CheckFieldName(std::string_view name) const {
  // A name counts as a duplicate when FindField already finds it, which compares with SameText.
  if (name.empty()) throw EDatabaseError("Field name missing");
  if (FindField(name) != nullptr) throw EDatabaseError("Duplicate field name " + Quoted(name));
}

void TFields::CheckFieldNames(std::string_view names) const {
  // FieldByName throws on the first name not present: "ID; Name" checks both ID and Name.
  for (const std::string& name : SplitNames(names)) FieldByName(name);
}

void TFields::Clear() {
  while (!fields_.empty()) delete fields_.back();  // each leaves the list as it goes
}

TField* TFields::FindField(std::string_view name) const {
  for (TField* field : fields_) {
    // First field whose name SameText matches. nullptr when none does.
    if (SameText(field->FieldName(), name)) return field;
  }
  return nullptr;
}

TField* TFields::FieldByName(std::string_view name) const {
  TField* field = FindField(name);
  if (field == nullptr) throw EDatabaseError("Field " + Quoted(name) + " not found");
  return field;
}

TField* TFields::FieldByNumber(std::int32_t number) const {
  // 1-based: number 1 is fields_[0]. Out of range gives nullptr, unlike Fields, which throws.
  return number >= 1 && number <= Count() ? fields_[static_cast<std::size_t>(number - 1)] : nullptr;
}

void TFields::GetFieldNames(TStrings* list) const {
  if (list == nullptr) return;
  // BeginUpdate and EndUpdate bracket the refill, so the target list sees one change instead of
  // one per name.
  list->BeginUpdate();
  list->Clear();
  for (TField* field : fields_) list->Add(field->FieldName());
  list->EndUpdate();
}

std::int32_t TFields::IndexOf(TField* field) const { return PlaceOf(fields_, field); }

void TFields::Remove(TField* field) {
  // A field that belongs to another list, or to none, is left alone.
  if (field == nullptr || field->fields_ != this) return;
  std::erase(fields_, field);
  field->fields_ = nullptr;
}

TField* TFields::Fields(std::int32_t index) const {
  // 0-based, and out of range raises EListError.
  if (index < 0 || index >= Count()) throw EListError(ListIndexErrorText(index));
  return fields_[static_cast<std::size_t>(index)];
}

void TFields::SetFields(std::int32_t index, TField* field) {
  TField* old = Fields(index);
  if (field == old) return;
  // A field taken from another list is unlinked there first.
  if (field != nullptr && field->fields_ != nullptr) field->fields_->Remove(field);
  // The replaced field is detached, not deleted. It stays alive and belongs to no list afterwards.
  old->fields_ = nullptr;
  fields_[static_cast<std::size_t>(index)] = field;
  if (field != nullptr) {
    field->fields_ = this;
  } else {
    // Storing nullptr removes the slot, so later fields move down by one index.
    fields_.erase(fields_.begin() + index);
  }
}

// ---------------------------------------------------------------------------------------
// Definitions

void TNamedItem::SetName(std::string_view name) {
  // A name that SameText finds equal to the current one, for example the same name in a different
  // case, is stored without the duplicate check and without calling Changed.
  if (SameText(name, name_)) {
    name_ = std::string(name);
    return;
  }
  if (const auto* defs = dynamic_cast<const TDefCollection*>(Collection());
      defs != nullptr && !name.empty() && defs->Find(name) != nullptr) {
    throw EDatabaseError("Duplicate name " + Quoted(name) + " in " + std::string(defs->ClassName()));
  }
  name_ = std::string(name);
  Changed();
}

TNamedItem* TDefCollection::Find(std::string_view name) const {
  // Linear scan with SameText where the first match wins. nullptr when none matches.
  for (int i = 0; i < Count(); ++i) {
    auto* item = static_cast<TNamedItem*>(Items(i));
    if (SameText(item->Name(), name)) return item;
  }
  return nullptr;
}

void TDefCollection::GetItemNames(TStrings* list) const {
  if (list == nullptr) return;
  list->BeginUpdate();
  list->Clear();
  for (int i = 0; i < Count(); ++i) list->Add(static_cast<TNamedItem*>(Items(i))->Name());
  list->EndUpdate();
}

std::int32_t TDefCollection::IndexOf(std::string_view name) const {
  const TNamedItem* item = Find(name);
  // -1 when no item has the name.
  return item != nullptr ? item->Index() : -1;
}

TFieldDefs::TFieldDefs(TPersistent* owner)
    : TDefCollection(owner, dynamic_cast<TDataSet*>(owner), TFieldDef::StaticClassInfo()) {}

// TCollection::Add builds the item from the item class given to the constructor, TFieldDef.
TFieldDef* TFieldDefs::AddFieldDef() { return static_cast<TFieldDef*>(TCollection::Add()); }

// Unlike TDefCollection::Find, this one throws instead of returning nullptr.
TFieldDef* TFieldDefs::Find(std::string_view name) const {
  auto* def = static_cast<TFieldDef*>(TDefCollection::Find(name));
  if (def == nullptr) throw EDatabaseError("Field " + Quoted(name) + " not found");
  return def;
}

void TFieldDefs::Add(std::string_view name, TFieldType dataType, std::int32_t size, bool required) {
  // The empty name is rejected before any item is created.
  if (name.empty()) throw EDatabaseError("Field name missing");
  TFieldDef* def = AddFieldDef();
  try {
    def->SetName(name);
  } catch (...) {
    // If the name is a duplicate, the new item is deleted so that the collection does not keep an
    // unnamed definition.
    delete def;
    throw;
  }
  def->SetDataType(dataType);
  def->SetSize(size);
  def->SetRequired(required);
}

TFieldDef* TFieldDefs::Items(std::int32_t index) const { return static_cast<TFieldDef*>(TCollection::Items(index)); }

void TFieldDefs::SetItems(std::int32_t index, TFieldDef* value) { TCollection::SetItems(index, value); }

// Non-null only for the child collection of a TFieldDef, whose owner is that definition.
TFieldDef* TFieldDefs::ParentDef() const { return dynamic_cast<TFieldDef*>(Owner()); }

// The definition owns its child collection.
TFieldDef::~TFieldDef() { delete child_defs_; }

TField* TFieldDef::CreateField(TComponent* owner) const {
  TField* field = nullptr;
  switch (data_type_) {
    // Fixed-length strings share TStringField and formatted memos share TMemoField.
    case TFieldType::ftString: case TFieldType::ftFixedChar: field = new TStringField(owner); break;
    case TFieldType::ftWideString: field = new TWideStringField(owner); break;
    case TFieldType::ftSmallint: field = new TSmallintField(owner); break;
    case TFieldType::ftInteger: field = new TIntegerField(owner); break;
    case TFieldType::ftWord: field = new TWordField(owner); break;
    case TFieldType::ftAutoInc: field = new TAutoIncField(owner); break;
    case TFieldType::ftLargeint: field = new TLargeintField(owner); break;
    case TFieldType::ftBoolean: field = new TBooleanField(owner); break;
    case TFieldType::ftFloat: field = new TFloatField(owner); break;
    case TFieldType::ftCurrency: field = new TCurrencyField(owner); break;
    case TFieldType::ftDate: field = new TDateField(owner); break;
    case TFieldType::ftTime: field = new TTimeField(owner); break;
    case TFieldType::ftDateTime: field = new TDateTimeField(owner); break;
    case TFieldType::ftBytes: field = new TBytesField(owner); break;
    case TFieldType::ftVarBytes: field = new TVarBytesField(owner); break;
    case TFieldType::ftBlob: field = new TBlobField(owner); break;
    case TFieldType::ftMemo: case TFieldType::ftFmtMemo: field = new TMemoField(owner); break;
    case TFieldType::ftGraphic: field = new TGraphicField(owner); break;
    // An unmapped type throws before anything is allocated.
    default: throw EDatabaseError("Field " + Quoted(Name()) + " is of an unknown type");
  }
  field->SetFieldName(Name());
  // Size is copied only when positive, so a zero size leaves the new field's own default.
  if (size_ > 0) field->SetSize(size_);
  field->SetRequired(required_);
  return field;
}

TFieldDef* TFieldDef::ParentDef() const {
  const auto* defs = dynamic_cast<const TFieldDefs*>(Collection());
  return defs != nullptr ? defs->ParentDef() : nullptr;
}

TFieldDefs* TFieldDef::ChildDefs() const {
  // Created on first access, even from const callers. The child collection's owner is this
  // definition, so the children's ParentDef is this one.
  if (child_defs_ == nullptr) child_defs_ = new TFieldDefs(const_cast<TFieldDef*>(this));
  return child_defs_;
}

void TFieldDef::SetChildDefs(TFieldDefs* value) {
  // nullptr is ignored. Otherwise the contents are copied, and the given collection stays with the
  // caller.
  if (value != nullptr) ChildDefs()->Assign(value);
}

// Any source that is not a TFieldDef goes to TNamedItem::Assign.
void TFieldDef::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TFieldDef*>(source);
  if (other == nullptr) {
    TNamedItem::Assign(source);
    return;
  }
  // The name goes through SetName, so a duplicate in this collection throws before any other
  // member is copied.
  SetName(other->Name());
  data_type_ = other->data_type_;
  size_ = other->size_;
  precision_ = other->precision_;
  required_ = other->required_;
  attributes_ = other->attributes_;
  internal_calc_ = other->internal_calc_;
  // Child definitions are copied only when the source has them. Otherwise this definition's
  // existing children stay as they are.
  if (other->HasChildDefs()) ChildDefs()->Assign(other->child_defs_);
}

TIndexDef::TIndexDef(TIndexDefs* owner, const std::string& name, const std::string& fields, std::uint8_t options)
    : TNamedItem(owner) {
  try {
    SetName(name);
  } catch (...) {
    // Detaches from the collection before the exception leaves the constructor, so the collection
    // does not keep a pointer to a half-built item.
    SetCollection(nullptr);
    throw;
  }
  fields_ = fields;
  options_ = options;
}

// With the ixExpression option set the index is described by its expression, otherwise by its
// field list.
std::string TIndexDef::FieldExpression() const { return (options_ & ixExpression) != 0 ? expression_ : fields_; }

void TIndexDef::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TIndexDef*>(source);
  if (other == nullptr) {
    TNamedItem::Assign(source);
    return;
  }
  // As in TFieldDef::Assign, the name is set first and a duplicate throws before anything else is
  // copied.
  SetName(other->Name());
  case_ins_fields_ = other->case_ins_fields_;
  desc_fields_ = other->desc_fields_;
  expression_ = other->expression_;
  fields_ = other->fields_;
  source_ = other->source_;
  options_ = other->options_;
  grouping_level_ = other->grouping_level_;
}

// The data set serves as both owner and data set, and TIndexDef is the item class.
TIndexDefs::TIndexDefs(TDataSet* dataSet) : TDefCollection(dataSet, dataSet, TIndexDef::StaticClassInfo()) {}

TIndexDef* TIndexDefs::AddIndexDef() { return static_cast<TIndexDef*>(TCollection::Add()); }

TIndexDef* TIndexDefs::Find(std::string_view name) const {
  auto* def = static_cast<TIndexDef*>(TDefCollection::Find(name));
  // Throws where the base Find would return nullptr.
  if (def == nullptr) throw EDatabaseError("Index " + Quoted(name) + " not found");
  return def;
}

TIndexDef* TIndexDefs::FindIndexForFields(std::string_view fields) const {
  for (int i = 0; i < Count(); ++i) {
    // Needs the whole field list to match with SameText. The first match wins, and having none
    // throws.
    if (SameText(Items(i)->Fields(), fields)) return Items(i);
  }
  throw EDatabaseError("No index for fields " + Quoted(fields));
}

TIndexDef* TIndexDefs::GetIndexForFields(std::string_view fields, bool caseInsensitive) const {
  for (int i = 0; i < Count(); ++i) {
    TIndexDef* def = Items(i);
    // With caseInsensitive set, only indexes with the ixCaseInsensitive option are considered.
    if (caseInsensitive && (def->Options() & ixCaseInsensitive) == 0) continue;
    const std::string& own = def->Fields();
    // Prefix match on a field boundary: "A;B" matches an index on "A;B" or "A;B;C" but not one on
    // "A;BC". nullptr when none matches.
    if (own.size() >= fields.size() && SameText(std::string_view(own).substr(0, fields.size()), fields) &&
        (own.size() == fields.size() || own[fields.size()] == ';')) {
      return def;
    }
  }
  return nullptr;
}

void TIndexDefs::Add(std::string_view name, std::string_view fields, std::uint8_t options) {
  TIndexDef* def = AddIndexDef();
  try {
    def->SetName(name);
  } catch (...) {
    // As in TFieldDefs::Add, a failed SetName deletes the new item.
    delete def;
    throw;
  }
  def->SetFields(fields);
  def->SetOptions(options);
}

TIndexDef* TIndexDefs::Items(std::int32_t index) const { return static_cast<TIndexDef*>(TCollection::Items(index)); }

void TIndexDefs::SetItems(std::int32_t index, TIndexDef* value) { TCollection::SetItems(index, value); }

TObject* TFlatList::FindObject(std::string_view name) const {
  const int index = IndexOf(name);
  // Looks the name up among the list's strings and returns the object paired with it. nullptr when
  // absent.
  return index >= 0 ? Objects(index) : nullptr;
}

TObject* TFlatList::ObjectByName(std::string_view name, std::string_view what) const {
  TObject* object = FindObject(name);
  // what names the kind in the message, as in "Field 'X' not found".
  if (object == nullptr) throw EDatabaseError(std::string(what) + " " + Quoted(name) + " not found");
  return object;
}

TFieldDef* TFieldDefList::FieldByName(std::string_view name) const {
  // dynamic_cast gives nullptr when the stored object is of another class.
  return dynamic_cast<TFieldDef*>(ObjectByName(name, "Field"));
}
TFieldDef* TFieldDefList::Find(std::string_view name) const { return dynamic_cast<TFieldDef*>(FindObject(name)); }
TFieldDef* TFieldDefList::FieldDefs(std::int32_t index) const { return dynamic_cast<TFieldDef*>(Objects(index)); }

TField* TFieldList::FieldByName(std::string_view name) const {
  return dynamic_cast<TField*>(ObjectByName(name, "Field"));
}
TField* TFieldList::Find(std::string_view name) const { return dynamic_cast<TField*>(FindObject(name)); }
TField* TFieldList::Fields(std::int32_t index) const { return dynamic_cast<TField*>(Objects(index)); }

// ---------------------------------------------------------------------------------------
// Parameters

void TParam::AssignField(TField* field) {
  if (field == nullptr) return;
  // Takes name, type, size and current value from the field and marks the parameter bound.
  name_ = field->FieldName();
  data_type_ = field->DataType();
  size_ = field->Size();
  value_ = field->Value();
  bound_ = true;
}

// Keeps the parameter's own name and stores the given value instead of the field's.
void TParam::AssignFieldValue(TField* field, const TVariant& value) {
  if (field == nullptr) return;
  data_type_ = field->DataType();
  size_ = field->Size();
  value_ = value;
  bound_ = true;
}

std::int32_t TParam::GetDataSize() const {
  switch (data_type_) {
    case TFieldType::ftString: case TFieldType::ftMemo: case TFieldType::ftBlob: case TFieldType::ftFixedChar:
      // Sized by the current text plus one: "abc" gives 4.
      return static_cast<std::int32_t>(AsString().size()) + 1;
    case TFieldType::ftSmallint: case TFieldType::ftWord: case TFieldType::ftBoolean: return 2;
    case TFieldType::ftInteger: case TFieldType::ftAutoInc: case TFieldType::ftDate: case TFieldType::ftTime: return 4;
    case TFieldType::ftFloat: case TFieldType::ftCurrency: case TFieldType::ftDateTime: case TFieldType::ftLargeint:
    case TFieldType::ftBCD:
      return 8;
    default: return 0;
  }
}

void TParam::LoadFromFile(const std::string& fileName, std::uint8_t blobType) {
  TFileStream file(fileName, fmOpenRead);
  LoadFromStream(&file, blobType);
}

void TParam::LoadFromStream(TStream* stream, std::uint8_t blobType) {
  if (stream == nullptr) throw EStreamError("No stream to load from");
  stream->SetPosition(0);
  // blobType is cast straight to TFieldType, so callers must pass a TFieldType value.
  Set(stream->ReadRest(), static_cast<TFieldType>(blobType));
}

bool TParam::IsNull() const { return IsNullValue(value_); }
std::string TParam::AsString() const { return VariantToText(value_); }
std::int32_t TParam::AsInteger() const { return static_cast<std::int32_t>(ToInt64(value_)); }
double TParam::AsFloat() const { return ToDouble(value_); }
bool TParam::AsBoolean() const { return ToBool(value_); }

void TParam::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TParam*>(source);
  if (other == nullptr) {
    TCollectionItem::Assign(source);
    return;
  }
  // Copies every member, including the name.
  value_ = other->value_;
  bound_ = other->bound_;
  data_type_ = other->data_type_;
  precision_ = other->precision_;
  numeric_scale_ = other->numeric_scale_;
  size_ = other->size_;
  name_ = other->name_;
  param_type_ = other->param_type_;
}

TParams::TParams() : TCollection(TParam::StaticClassInfo()) {}

void TParams::AssignValues(TParams* value) {
  if (value == nullptr) return;
  for (int i = 0; i < value->Count(); ++i) {
    // Matched by name, not position. Parameters without a counterpart are left unchanged, and
    // extra source parameters are ignored.
    const TParam* from = value->Items(i);
    // Assign copies the name as well, so the target takes the source's spelling of the name.
    if (TParam* to = FindParam(from->Name())) to->Assign(from);
  }
}

void TParams::AddParam(TParam* value) {
  // Moves the parameter into this collection through SetCollection.
  if (value != nullptr) value->SetCollection(this);
}

void TParams::RemoveParam(TParam* value) {
  // A parameter of another collection is ignored. One of this collection is detached, not deleted.
  if (value != nullptr && value->Collection() == this) value->SetCollection(nullptr);
}

TParam* TParams::CreateParam(TFieldType type, std::string_view name, std::uint8_t paramType) {
  // Add creates a TParam, the item class given in the constructor.
  auto* param = static_cast<TParam*>(Add());
  param->SetName(name);
  param->SetDataType(type);
  param->SetParamType(paramType);
  return param;
}

bool TParams::IsEqual(TParams* value) const {
  if (value == nullptr || value->Count() != Count()) return false;
  for (int i = 0; i < Count(); ++i) {
    const TParam* a = Items(i);
    const TParam* b = value->Items(i);
    // Compared pairwise by position using !=, unlike FindParam's SameText lookup.
    if (a->Name() != b->Name() || a->DataType() != b->DataType() || a->Value() != b->Value()) return false;
  }
  return true;
}

std::string TParams::ParseSQL(std::string_view sql, bool doCreate) {
  std::string out;
  char quote = '\0';
  const auto name_char = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  };
  for (std::size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (quote != '\0') {
      // Inside quotes everything, a ':' included, is copied unchanged until the same quote
      // character closes. An unclosed quote copies the rest of the text.
      if (c == quote) quote = '\0';
      out.push_back(c);
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      out.push_back(c);
      continue;
    }
    // "::" stands for a colon; ":name" is a parameter.
    if (c == ':' && i + 1 < sql.size() && sql[i + 1] == ':') {
      out.push_back(':');
      ++i;
      continue;
    }
    // A ':' not followed by a name character or by another ':' is copied as it is.
    if (c == ':' && i + 1 < sql.size() && name_char(sql[i + 1])) {
      std::size_t end = i + 1;
      while (end < sql.size() && name_char(sql[end])) ++end;
      const std::string_view name = sql.substr(i + 1, end - i - 1);
      // A repeated name creates one parameter but still writes one '?' for each occurrence. For
      // example "id = :id and s = ':x' and a::b" becomes "id = ? and s = ':x' and a:b".
      if (doCreate && FindParam(name) == nullptr) CreateParam(TFieldType::ftUnknown, name, 0);
      out.push_back('?');
      // end - 1 because the loop's ++i moves to end.
      i = end - 1;
      continue;
    }
    out.push_back(c);
  }
  return out;
}

TParam* TParams::ParamByName(std::string_view name) const {
  TParam* param = FindParam(name);
  // Throws where FindParam would return nullptr.
  if (param == nullptr) throw EDatabaseError("Parameter " + Quoted(name) + " not found");
  return param;
}

TParam* TParams::FindParam(std::string_view name) const {
  for (int i = 0; i < Count(); ++i) {
    // The first parameter whose name SameText matches. nullptr when none does.
    if (SameText(Items(i)->Name(), name)) return Items(i);
  }
  return nullptr;
}

TParam* TParams::Items(std::int32_t index) const { return static_cast<TParam*>(TCollection::Items(index)); }

void TParams::SetItems(std::int32_t index, TParam* value) { TCollection::SetItems(index, value); }

}  // namespace velmora::toolkit
