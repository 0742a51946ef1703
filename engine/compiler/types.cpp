/*
 * Implements the compiler's type helpers: building parameter lists, record fields and interface
 * method tables, comparing signatures, and classifying types. Interfaces chain through Parent, so
 * method counts, slots, lookups and compatibility checks all walk from an interface up through its
 * ancestors. Signature and set comparisons go through FollowAlias, so an alias and the type it
 * names count as the same type.
 */
#include "engine/compiler/types.h"

#include "engine/compiler/symboltable.h"

namespace velmora::engine::compiler {

TPSParameterDecl& TPSParametersDecl::AddParam(std::string_view name, ParamMode mode, TPSType* type) {
  TPSParameterDecl& param = Params.emplace_back();
  param.SetName(name);
  param.Mode = mode;
  param.Type = type;
  return param;
}

std::string TPSParametersDecl::ParameterModes() const {
  std::string modes;
  modes.reserve(Params.size() + 1);
  // The first byte is the result flag, so a function with two parameters yields three bytes; out
  // and var both map to 1.
  modes.push_back(Result != nullptr ? '\1' : '\0');
  for (const TPSParameterDecl& param : Params) modes.push_back(param.Mode == ParamMode::ParamIn ? '\0' : '\1');
  return modes;
}

bool TPSParametersDecl::Same(const TPSParametersDecl& other) const {
  // Aliases are resolved on both sides, so a parameter typed by an alias matches one typed by its
  // target; two null results also compare equal.
  if (FollowAlias(Result) != FollowAlias(other.Result) || Params.size() != other.Params.size()) return false;
  for (std::size_t i = 0; i < Params.size(); ++i) {
    if (Params[i].Mode != other.Params[i].Mode || FollowAlias(Params[i].Type) != FollowAlias(other.Params[i].Type)) {
      return false;
    }
  }
  return true;
}

TPSRecordFieldTypeDef& TPSRecordType::AddField(std::string_view name, TPSType* type) {
  TPSRecordFieldTypeDef& field = Fields.emplace_back();
  field.SetName(name);
  field.Type = type;
  return field;
}

// Linear scan that checks the hash before the text; with duplicate names the first field added
// wins.
int TPSRecordType::FindField(std::string_view upper) const {
  const std::uint32_t hash = NameHash(upper);
  for (std::size_t i = 0; i < Fields.size(); ++i) {
    if (Fields[i].Matches(hash, upper)) return static_cast<int>(i);
  }
  return -1;
}

std::uint32_t TPSSetType::BitCount() const {
  const TPSType* element = FollowAlias(SetType);
  // An enumeration with HighValue 9 needs 10 bits, which ByteSize rounds up to 2 bytes; any other
  // element type, or none, gets the full 256 bits.
  if (element != nullptr && element->BaseTypeCode == tcEnum) return static_cast<const TPSEnumType*>(element)->HighValue + 1;
  return 256;
}

TPSInterfaceType::TPSInterfaceType(std::string_view name)
    : TPSType(name, Code(BaseType::tcInterface)), Intf(std::make_unique<TPSInterface>(this)) {}

TPSInterfaceType::~TPSInterfaceType() = default;

// These late-bound call pieces are looked up by upper-case name each time, so they depend on the
// symbol table having registered those names.
int TPSVariantType::DynamicInvokeProc(TPSSymbolTable& symbols) const { return symbols.FindProc("IDISPATCHINVOKE"); }

TPSType* TPSVariantType::DynamicInvokeSelfType(TPSSymbolTable& symbols) const { return symbols.FindType("IDISPATCH"); }

TPSType* TPSVariantType::DynamicInvokeParamType(TPSSymbolTable& symbols) const {
  return symbols.OpenArrayType(symbols.FindType("VARIANT"));
}

TPSType* TPSVariantType::DynamicInvokeResultType(TPSSymbolTable& symbols) const { return symbols.FindType("VARIANT"); }

bool ParseGuid(std::string_view text, TPSGuid& out) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::array<std::uint8_t, 16> bytes{};  // in text order
  std::size_t count = 0;
  // Index 0 is the opening brace; dashes sit at fixed positions 9, 14, 19 and 24, and every other
  // step reads two hex digits, giving exactly 16 bytes by index 37.
  for (std::size_t i = 1; i < 37;) {
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (text[i] != '-') return false;
      ++i;
      continue;
    }
    const int high = hex(text[i]);
    const int low = hex(text[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes[count++] = static_cast<std::uint8_t>(high * 16 + low);
    i += 2;
  }
  // Data1 (4 bytes), Data2 and Data3 (2 bytes each) are stored little-endian.
  constexpr std::array<int, 16> kOrder{3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  // For example, text starting {01020304-0506-0708 yields bytes 04 03 02 01 06 05 08 07, and the
  // last eight bytes are copied in order.
  for (std::size_t i = 0; i < 16; ++i) out[i] = bytes[static_cast<std::size_t>(kOrder[i])];
  return true;
}

TPSInterfaceMethod& TPSInterface::AddMethod(std::string_view name) {
  auto method = std::make_unique<TPSInterfaceMethod>();
  method->SetName(name);
  method->Owner = this;
  Methods.push_back(std::move(method));
  return *Methods.back();
}

int TPSInterface::TotalMethodCount() const {
  int count = 0;
  // Walks the Parent chain, so an interface with two methods whose parent has three reports five.
  for (const TPSInterface* i = this; i != nullptr; i = i->Parent) count += static_cast<int>(i->Methods.size());
  return count;
}

int TPSInterface::SlotOf(TPSInterfaceMethod& method) const {
  // The slot is cached on the method after the first call, so later changes to an ancestor's
  // method list are not reflected.
  if (method.Slot >= 0) return method.Slot;
  const TPSInterface* owner = method.Owner;
  // Counting starts from the owner's ancestors, not from this interface: with three inherited
  // methods, the owner's second method gets slot 4.
  int slot = owner->Parent != nullptr ? owner->Parent->TotalMethodCount() : 0;
  for (const auto& candidate : owner->Methods) {
    if (candidate.get() == &method) break;
    ++slot;
  }
  method.Slot = slot;
  return slot;
}

TPSInterfaceMethod* TPSInterface::FindMethod(std::string_view upper) const {
  const std::uint32_t hash = NameHash(upper);
  for (const TPSInterface* i = this; i != nullptr; i = i->Parent) {
    // Scanning each list from the end makes a later declaration of the same name hide an earlier
    // one, and the interface's own methods hide inherited ones.
    for (auto it = i->Methods.rbegin(); it != i->Methods.rend(); ++it) {
      if ((*it)->Matches(hash, upper)) return it->get();
    }
  }
  return nullptr;
}

bool TPSInterface::IsCompatibleWith(const TPSInterface* other) const {
  for (const TPSInterface* i = this; i != nullptr; i = i->Parent) {
    if (i == other) return true;
  }
  return false;
}

bool IsIntegerType(const TPSType* type) {
  if (type == nullptr) return false;
  switch (static_cast<BaseType>(type->BaseTypeCode)) {
    case BaseType::tcU8: case BaseType::tcS8: case BaseType::tcU16: case BaseType::tcS16:
    case BaseType::tcU32: case BaseType::tcS32: case BaseType::tcS64:
      return true;
    default:
      return false;
  }
}

bool IsOrdinalType(const TPSType* type) {
  // Variant counts as ordinal here even though IsIntegerType rejects it.
  return IsIntegerType(type) || (type != nullptr && (type->BaseTypeCode == tcEnum || type->BaseTypeCode == Code(BaseType::tcVariant)));
}

}  // namespace velmora::engine::compiler
